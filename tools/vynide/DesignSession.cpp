/*
 * Holds one form under design and carries out text commands on it. Run picks the method for a
 * command; that method works through the designer's selection, an object inspector or a component
 * editor, prints its result and raises an exception for what it refuses. Load builds the form, its
 * designer and its live data together and replaces the old three only after the new form has been
 * read. Writing goes through FormBytes, which takes the data off the form first. Save and View add
 * the layout check and the enlarged picture around that.
 */
#include "DesignSession.h"

#include <algorithm>
#include <iostream>
#include <span>

#include "designide/ComponentPalette.h"
#include "designide/DesignEditors.h"
#include "designide/ObjectInspector.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Streams.h"
#include "vcl/TypInfo.h"

const char* const DesignCommandsHelp =
    "Commands (arguments after FORM, separated by ';', or one a line on standard input):\n"
    "  drop PARENT CLASS [LEFT TOP]\n"
    "                        create a CLASS on the control PARENT and select it; a\n"
    "                        band grows to hold a printable that ends below it\n"
    "  select NAME...        select components (the form by its own name)\n"
    "  inspect               the selection's properties: value, editor, attributes\n"
    "  set PROP VALUE        type VALUE into the property PROP\n"
    "  edit PROP [FILE]      press the property's dialog button; FILE answers its\n"
    "                        file dialog (a picture's)\n"
    "  verbs                 the selected component's context menu\n"
    "  verb N                run menu item N\n"
    "  view -o FILE.png      the form as the designer shows it\n"
    "  save [FILE]           write the form (to FORM, or to FILE); a report whose\n"
    "                        printables do not fit their bands is not saved\n";

namespace {

// The class name a form file declares for its root, read from its header.
std::string DeclaredRootClass(const std::string& Bytes, const std::string& FileName) {
  // A binary form is turned into text first, so one parser serves both formats. From "object
  // Form1: TForm1" it returns "TForm1"; a header without a colon or without a class gives an empty
  // string.
  std::string Text =
      TestStreamFormat(Bytes) == sofBinary ? ObjectBinaryToText(Bytes, FileName) : Bytes;
  auto Start = Text.find_first_not_of(" \t\r\n");
  if (Start == std::string::npos) return {};
  // When there is no further newline the computed length is huge, and substr cuts it at the end of
  // the text. The same holds for the class name below.
  std::string Header = Text.substr(Start, Text.find('\n', Start) - Start);
  auto Colon = Header.find(':');
  if (Colon == std::string::npos) return {};
  auto ClassStart = Header.find_first_not_of(' ', Colon + 1);
  if (ClassStart == std::string::npos) return {};
  // Stops at a blank, at a bracket or at the carriage return of a file with CRLF line ends.
  return Header.substr(ClassStart, Header.find_first_of(" [\r", ClassStart) - ClassStart);
}

// Min and Max are both inclusive; Usage is the text shown after "usage: ".
void ExpectArgs(const std::vector<std::string>& Args, std::size_t Min, std::size_t Max,
                const char* Usage) {
  if (Args.size() < Min || Args.size() > Max) throw EUsage(std::string("usage: ") + Usage);
}

std::string BaseName(const std::string& ClassName) {
  // "TQRLabel" gives "QRLabel", the stem for the new component's name. A lone "T" stays, since
  // nothing would be left of it.
  return ClassName.size() > 1 && (ClassName[0] == 'T' || ClassName[0] == 't') ? ClassName.substr(1)
                                                                              : ClassName;
}

}  // namespace

// Bad quoting is a mistake in the command, so the conversion error is reported as a usage error.
std::vector<std::string> SplitCommandLine(const std::string& Line) {
  try {
    return SplitShellWords(Line);
  } catch (const EConvertError& E) {
    throw EUsage(E.Message());
  }
}

TDesignSession::TDesignSession(std::filesystem::path FileName, TDesignDataOptions Data)
    : FFileName(std::move(FileName)), FDataOptions(std::move(Data)) {
  // The bytes are kept as read, and FReadAsWritten then records how the untouched form comes out
  // of the writer. SaveTo compares with it to tell whether anything has changed.
  FReadBytes = LoadFormFile(FFileName);
  FFormat = TestStreamFormat(FReadBytes);
  Load(FReadBytes);
  FReadAsWritten = FormBytes(FFormat);
}

// Everything up to ReadRootComponent works on locals, so a file that cannot be read leaves the
// current form, designer and data in place.
void TDesignSession::Load(std::string Bytes) {
  const std::string Name = FFileName.string();
  const std::string Declared = DeclaredRootClass(Bytes, Name);
  TClass Known = GetClass(Declared);
  // The declared class is used only if it is registered, can be created and is a form. Otherwise a
  // plain TForm stands in, and FDeclaredClassName keeps the name for writing.
  TClass RootClass = Known && Known->CanCreate() && Known->InheritsFrom(TCustomForm::ClassInfo())
                         ? Known
                         : TForm::ClassInfo();
  TOwned<TComponent> Root(RootClass->Create(nullptr));
  // Designing before the first component is read: hosts read from the file
  // know they are in a designer, and events need no code behind them.
  Root->SetDesigning(true);
  TReader Reader(std::move(Bytes), Name);
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  Reader.SetOptions(Options);
  Reader.ReadRootComponent(Root.get());
  // The old form goes only once the new one has read.
  FData.reset();
  FDesigner.reset();
  FRoot = std::move(Root);
  FDeclaredClassName = Reader.DeclaredClassName();
  FDesigner = std::make_unique<TFormDesigner>(FRoot.get());
  FDesigner->SelectComponent(FRoot.get());
  // After the initial selection, so that a freshly loaded form starts out unmodified.
  FDesigner->ClearModified();
  // Name is captured by value because the callback lives on in FData after Load has returned.
  FData = std::make_unique<TDesignData>(FRoot.get(), FDataOptions, [Name](const std::string& What) {
    std::cerr << "vynide: " << Name << ": " << What << "\n";
  });
  FData->Open();
}

void TDesignSession::Reload(const std::string& Bytes) { Load(Bytes); }

std::string TDesignSession::FormBytes(TStreamOriginalFormat Format) {
  // The bytes are made while the guard holds the data back; its destructor opens the queries again
  // after the return value exists, also when writing raises.
  const TDesignData::TWithdrawn Withdrawn(*FData);
  return WriteComponentBytes(FRoot.get(), Format == sofBinary ? sofBinary : sofText,
                             FDeclaredClassName);
}

TDesignSession::~TDesignSession() {
  // The same order as in Load: first what refers to the form, then the form itself.
  FData.reset();
  FDesigner.reset();
  FRoot.reset();
}

void TDesignSession::Run(const std::vector<std::string>& Words) {
  // A blank line is no command and does nothing.
  if (Words.empty()) return;
  const std::string& Command = Words[0];
  const std::vector<std::string> Args(Words.begin() + 1, Words.end());
  if (Command == "drop") return Drop(Args);
  if (Command == "select") return Select(Args);
  if (Command == "inspect") return Inspect(Args);
  if (Command == "set") return Set(Args);
  if (Command == "edit") return EditProperty(Args);
  if (Command == "verbs") return Verbs(Args);
  if (Command == "verb") return Verb(Args);
  if (Command == "view") return View(Args);
  if (Command == "save") return Save(Args);
  throw EUsage("unknown command '" + Command + "' (try --help)");
}

TComponent* TDesignSession::Named(const std::string& Name) const {
  // The form is not among the components it owns, so FindComponent would not find it by its own
  // name.
  if (SameText(Name, FRoot->Name())) return FRoot.get();
  TComponent* C = FRoot->FindComponent(Name);
  if (!C)
    throw EComponentError("No component named " + Name + " in " +
                          (FRoot->Name().empty() ? FRoot->ClassName() : FRoot->Name()));
  return C;
}

TComponent* TDesignSession::SingleSelection(const std::string& Command) const {
  // For commands that make sense for one component only; none or several selected is an error. The
  // cast is needed because a selection holds TPersistent objects, which need not be components.
  auto Selection = FDesigner->GetSelections();
  if (Selection.size() != 1)
    throw EInvalidOperation(Command + " needs exactly one selected component, not " +
                            std::to_string(Selection.size()));
  auto* C = dynamic_cast<TComponent*>(Selection[0]);
  if (!C) throw EInvalidOperation(Command + " needs a component");
  return C;
}

void TDesignSession::Drop(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 2, 4, "drop PARENT CLASS [LEFT TOP]");
  // Three arguments lie inside the range checked above but give a LEFT without a TOP.
  if (Args.size() == 3) throw EUsage("usage: drop PARENT CLASS [LEFT TOP]");
  std::optional<TPoint> At;
  if (Args.size() == 4) {
    try {
      At = TPoint{static_cast<int>(StrToInt(Args[2])), static_cast<int>(StrToInt(Args[3]))};
    } catch (const EConvertError& E) {
      throw EUsage(std::string("usage: drop PARENT CLASS [LEFT TOP]: ") + E.what());
    }
  }
  std::string Grown;
  TComponent* Created = DropComponent(Args[0], Args[1], At, Grown);
  // The cast holds because DropComponent refuses classes that do not descend from TControl.
  std::cout << "dropped " << Created->Name() << ": " << Created->ClassName() << " on "
            << static_cast<TControl*>(Created)->Parent()->Name() << "\n"
            << Grown;
}

// The checks come before the component is created, so a refused parent or class leaves the form
// untouched. Grown receives the message about an enlarged band, or an empty string.
TComponent* TDesignSession::DropComponent(const std::string& ParentName, const std::string& ClassName,
                                          const std::optional<TPoint>& At, std::string& Grown) {
  TComponent* Target = Named(ParentName);
  auto* Parent = dynamic_cast<TWinControl*>(Target);
  // csAcceptsControls is the control's own statement that it can be a parent; being a TWinControl
  // is not enough.
  if (!Parent || !Parent->ControlStyle().Contains(csAcceptsControls))
    throw EInvalidOperation(ParentName + " (" + Target->ClassName() +
                            ") does not accept controls dropped onto it");
  TClass Class = GetClass(ClassName);
  if (!Class)
    throw EClassNotFound("Class " + ClassName +
                         " is not registered: load the package that has it (--package)");
  if (!Class->InheritsFrom(TControl::ClassInfo()) || !Class->CanCreate())
    throw EInvalidOperation(ClassName + " is not a control that can be dropped on a form");
  // A class registered without a button is kept off the palette on purpose
  // (a host's inner chart): it is made by its host, never dropped.
  for (const TPaletteEntry& Entry : GetNoIconClasses())
    if (Entry.ComponentClass == Class)
      throw EInvalidOperation(ClassName + " is registered without a palette button and cannot be " +
                              "dropped; its owner creates it");
  // What the report engine prints: a printable from a band, a band from a
  // report, a report from the form. Anywhere else it would show and not print.
  const auto Needs = [&](const char* What, bool Found) {
    // Found is worked out by the caller, so a failed cast to the needed parent arrives here as
    // false.
    if (!Found)
      throw EInvalidOperation(ClassName + " goes on " + What + "; " + ParentName + " (" +
                              Target->ClassName() + ") is not one");
  };
  if (Class->InheritsFrom(TQRPrintable::ClassInfo()))
    Needs("a band", dynamic_cast<TQRBand*>(Parent));
  else if (Class->InheritsFrom(TQRBand::ClassInfo()))
    Needs("a report", dynamic_cast<TQuickRep*>(Parent));
  else if (Class->InheritsFrom(TQuickRep::ClassInfo()))
    Needs("the form", Parent == FRoot.get());
  // A child band dropped on a band prints after it: that is its ParentBand.
  TQRBand* Above = nullptr;
  // Without a position there is no band to find. The right and bottom edges are exclusive: a band
  // at Left 10 with Width 100 covers X from 10 to 109. If bands overlap, the last one in control
  // order wins.
  if (At && Class->InheritsFrom(TQRChildBand::ClassInfo()))
    for (int I = 0; I < Parent->ControlCount(); ++I)
      if (auto* Band = dynamic_cast<TQRBand*>(Parent->Controls(I));
          Band && At->X >= Band->Left() && At->X < Band->Left() + Band->Width() &&
          At->Y >= Band->Top() && At->Y < Band->Top() + Band->Height())
        Above = Band;
  // The virtual constructor, with the designing form as owner: a host
  // creates its inner chart right here.
  TComponent* Created = Class->Create(FRoot.get());
  try {
    // The name comes first, because the caption below is copied from it.
    Created->SetName(FDesigner->UniqueName(BaseName(Class->Name)));
    auto* Control = static_cast<TControl*>(Created);
    // The parent must be set before the fit test, which looks for the band through Parent().
    Control->SetParent(Parent);
    // A control that shows a caption starts with its name, as it does in
    // every designer: a label sized to an empty caption would be nothing to
    // see or to click.
    if (PPropInfo Caption = GetPropInfo(Created, "Caption");
        Caption && Caption->SetStr && Control->ControlStyle().Contains(csSetCaption) &&
        GetStrProp(Created, "Caption").empty())
      SetStrProp(Created, "Caption", Created->Name());
    if (Above) static_cast<TQRChildBand*>(Created)->SetParentBand(Above);
    // A band's place is the report's; set, its height would turn from whole
    // pixels back into report units, a needless odd value in the form.
    if (At && !dynamic_cast<TQRBand*>(Control))
      Control->SetBounds(At->X, At->Y, Control->Width(), Control->Height());
    // Only now, with the parent, the caption and the position set, can the fit be judged.
    Grown = FitOnItsBand(Control);
  } catch (...) {
    // The form already owns the component, so without this a failed drop would leave a half-made
    // one in it.
    Created->Free();
    throw;
  }
  // Reached only when the drop has succeeded, so a failure neither moves the selection nor marks
  // the form as modified.
  FDesigner->SelectComponent(Created);
  FDesigner->Modified();
  return Created;
}

std::string TDesignSession::FitOnItsBand(TControl* Control) {
  auto* Printable = dynamic_cast<TQRPrintable*>(Control);
  auto* Band = dynamic_cast<TQRBand*>(Control->Parent());
  // Controls that are not printables, or that do not sit on a band of a report, have nothing to
  // fit and return no message.
  if (!Printable || !Band || !Printable->ParentReport()) return {};
  // Kept for two uses: to undo the growth and to name the old height in the message.
  const long double Before = Band->Size()->Height();
  const bool Grew = Band->GrowToHold(Printable);
  // What a taller band cannot mend (past the page's right edge) refuses the drop.
  if (std::string Problem = Printable->FitProblem(); !Problem.empty()) {
    // The caller frees the new control but knows nothing of the band, so the height has to be put
    // back here.
    Band->Size()->SetHeight(Before);
    throw EInvalidOperation(Problem);
  }
  if (!Grew) return {};
  const TQRUnit Units = Printable->ParentReport()->Units();
  return Band->Name() + " grew from " + QRUnitsText(Before, Units) + " to " +
         QRUnitsText(Band->Size()->Height(), Units) + " to hold " + Control->Name() + "\n";
}

void TDesignSession::Select(const std::vector<std::string>& Args) {
  if (Args.empty()) throw EUsage("usage: select NAME...");
  std::vector<TPersistent*> Selection;
  // All names are looked up before the selection is set, so one unknown name leaves the old
  // selection as it was.
  for (const std::string& Name : Args) Selection.push_back(Named(Name));
  FDesigner->SetSelections(Selection);
}

void TDesignSession::Inspect(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 0, 0, "inspect");
  // The inspector is made anew for this command and filled from the designer's selection, which is
  // what lasts between commands.
  TObjectInspector Inspector(FDesigner.get());
  Inspector.SetSelection(FDesigner->GetSelections());
  for (const TInspectorRow& Row : Inspector.Rows()) {
    std::string Attributes = AttributesToString(Row.Attributes);
    std::cout << Row.Path << " = " << Row.Value << "  [" << Row.EditorClassName
              << (Attributes.empty() ? "" : "; " + Attributes) << "]\n";
  }
}

void TDesignSession::Set(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 2, 2, "set PROP VALUE (quote a value with blanks)");
  TObjectInspector Inspector(FDesigner.get());
  Inspector.SetSelection(FDesigner->GetSelections());
  // Goes through the inspector, so the text is taken by the property's editor, as if typed in its
  // row.
  Inspector.SetValue(Args[0], Args[1]);
}

void TDesignSession::EditProperty(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 1, 2, "edit PROP [FILE]");
  TObjectInspector Inspector(FDesigner.get());
  Inspector.SetSelection(FDesigner->GetSelections());
  // The file dialog, answered from the command line: FILE, or the question
  // back to the user when none was given.
  bool Asked = false;
  // Runs inside Inspector.Edit when the editor wants a file. Raising here leaves the edit with a
  // usage message, since there is nobody to ask.
  FDesigner->OnOpenFile = [&](const std::string&) -> std::optional<std::filesystem::path> {
    Asked = true;
    if (Args.size() < 2) throw EUsage("usage: edit " + Args[0] + " FILE (its dialog loads a file)");
    return std::filesystem::path(Args[1]);
  };
  // The callback refers to local variables, so it must be removed from the designer on every way
  // out, an exception included.
  struct TNoDialog {
    TFormDesigner& Designer;
    ~TNoDialog() { Designer.OnOpenFile = nullptr; }
  } NoDialog{*FDesigner};
  Inspector.Edit(Args[0]);
  // Whether the dialog asks for a file is known only once Edit has returned.
  if (Args.size() == 2 && !Asked)
    throw EUsage("usage: edit " + Args[0] + " (its dialog opens no file)");
}

void TDesignSession::Verbs(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 0, 0, "verbs");
  TComponent* C = SingleSelection("verbs");
  auto Editor = GetComponentEditor(C, FDesigner.get());
  for (int I = 0; I < Editor->GetVerbCount(); ++I) {
    // PrepareItem lets the editor hide, disable or rename the item before it is shown.
    TDesignMenuItem Item(Editor->GetVerb(I));
    Editor->PrepareItem(I, &Item);
    // A hidden item is skipped but keeps its number: with item 1 hidden the list shows 0 and 2,
    // and these are the numbers that verb N expects.
    if (!Item.Visible()) continue;
    std::cout << I << "  " << Item.Caption() << (Item.Enabled() ? "" : "  (disabled)") << "\n";
  }
}

void TDesignSession::Verb(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 1, 1, "verb N");
  int Index = 0;
  try {
    Index = static_cast<int>(StrToInt(Args[0]));
  } catch (const EConvertError&) {
    throw EUsage("usage: verb N (a number from 'verbs')");
  }
  TComponent* C = SingleSelection("verb");
  auto Editor = GetComponentEditor(C, FDesigner.get());
  // Checked against the full count, hidden items included, since the numbers come from the same
  // indexes.
  if (Index < 0 || Index >= Editor->GetVerbCount())
    throw EListError(C->Name() + " has no verb " + Args[0] + " (it has " +
                     std::to_string(Editor->GetVerbCount()) + ")");
  Editor->ExecuteVerb(Index);
}

// The form's size, enlarged to reach the right and bottom edges of its visible controls. A form
// 400 wide with a control at Left 380 and Width 100 gives 480. It is never smaller than the form,
// and hidden controls do not count.
TPoint ViewSize(const TCustomForm* Form) {
  int Right = Form->Width();
  int Bottom = Form->Height();
  for (int I = 0; I < Form->ControlCount(); ++I) {
    const TControl* Control = Form->Controls(I);
    if (!Control->Visible()) continue;
    Right = std::max(Right, Control->Left() + Control->Width());
    Bottom = std::max(Bottom, Control->Top() + Control->Height());
  }
  return {Right, Bottom};
}

namespace {

// Gives the form its ViewSize; the stored size comes back at the end of the
// guard's life.
class TCoverControls {
 public:
  // FStored is filled in the initializer list, before SetBounds changes the form. Only the size
  // grows; the position stays.
  explicit TCoverControls(TCustomForm* Form) : FForm(Form), FStored(Form->BoundsRect()) {
    const TPoint Size = ViewSize(Form);
    Form->SetBounds(FStored.Left, FStored.Top, Size.X, Size.Y);
  }
  ~TCoverControls() { FForm->SetBoundsRect(FStored); }
  TCoverControls(const TCoverControls&) = delete;
  TCoverControls& operator=(const TCoverControls&) = delete;

 private:
  TCustomForm* FForm;
  TRect FStored;
};

TCustomForm* AsForm(TComponent* Root) {
  auto* Form = dynamic_cast<TCustomForm*>(Root);
  if (!Form) throw EInvalidOperation(Root->ClassName() + " is not a form and cannot be shown");
  return Form;
}

}  // namespace

void TDesignSession::View(const std::vector<std::string>& Args) {
  if (Args.size() != 2 || Args[0] != "-o") throw EUsage("usage: view -o FILE.png");
  TCustomForm* Form = AsForm(FRoot.get());
  // Declared before the drawing, so the form gets its stored size back even when the file cannot
  // be written.
  const TCoverControls Cover(Form);
  Form->SaveToPng(Args[1]);
}

TOwned<TBitmap> TDesignSession::RenderView(double Scale) {
  TCustomForm* Form = AsForm(FRoot.get());
  // The bitmap is finished before this guard restores the form's size.
  const TCoverControls Cover(Form);
  return Form->RenderBitmap(Scale);
}

void TDesignSession::Save(const std::vector<std::string>& Args) {
  ExpectArgs(Args, 0, 1, "save [FILE]");
  const std::filesystem::path Target = Args.empty() ? FFileName : std::filesystem::path(Args[0]);
  SaveTo(Target);
  // A copy written to another file does not make the form itself saved, so its modified state
  // stays.
  if (Args.empty()) FDesigner->ClearModified();
  std::cout << "saved " << Target.string() << "\n";
}

void TDesignSession::SaveTo(const std::filesystem::path& Target) {
  // A form that would not print is not saved.
  CheckReportLayouts(FRoot.get());
  std::string Bytes = FormBytes(FFormat);
  // If the form still writes as it did right after reading, the original bytes go out, and a file
  // the writer would lay out differently stays the same. A change that was taken back again
  // therefore also restores the original text.
  const std::string& Written = Bytes == FReadAsWritten ? FReadBytes : Bytes;
  WriteFileAtomically(Target, std::span(reinterpret_cast<const std::uint8_t*>(Written.data()),
                                        Written.size()));
}
