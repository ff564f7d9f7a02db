// vynide: the design-time host for report forms, from a terminal or a script.
//
//   vynide palette [--package NAME]... [--icons DIR]
//   vynide open FORM [--package NAME]... [--db PATH] [--connection NAME=TARGET]...
//               [--param NAME=VALUE]... [COMMAND...]
//   vynide serve FORM [--package NAME]... [--db PATH] [--connection NAME=TARGET]...
//               [--param NAME=VALUE]... [--port P] [--bind ADDR]
//
// Both load the design packages (repchartide unless --package names
// others), with what they require, install the designer's palette registrar
// and call every loaded design package's registration procedures, as the
// IDE does after loading a package.
//
// palette lists the pages with their buttons, the classes known without a
// button and those kept out of ActiveX wrapping; --icons writes each
// button's image as DIR/<CLASS>.png with the lower-left pixel's colour
// transparent.
//
// open reads FORM in design mode and runs the commands given after it, or,
// without any, the lines of standard input as a script (a prompt is shown
// on a terminal). serve shows FORM in the designer's web page, for a
// browser on this machine. Exit status: 0 ok; 1 a command failed (a script stops
// there; a terminal session goes on); 2 bad usage.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DesignServer.h"
#include "DesignSession.h"
#include "PaletteIcons.h"
#include "designide/ComponentPalette.h"
#include "designide/DesignIntf.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Packages.h"
#include "vcl/Streams.h"

namespace {

// The manual page: NAME to DESCRIPTION lead the help, the command summary
// follows, then OPTIONS, EXIT STATUS, ENVIRONMENT and EXAMPLES.
constexpr const char* HelpDescription = R"(NAME
  vynide - the design-time host for report forms

SYNOPSIS
  vynide palette [--package NAME]... [--icons DIR]
  vynide open FORM [--package NAME]... [--db PATH] [--connection NAME=TARGET]...
              [--param NAME=VALUE]...
              [COMMAND [ARG]... [';' COMMAND...]]
  vynide serve FORM [--package NAME]... [--db PATH] [--connection NAME=TARGET]...
               [--param NAME=VALUE]... [--port P] [--bind ADDR]
  vynide [palette | open | serve] --help

DESCRIPTION
  Loads the design packages (repchartide unless --package names others) with
  the packages they require, installs the palette and calls each design
  package's registration procedures, as an IDE does after loading a package.

  palette lists the palette's pages with their buttons, the classes known
  without a button and those kept out of ActiveX wrapping.

  open reads FORM (text or binary) in design mode and runs the commands given
  after it, separated by ';', or, without any, the lines of standard input as
  a script (with a prompt on a terminal, where quit ends the session).
  The form's queries open read-only, as vynreport opens them, so that view
  and the chart export show the data; a query that cannot open is reported
  once and shows nothing.
  vynide open --help lists the commands: drop, select, inspect, set, edit,
  verbs, verb, view and save.

  serve opens FORM as open does and shows it in a web page: it prints one
  URL (http://127.0.0.1:P/?token=...) to open in a browser on this machine
  and serves the page until it is interrupted (SIGINT, SIGTERM). The page
  has the palette, the report page drawn with its data, the object
  inspector, the component editor's verbs, the chart designer, the preview
  and save; its API is in the user guide.
)";

constexpr const char* HelpFooter = R"(OPTIONS
  --package NAME   load the design package NAME (libNAME.so from the package
                   folders, or a path) instead of repchartide; one package per
                   occurrence, repeatable
  --icons DIR      palette: write each button's image as DIR/<CLASS>.png,
                   the lower-left pixel's colour transparent
  FORM             open: the form file to design; save writes it back in its
                   own format
  --db PATH        open: show the data of the SQLite database PATH for every
                   connection of the form; save still writes the form's own
                   database name
  --param NAME=VALUE
                   open: fill the query parameter :NAME with VALUE while
                   designing (not saved); repeatable
  --connection NAME=TARGET
                   open: point the connection component NAME at TARGET, a
                   PostgreSQL connection string (no password in it) or an
                   SQLite file, while designing (not saved); repeatable. A
                   form that uses PostgreSQL loads the package vcldbpg
  --port P         serve: the TCP port (0, the default: one the system picks)
  --bind ADDR      serve: the address to listen on (127.0.0.1, the default;
                   another address lets other machines reach the page, which
                   still needs the session's token)
  -h, --help       this page; with a command, that command's options

EXIT STATUS
  Exit status 0: every command succeeded.
  Exit status 1: a package did not load, the form did not read, or a command
                 failed (a script stops there; a terminal session goes on).
  Exit status 2: bad usage: an unknown option or command, wrong arguments.
  Exit status 128 + N: stopped by the signal N (SIGTERM, SIGINT, SIGHUP); a
                 file being saved is left as it was.

ENVIRONMENT
  VISUAL, EDITOR         the chart designer's editor (else vi)
  VYNIDE_WEB_DIR         serve: the folder of the page's files (else the
                         installed share/repchart/vynide/web)
  REPCHART_PACKAGE_PATH  folders (separated by ':') searched for packages
                         before the folder of libvcl
  REPCHART_MAX_FORM_SIZE the largest form file read, in bytes or with K, M
                         or G (64M)

EXAMPLES
  vynide palette --icons icons
  vynide open report.dfm drop SummaryBand TQRChart 0 40 ';' save
  vynide open report.dfm < session.txt
  vynide serve report.dfm --db sales.db
  EDITOR='code --wait' vynide open report.dfm select RegionChart ';' verb 0 ';' save)";

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The report engine is a run-time package without a design package of its
// own: the host puts its report, bands and printables that the loaded
// packages register for streaming on their page, as a report designer shows
// them.
void RegisterReportPrintables() {
  std::vector<TComponentClass> Classes;
  for (const char* Name :
       {"TQuickRep", "TQRBand", "TQRChildBand", "TQRSubDetail", "TQRLabel", "TQRDBText", "TQRExpr",
        "TQRMemo", "TQRSysData", "TQRShape", "TQRImage", "TQRDBImage", "TQRBarcode"})
    if (TClass Class = GetClass(Name); Class && Class->InheritsFrom(TControl::ClassInfo()))
      Classes.push_back(Class);
  if (!Classes.empty()) RegisterComponents("QReport", Classes);
}

// The packages of one run: loaded and registered at the start, released in
// reverse at the end, after everything that uses their code is gone.
class TPackageSet {
 public:
  explicit TPackageSet(const std::vector<std::string>& Names) {
    FPrevious = InstallDesignRegistrar();
    for (const std::string& Name : Names) FLoaded.push_back(LoadPackage(Name));
    // Every design package now loaded registers, requirements first: the
    // charting library's editors, then the report chart's.
    for (TModuleHandle Package : LoadedPackages()) {
      const TPackageDescriptor& D = GetPackageDescriptor(Package);
      if (D.Contents.Kind != pkRunTime && D.Contents.Registrations.size() > 0)
        RegisterPackage(Package);
    }
    RegisterReportPrintables();
  }
  ~TPackageSet() {
    for (auto It = FLoaded.rbegin(); It != FLoaded.rend(); ++It) {
      try {
        UnloadPackage(*It);
      } catch (const std::exception& E) {
        std::cerr << "vynide: " << E.what() << "\n";
      }
    }
    SetComponentRegistrar(FPrevious);
  }
  TPackageSet(const TPackageSet&) = delete;
  TPackageSet& operator=(const TPackageSet&) = delete;

 private:
  std::vector<TModuleHandle> FLoaded;
  IComponentRegistrar* FPrevious = nullptr;
};

std::string PackageName(TModuleHandle Module) {
  return Module ? GetPackageDescriptor(Module).Name : std::string("(program)");
}

int Palette(const std::vector<std::string>& Packages, const std::string& IconDir) {
  TPackageSet Loaded(Packages);
  if (!IconDir.empty()) std::filesystem::create_directories(IconDir);
  for (const TPalettePage& Page : GetPalettePages()) {
    std::cout << "page '" << Page.Name << "'\n";
    for (const TPaletteEntry& Button : Page.Buttons) {
      const std::string ResourceName = UpperCase(Button.ComponentClass->Name);
      const TPackageResource* Image =
          Button.Module ? FindResource(Button.Module, RT_BITMAP, ResourceName) : nullptr;
      std::cout << "  " << Button.ComponentClass->Name << "  (" << PackageName(Button.Module)
                << ", image " << (Image ? ResourceName : std::string("none")) << ")\n";
      if (IconDir.empty()) continue;
      if (!Image) {
        std::cerr << "vynide: " << Button.ComponentClass->Name << " has no palette image\n";
        continue;
      }
      const auto File = std::filesystem::path(IconDir) / (ResourceName + ".png");
      WritePaletteIcon(Image->Data, Image->Size, ResourceName, File);
      std::cout << "    wrote " << File.string() << "\n";
    }
  }
  std::cout << "without a button:\n";
  for (const TPaletteEntry& Entry : GetNoIconClasses())
    std::cout << "  " << Entry.ComponentClass->Name << "  (" << PackageName(Entry.Module) << ")\n";
  std::cout << "kept out of ActiveX wrapping:\n";
  for (const TNonActiveXEntry& Entry : GetNonActiveXClasses())
    std::cout << "  " << Entry.ComponentClass->Name
              << (Entry.AxRegType == axrIncludeDescendants ? "  and its descendants" : "") << "\n";
  return 0;
}

// Runs one command; reports its failure on stderr with Where.
int RunCommand(TDesignSession& Session, const std::vector<std::string>& Words,
               const std::string& Where) {
  try {
    Session.Run(Words);
    return 0;
  } catch (const EUsage& E) {
    std::cerr << "vynide: " << Where << Words[0] << ": " << E.what() << "\n";
    return ExitUsage;
  } catch (const std::exception& E) {
    std::cerr << "vynide: " << Where << Words[0] << ": " << E.what() << "\n";
    return ExitFailure;
  }
}

// "NAME=VALUE" -> (NAME, VALUE); EUsage otherwise.
std::pair<std::string, std::string> ParseParam(const std::string& Argument) {
  const std::size_t Equals = Argument.find('=');
  if (Equals == std::string::npos) throw EUsage("--param '" + Argument + "': expected NAME=VALUE");
  std::string Name = Argument.substr(0, Equals);
  if (!IsValidIdent(Name))
    throw EUsage("--param '" + Argument + "': '" + Name + "' is not a parameter name");
  return {std::move(Name), Argument.substr(Equals + 1)};
}

// "NAME=TARGET" -> (NAME, TARGET); EUsage otherwise, without echoing the
// argument: a target given without its NAME may be a URI that holds a
// password (postgresql://user:secret@host/db).
std::pair<std::string, std::string> ParseConnection(const std::string& Argument) {
  const std::size_t Equals = Argument.find('=');
  if (Equals == std::string::npos || Equals + 1 == Argument.size())
    throw EUsage("--connection: expected NAME=TARGET, NAME a connection of the form");
  std::string Name = Argument.substr(0, Equals);
  if (!IsValidIdent(Name))
    throw EUsage(
        "--connection: expected NAME=TARGET, NAME a connection of the form; what comes before "
        "the first '=' is no component name");
  return {std::move(Name), Argument.substr(Equals + 1)};
}

// Packages that no design package requires, by the classes that forms name:
// a form that names one loads its package.
constexpr std::pair<std::string_view, const char*> PackageOfClass[] = {
    {"TPgConnection", "vcldbpg"},
    {"TPgQuery", "vcldbpg"},
};

// Adds to Packages those that classes the form names need.
void AddPackagesNamedBy(const std::string& FormFile, std::vector<std::string>& Packages) {
  // Class names stand as words in a text form and as strings in a binary one.
  const std::string Bytes = LoadFormFile(FormFile);
  for (const auto& [Class, Package] : PackageOfClass)
    if (!GetClass(Class) && Bytes.find(Class) != std::string::npos &&
        std::find(Packages.begin(), Packages.end(), Package) == Packages.end())
      Packages.push_back(Package);
}

int Open(const std::string& FormFile, std::vector<std::string> Packages,
         const TDesignDataOptions& Data, const std::vector<std::string>& Commands) {
  AddPackagesNamedBy(FormFile, Packages);
  TPackageSet Loaded(Packages);
  TDesignSession Session(FormFile, Data);
  if (!Commands.empty()) {
    std::vector<std::string> Words;
    int Number = 1;
    for (std::size_t I = 0; I <= Commands.size(); ++I) {
      if (I < Commands.size() && Commands[I] != ";") {
        Words.push_back(Commands[I]);
        continue;
      }
      if (!Words.empty()) {
        if (int Status = RunCommand(Session, Words, "command " + std::to_string(Number) + ": "))
          return Status;
      }
      Words.clear();
      ++Number;
    }
    return 0;
  }
  const bool Interactive = isatty(STDIN_FILENO);
  int Last = 0;
  std::string Line;
  for (int Number = 1;; ++Number) {
    if (Interactive) std::cout << "vynide> " << std::flush;
    if (!std::getline(std::cin, Line)) break;
    std::vector<std::string> Words;
    try {
      Words = SplitCommandLine(Line);
    } catch (const EUsage& E) {
      std::cerr << "vynide: <stdin>: line " << Number << ": " << E.what() << "\n";
      if (!Interactive) return ExitUsage;
      continue;
    }
    if (Words.empty()) continue;
    if (Interactive && (Words[0] == "quit" || Words[0] == "exit")) break;
    Last = RunCommand(Session, Words,
                      Interactive ? std::string() : "<stdin>: line " + std::to_string(Number) + ": ");
    if (Last && !Interactive) return Last;
  }
  if (Interactive) std::cout << "\n";
  return Interactive ? 0 : Last;
}

volatile std::sig_atomic_t StopSignal = 0;

int Serve(const std::string& FormFile, std::vector<std::string> Packages,
          const TDesignDataOptions& Data, const TServeOptions& Options) {
  AddPackagesNamedBy(FormFile, Packages);
  TPackageSet Loaded(Packages);
  TDesignSession Session(FormFile, Data);
  // Interrupted, the server finishes the requests it is answering and ends.
  struct sigaction Action {};
  Action.sa_handler = [](int Signal) { StopSignal = Signal; };
  sigemptyset(&Action.sa_mask);
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (Options.WebDir.empty())
    std::cerr << "vynide: the page's files were not found (set VYNIDE_WEB_DIR); the API serves\n";
  ServeDesign(
      Session, Options, [](const std::string& Url) { std::cout << Url << std::endl; },
      [] { return StopSignal != 0; });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{HelpDescription, "vynide"};
  App.footer(HelpFooter);
  App.require_subcommand(1);
  std::vector<std::string> Packages;
  auto PackageHelp = "a design package to load (by name or path; default repchartide)";

  std::string IconDir;
  CLI::App* PaletteCmd = App.add_subcommand("palette", "list the component palette");
  PaletteCmd->add_option("--package", Packages, PackageHelp)->allow_extra_args(false);
  PaletteCmd->add_option("--icons", IconDir, "write each button's image as DIR/<CLASS>.png");

  std::string FormFile;
  CLI::App* OpenCmd = App.add_subcommand("open", "open a form in design mode and run commands");
  OpenCmd->add_option("--package", Packages, PackageHelp)->allow_extra_args(false);
  OpenCmd->add_option("form", FormFile, "the form file (text or binary)")->required();
  std::string Database;
  std::vector<std::string> Params;
  std::vector<std::string> Connections;
  OpenCmd->add_option("--db", Database, "show the data of this database file (not saved)");
  OpenCmd
      ->add_option("--connection", Connections,
                   "point the connection NAME at TARGET (a PostgreSQL connection string, or "
                   "an SQLite file; not saved)")
      ->allow_extra_args(false);
  OpenCmd->add_option("--param", Params, "fill the query parameter :NAME with VALUE (not saved)")
      ->allow_extra_args(false);
  OpenCmd->allow_extras();
  OpenCmd->footer(DesignCommandsHelp);

  std::string ServeForm;
  TServeOptions ServeOptions;
  CLI::App* ServeCmd = App.add_subcommand("serve", "show a form in the designer's web page");
  ServeCmd->add_option("--package", Packages, PackageHelp)->allow_extra_args(false);
  ServeCmd->add_option("form", ServeForm, "the form file (text or binary)")->required();
  ServeCmd->add_option("--db", Database, "show the data of this database file (not saved)");
  ServeCmd
      ->add_option("--connection", Connections,
                   "point the connection NAME at TARGET (a PostgreSQL connection string, or "
                   "an SQLite file; not saved)")
      ->allow_extra_args(false);
  ServeCmd->add_option("--param", Params, "fill the query parameter :NAME with VALUE (not saved)")
      ->allow_extra_args(false);
  ServeCmd->add_option("--port", ServeOptions.Port, "the TCP port (0: one the system picks)")
      ->check(CLI::Range(0, 65535));
  ServeCmd->add_option("--bind", ServeOptions.Bind, "the address to listen on (127.0.0.1)");
  ServeCmd->footer(
      "Prints one URL (http://127.0.0.1:P/?token=...) and serves the designer's page and its\n"
      "API until interrupted (SIGINT, SIGTERM). Only this machine can reach it unless --bind\n"
      "names another address; every request needs the session's token.");

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    return App.exit(E) == 0 ? 0 : ExitUsage;
  }
  if (Packages.empty()) Packages.push_back("repchartide");
  RemoveTemporaryFilesOnSignals();
  try {
    if (*PaletteCmd) return Palette(Packages, IconDir);
    TDesignDataOptions Data;
    if (!Database.empty()) Data.Database = Database;
    for (const std::string& Param : Params) Data.Params.push_back(ParseParam(Param));
    for (const std::string& C : Connections) Data.Connections.push_back(ParseConnection(C));
    if (*ServeCmd) {
      ServeOptions.WebDir = FindWebDir();
      return Serve(ServeForm, Packages, Data, ServeOptions);
    }
    return Open(FormFile, Packages, Data, OpenCmd->remaining());
  } catch (const EUsage& E) {
    std::cerr << "vynide: " << E.what() << "\n";
    return ExitUsage;
  } catch (const std::exception& E) {
    std::cerr << "vynide: " << E.what() << "\n";
    return ExitFailure;
  }
}
