// vynreport: prints stored report forms.
//
//   vynreport print REPORT.dfm -o OUT.pdf [--png DIR] [--dpi N] [options]
//   vynreport preview REPORT.dfm -o PAGE.png [--zoom N] [options]
//
// Exit status: 0 done, 1 the report failed (its form, data or output),
// 2 bad usage. Errors go to stderr and name the file, line or component.
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "ReportJob.h"
#include "vcl/Streams.h"

namespace {

// The manual page: NAME to DESCRIPTION lead the help, the command summary
// follows, then the full OPTIONS, EXIT STATUS and EXAMPLES.
constexpr const char* Description = R"(NAME
  vynreport - print stored report forms to PDF or PNG pages

SYNOPSIS
  vynreport print REPORT.dfm [-o OUT.pdf] [--png DIR [--dpi N]] [--max-pages N]
            [--db PATH] [--connection NAME=TARGET]... [--param NAME=VALUE]...
            [--allow-writes] [--timeout SECONDS] [--package NAME]...
            [--locale NAME] [-q]
  vynreport preview REPORT.dfm -o PAGE.png [--zoom N]
            [--db PATH] [--connection NAME=TARGET]... [--param NAME=VALUE]...
            [--allow-writes] [--timeout SECONDS] [--package NAME]...
            [--locale NAME] [-q]
  vynreport [print | preview] --help

DESCRIPTION
  Prints a stored report form (its connections, queries, bands, labels
  and charts) to a PDF file or PNG pages, or draws it as the designer's screen
  shows it.

  Relative paths inside the form (database files) resolve against the form's
  folder. Nothing opens while the form is read: --db replaces the database
  file of every connection of the form, and --param NAME=VALUE sets the query
  parameter :NAME to VALUE, before any connection opens. Values are bound to
  the query, never put into its SQL text. Every connection opens read-only,
  whatever the form's ReadOnly says, unless --allow-writes is given; a
  read-only connection refuses any statement that would write before it runs.
  Handlers that the form names (OnPrint = ...) belong to the application's
  code and are not bound here: the report prints without them and vynreport
  says so.

  Output appears only when the report printed: a failed run leaves no file
  and replaces none (PNG pages appear all together or not at all). Files are
  written under a temporary name and renamed into place; '-', /dev/stdout, a
  device or a FIFO is written directly, a folder is refused. SIGTERM, SIGINT
  and SIGHUP stop a run and remove its temporary files.
  A progress bar shows on a terminal (standard error) while the report prints.
)";

constexpr const char* Footer = R"(OPTIONS
  Both commands:
  REPORT                the report form (.dfm), text or binary; it holds one
                        TQuickRep (the first one prints) and its data
  --db PATH             use the SQLite database PATH for every connection of
                        the form; the form must have one
  --connection NAME=TARGET
                        point the connection component NAME at TARGET: a
                        PostgreSQL connection string or URI (never with a
                        password: libpq reads PGPASSWORD, ~/.pgpass or a
                        service file), or the file of an SQLite connection
                        (repeatable). A form that uses PostgreSQL
                        (TPgConnection) loads the package vcldbpg itself
  --param NAME=VALUE    fill the query parameter :NAME with VALUE in every
                        query that has it (repeatable); a name that no query
                        has is an error. A parameter with a DataType in the
                        form takes VALUE as that type (an error when it does
                        not convert); without one, an integer (30) or real
                        (2.5) is bound as a number and anything else, or a
                        number with a leading zero (007), as text
  --allow-writes        open connections whose form says ReadOnly = False
                        for writing; without it every connection is read-only
                        (with a warning naming each such connection)
  --timeout SECONDS     stop a query that keeps the database busy longer
                        than SECONDS in one run (0.001 to 86400), with an
                        error naming it; nothing is written
  --package NAME        load the package NAME (libNAME.so, or a path) too, for
                        the classes its forms use (repeatable); repchart is
                        always loaded
  --locale NAME         print in the locale NAME (C, en_US, en_GB, de_DE, or
                        one the C library has, such as fr_FR.UTF-8) instead
                        of the report's Locale or, without one, the
                        environment's; an unknown name is an error
  -q, --quiet           no progress bar
  -h, --help            this page; with a command, that command's options

  print (needs -o, --png or both):
  -o, --output OUT.pdf  write the pages into the PDF file OUT.pdf ('-':
                        standard output)
  --png DIR             write every page as DIR/<REPORT>-<N>.png, N from 1,
                        zero-padded to the digits of the page count
                        (name-01.png .. name-12.png); DIR must exist
  --dpi N               resolution of the PNG pages, 10 to 1200 (150)
  --max-pages N         fail, writing nothing, when the report needs more
                        than N pages

  preview:
  -o, --output PAGE.png the picture to write (required; '-': standard output)
  --zoom N              zoom in percent, 10 to 1000 (100)

EXIT STATUS
  Exit status 0: the report printed, or the preview was drawn.
  Exit status 1: the report failed: its form cannot be read, its database
                 or a query fails, or the output cannot be written. The
                 message on standard error names the file, line, component
                 or property at fault.
  Exit status 2: bad usage: an unknown or missing option, a value out of
                 range, --param without NAME=VALUE, naming no parameter
                 or with a value its DataType does not read, --db on a form
                 without a connection, --locale naming no known locale.
  Exit status 128 + N: stopped by the signal N (SIGTERM 143, SIGINT 130,
                 SIGHUP 129); its temporary files are removed.

ENVIRONMENT
  REPCHART_PACKAGE_PATH  folders (separated by ':') searched for packages
                         before the folder of libvcl
  REPCHART_MAX_FORM_SIZE the largest form file read, in bytes or with K, M
                         or G (64M)

EXAMPLES
  vynreport print examples/reports/sales_charts.dfm -o out/sales.pdf
  vynreport print report.dfm --db sales.db --png pages --dpi 150 --param year=2024
  vynreport print examples/reports/sales_orders.dfm --locale de_DE -o orders.pdf
  vynreport print report.dfm -q -o - | lp
  vynreport preview report.dfm -o preview.png --zoom 150)";

// One line on the terminal, rewritten as the report prints.
class TProgressBar {
 public:
  explicit TProgressBar(bool Enabled) : FEnabled(Enabled) {}
  void Show(int Pages, int Records, int Total) {
    if (!FEnabled) return;
    constexpr int Width = 30;
    const int Filled = Total > 0 ? std::min(Width, Records * Width / Total) : 0;
    // A report that prints its page count first lays itself out once: no
    // page is printed during that pass.
    const std::string Where =
        Pages > 0 ? "page " + std::to_string(Pages) : std::string("counting pages");
    std::fprintf(stderr, "\r[%s%s] %s, record %d", std::string(Filled, '#').c_str(),
                 std::string(Width - Filled, ' ').c_str(), Where.c_str(), Records);
    if (Total > 0) std::fprintf(stderr, " of %d", Total);
    std::fflush(stderr);
    FShown = true;
  }
  void Done() {
    if (FShown) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool FEnabled;
  bool FShown = false;
};

struct TOptions {
  std::string Form;
  std::string Output;
  std::string PngDir;
  int Dpi = 150;
  int Zoom = 100;
  std::vector<std::string> Params;
  std::string Database;
  std::vector<std::string> Connections;
  std::vector<std::string> Packages;
  std::string Locale;
  bool AllowWrites = false;
  double Timeout = 0;
  int MaxPages = 0;
  bool Quiet = false;
};

TReportJob MakeJob(const TOptions& O, TProgressBar& Bar) {
  TReportJob Job;
  Job.FormFile = O.Form;
  for (const std::string& P : O.Params) Job.Params.push_back(ParseParam(P));
  if (!O.Database.empty()) Job.Database = O.Database;
  for (const std::string& C : O.Connections) Job.Connections.push_back(ParseConnection(C));
  Job.Packages = O.Packages;
  if (!O.Locale.empty()) Job.Locale = O.Locale;
  Job.AllowWrites = O.AllowWrites;
  // Rounded up, so that a small timeout is never none.
  Job.QueryTimeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(O.Timeout * 1000)));
  Job.MaxPages = O.MaxPages;
  Job.Warn = [](const std::string& Text) { std::cerr << "vynreport: warning: " << Text << "\n"; };
  Job.Progress = [&Bar](int Pages, int Records, int Total) { Bar.Show(Pages, Records, Total); };
  return Job;
}

int Run(int argc, char** argv) {
  CLI::App App{Description, "vynreport"};
  App.footer(Footer);
  App.require_subcommand(1);
  TOptions O;
  auto AddCommon = [&O](CLI::App* Command) {
    Command->add_option("REPORT", O.Form, "the report form (.dfm, text or binary)")->required();
    Command->add_option("--param", O.Params, "fill the query parameter :NAME with VALUE")
        ->type_name("NAME=VALUE");
    Command->add_option("--db", O.Database, "use this database file for every connection")
        ->type_name("PATH");
    Command->add_option("--connection", O.Connections, "point the connection NAME at TARGET")
        ->type_name("NAME=TARGET");
    Command->add_option("--package", O.Packages, "load this package too (its classes)")
        ->type_name("NAME");
    Command->add_flag("--allow-writes", O.AllowWrites,
                      "let connections the form makes writable write");
    Command->add_option("--timeout", O.Timeout, "stop a query that runs longer than this")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 86400.0));
    Command->add_option("--locale", O.Locale, "print in this locale, not the report's")
        ->type_name("NAME");
    Command->add_flag("-q,--quiet", O.Quiet, "no progress bar");
  };

  CLI::App* Print = App.add_subcommand("print", "print the report to PDF and/or PNG pages");
  AddCommon(Print);
  Print->footer("Exit status, environment and examples: vynreport --help");
  Print->add_option("-o,--output", O.Output, "the PDF file to write")->type_name("OUT.pdf");
  Print->add_option("--png", O.PngDir, "write PNG pages into this folder")->type_name("DIR");
  Print->add_option("--dpi", O.Dpi, "resolution of the PNG pages")->check(CLI::Range(10, 1200));
  Print->add_option("--max-pages", O.MaxPages, "fail when the report needs more pages")
      ->type_name("N")
      ->check(CLI::PositiveNumber);

  CLI::App* Preview = App.add_subcommand("preview", "draw the report form as the screen shows it");
  AddCommon(Preview);
  Preview->footer("Exit status, environment and examples: vynreport --help");
  Preview->add_option("-o,--output", O.Output, "the PNG file to write")
      ->required()
      ->type_name("PAGE.png");
  Preview->add_option("--zoom", O.Zoom, "zoom in percent")->check(CLI::Range(10, 1000));

  try {
    App.parse(argc, argv);
    if (Print->parsed() && O.Output.empty() && O.PngDir.empty())
      throw CLI::ValidationError("print", "needs -o OUT.pdf or --png DIR");
  } catch (const CLI::CallForHelp& E) {
    return App.exit(E);
  } catch (const CLI::CallForAllHelp& E) {
    return App.exit(E);
  } catch (const CLI::ParseError& E) {
    App.exit(E);
    return 2;
  }

  RemoveTemporaryFilesOnSignals();
  TProgressBar Bar(!O.Quiet && isatty(STDERR_FILENO));
  try {
    TReportJob Job = MakeJob(O, Bar);
    TLoadedReport Report(Job);
    if (Preview->parsed()) {
      Report.Preview(O.Output, O.Zoom);
    } else {
      if (!O.Output.empty()) Report.PrintPdf(O.Output);
      if (!O.PngDir.empty()) Report.ExportPng(O.PngDir, O.Dpi);
    }
    Bar.Done();
    return 0;
  } catch (const EUsageError& E) {
    Bar.Done();
    std::cerr << "vynreport: " << E.what() << "\n";
    return 2;
  } catch (const std::exception& E) {
    Bar.Done();
    std::cerr << "vynreport: " << E.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc heap for all threads (pango starts one to sort fonts): a
  // thread's own heap reserves 64 MB of address space at a moment no check
  // foresees, and the printer's check for a page's memory would not hold.
  mallopt(M_ARENA_MAX, 1);
  return Run(argc, argv);
}
