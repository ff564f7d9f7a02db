/*
 * Implements the editors that turn property values into text and typed text back into property
 * values, for one or several selected instances at once. An editor is created with its instance
 * count, gets one instance and property per entry through SetPropEntry, and can be read after
 * that. Reading for display takes entry 0, and AllEqual tells whether the others agree; a typical
 * SetValue parses and checks the text first, then writes every entry and tells the designer
 * through Modified. Text that does not parse raises EPropertyError with the property's name and
 * leaves the instances as they were.
 */
#include "designide/DesignEditors.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "TextConvert.h"
#include "vcl/Graphics.h"

VCL_IMPLEMENT_CLASS(TComponentEditor) {}
VCL_IMPLEMENT_CLASS(TDefaultEditor) {}
VCL_IMPLEMENT_CLASS(TBasePropertyEditor) {}
VCL_IMPLEMENT_CLASS(TPropertyEditor) {}
VCL_IMPLEMENT_CLASS(TOrdinalProperty) {}
VCL_IMPLEMENT_CLASS(TIntegerProperty) {}
VCL_IMPLEMENT_CLASS(TInt64Property) {}
VCL_IMPLEMENT_CLASS(TCharProperty) {}
VCL_IMPLEMENT_CLASS(TEnumProperty) {}
VCL_IMPLEMENT_CLASS(TSetProperty) {}
VCL_IMPLEMENT_CLASS(TSetElementProperty) {}
VCL_IMPLEMENT_CLASS(TFloatProperty) {}
VCL_IMPLEMENT_CLASS(TStringProperty) {}
VCL_IMPLEMENT_CLASS(TComponentNameProperty) {}
VCL_IMPLEMENT_CLASS(TClassProperty) {}
VCL_IMPLEMENT_CLASS(TStringsProperty) {}
VCL_IMPLEMENT_CLASS(TComponentProperty) {}
VCL_IMPLEMENT_CLASS(TMethodProperty) {}
VCL_IMPLEMENT_CLASS(TColorProperty) {}
VCL_IMPLEMENT_CLASS(TPictureProperty) {}

namespace {

std::string_view Trim(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

// "Width: 'abc' is not a valid integer value" - every refusal names its property.
[[noreturn]] void Refuse(TPropertyEditor& Editor, const std::string& Why) {
  throw EPropertyError(Editor.GetName() + ": " + Why);
}

// Accepts an optional sign, then decimal digits, or hex digits after $ or 0x: "-$10" gives -16 and
// "$FFFFFFFFFFFFFFFF" gives -1. Value is written only on success.
bool ParseInt64(std::string_view Text, std::int64_t& Value) {
  Text = Trim(Text);
  if (Text.empty()) return false;
  int Base = 10;
  bool Negative = false;
  if (Text.front() == '-' || Text.front() == '+') {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  if (!Text.empty() && Text.front() == '$') {
    Base = 16;
    Text.remove_prefix(1);
  } else if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  }
  if (Text.empty()) return false;
  std::uint64_t Magnitude = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
  // from_chars stops at the first character it cannot use, so "12abc" parses as 12 with End short
  // of the text's end; the second test refuses it. A number above 64 bits fails through Error.
  if (Error != std::errc() || End != Text.data() + Text.size()) return false;
  if (Base == 16 && !Negative) {
    // Sixteen hex digits spell a bit pattern of the 64-bit value.
    Value = static_cast<std::int64_t>(Magnitude);
    return true;
  }
  constexpr std::uint64_t Limit = static_cast<std::uint64_t>(INT64_MAX);
  if (Negative) {
    if (Magnitude > Limit + 1) return false;
    // The magnitude of INT64_MIN is one above INT64_MAX, so it cannot be made by negating a
    // positive std::int64_t and is chosen directly.
    Value = Magnitude == Limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(Magnitude);
  } else {
    if (Magnitude > Limit) return false;
    Value = static_cast<std::int64_t>(Magnitude);
  }
  return true;
}

std::int64_t ReadInteger(TPropertyEditor& Editor, const std::string& Text) {
  std::int64_t Value = 0;
  if (!ParseInt64(Text, Value)) Refuse(Editor, "'" + Text + "' is not a valid integer value");
  return Value;
}

void CheckRange(TPropertyEditor& Editor, std::int64_t Value) {
  PTypeInfo Type = Editor.GetPropType();
  if (Value < Type->MinValue || Value > Type->MaxValue)
    Refuse(Editor, "Value must be between " + std::to_string(Type->MinValue) + " and " +
                       std::to_string(Type->MaxValue));
}

}  // namespace

// ---------------------------------------------------------------------------
// TComponentEditor

TComponentEditor::TComponentEditor(TComponent* AComponent, IDesigner* ADesigner)
    : FComponent(AComponent), FDesigner(ADesigner) {
  if (!FComponent) throw EInvalidOperation("A component editor needs a component to edit");
}

void TComponentEditor::Edit() {
  // The first verb is the default action. The base class reports no verbs, so this does nothing
  // until a descendant overrides GetVerbCount, which must then override ExecuteVerb and GetVerb as
  // well, since the versions here throw.
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int Index) {
  throw EListError(ClassName() + " has no verb " + std::to_string(Index));
}

std::string TComponentEditor::GetVerb(int Index) {
  throw EListError(ClassName() + " has no verb " + std::to_string(Index));
}

int TComponentEditor::GetVerbCount() { return 0; }

void TComponentEditor::Copy() {}

void TComponentEditor::PrepareItem(int, IMenuItem*) {}

// ---------------------------------------------------------------------------
// TPropertyEditor

TPropertyEditor::TPropertyEditor(IDesigner* ADesigner, int APropCount) : FDesigner(ADesigner) {
  // The entries start blank. Each must be filled by SetPropEntry before the editor is used,
  // because Entry throws for one without a property.
  if (APropCount < 1) throw EInvalidOperation("A property editor needs at least one instance");
  FEntries.resize(static_cast<std::size_t>(APropCount));
}

void TPropertyEditor::Initialize() {}

void TPropertyEditor::SetPropEntry(int Index, TPersistent* AInstance, PPropInfo APropInfo) {
  if (Index < 0 || Index >= PropCount())
    throw EListError("Property entry index out of bounds (" + std::to_string(Index) + ")");
  if (!AInstance || !APropInfo)
    throw EInvalidOperation("A property entry needs an instance and a property");
  FEntries[static_cast<std::size_t>(Index)] = {AInstance, APropInfo};
}

const TPropertyEditor::TEntry& TPropertyEditor::Entry(int Index) const {
  if (Index < 0 || Index >= PropCount())
    throw EListError("Property entry index out of bounds (" + std::to_string(Index) + ")");
  const TEntry& E = FEntries[static_cast<std::size_t>(Index)];
  if (!E.Prop) throw EInvalidOperation("Property entry " + std::to_string(Index) + " is not set");
  return E;
}

bool TPropertyEditor::GetIsDefault() {
  for (int I = 0; I < PropCount(); ++I)
    if (!IsDefaultPropValue(Entry(I).Instance, Entry(I).Prop)) return false;
  return true;
}

void TPropertyEditor::Activate() {}

// Knows nothing of values, so several instances count as different unless a descendant compares
// them. GetVisualValue shows an empty text in that case.
bool TPropertyEditor::AllEqual() { return PropCount() == 1; }

bool TPropertyEditor::AutoFill() { return true; }

// A double-click on a value-list row steps to the next value.
void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(paValueList) || IsReadOnlyProperty()) return;
  std::vector<std::string> Values;
  GetValues([&Values](const std::string& V) { Values.push_back(V); });
  if (Values.empty()) return;
  const std::string Current = GetValue();
  // A current value missing from the list leaves Next at 0, the first value. With "False" and
  // "True" in the list and "True" current, (1 + 1) % 2 gives 0, so stepping wraps to "False".
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Values.size(); ++I)
    if (SameText(Values[I], Current)) Next = (I + 1) % Values.size();
  SetValue(Values[Next]);
}

TPropertyAttributes TPropertyEditor::GetAttributes() { return {paMultiSelect, paRevertable}; }

int TPropertyEditor::GetEditLimit() { return 255; }

std::string TPropertyEditor::GetName() { return Entry(0).Prop->Name; }

void TPropertyEditor::GetProperties(const TGetPropProc&) {}

PPropInfo TPropertyEditor::GetPropInfo() { return Entry(0).Prop; }

std::string TPropertyEditor::GetValue() { return "(unknown)"; }

std::u16string TPropertyEditor::GetValueW() { return designide_detail::Utf8ToUtf16(GetValue()); }

void TPropertyEditor::GetValues(const TGetStrProc&) {}

void TPropertyEditor::SetValue(const std::string&) { Refuse(*this, "the value cannot be typed in"); }

void TPropertyEditor::SetValue(const std::u16string& Value) {
  SetValue(designide_detail::Utf16ToUtf8(Value));
}

TPersistent* TPropertyEditor::GetComponent(int Index) const { return Entry(Index).Instance; }

PPropInfo TPropertyEditor::GetPropInfoAt(int Index) const { return Entry(Index).Prop; }

PTypeInfo TPropertyEditor::GetPropType() const { return Entry(0).Prop->PropType; }

std::string TPropertyEditor::GetVisualValue() { return AllEqual() ? GetValue() : std::string(); }

// One instance without a writer makes the whole row read-only, since a value is written to all of
// them.
bool TPropertyEditor::IsReadOnlyProperty() const {
  for (int I = 0; I < PropCount(); ++I)
    if (!Entry(I).Prop->HasWriter()) return true;
  return false;
}

// Looks at every entry before a write starts, so a missing writer cannot leave some instances
// changed and others not.
void TPropertyEditor::CheckWritable() const {
  for (int I = 0; I < PropCount(); ++I)
    if (!Entry(I).Prop->HasWriter())
      throw EPropertyError("Property " + Entry(I).Prop->Name + " is read-only");
}

void TPropertyEditor::Modified() {
  if (FDesigner) FDesigner->Modified();
}

namespace {
// Writes every entry, W(Index); the designer hears of it even when a later
// instance refuses, since the earlier ones changed.
template <class Write>
void WriteEach(TPropertyEditor& Editor, Write W) {
  // Counts finished writes. If the third of three instances throws, Written is 2: the designer is
  // told, the exception goes on to the caller, and the first two keep their new value. If the
  // first throws, no write was finished and Modified is not called.
  int Written = 0;
  try {
    for (int I = 0; I < Editor.PropCount(); ++I) {
      W(I);
      ++Written;
    }
  } catch (...) {
    if (Written > 0) Editor.Modified();
    throw;
  }
  Editor.Modified();
}

// The same, W(Instance, Property).
template <class Write>
void WriteAll(TPropertyEditor& Editor, Write W) {
  WriteEach(Editor, [&](int I) { W(Editor.GetComponent(I), Editor.GetPropInfoAt(I)); });
}

// An accessor that the property does not have is an empty function; instead of calling it, this
// raises an EPropertyError that names the property.
template <class F>
const F& Accessor(const F& Fn, PPropInfo Prop, const char* What) {
  if (!Fn) throw EPropertyError("Property " + Prop->Name + " is not " + What);
  return Fn;
}
}  // namespace

std::int64_t TPropertyEditor::GetOrdValueAt(int Index) const {
  const TEntry& E = Entry(Index);
  return GetOrdProp(E.Instance, E.Prop);
}

// Writes the same ordinal to every instance without a range check of its own; TIntegerProperty and
// TCharProperty call CheckRange before they get here.
void TPropertyEditor::SetOrdValue(std::int64_t Value) {
  CheckWritable();
  WriteAll(*this,
           [Value](TPersistent* Instance, PPropInfo Prop) { SetOrdProp(Instance, Prop, Value); });
}

long double TPropertyEditor::GetFloatValueAt(int Index) const {
  const TEntry& E = Entry(Index);
  return Accessor(E.Prop->GetFloat, E.Prop, "a real")(E.Instance);
}

void TPropertyEditor::SetFloatValue(long double Value) {
  CheckWritable();
  WriteAll(*this, [Value](TPersistent* Instance, PPropInfo Prop) {
    Accessor(Prop->SetFloat, Prop, "a real")(Instance, Value);
  });
}

std::string TPropertyEditor::GetStrValueAt(int Index) const {
  const TEntry& E = Entry(Index);
  return Accessor(E.Prop->GetStr, E.Prop, "a string")(E.Instance);
}

void TPropertyEditor::SetStrValue(const std::string& Value) {
  CheckWritable();
  WriteAll(*this, [&Value](TPersistent* Instance, PPropInfo Prop) {
    Accessor(Prop->SetStr, Prop, "a string")(Instance, Value);
  });
}

TMethod TPropertyEditor::GetMethodValueAt(int Index) const {
  const TEntry& E = Entry(Index);
  return Accessor(E.Prop->GetMethod, E.Prop, "an event")(E.Instance);
}

void TPropertyEditor::SetMethodValue(const TMethod& Value) {
  CheckWritable();
  WriteAll(*this, [&Value](TPersistent* Instance, PPropInfo Prop) {
    Accessor(Prop->SetMethod, Prop, "an event")(Instance, Value);
  });
}

// Object references travel as ordinals that hold a TObject address, and 0 stands for no object.
// TComponentProperty::SetValue makes the ordinal the other way round.
TObject* TPropertyEditor::GetObjectValueAt(int Index) const {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(GetOrdValueAt(Index)));
}

// ---------------------------------------------------------------------------
// Ordinals

bool TOrdinalProperty::AllEqual() {
  const std::int64_t First = GetOrdValue();
  for (int I = 1; I < PropCount(); ++I)
    if (GetOrdValueAt(I) != First) return false;
  return true;
}

TPropertyAttributes TOrdinalProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paRevertable};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

int TOrdinalProperty::GetEditLimit() { return 63; }

std::string TIntegerProperty::GetValue() { return IntToStr(GetOrdValue()); }

void TIntegerProperty::SetValue(const std::string& Value) {
  std::int64_t N = ReadInteger(*this, Value);
  CheckRange(*this, N);
  SetOrdValue(N);
}

bool TInt64Property::AllEqual() {
  const std::int64_t First = GetOrdValue();
  for (int I = 1; I < PropCount(); ++I)
    if (GetOrdValueAt(I) != First) return false;
  return true;
}

TPropertyAttributes TInt64Property::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paRevertable};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

std::string TInt64Property::GetValue() { return IntToStr(GetOrdValue()); }

// No CheckRange here: ReadInteger already yields only what 64 bits can hold.
void TInt64Property::SetValue(const std::string& Value) { SetOrdValue(ReadInteger(*this, Value)); }

std::string TCharProperty::GetValue() {
  const std::int64_t C = GetOrdValue();
  // Codes 33 to 126 show as the character itself. Others, the space included, show as a code, such
  // as "#32" or "#200", which SetValue reads back.
  if (C > 32 && C < 127) return std::string(1, static_cast<char>(C));
  return "#" + std::to_string(C);
}

void TCharProperty::SetValue(const std::string& Value) {
  std::int64_t C = 0;
  // The text is not trimmed, so a single space means code 32, and a lone "#" is the character
  // itself. With more text after it, "#" starts a number in the forms ParseInt64 knows: "#65" and
  // "#$41" both give 65. The cast through unsigned char keeps bytes above 127 from turning
  // negative.
  if (Value.size() == 1) {
    C = static_cast<unsigned char>(Value[0]);
  } else if (Value.size() > 1 && Value[0] == '#') {
    C = ReadInteger(*this, Value.substr(1));
  } else {
    Refuse(*this, "'" + Value + "' is not one character or #code");
  }
  CheckRange(*this, C);
  SetOrdValue(C);
}

TPropertyAttributes TEnumProperty::GetAttributes() {
  return TOrdinalProperty::GetAttributes() + paValueList + paSortList;
}

std::string TEnumProperty::GetValue() {
  const std::int64_t V = GetOrdValue();
  std::string Name = GetPropType()->EnumName(V);
  // A byte can hold values the type does not name; show them as numbers.
  return Name.empty() ? IntToStr(V) : Name;
}

void TEnumProperty::GetValues(const TGetStrProc& Proc) {
  for (const std::string& Name : GetPropType()->EnumNames) Proc(Name);
}

void TEnumProperty::SetValue(const std::string& Value) {
  const std::int64_t V = GetPropType()->EnumValue(Trim(Value));
  if (V < 0) Refuse(*this, "'" + Value + "' is not a value of " + GetPropType()->Name);
  SetOrdValue(V);
}

// ---------------------------------------------------------------------------
// Sets

TPropertyAttributes TSetProperty::GetAttributes() {
  return TOrdinalProperty::GetAttributes() + paSubProperties;
}

// Offers one row per element name and passes the name's index on as the bit number. A set without
// element type information has no sub-rows.
void TSetProperty::GetProperties(const TGetPropProc& Proc) {
  PTypeInfo Element = GetPropType()->CompType;
  if (!Element) return;
  for (std::size_t I = 0; I < Element->EnumNames.size(); ++I)
    Proc(TInterfacePtr<TPropertyEditor>(new TSetElementProperty(this, static_cast<int>(I))));
}

std::string TSetProperty::GetValue() { return SetToString(GetPropType(), GetOrdValue(), true); }

void TSetProperty::SetValue(const std::string& Value) {
  std::int64_t Bits = 0;
  // StringToSet reports bad text with its own exception; it is raised again as an EPropertyError
  // with the property's name. Bits is written only after the whole text has parsed.
  try {
    Bits = StringToSet(GetPropType(), Trim(Value));
  } catch (const Exception& E) {
    Refuse(*this, E.Message());
  }
  SetOrdValue(Bits);
}

// Takes over the parent's entries, which must all be set by then. The entries still describe the
// whole set property, so this editor picks out its own bit for the value and takes its name from
// the element type.
TSetElementProperty::TSetElementProperty(TSetProperty* AParent, int AElement)
    : TPropertyEditor(AParent->Designer(), AParent->PropCount()), FElement(AElement) {
  for (int I = 0; I < AParent->PropCount(); ++I)
    SetPropEntry(I, AParent->GetComponent(I), AParent->GetPropInfoAt(I));
}

bool TSetElementProperty::Contains(int Index) const {
  // With the set value 5 (binary 101), element 2 gives 5 >> 2 = 1, so True, and element 1 gives 2,
  // whose low bit is 0, so False. The unsigned type makes the shift fill with zeros.
  return (static_cast<std::uint64_t>(GetOrdValueAt(Index)) >> FElement) & 1U;
}

bool TSetElementProperty::AllEqual() {
  for (int I = 1; I < PropCount(); ++I)
    if (Contains(I) != Contains(0)) return false;
  return true;
}

TPropertyAttributes TSetElementProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paValueList, paSortList};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

std::string TSetElementProperty::GetName() {
  return GetPropType()->CompType->EnumNames.at(static_cast<std::size_t>(FElement));
}

std::string TSetElementProperty::GetValue() { return Contains(0) ? "True" : "False"; }

void TSetElementProperty::GetValues(const TGetStrProc& Proc) {
  Proc("False");
  Proc("True");
}

void TSetElementProperty::SetValue(const std::string& Value) {
  bool On = false;
  if (SameText(Trim(Value), "True"))
    On = true;
  else if (!SameText(Trim(Value), "False"))
    Refuse(*this, "'" + Value + "' is neither True nor False");
  const std::uint64_t Bit = std::uint64_t{1} << FElement;
  // Each instance keeps its other members.
  for (int I = 0; I < PropCount(); ++I)
    if (!GetPropInfoAt(I)->HasWriter())
      throw EPropertyError("Property " + GetPropInfoAt(I)->Name + " is read-only");
  // SetOrdValue would give all instances the same set, so each is read, changed and written by
  // itself. Switching on element 1 (Bit is 2) turns values 5 and 0 into 7 and 2; switching it off
  // turns 7 into 5. The writer check above comes first because SetOrdProp is called directly here.
  WriteEach(*this, [&](int I) {
    std::uint64_t Bits = static_cast<std::uint64_t>(GetOrdValueAt(I));
    Bits = On ? (Bits | Bit) : (Bits & ~Bit);
    SetOrdProp(GetComponent(I), GetPropInfoAt(I), static_cast<std::int64_t>(Bits));
  });
}

// ---------------------------------------------------------------------------
// Reals and strings

bool TFloatProperty::AllEqual() {
  // Compares exactly, without a tolerance. A NaN differs from everything, itself included, so
  // several instances holding NaN count as different.
  const long double First = GetFloatValue();
  for (int I = 1; I < PropCount(); ++I)
    if (GetFloatValueAt(I) != First) return false;
  return true;
}

TPropertyAttributes TFloatProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paRevertable};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

std::string TFloatProperty::GetValue() { return FloatToStr(GetFloatValue()); }

void TFloatProperty::SetValue(const std::string& Value) {
  const std::string_view Text = Trim(Value);
  long double N = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), N);
  // from_chars ignores the locale and takes no leading plus sign: "1.5" and "1e3" pass, while
  // "1,5" stops at the comma and is refused. It does read "inf" and "nan", which is why isfinite
  // is tested.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(N))
    Refuse(*this, "'" + Value + "' is not a valid floating point value");
  SetFloatValue(N);
}

bool TStringProperty::AllEqual() {
  const std::string First = GetStrValue();
  for (int I = 1; I < PropCount(); ++I)
    if (GetStrValueAt(I) != First) return false;
  return true;
}

TPropertyAttributes TStringProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paRevertable};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

int TStringProperty::GetEditLimit() { return 0; }

std::string TStringProperty::GetValue() { return GetStrValue(); }

void TStringProperty::SetValue(const std::string& Value) { SetStrValue(Value); }

TPropertyAttributes TComponentNameProperty::GetAttributes() {
  // Without paMultiSelect, GetComponentProperties leaves this row out when several components are
  // selected, so one name cannot be typed into all of them.
  TPropertyAttributes A;
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

int TComponentNameProperty::GetEditLimit() { return 63; }

// ---------------------------------------------------------------------------
// Objects

TPropertyAttributes TClassProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly};
}

void TClassProperty::GetProperties(const TGetPropProc& Proc) {
  // Treats the nested objects as a selection of their own. With two components that each hold a
  // font, the sub-rows are the properties both fonts offer, and an edit there writes to the two
  // font objects.
  std::vector<TPersistent*> Objects;
  for (int I = 0; I < PropCount(); ++I) {
    TObject* Obj = GetObjectValueAt(I);
    if (!Is<TPersistent>(Obj)) return;  // nothing to expand while one is missing
    Objects.push_back(static_cast<TPersistent*>(Obj));
  }
  GetComponentProperties(Objects, Designer(), Proc);
}

std::string TClassProperty::GetValue() { return Format("(%s)", GetPropType()->Name); }

// Loaded into every instance only once the file has read, so a file that is
// no picture changes nothing.
void TPictureProperty::Edit() {
  IDesigner* Host = Designer();
  // Without a designer there is no dialog to open, and a dismissed dialog gives no file. Both
  // cases return without a change and without Modified.
  if (!Host) return;
  const std::optional<std::filesystem::path> File = Host->OpenFileDialog("Load " + GetName());
  if (!File) return;
  TPicture Loaded;
  Loaded.LoadFromFile(*File);
  for (int I = 0; I < PropCount(); ++I) {
    auto* Picture = dynamic_cast<TPicture*>(GetObjectValueAt(I));
    if (!Picture) Refuse(*this, "there is no picture to load into");
    Picture->Assign(&Loaded);
  }
  Modified();
}

TPropertyAttributes TPictureProperty::GetAttributes() { return {paDialog, paMultiSelect}; }

std::string TPictureProperty::GetValue() {
  auto* Picture = dynamic_cast<TPicture*>(GetObjectValueAt(0));
  if (!Picture || !Picture->Graphic()) return "(None)";
  return Format("(%s)", Picture->Graphic()->ClassName());
}

void TPictureProperty::SetValue(const std::string&) {
  Refuse(*this, "a picture is not typed in; its dialog loads one from a file");
}

TStrings* TStringsProperty::LinesAt(int Index) const {
  return dynamic_cast<TStrings*>(GetObjectValueAt(Index));
}

bool TStringsProperty::AllEqual() {
  TStrings* First = LinesAt(0);
  for (int I = 1; I < PropCount(); ++I) {
    TStrings* Other = LinesAt(I);
    // When a list is missing on either side the pointers decide: two missing lists are equal, one
    // missing is a difference. Otherwise the contents are compared through Equals, since each
    // instance has its own list object.
    if (!First || !Other ? First != Other : !First->Equals(*Other)) return false;
  }
  return true;
}

TPropertyAttributes TStringsProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }

int TStringsProperty::GetEditLimit() { return 0; }

std::string TStringsProperty::GetValue() { return Format("(%s)", GetPropType()->Name); }

// The lines are changed in place, as a string list property's object belongs
// to its instance; no writer is needed.
void TStringsProperty::SetValue(const std::string& Value) {
  // All entries are checked before the first is written, so a missing list leaves the others
  // unchanged.
  for (int I = 0; I < PropCount(); ++I)
    if (!LinesAt(I)) Refuse(*this, "there is no list to set");
  WriteEach(*this, [&](int I) { LinesAt(I)->SetText(Value); });
}

bool TComponentProperty::AllEqual() {
  const std::int64_t First = GetOrdValue();
  for (int I = 1; I < PropCount(); ++I)
    if (GetOrdValueAt(I) != First) return false;
  return true;
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paRevertable};
  if (IsReadOnlyProperty())
    A.Include(paReadOnly);
  else
    A = A + paValueList + paSortList;
  return A;
}

int TComponentProperty::GetEditLimit() { return 127; }

std::string TComponentProperty::GetValue() {
  auto* Component = dynamic_cast<TComponent*>(GetObjectValueAt(0));
  if (!Component) return {};
  if (Designer()) return Designer()->GetComponentName(Component);
  return Component->Name();
}

void TComponentProperty::GetValues(const TGetStrProc& Proc) {
  if (Designer()) Designer()->GetComponentNames(static_cast<TClass>(GetPropType()), Proc);
}

void TComponentProperty::SetValue(const std::string& Value) {
  const std::string Name(Trim(Value));
  if (Name.empty()) {
    SetOrdValue(0);
    return;
  }
  TComponent* Component = Designer() ? Designer()->GetComponent(Name) : nullptr;
  if (!Component) Refuse(*this, "there is no component named '" + Name + "'");
  auto Class = static_cast<TClass>(GetPropType());
  if (!Component->InheritsFrom(Class))
    Refuse(*this, "'" + Name + "' is a " + Component->ClassName() + ", not a " + Class->Name);
  // The cast to TObject* comes before the conversion because GetObjectValueAt reads the ordinal
  // back as a TObject address. The class was checked above, as an ordinal carries no type.
  SetOrdValue(vcl_detail::ToOrd(static_cast<TObject*>(Component)));
}

// ---------------------------------------------------------------------------
// Events

bool TMethodProperty::AllEqual() {
  // Compares the names that GetValue shows, not the method values themselves, so both sides must
  // find the name in the same way: through the designer when there is one, else from M.Name.
  const std::string First = GetValue();
  for (int I = 1; I < PropCount(); ++I) {
    TMethod M = GetMethodValueAt(I);
    if ((Designer() ? Designer()->GetMethodName(M) : M.Name) != First) return false;
  }
  return true;
}

// This editor has paValueList, so the inherited Edit would bind the next handler in the list; the
// empty body prevents that.
void TMethodProperty::Edit() {}

TPropertyAttributes TMethodProperty::GetAttributes() {
  TPropertyAttributes A{paMultiSelect, paValueList, paSortList, paRevertable};
  if (IsReadOnlyProperty()) A.Include(paReadOnly);
  return A;
}

int TMethodProperty::GetEditLimit() { return 255; }

std::string TMethodProperty::GetValue() {
  TMethod M = GetMethodValue();
  return Designer() ? Designer()->GetMethodName(M) : M.Name;
}

void TMethodProperty::GetValues(const TGetStrProc& Proc) {
  if (Designer()) Designer()->GetMethods(GetPropType(), Proc);
}

void TMethodProperty::SetValue(const std::string& Value) {
  const std::string Name(Trim(Value));
  // Empty text unbinds the event. Other text has to be an identifier before CreateMethod is asked
  // for a method of the event's type.
  if (Name.empty()) {
    SetMethodValue(TMethod{});
    return;
  }
  if (!IsValidIdent(Name)) Refuse(*this, "'" + Name + "' is not a valid method name");
  if (!Designer()) Refuse(*this, "there is no form to bind '" + Name + "' to");
  SetMethodValue(Designer()->CreateMethod(Name, GetPropType()));
}

// ---------------------------------------------------------------------------
// Colours

std::string TColorProperty::GetValue() { return ColorToString(static_cast<TColor>(GetOrdValue())); }

void TColorProperty::SetValue(const std::string& Value) {
  const std::string Text(Trim(Value));
  std::int64_t Color = 0;
  // Names are tried first, then numbers. "$FFFFFFFF" parses as 4294967295, lies between the 32-bit
  // signed and unsigned limits and becomes -1; "$FF0000" is 16711680 and stays; "$100000000" is
  // 4294967296 and is refused.
  if (!IdentToColor(Text, Color)) {
    if (!ParseInt64(Text, Color)) Refuse(*this, "'" + Value + "' is not a colour");
    // $FFFFFFFF and friends are bit patterns of the 32-bit colour.
    if (Color > INT32_MAX && Color <= static_cast<std::int64_t>(UINT32_MAX))
      Color = static_cast<std::int32_t>(static_cast<std::uint32_t>(Color));
    if (Color < INT32_MIN || Color > INT32_MAX) Refuse(*this, "'" + Value + "' is not a colour");
  }
  SetOrdValue(Color);
}
