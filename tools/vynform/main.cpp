// vynform: checks, converts and prints form files.
//
//   vynform check FILE [--package NAME]...   reads the form with its classes
//   vynform convert IN OUT                   text <-> binary, by IN's content
//   vynform print FILE                       the text form on stdout
//
// Exit status: 0 ok, 1 a bad form (or a file that cannot be read or
// written), 2 bad usage, 128 + N stopped by the signal N. Errors go to stderr
// with the file and line at fault.
//
// check reads with the classes of the vcl library, the sample classes of
// FormSamples.h and those of the packages named with --package. A root class
// that none of them registers is read as a stand-in (a TForm), and method
// names are kept unbound, since the application's code is not here. Then
// every report of the form must fit its pages, as when it prints: a band
// higher than a page or a printable outside its band is an error.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "FormSamples.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Packages.h"
#include "vcl/Streams.h"

namespace {

int CountComponents(TComponent* C) {
  int N = 1;
  for (int I = 0; I < C->ComponentCount(); ++I) N += CountComponents(C->Components(I));
  return N;
}

// Only the root's header is needed to know its class: the converter reads it.
std::string DeclaredRootClass(const std::string& Bytes, const std::string& FileName) {
  std::string Text =
      TestStreamFormat(Bytes) == sofBinary ? ObjectBinaryToText(Bytes, FileName) : Bytes;
  auto Start = Text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  auto LineEnd = Text.find('\n', Start);
  std::string Header = Text.substr(Start, LineEnd - Start);
  auto Colon = Header.rfind(':');
  std::string Class =
      Colon == std::string::npos ? Header.substr(Header.find(' ') + 1) : Header.substr(Colon + 1);
  Class.erase(0, Class.find_first_not_of(' '));
  return Class.substr(0, Class.find_first_of(" ["));
}

// A stored method that names no rendering leaves a chart empty when it
// prints: the form reads, but the user hears of it.
void WarnOfUnknownPrintMethods(TComponent* Owner, const std::string& FileName) {
  for (int I = 0; I < Owner->ComponentCount(); ++I) {
    TComponent* C = Owner->Components(I);
    WarnOfUnknownPrintMethods(C, FileName);
    auto* Host = dynamic_cast<TQRChart*>(C);
    if (!Host) continue;
    const TVynQuickMethod Method = Host->VynPrintMethod();
    if (Method == qtmBitmap || Method == qtmMetafile) continue;
    std::cerr << "vynform: warning: " << FileName << ": " << Host->Name() << ".VynPrintMethod is "
              << static_cast<int>(Method)
              << ", neither qtmBitmap nor qtmMetafile; the chart prints empty\n";
  }
}

int Check(const std::string& FileName, const std::vector<std::string>& Packages) {
  // Report forms hold chart hosts: the run-time package comes with vynform,
  // and the host class is registered as an application registers the classes
  // its forms use.
  std::vector<TModuleHandle> Loaded{LoadPackage("repchart")};
  RegisterClass(TQRChart::ClassInfo());
  for (const std::string& P : Packages) Loaded.push_back(LoadPackage(P));
  std::string Bytes = LoadFormFile(FileName);
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  // Checking a form opens none of its databases (one may be a FIFO).
  Options.HoldConnectionsClosed = true;
  TReader Reader(Bytes, FileName);
  Reader.SetOptions(Options);
  std::string RootClass = DeclaredRootClass(Bytes, FileName);
  TClass Known = GetClass(RootClass);
  TOwned<TComponent> Root = Known && Known->CanCreate()
                                ? Reader.ReadRootComponent()
                                : Reader.ReadRootComponentAs(TForm::ClassInfo());
  try {
    CheckReportLayouts(Root.get());
  } catch (Exception& E) {
    E.SetMessage(FileName + ": " + E.Message());
    throw;
  }
  WarnOfUnknownPrintMethods(Root.get(), FileName);
  std::cout << FileName << ": ok, " << RootClass << " with " << CountComponents(Root.get()) - 1
            << " components (" << (TestStreamFormat(Bytes) == sofBinary ? "binary" : "text")
            << " form)\n";
  Root.reset();
  for (auto It = Loaded.rbegin(); It != Loaded.rend(); ++It) UnloadPackage(*It);
  return 0;
}

int Convert(const std::string& In, const std::string& Out) {
  std::string Bytes = LoadFormFile(In);
  bool IsBinary = TestStreamFormat(Bytes) == sofBinary;
  std::string Result = IsBinary ? ObjectBinaryToText(Bytes, In) : ObjectTextToBinary(Bytes, In);
  SaveBytesToFile(Out, Result);
  return 0;
}

int Print(const std::string& FileName) {
  std::string Bytes = LoadFormFile(FileName);
  // Text goes through the binary form too, so what is printed is checked and laid out
  // by the writer's rules.
  std::string Binary =
      TestStreamFormat(Bytes) == sofBinary ? Bytes : ObjectTextToBinary(Bytes, FileName);
  std::cout << ObjectBinaryToText(Binary, FileName);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{
      "Checks, converts and prints form files (text or binary, told apart by content).\n"
      "A form file must be a regular file of at most REPCHART_MAX_FORM_SIZE bytes (64M;\n"
      "K, M or G accepted). OUT '-' is standard output."};
  App.require_subcommand(1);
  std::string CheckFile, ConvertIn, ConvertOut, PrintFile;
  std::vector<std::string> Packages;

  CLI::App* CheckCmd =
      App.add_subcommand("check", "Read a form file with its classes and report problems");
  CheckCmd->add_option("FILE", CheckFile, "form file")->required();
  CheckCmd->add_option("--package", Packages, "load this package first (repeatable)")
      ->allow_extra_args(false);  // one package per --package, so FILE stays FILE
  CLI::App* ConvertCmd = App.add_subcommand("convert", "Convert text to binary or binary to text");
  ConvertCmd->add_option("IN", ConvertIn, "form file to convert")->required();
  ConvertCmd
      ->add_option("OUT", ConvertOut,
                   "file to write (replaced whole or not at all; '-': standard output)")
      ->required();
  CLI::App* PrintCmd = App.add_subcommand("print", "Print a form file as text");
  PrintCmd->add_option("FILE", PrintFile, "form file")->required();

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    int Code = App.exit(E);
    return Code == 0 ? 0 : 2;
  }

  RegisterFormSamples();
  RemoveTemporaryFilesOnSignals();
  try {
    if (*CheckCmd) return Check(CheckFile, Packages);
    if (*ConvertCmd) return Convert(ConvertIn, ConvertOut);
    if (*PrintCmd) return Print(PrintFile);
  } catch (const Exception& E) {
    std::cerr << "vynform: " << E.Message() << "\n";
    return 1;
  } catch (const std::exception& E) {
    std::cerr << "vynform: " << E.what() << "\n";
    return 1;
  }
  return 2;
}
