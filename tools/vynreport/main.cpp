// vynreport: prints stored report forms.
//
//   vynreport print REPORT.dfm -o OUT.pdf [--png DIR] [--dpi N] [--jobs N] [options]
//   vynreport print REPORT.dfm --shard I/N -o PART.pdf [options]
//   vynreport join PART.pdf... -o OUT.pdf
//   vynreport preview REPORT.dfm -o PAGE.png [--zoom N] [options]
//
// Exit status: 0 done, 1 the report failed (its form, data or output),
// 2 bad usage. Errors go to stderr and name the file, line or component.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "Parallel.h"
#include "PdfParts.h"
#include "ReportJob.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Streams.h"
#include "vcldb/FormData.h"

namespace {

// The manual page: NAME to DESCRIPTION lead the help, the command summary
// follows, then the full OPTIONS, EXIT STATUS and EXAMPLES.
constexpr const char* Description = R"(NAME
  vynreport - print stored report forms to PDF or PNG pages

SYNOPSIS
  vynreport print REPORT.dfm [-o OUT.pdf] [--png DIR [--dpi N]] [--max-pages N]
            [--db PATH] [--connection NAME=TARGET]... [--param NAME=VALUE]...
            [--allow-writes] [--timeout SECONDS] [--package NAME]...
            [--locale NAME] [--jobs N|auto | --shard I/N] [-q]
  vynreport join PART.pdf... -o OUT.pdf
  vynreport preview REPORT.dfm -o PAGE.png [--zoom N]
            [--db PATH] [--connection NAME=TARGET]... [--param NAME=VALUE]...
            [--allow-writes] [--timeout SECONDS] [--package NAME]...
            [--locale NAME] [-q]
  vynreport [print | join | preview] --help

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

  Past one core: --jobs N lays the report out once to count its pages, then
  N worker processes (this program again, each with its own connections)
  print a contiguous range of pages each, and their pages are joined into one
  PDF (or written as the PNG pages of one run). The pages are those of one
  process: page numbers, "page N of M", group headers and totals continue
  across the ranges, and bookmarks and links cross them. A worker that fails
  or is killed fails the run, naming its pages, and nothing is written. For
  clusters, --shard I/N prints the I-th of N page ranges as a part that
  records its report and shard, on any machine that has the form and its
  data; join puts the parts together in shard order, whatever their file
  names.
)";

// The limits and defaults in this text are kept by hand: the ranges repeat the CLI::Range checks
// in Run (10 to 1200 for --dpi, 10 to 1000 for --zoom, 0.001 to 86400 for --timeout), and the
// bracketed defaults repeat the initial values in TOptions. A change to either side has to be made
// in both.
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
  --jobs N              print with N worker processes, 1 to 256 (1); auto:
                        as many as the processors this process may use. Each
                        worker reads the form and opens the data itself
  --shard I/N           print the I-th of N page ranges (0 <= I < N, as
                        Kubernetes' JOB_COMPLETION_INDEX counts) into the part
                        -o PART.pdf. The part records its shard and its report
                        (a hash of the form, the --param, --locale and
                        --package settings and the page count); a shard with no
                        pages (more shards than pages) writes an empty part.
                        Every shard lays the whole report out, so each must see
                        the same data. Not with --png or --jobs

  join (joins the parts of vynreport print --shard):
  PART.pdf...           the parts, in any order: they are put in shard order.
                        Parts of different reports or shardings, a missing or a
                        repeated shard, or a file that is no part are refused,
                        naming them, and nothing is written
  -o, --output OUT.pdf  the PDF to write ('-': standard output)

  preview:
  -o, --output PAGE.png the picture to write (required; '-': standard output)
  --zoom N              zoom in percent, 10 to 1000 (100)

EXIT STATUS
  Exit status 0: the report printed, or the preview was drawn.
  Exit status 1: the report failed: its form cannot be read, its database
                 or a query fails, a worker fails, join refuses its parts,
                 or the output cannot be written. The message on standard
                 error names the file, line, component or property at
                 fault.
  Exit status 2: bad usage: an unknown or missing option, a value out of
                 range (--jobs, --shard), --param without NAME=VALUE,
                 naming no parameter or with a value its DataType does not
                 read, --db on a form without a connection, --locale naming
                 no known locale.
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
  vynreport print w1.dfm --db w1.db --param pages=10000 --jobs auto -o w1.pdf
  vynreport print report.dfm --shard "$JOB_COMPLETION_INDEX/8" -o part-$JOB_COMPLETION_INDEX.pdf
  vynreport join part-*.pdf -o report.pdf
  vynreport preview report.dfm -o preview.png --zoom 150)";

// One line on the terminal, rewritten as the report prints.
class TProgressBar {
 public:
  // With Enabled false, Show and Text return at once and Done has nothing to erase, so callers
  // need not test for a terminal themselves.
  explicit TProgressBar(bool Enabled) : FEnabled(Enabled) {}
  // Total is 0 when the number of records is unknown: the bar then stays empty and the "of N" part
  // is left out.
  void Show(int Pages, int Records, int Total) {
    if (!FEnabled) return;
    constexpr int Width = 30;
    // Multiplies before dividing, since Records / Total in integers would be 0 until the last
    // record. With 50 of 200 records, 50 * 30 / 200 gives 7 marks and 23 blanks. The cap at Width
    // keeps the count of blanks below from going negative when Records passes Total.
    const int Filled = Total > 0 ? std::min(Width, Records * Width / Total) : 0;
    // A report that prints its page count first lays itself out once: no
    // page is printed during that pass.
    const std::string Where =
        Pages > 0 ? "page " + std::to_string(Pages) : std::string("counting pages");
    // The carriage return takes the cursor back to the start of the line, so each call overwrites
    // the last one instead of scrolling the terminal.
    std::fprintf(stderr, "\r[%s%s] %s, record %d", std::string(Filled, '#').c_str(),
                 std::string(Width - Filled, ' ').c_str(), Where.c_str(), Records);
    if (Total > 0) std::fprintf(stderr, " of %d", Total);
    std::fflush(stderr);
    FShown = true;
  }
  // Shows a ready-made status line in place of the bar; a parallel run reports through this. The
  // line is erased first because a shorter text would leave the tail of a longer one standing.
  void Text(const std::string& Line) {
    if (!FEnabled) return;
    std::fprintf(stderr, "\r\033[K%s", Line.c_str());
    std::fflush(stderr);
    FShown = true;
  }
  // Erases whatever line was last shown, so that the shell prompt or an error message starts on an
  // empty line. It writes nothing if nothing was shown, which keeps escape codes out of a
  // redirected stderr, and a second call does no harm.
  void Done() {
    if (FShown) std::fprintf(stderr, "\r\033[K");
  }
  bool Enabled() const { return FEnabled; }

 private:
  bool FEnabled;
  // Set by the first Show or Text that gets through; Done relies on it to know whether there is a
  // line to erase.
  bool FShown = false;
};

// The command line as typed, before MakeJob, ParseJobs and ParseShard check and convert it. The
// three commands share one instance, which works because exactly one of them is parsed in a run.
// An empty string or list means that the option was not given.
struct TOptions {
  std::string Form;
  // Its meaning follows the command: the PDF for print and join, the shard part for print --shard,
  // the picture for preview.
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
  // In seconds. 0 stands for no limit and can only come from leaving the option out, as the range
  // check refuses it when typed.
  double Timeout = 0;
  int MaxPages = 0;
  bool Quiet = false;
  // Kept as text because it may be "auto"; ParseJobs turns it into a number.
  std::string Jobs = "1";
  std::string Shard;
  // Not empty only in a worker process started by a parallel run; Run then prints the worker's
  // share and nothing else.
  std::string Worker;
  std::vector<std::string> Snapshots;
  std::vector<std::string> Parts;
};

// --jobs N or auto: the cores this process may run on.
int ParseJobs(const std::string& Text) {
  // A machine with more processors than MaxWorkers gets MaxWorkers here, whereas the same large
  // number typed out is refused below.
  if (Text == "auto") return std::min(CoresAvailable(), MaxWorkers);
  std::size_t End = 0;
  int N = 0;
  try {
    // Throws both for text that does not start with a number and for a number too large for int;
    // either way End becomes 0 and the shared check below gives one message for all bad input.
    N = std::stoi(Text, &End);
  } catch (const std::exception&) {
    End = 0;
  }
  // End is the count of characters that stoi read, so comparing it with the length refuses
  // trailing text: "4x" reads one character of two.
  if (End == 0 || End != Text.size() || N < 1 || N > MaxWorkers)
    throw EUsageError(
        fmt::format("--jobs '{}': expected a number of worker processes from 1 to {}, or auto", Text,
                    MaxWorkers));
  return N;
}

// --shard I/N: 0 <= I < N, as Kubernetes' JOB_COMPLETION_INDEX counts.
std::pair<int, int> ParseShard(const std::string& Text) {
  int Index = -1, Count = 0;
  // Catches anything after the second number. "3/8" makes two conversions and passes, "3/8x" makes
  // three and "3-8" only one, so a result other than 2 means a malformed value.
  char Tail = 0;
  if (std::sscanf(Text.c_str(), "%d/%d%c", &Index, &Count, &Tail) != 2 || Count < 1 || Count > 100000)
    throw EUsageError(
        fmt::format("--shard '{}': expected I/N, the I-th of N shards (0 <= I < N)", Text));
  // Tested apart from the form of the value, so that a count starting from 1 gets a message that
  // explains it: "8/8" is told that the index must lie in 0..7.
  if (Index < 0 || Index >= Count)
    throw EUsageError(
        fmt::format("--shard {}: the shard index must lie in 0..{} (shards count from 0, as "
                    "JOB_COMPLETION_INDEX does)",
                    Text, Count - 1));
  return {Index, Count};
}

// What changes the pages of a report besides its form: part of the identity
// that a shard records (paths are left out: each machine has its own).
std::vector<std::string> IdentitySettings(const TReportJob& Job) {
  // Each entry starts with its kind, so a parameter and a package with the same text remain
  // different entries.
  std::vector<std::string> Settings;
  for (const auto& [Name, Value] : Job.Params) Settings.push_back("param " + Name + "=" + Value);
  // Sorted while the list holds only parameters, so machines that give the same --param options in
  // another order still record the same identity. The packages are added afterwards and keep their
  // command-line order, which therefore counts.
  std::sort(Settings.begin(), Settings.end());
  for (const std::string& P : Job.Packages) Settings.push_back("package " + P);
  // Added even when no --locale was given, as "locale " with nothing after it.
  Settings.push_back("locale " + Job.Locale.value_or(""));
  return Settings;
}

// vynreport print --shard I/N: the I-th of N page ranges, with its record.
void PrintShard(TLoadedReport& Loaded, const TReportJob& Job, std::pair<int, int> Shard,
                const std::filesystem::path& Output) {
  TQuickRep* Report = Loaded.Report();
  // Lays out the whole report, because the page count is needed before the range of this shard can
  // be worked out.
  Report->Prepare();
  const int PageCount = Report->PageCount();
  const TPageSpan Pages = ShardPages(Shard.first, Shard.second, PageCount);
  // The identity takes in the page count, so shards that counted different numbers of pages, for
  // instance because their data differed, do not pass as parts of one report.
  const TShardRecord Record{ReportIdentity(LoadFormFile(Job.FormFile), IdentitySettings(Job),
                                           PageCount),
                            Shard.first,
                            Shard.second,
                            Pages.First,
                            Pages.Last,
                            PageCount};
  // With 3 pages and 8 shards at least five shards have nothing to print. They still write a part
  // holding just the record, since join refuses a set in which a shard is missing.
  if (Pages.Empty()) {
    WriteShardPart(nullptr, Record, {}, Output);
    return;
  }
  // The pages are printed here first and then go into Output together with the record. Part has to
  // stay in scope until WriteShardPart has read the file.
  TTemporaryFile Part("vynreport-shard", ".pdf");
  // Counted once: a print that finds another page count (its data changed)
  // fails; it lays out only its own pages where the report allows it.
  const auto [Start, Next] = SpanRecords(Pages, PageCount, Report->PageStarts());
  // Has to be set before PrintPdf, which would otherwise print the whole report. The full page
  // count goes along with the range so that "page N of M" still shows the M of the whole report.
  Report->SetPageRange(TQuickRep::TPageRange{Pages.First, Pages.Last, PageCount, Start, Next});
  Loaded.PrintPdf(Part.Name());
  const std::filesystem::path PartFile = Part.Name();
  // ExtrasOf reads from the report's printer, so this step has to follow PrintPdf.
  WriteShardPart(&PartFile, Record, ExtrasOf(*Report->QRPrinter()), Output);
}

// Turns the raw options into a job. The parsers raise EUsageError on a malformed value, so it is
// called inside Run's try block, where that becomes exit status 2. The job it returns may hold a
// reference to Bar, which therefore has to outlive it.
TReportJob MakeJob(const TOptions& O, TProgressBar& Bar) {
  TReportJob Job;
  Job.FormFile = O.Form;
  for (const std::string& P : O.Params) Job.Params.push_back(ParseParam(P));
  // Left unset when --db is missing, so that the connections keep the database files named in the
  // form.
  if (!O.Database.empty()) Job.Database = O.Database;
  for (const std::string& C : O.Connections) Job.Connections.push_back(ParseConnection(C));
  // A snapshot has the same NAME=TARGET shape as a connection, with the snapshot's ID as the
  // target, so the same parser serves.
  for (const std::string& S : O.Snapshots) Job.Snapshots.push_back(ParseConnection(S));
  Job.Packages = O.Packages;
  if (!O.Locale.empty()) Job.Locale = O.Locale;
  Job.AllowWrites = O.AllowWrites;
  // Rounded up, so that a small timeout is never none.
  Job.QueryTimeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(O.Timeout * 1000)));
  Job.MaxPages = O.MaxPages;
  // Goes to stderr because standard output may be carrying the PDF itself (-o -).
  Job.Warn = [](const std::string& Text) { std::cerr << "vynreport: warning: " << Text << "\n"; };
  // Following the data costs a count of the records and a call per record
  // (a tenth of W1's count pass): only for a bar that shows.
  if (Bar.Enabled())
    Job.Progress = [&Bar](int Pages, int Records, int Total) { Bar.Show(Pages, Records, Total); };
  return Job;
}

// Returns the exit status of the process. Parsing has its own try block, whose errors CLI11
// prints; errors from the work itself are printed by the handlers at the end.
int Run(int argc, char** argv) {
  CLI::App App{Description, "vynreport"};
  App.footer(Footer);
  App.require_subcommand(1);
  TOptions O;
  // The options that print and preview have in common. They are bound to the fields of O by
  // reference and filled in by App.parse, so O has to live at least until then.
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

  Print->add_option("--jobs", O.Jobs, "print with this many worker processes (or auto)")
      ->type_name("N|auto");
  Print->add_option("--shard", O.Shard, "print the I-th of N page ranges, as a part to join")
      ->type_name("I/N");
  // The empty group name keeps an option out of the help; this one and the next are passed by a
  // parent process, not typed by a user.
  Print->add_option("--worker", O.Worker, "")->group("");       // vynreport's own workers
  Print->add_option("--snapshot", O.Snapshots, "")->group("");  // their parent's data, NAME=ID

  CLI::App* Join = App.add_subcommand("join", "join the shard parts of a report into one PDF");
  Join->footer("Exit status, environment and examples: vynreport --help");
  Join->add_option("PARTS", O.Parts, "the parts (vynreport print --shard), in any order")->required();
  Join->add_option("-o,--output", O.Output, "the PDF file to write")
      ->required()
      ->type_name("OUT.pdf");

  CLI::App* Preview = App.add_subcommand("preview", "draw the report form as the screen shows it");
  AddCommon(Preview);
  Preview->footer("Exit status, environment and examples: vynreport --help");
  Preview->add_option("-o,--output", O.Output, "the PNG file to write")
      ->required()
      ->type_name("PAGE.png");
  Preview->add_option("--zoom", O.Zoom, "zoom in percent")->check(CLI::Range(10, 1000));

  try {
    App.parse(argc, argv);
    // Rules that involve several options cannot be attached to one of them, so they are checked
    // after parsing. They throw CLI11's own error type inside this try block to be reported like
    // any other parse error.
    if (Print->parsed() && O.Output.empty() && O.PngDir.empty())
      throw CLI::ValidationError("print", "needs -o OUT.pdf or --png DIR");
    if (Print->parsed() && !O.Shard.empty() && (O.Output.empty() || !O.PngDir.empty()))
      throw CLI::ValidationError("print",
                                 "--shard writes a PDF part: it needs -o PART.pdf, not --png");
  } catch (const CLI::CallForHelp& E) {
    // Help arrives as an exception too. It has to be caught before ParseError, its base class, or
    // asking for help would end with status 2. App.exit prints the page and returns 0.
    return App.exit(E);
  } catch (const CLI::CallForAllHelp& E) {
    return App.exit(E);
  } catch (const CLI::ParseError& E) {
    // Called for the message it prints; CLI11's own error code is dropped because bad usage is
    // status 2 here.
    App.exit(E);
    return 2;
  }

  // Comes before any work that creates temporary files, so that a signal during the run finds the
  // clean-up already in place.
  RemoveTemporaryFilesOnSignals();
  // Tests stderr, where the bar is drawn, so it still shows when the PDF is piped from standard
  // output. Declared outside the try block because the handlers call Done.
  TProgressBar Bar(!O.Quiet && isatty(STDERR_FILENO));
  try {
    // Handled before MakeJob, since joining works on finished parts and has no form or data to
    // load.
    if (Join->parsed()) {
      JoinShardParts(std::vector<std::filesystem::path>(O.Parts.begin(), O.Parts.end()), O.Output);
      return 0;
    }
    // TLoadedReport keeps a reference to the job, not a copy. Job is declared before each of the
    // reports below, so it is destroyed after them.
    TReportJob Job = MakeJob(O, Bar);
    const int Jobs = Print->parsed() ? ParseJobs(O.Jobs) : 1;
    std::optional<std::pair<int, int>> Shard;
    if (!O.Shard.empty()) Shard = ParseShard(O.Shard);
    // Compares the resolved number, so --jobs auto is accepted beside --shard where only one
    // processor is available.
    if (Shard && Jobs > 1) throw EUsageError("--shard and --jobs: a shard prints in one process");
    // Tested before Jobs > 1: the workers' argument list starts from the parent's own command
    // line, --jobs included, and a worker that reached the parallel branch would start workers of
    // its own.
    if (!O.Worker.empty()) {
      const TWorkerTask Task = ParseWorkerTask(O.Worker);
      // Has to be cleared before the report is loaded, because loading is what gives the warnings.
      Job.Warn = nullptr;  // the parent has given them
      TLoadedReport Report(Job);
      RunWorker(Report, Task, !O.Output.empty(), !O.PngDir.empty(), O.Dpi);
      return 0;
    }
    if (Jobs > 1) {
      const auto Now = std::chrono::system_clock::now();
      // Checked before the layout, so that a mistyped folder fails at once and not after a long
      // count of the pages.
      if (!O.PngDir.empty() && !std::filesystem::is_directory(O.PngDir))
        throw Exception(fmt::format("--png {}: no such folder", O.PngDir));
      // Laid out once here to count the pages. A database server's
      // connection stays in its transaction while the workers print, so that
      // they read in its snapshot: the data that these pages were counted on.
      TLoadedReport Report(Job);
      // PageCount and PageStarts below are read from this layout and given to PrintInParallel,
      // which needs them to divide the pages.
      Report.Report()->Prepare();
      const int PageCount = Report.Report()->PageCount();
      const std::vector<int> PageStarts = Report.Report()->PageStarts();
      TParallelPrint Parallel;
      // Begins with this process's whole command line, so the workers get the same form,
      // parameters and other settings; the snapshots are added behind it.
      Parallel.Arguments.assign(argv, argv + argc);
      // Each pair goes out as a single argument, --snapshot=NAME=ID, and comes back through
      // O.Snapshots and MakeJob in the worker.
      for (const auto& [Name, Id] : ExportSnapshots(Report.Root()))
        Parallel.Arguments.push_back("--snapshot=" + Name + "=" + Id);
      Parallel.Jobs = Jobs;
      // Empty when only --png was given, just as PngBase stays unset when only -o was.
      Parallel.Pdf = O.Output;
      // Joins the folder and the form's name without its extension: reports/sales.dfm with --png
      // pages gives pages/sales, the common start of the page files' names.
      if (!O.PngDir.empty())
        Parallel.PngBase = std::filesystem::path(O.PngDir) / std::filesystem::path(O.Form).stem();
      Parallel.Status = [&Bar](const std::string& Line) { Bar.Text(Line); };
      // Report is still in scope during this call, which keeps the connections behind the exported
      // snapshots open while the workers print.
      PrintInParallel(Parallel, PageCount, PageStarts, Now);
      Bar.Done();
      return 0;
    }
    // Reached by a preview, a shard and a print in a single process; each loads the form once.
    TLoadedReport Report(Job);
    if (Preview->parsed()) {
      Report.Preview(O.Output, O.Zoom);
    } else if (Shard) {
      PrintShard(Report, Job, *Shard, O.Output);
    } else {
      // With both -o and --png the same loaded report serves for both, the PDF first.
      if (!O.Output.empty()) Report.PrintPdf(O.Output);
      if (!O.PngDir.empty()) Report.ExportPng(O.PngDir, O.Dpi);
    }
    Bar.Done();
    return 0;
  } catch (const EUsageError& E) {
    // Clears the bar before the message is written, which would otherwise run on behind it on the
    // same line. This handler stands before the general one because the first match wins, and a
    // usage error has to end with 2, not 1.
    Bar.Done();
    std::cerr << "vynreport: " << E.what() << "\n";
    return 2;
  } catch (const std::exception& E) {
    // Failures of the form, the data, a worker or the output end here with status 1, among them
    // the missing --png folder above.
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
  // Each PDF page takes and gives back the PDF writer's compression buffers
  // (some hundred KB at the top of the heap): handing them to the system at
  // once and faulting them in again made a tenth of a chart report's time.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // Called after both malloc settings, so that they hold for all the allocations and threads of
  // the run. Its result becomes the exit status.
  return Run(argc, argv);
}
