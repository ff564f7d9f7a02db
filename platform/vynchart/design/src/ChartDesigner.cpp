// The chart designer: the chart's form text in the user's editor.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "vcl/Filer.h"
#include "vcl/Streams.h"
#include "vynchart/VynSeries.h"
#include "vynchart/VynTools.h"
#include "vynchartdesign/VynChartReg.h"

namespace {

// The series and tools that are written as the chart's children: those its
// owner owns, as in the owner's form file.
std::vector<TComponent*> OwnedChildren(TCustomChart* Chart) {
  std::vector<TComponent*> Children;
  Chart->GetChildren([&Children](TComponent* C) { Children.push_back(C); }, Chart->Owner());
  return Children;
}

// One object written on its own, with the chart as the writer's root, so
// that a reference to any other component of the form is qualified by the
// form's name and reads back through the form as a lookup root.
std::string ObjectText(TCustomChart* Chart, TComponent* Component) {
  TMemoryStream Stream;
  {
    TWriter Writer(&Stream, sofText);
    Writer.SetRoot(Chart);
    Writer.WriteComponent(Component);
    Writer.FlushBuffer();
  }
  return Stream.Bytes();
}

std::string Indented(const std::string& Text) {
  std::string Out;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size() - 1;
    Out += "  ";
    Out.append(Text, Start, End - Start + 1);
    Start = End + 1;
  }
  return Out;
}

// References to the chart's own children are written plain ("Series1"), as
// the reader finds them among what it read; only strings are quoted, so a
// line "Name = Form.Child" is always a reference.
std::string UnqualifyOwnReferences(const std::string& Text, const std::string& FormName,
                                   const std::set<std::string>& OwnNames) {
  if (FormName.empty() || OwnNames.empty()) return Text;
  static const std::regex Reference(
      R"(^(\s*[A-Za-z_][A-Za-z0-9_.]* = )([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)\s*$)");
  std::string Out;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    std::smatch M;
    if (std::regex_match(Line, M, Reference) && SameText(M[2].str(), FormName) &&
        OwnNames.count(UpperCase(M[3].str())))
      Line = M[1].str() + M[3].str();
    Out += Line;
    if (End < Text.size()) Out += '\n';
    Start = End + 1;
  }
  return Out;
}

// A child that names the chart (the text's root) read it as the scratch
// chart; it means the real one.
void RetargetChartReferences(TComponent* C, TCustomChart* Scratch, TCustomChart* Chart) {
  const auto ScratchOrd =
      static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(static_cast<TObject*>(Scratch)));
  const auto ChartOrd =
      static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(static_cast<TObject*>(Chart)));
  for (PPropInfo Prop : C->ClassType()->Properties())
    if (Prop->PropType->Kind == tkClass && Prop->GetOrd && Prop->SetOrd &&
        Prop->GetOrd(C) == ScratchOrd)
      Prop->SetOrd(C, ChartOrd);
}

bool IsSeriesOrTool(const TComponent* C) { return Is<TChartSeries>(C) || Is<TVynCustomTool>(C); }

// Adds context to a platform error and raises it again as it was.
[[noreturn]] void Rethrow(Exception& E, const std::string& Suffix) {
  E.SetMessage(E.Message() + Suffix);
  throw;
}

// ---------------------------------------------------------------------------
// The editor process

std::vector<std::string> EditorCommand() {
  for (const char* Variable : {"VISUAL", "EDITOR"}) {
    const char* Value = std::getenv(Variable);
    if (!Value) continue;
    std::vector<std::string> Words;
    try {
      Words = SplitShellWords(Value);
    } catch (const EConvertError& E) {
      throw EOSError(std::string("Cannot start the editor: $") + Variable + ": " + E.Message());
    }
    if (!Words.empty()) return Words;
  }
  return {"vi"};
}

std::string Joined(const std::vector<std::string>& Words) {
  std::string S;
  for (const std::string& W : Words) S += (S.empty() ? "" : " ") + W;
  return S;
}

// Runs the editor on FileName and waits for it to close. The editor reads
// from the terminal when there is one, never from our own input, which may
// be a script of commands.
void RunEditor(const std::string& FileName) {
  std::vector<std::string> Words = EditorCommand();
  Words.push_back(FileName);
  std::vector<char*> Argv;
  for (std::string& W : Words) Argv.push_back(W.data());
  Argv.push_back(nullptr);
  const std::string Name = Joined(std::vector<std::string>(Words.begin(), Words.end() - 1));

  int Terminal = isatty(STDIN_FILENO) ? -1 : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  int Input = Terminal >= 0 || isatty(STDIN_FILENO) ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
  int Report[2];
  if (pipe2(Report, O_CLOEXEC) != 0) {
    int Err = errno;
    if (Terminal >= 0) close(Terminal);
    if (Input >= 0) close(Input);
    throw EOSError("Cannot start the editor '" + Name + "': " + std::strerror(Err));
  }
  pid_t Child = fork();
  if (Child == 0) {
    // Only async-signal-safe calls from here to exec.
    if (Terminal >= 0) {
      dup2(Terminal, STDIN_FILENO);
      if (!isatty(STDOUT_FILENO)) dup2(Terminal, STDOUT_FILENO);
    } else if (Input >= 0) {
      dup2(Input, STDIN_FILENO);
    }
    execvp(Argv[0], Argv.data());
    int Err = errno;
    ssize_t Ignored = write(Report[1], &Err, sizeof Err);
    (void)Ignored;
    _exit(127);
  }
  int ForkErr = errno;
  close(Report[1]);
  if (Terminal >= 0) close(Terminal);
  if (Input >= 0) close(Input);
  if (Child < 0) {
    close(Report[0]);
    throw EOSError("Cannot start the editor '" + Name + "': " + std::strerror(ForkErr));
  }
  int ExecErr = 0;
  ssize_t Got;
  do {
    Got = read(Report[0], &ExecErr, sizeof ExecErr);
  } while (Got < 0 && errno == EINTR);
  close(Report[0]);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) throw EOSError("Lost the editor '" + Name + "': " + std::strerror(errno));
  }
  if (Got == static_cast<ssize_t>(sizeof ExecErr))
    throw EOSError("Cannot start the editor '" + Name + "': " + std::strerror(ExecErr));
  if (WIFSIGNALED(Status))
    throw EOSError("The editor '" + Name + "' was ended by signal " +
                   std::to_string(WTERMSIG(Status)));
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw EOSError("The editor '" + Name + "' failed with exit status " +
                   std::to_string(WEXITSTATUS(Status)));
}

}  // namespace

std::string ChartDesignText(TCustomChart* Chart) {
  if (!Chart) throw EInvalidOperation("No chart to design");
  std::vector<TComponent*> Children = OwnedChildren(Chart);
  std::string Text = ObjectText(Chart, Chart);
  // The chart's own text ends with its "end" line; the children go before it.
  const std::string End = "end\n";
  if (Text.size() < End.size() || Text.compare(Text.size() - End.size(), End.size(), End) != 0)
    throw EWriteError("Unexpected form text for chart " + Chart->Name());
  Text.resize(Text.size() - End.size());
  std::set<std::string> OwnNames;
  for (TComponent* C : Children) {
    Text += Indented(ObjectText(Chart, C));
    if (!C->Name().empty()) OwnNames.insert(UpperCase(C->Name()));
  }
  Text += End;
  TComponent* Form = Chart->Owner();
  return UnqualifyOwnReferences(Text, Form ? Form->Name() : std::string(), OwnNames);
}

bool ReadChartDesignText(TCustomChart* Chart, const std::string& Text,
                         const std::string& SourceName) {
  if (!Chart) throw EInvalidOperation("No chart to design");
  if (Text == ChartDesignText(Chart)) return false;
  TComponent* Form = Chart->Owner();
  const std::string Unchanged =
      "; " + (Chart->Name().empty() ? std::string("the chart") : Chart->Name()) + " is unchanged";

  // Everything is read into a scratch chart of the same class first; the
  // real chart is touched only once the whole text has read.
  const TOwned<TCustomChart> Scratch(static_cast<TCustomChart*>(Chart->ClassType()->Create(nullptr)));
  TReader Reader(Text, SourceName);
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  if (Form) Options.LookupRoots.push_back(Form);
  Reader.SetOptions(Options);
  try {
    Reader.ReadRootComponent(Scratch.get());
  } catch (Exception& E) {
    Rethrow(E, Unchanged);
  }
  const std::string At = SourceName.empty() ? std::string() : SourceName + ": ";
  if (!SameText(Reader.DeclaredClassName(), Chart->ClassName()))
    throw EReadError(At + "Line 1: the chart is a " + Chart->ClassName() + " and stays one, not a " +
                     Reader.DeclaredClassName() + Unchanged);

  std::vector<TComponent*> OldChildren = OwnedChildren(Chart);
  auto IsOld = [&OldChildren](const TComponent* C) {
    return std::find(OldChildren.begin(), OldChildren.end(), C) != OldChildren.end();
  };
  std::vector<TComponent*> NewChildren;
  for (int I = 0; I < Scratch->ComponentCount(); ++I) NewChildren.push_back(Scratch->Components(I));
  // Names must fit into the form beside what stays there.
  auto CheckName = [&](const std::string& Name, const TComponent* Allowed) {
    if (!Form || Name.empty()) return;
    TComponent* Same = Form->FindComponent(Name);
    if (Same && Same != Allowed && Same != Chart && !IsOld(Same))
      throw EReadError(At + "a component named " + Name + " already exists in " +
                       (Form->Name().empty() ? Form->ClassName() : Form->Name()) + Unchanged);
  };
  CheckName(Scratch->Name(), Chart);
  for (TComponent* C : NewChildren) {
    if (!IsSeriesOrTool(C))
      throw EReadError(At + C->Name() + " is a " + C->ClassName() +
                       ": a chart holds only series and tools" + Unchanged);
    CheckName(C->Name(), nullptr);
    // The chart and its children share the form's names.
    if (!C->Name().empty() && SameText(C->Name(), Scratch->Name()))
      throw EReadError(At + "the chart and one of its children are both named " + C->Name() +
                       Unchanged);
  }

  // Apply: settings, then the children in the order of the text.
  Chart->Assign(Scratch.get());
  for (TComponent* C : OldChildren) C->Free();
  if (!Scratch->Name().empty() && Scratch->Name() != Chart->Name()) Chart->SetName(Scratch->Name());
  for (TComponent* C : NewChildren) {
    Scratch->RemoveComponent(C);
    if (Form) Form->InsertComponent(C);
    if (auto* Series = dynamic_cast<TChartSeries*>(C))
      Chart->AddSeries(Series);
    else if (auto* Tool = dynamic_cast<TVynCustomTool*>(C))
      Chart->AddTool(Tool);
    RetargetChartReferences(C, Scratch.get(), Chart);
  }
  Chart->Invalidate();
  return true;
}

void EditChartDesign(TCustomChart* Chart) {
  if (!Chart) throw EInvalidOperation("No chart to design");
  const std::string Text = ChartDesignText(Chart);
  // Registered for removal on SIGTERM, SIGINT and SIGHUP while the editor runs.
  TTemporaryFile File("vynchart-" + (Chart->Name().empty() ? std::string("chart") : Chart->Name()),
                      ".dfm");
  File.WriteAll(Text);
  RunEditor(File.Name());
  std::string Edited;
  try {
    Edited = LoadBytesFromFile(File.Name());
  } catch (Exception& E) {
    Rethrow(E, "; " + Chart->Name() + " is unchanged");
  }
  ReadChartDesignText(Chart, Edited, File.Name());
}
