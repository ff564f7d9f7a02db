// vynreport as a user runs it: the bundled report, parameters, paths,
// handler warnings, and bad input with its exit status and no output left.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "PngFile.h"
#include "ScratchDir.h"
#include "ToolRun.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// These are initialised in the order written, so Source has to stay above the paths built from it.
// SalesDb is the exception: it comes from the build tree, so a database that was not built is
// missing at run time and does not show up at compile time.
const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path SalesReport = Source / "examples/reports/sales_charts.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";
const fs::path RegionForm = Source / "tests/tools/forms/region_labels.dfm";

// GoogleTest constructs a new fixture for every test, so each test starts with its own Scratch and
// Dir and none sees files written by another.
class VynReport : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing database gives one
  // clear message and no confusing tool errors.
  void SetUp() override { ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built"; }

  // The region form beside a copy of the database, as a user keeps them.
  fs::path RegionFormWithDatabase() {
    // The form names its database as plain 'sales.db', so both copies must land in the same folder
    // under these names. copy_file throws if the target exists, so a test can call this only once.
    // Working on a copy also keeps the built database untouched by tests that try to write.
    fs::copy_file(RegionForm, Dir / "region_labels.dfm");
    fs::copy_file(SalesDb, Dir / "sales.db");
    return Dir / "region_labels.dfm";
  }

  // Lists the names directly inside Dir, subfolders included but not their contents. The order of
  // directory_iterator is unspecified, hence the sort, which lets callers compare the result with
  // a literal list or an earlier snapshot.
  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // Must be declared before Dir, because members are initialised in declaration order and Dir
  // takes its value from Scratch.
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

// The first column of the first row of SQL on the database file, read with
// the project's own SQLite layer.
std::string QueryOne(const fs::path& Database, const std::string& SQL) {
  // Query is declared after Connection and so is destroyed first, while the connection it points
  // to still exists.
  TSQLiteConnection Connection(nullptr);
  Connection.SetDatabaseName(Database.string());
  TSQLiteQuery Query(nullptr);
  Query.SetConnection(&Connection);
  Query.SQL()->SetText(SQL);
  Query.Open();
  // Reads the row the query stands on right after Open, with no check for an empty result, so the
  // SQL passed in must yield at least one row. SELECT COUNT(*) does so even on an empty table.
  return Query.Fields()->Fields(0)->AsString();
}

}  // namespace

TEST_F(VynReport, PrintsTheBundledSalesReport) {
  const fs::path Pdf = Dir / "sales.pdf";
  TToolResult R = RunTool("vynreport", {"print", SalesReport.string(), "--db", SalesDb.string(), "-o",
                                        Pdf.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(R.Output, "") << "quiet when not on a terminal";
  EXPECT_EQ(PdfPageCount(Pdf), 3);

  const std::string Text = PdfText(Pdf);
  std::size_t At = 0;
  for (const char* Expected : {"Regional Sales 2024", "North", "Ingrid Larsen", "South", "East",
                               "West", "Central", "Share of revenue by region"}) {
    // Each search starts where the previous match began, so a string that occurs only earlier in
    // the text is not found. That checks the order of the regions as well as their presence.
    const std::size_t Found = Text.find(Expected, At);
    ASSERT_NE(Found, std::string::npos) << Expected << " missing or out of order";
    At = Found;
  }
  EXPECT_THAT(Text, HasSubstr("Page 1 of 3"));
  EXPECT_THAT(Text, HasSubstr("Revenue by month, thousand EUR")) << "chart text stays text";

  // Five bar charts drawn as vector graphics, one pie chart as a bitmap.
  const std::vector<std::string> Images = PdfImages(Pdf);
  // Fatal, because the next line indexes Images[0] and would read past the end of an empty list.
  ASSERT_EQ(Images.size(), 1u);
  EXPECT_THAT(Images[0], testing::StartsWith("   3"));
}

TEST_F(VynReport, WritesPngPagesInsteadOrToo) {
  TToolResult R = RunTool("vynreport", {"print", SalesReport.string(), "--db", SalesDb.string(),
                                        "--png", Dir.string(), "--dpi", "40"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // Comparing the whole folder listing shows two things at once: one PNG per page, named from the
  // form's file name and the page number, and no PDF when -o is absent.
  EXPECT_EQ(Files(), (std::vector<std::string>{"sales_charts-1.png", "sales_charts-2.png",
                                               "sales_charts-3.png"}));
  const repchart_test::TPngFile Page(Dir / "sales_charts-1.png");
  // A4 is 210 x 297 mm. At 40 dpi that is 210 / 25.4 * 40 = 330.7 and 297 / 25.4 * 40 = 467.7,
  // rounded to 331 and 468.
  EXPECT_EQ(Page.Width(), 331);  // A4 at 40 dpi
  EXPECT_EQ(Page.Height(), 468);
}

TEST_F(VynReport, PreviewDrawsTheFormAtTheZoom) {
  // Each pass writes its own file, z50.png and z100.png, so the two sizes can be compared after
  // the loop.
  for (const char* Zoom : {"50", "100"}) {
    TToolResult R =
        RunTool("vynreport", {"preview", SalesReport.string(), "--db", SalesDb.string(), "-o",
                              (Dir / (std::string("z") + Zoom + ".png")).string(), "--zoom", Zoom});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
  }
  const repchart_test::TPngFile Half(Dir / "z50.png");
  const repchart_test::TPngFile Full(Dir / "z100.png");
  EXPECT_GT(Full.Width(), 0);
  // Only a difference is required, not an exact ratio of 1 to 2, so rounding of the pixel sizes
  // cannot fail the test.
  EXPECT_NE(Half.Width(), Full.Width()) << "the zoom made no difference";
  EXPECT_NE(Half.Height(), Full.Height()) << "the zoom made no difference";
}

TEST_F(VynReport, RelativePathsInTheFormResolveAgainstItsFolder) {
  // The first run starts inside the form's folder and names the form by its bare file name. The
  // second starts in the system's temporary folder, where 'sales.db' can only be found by way of
  // the form's own path. Two regions with different managers keep the two results apart.
  const fs::path Form = RegionFormWithDatabase();
  TToolResult R =
      RunTool("vynreport",
              {"print", Form.filename().string(), "--param", "region=West", "-o", "west.pdf"}, Dir);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // Run from elsewhere with the form named by path: the same database.
  R = RunTool("vynreport",
              {"print", Form.string(), "--param", "region=East", "-o", (Dir / "east.pdf").string()},
              fs::temp_directory_path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "west.pdf"), HasSubstr("James O'Connor"));
  EXPECT_THAT(PdfText(Dir / "east.pdf"), HasSubstr("Anna Kowalska"));
}

TEST_F(VynReport, AParameterStaysAValue) {
  const fs::path Form = RegionFormWithDatabase();
  // Pasted into the SQL text, this value would close the string literal and add a DROP TABLE
  // statement. Bound as a parameter it is just a region name that matches no row, so the run
  // succeeds and prints no manager.
  TToolResult R =
      RunTool("vynreport", {"print", Form.string(), "--param", "region=x'; DROP TABLE regions; --",
                            "-o", (Dir / "none.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "none.pdf"), testing::Not(HasSubstr("Larsen")));
  // The count is taken from the copy in Dir, the file the tool really opened. AsString returns
  // text, hence the quoted 5.
  EXPECT_EQ(QueryOne(Dir / "sales.db", "SELECT COUNT(*) FROM regions"), "5")
      << "the table is still there";
}

// The region form beside the database, with its text edited.
class VynReportEdited : public VynReport {
 protected:
  // Applies the edits in order, each to the first match in the text as the earlier edits left it.
  // A From that is not found is recorded as a failure and skipped: ADD_FAILURE is used because the
  // ASSERT macros need a function returning void. Without that report, a changed form would leave
  // a test running on unedited text.
  fs::path EditedRegionForm(const std::vector<std::pair<std::string, std::string>>& Edits) {
    std::ifstream In(RegionForm, std::ios::binary);
    std::string Text(std::istreambuf_iterator<char>(In), {});
    for (const auto& [From, To] : Edits) {
      const std::size_t At = Text.find(From);
      if (At == std::string::npos)
        ADD_FAILURE() << "the region form has no '" << From << "'";
      else
        Text.replace(At, From.size(), To);
    }
    fs::copy_file(SalesDb, Dir / "sales.db");
    // The stream is a temporary, destroyed at the end of this statement, so the form is flushed
    // and closed before the tool reads it.
    std::ofstream(Dir / "region_labels.dfm", std::ios::binary) << Text;
    return Dir / "region_labels.dfm";
  }
  // Returns the raw bytes of the database, so that any change to the file shows when two snapshots
  // are compared, not only a change in the rows a query would pick.
  std::string Database() const {
    std::ifstream In(Dir / "sales.db", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
};

// The form's own database would block the read for ever (a FIFO), and --db
// names another: nothing opens before --db applies.
TEST_F(VynReportEdited, TheFormsOwnDatabaseIsNeverOpenedWhenDbIsGiven) {
  // Connected = True and Active = True ask for the connection and the query to open as the form
  // loads, which is the moment when opening the form's own database would be too early.
  const fs::path Form = EditedRegionForm(
      {{"DatabaseName = 'sales.db'", "DatabaseName = 'fifo.db'\n    Connected = True"},
       {"WHERE region = :region')", "WHERE region = :region')\n    Active = True"}});
  // Opening a FIFO for reading blocks until some process opens it for writing, and nothing here
  // does.
  ASSERT_EQ(mkfifo((Dir / "fifo.db").c_str(), 0600), 0);
  // timeout turns a blocked run into a non-zero exit status, so the test fails and does not hang.
  // The command runs in Dir, where the relative --db sales.db is the copy made by
  // EditedRegionForm.
  TToolResult R =
      RunShell("timeout 60 " + ShellQuote(ToolPath("vynreport").string()) + " print " +
                   ShellQuote(Form.string()) + " --db sales.db --param region=West -o west.pdf",
               Dir);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "west.pdf"), HasSubstr("James O'Connor"));
}

// ReadOnly = False in the form is not enough for a report to write.
TEST_F(VynReportEdited, AFormWritesOnlyWithAllowWrites) {
  // RETURNING makes the UPDATE yield the same two columns as the SELECT it replaces, so the report
  // can still print them. Inside a form string a doubled quote stands for one quote, so the SQL
  // that runs appends ' (seen)' to the manager.
  const fs::path Form = EditedRegionForm(
      {{"DatabaseName = 'sales.db'", "DatabaseName = 'sales.db'\n    ReadOnly = False"},
       {"'SELECT region, manager FROM regions WHERE region = :region'",
        "'UPDATE regions SET manager = manager || '' (seen)'' WHERE region = :region'\n"
        "      'RETURNING region, manager'"}});
  const std::string Before = Database();
  TToolResult R = RunTool("vynreport", {"print", Form.string(), "--param", "region=West", "-o",
                                        (Dir / "west.pdf").string()});
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_THAT(R.Output,
              HasSubstr("vynreport: warning: " + Form.string() +
                        ": Connection: ReadOnly = False in the form, but writes are not "
                        "allowed: the database opens read-only (--allow-writes lets it write)"));
  EXPECT_THAT(R.Output,
              HasSubstr("RegionQuery: cannot run the SQL: attempt to write a readonly database"));
  EXPECT_FALSE(fs::exists(Dir / "west.pdf"));
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing two whole binary
  // files.
  EXPECT_TRUE(Database() == Before) << "the database was written";

  // The same form and database again, now with the flag. The refused run changed nothing, so the
  // suffix appears exactly once.
  R = RunTool("vynreport", {"print", Form.string(), "--allow-writes", "--param", "region=West", "-o",
                            (Dir / "west.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "west.pdf"), HasSubstr("James O'Connor (seen)"));
  EXPECT_FALSE(Database() == Before) << "the flag lets the report write";
}

// A value that reads as a number is bound as one: SUM(...) > '3' would
// compare a number with text and hold for no row.
TEST_F(VynReportEdited, ANumericParameterIsBoundAsANumber) {
  // SUM() has no column affinity, so SQLite converts neither side of the comparison. A bare
  // integer column would turn the text '3' into a number and hide a wrongly bound value. With 3
  // bound as a number, the later regions West and Central pass and North does not.
  const fs::path Form =
      EditedRegionForm({{"'SELECT region, manager FROM regions WHERE region = :region'",
                         "'SELECT region, manager FROM regions GROUP BY region_id'\n"
                         "      'HAVING SUM(region_id) > :region ORDER BY region_id'"}});
  TToolResult R = RunTool("vynreport", {"print", Form.string(), "--param", "region=3", "-o",
                                        (Dir / "above.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Text = PdfText(Dir / "above.pdf");
  EXPECT_THAT(Text, HasSubstr("West"));
  EXPECT_THAT(Text, HasSubstr("Central"));
  EXPECT_THAT(Text, testing::Not(HasSubstr("North")));
}

TEST_F(VynReport, SaysThatItCannotBindAHandlerAndPrintsWithoutIt) {
  const fs::path Form = RegionFormWithDatabase();
  TToolResult R = RunTool("vynreport", {"print", Form.string(), "--param", "region=North", "-o",
                                        (Dir / "north.pdf").string()});
  // An unbound handler is only a warning: the exit status stays 0 and the message names the
  // component, the event and the handler.
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("warning"));
  EXPECT_THAT(R.Output, HasSubstr("HandledChart.OnPrint names the handler 'ChartPrint'"));
  EXPECT_THAT(PdfText(Dir / "north.pdf"), HasSubstr("TQRChart")) << "the chart printed anyway";
}

// Amounts in cents beyond 2^53 (where a double skips odd values) total
// exactly, every digit printed, masks still grouping; a total beyond 64 bits
// stops the report naming the printable, its expression and its band.
TEST_F(VynReport, BigIntegerTotalsAreExactAndAnOverflowIsAnError) {
  const fs::path Form = Dir / "big_totals.dfm";
  fs::copy_file(Source / "tests/tools/forms/big_totals.dfm", Form);
  // Builds a new ledger from the given VALUES list and prints the form against it. The form is
  // copied into Dir so that it sits beside ledger.db.
  auto Print = [&](const std::string& Rows) {
    // On the second call this removes the earlier ledger, without which CREATE TABLE would fail.
    // On the first call there is nothing to remove, which fs::remove does not treat as an error.
    fs::remove(Dir / "ledger.db");
    std::ofstream(Dir / "ledger.db").close();  // SQLite takes an empty file as a new database
    TSQLiteConnection Connection(nullptr);
    Connection.SetDatabaseName((Dir / "ledger.db").string());
    Connection.SetReadOnly(false);
    Connection.ExecuteDirect("CREATE TABLE ledger(id INTEGER PRIMARY KEY, grp TEXT, cents INTEGER)");
    Connection.ExecuteDirect("INSERT INTO ledger(grp, cents) VALUES " + Rows);
    // Disconnects before the tool starts, so this process no longer holds the database while the
    // tool reads it.
    Connection.SetConnected(false);
    return RunTool("vynreport", {"print", Form.string(), "-o", (Dir / "ledger.pdf").string()});
  };

  // 9007199254740993 is 2^53 + 1, which a double would round to ...992; two of them make
  // 18014398509481986. Group B holds 2^62 and 1, summing to 4611686018427387905. Both groups
  // together give 4629700416936869891, still inside the 64-bit range.
  TToolResult R =
      Print("('A', 9007199254740993), ('A', 9007199254740993), ('B', 4611686018427387904), ('B', 1)");
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::string Squeezed;
  // Collapses each run of spaces to one and drops spaces at the very start, so the expected
  // strings need not know the column widths. Line breaks are kept, so an expected string must lie
  // on a single line of the extracted text.
  for (char Ch : PdfText(Dir / "ledger.pdf"))
    if (Ch != ' ' || (!Squeezed.empty() && Squeezed.back() != ' ')) Squeezed += Ch;
  for (const char* Expected :
       {"A 9007199254740993 9,007,199,254,740,993", "group sum 18014398509481986",
        "group max 9007199254740993", "B 4611686018427387904 4,611,686,018,427,387,904",
        "group sum 4611686018427387905 group max 4611686018427387904",
        "total 4,629,700,416,936,869,891 count 4", "min 1 max + 1 = 4611686018427387905"})
    EXPECT_THAT(Squeezed, HasSubstr(Expected));
  // An exponent in the output would mean that a total had been formatted as a floating-point
  // number.
  EXPECT_THAT(Squeezed, testing::Not(HasSubstr("E+"))) << Squeezed;

  // Removes the PDF of the successful run; otherwise the check at the end would find that file and
  // not one left by the failing run.
  fs::remove(Dir / "ledger.pdf");
  // 2^62 + 2^62 = 2^63 = 9223372036854775808, one more than the largest signed 64-bit integer, so
  // this is the smallest sum that overflows.
  R = Print("('B', 4611686018427387904), ('B', 4611686018427387904)");
  EXPECT_NE(R.ExitCode, 0);
  EXPECT_THAT(R.Output, HasSubstr("GroupSum: expression ''group sum ' + sum(cents)': sum() passes "
                                  "the 64-bit integer range"));
  EXPECT_THAT(R.Output, HasSubstr("(band GroupFooterBand)"));
  EXPECT_FALSE(fs::exists(Dir / "ledger.pdf")) << "no half-written output";
}

// --locale prints the order list in that locale whatever the environment's,
// the form naming none.
TEST_F(VynReport, ALocaleOnTheCommandLineFormatsTheReport) {
  const fs::path Orders = Source / "examples/reports/sales_orders.dfm";
  const struct {
    const char* Locale;
    const char* Total;
    const char* FirstOrder;
    const char* ChartAxis;  // the weekly revenue chart's time axis
  } Cases[] = {
      {"C", "Total 2024 480 orders 3,289,757.76 \u20ac",
       "04 Jan 2024 5 Nordkapp Friluft AS 8,533.07 \u20ac", "Jan 2024 Mar 2024 May 2024 Jul 2024"},
      {"de_DE", "Total 2024 480 orders 3.289.757,76 \u20ac",
       "04 Jan 2024 5 Nordkapp Friluft AS 8.533,07 \u20ac",
       "Jan 2024 M\u00e4r 2024 Mai 2024 Jul 2024"},
      // No --locale: the environment's.
      {"", "Total 2024 480 orders 3,289,757.76 \u20ac",
       "04 Jan 2024 5 Nordkapp Friluft AS 8,533.07 \u20ac", "Jan 2024 Mar 2024 May 2024 Jul 2024"},
  };
  for (const auto& C : Cases) {
    // An empty Locale points at its terminating zero, so *C.Locale is false: no flag is passed and
    // the file is called default.pdf.
    const std::string Flag = *C.Locale ? std::string(" --locale ") + C.Locale : std::string();
    const fs::path Pdf =
        Dir / ((*C.Locale ? std::string(C.Locale) : std::string("default")) + ".pdf");
    // Goes through the shell to set LC_ALL for this one command; LC_ALL outranks LANG and the
    // other LC_ variables, so the result does not depend on the machine running the test. Paths
    // are quoted because the shell splits the line.
    TToolResult R = RunShell("LC_ALL=en_US.UTF-8 " + ShellQuote(ToolPath("vynreport").string()) +
                             " print " + ShellQuote(Orders.string()) + " --db " +
                             ShellQuote(SalesDb.string()) + Flag + " -o " + ShellQuote(Pdf.string()));
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    std::string Text = PdfText(Pdf);
    // Squeezed as a reader sees the columns.
    std::string Squeezed;
    for (char Ch : Text)
      if (Ch != ' ' || (!Squeezed.empty() && Squeezed.back() != ' ')) Squeezed += Ch;
    EXPECT_THAT(Squeezed, HasSubstr(C.Total)) << C.Locale;
    EXPECT_THAT(Squeezed, HasSubstr(C.FirstOrder)) << C.Locale;
    EXPECT_THAT(Squeezed, HasSubstr(C.ChartAxis)) << C.Locale;
  }
}

TEST_F(VynReport, HelpDescribesTheTool) {
  TToolResult R = RunTool("vynreport", {"--help"});
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_THAT(R.Output, HasSubstr("Exit status"));
  EXPECT_THAT(R.Output, HasSubstr("print"));
  EXPECT_THAT(R.Output, HasSubstr("preview"));
}

// ---------------------------------------------------------------------------
// Bad input: an exit status, a message that names what is wrong, no output.

struct TBadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and free of spaces
  // and punctuation.
  const char* Name;
  std::vector<std::string> Args;  // "$DIR" stands for the test's folder, "$DB" for the database
  // In the table, 1 goes with a form, database or output folder that cannot be used, and 2 with a
  // mistake in the command line itself.
  int ExitCode;
  // Only a part of the output has to match, so the rest of the wording may change.
  const char* Message;
};

// VynReport already derives from testing::Test, so only WithParamInterface is added; TestWithParam
// would bring in a second Test base.
class BadInput : public VynReport, public testing::WithParamInterface<TBadCase> {};

TEST_P(BadInput, FailsClearlyAndLeavesNoFile) {
  const TBadCase& C = GetParam();
  {
    std::ofstream(Dir / "truncated.dfm")
        << "object Broken: TForm\n  object Report: TQuickRep\n    Zoom = \n";
  }
  std::vector<std::string> Args;
  // Takes each argument by value, since the replacement below edits it and the table is shared and
  // const.
  for (std::string A : C.Args) {
    // "$FORM" stands for the bundled sales report. Each token is replaced once per argument, at
    // its first occurrence.
    for (auto [Token, Value] : {std::pair<std::string, std::string>{"$DIR", Dir.string()},
                                {"$DB", SalesDb.string()},
                                {"$FORM", SalesReport.string()}})
      if (std::size_t At = A.find(Token); At != std::string::npos) A.replace(At, Token.size(), Value);
    Args.push_back(A);
  }
  // Taken after truncated.dfm is written, so that file counts as already there. Anything the tool
  // adds afterwards shows as a difference, including a folder such as "no" created on the way to
  // an output path.
  const std::vector<std::string> Before = Files();
  TToolResult R = RunTool("vynreport", Args);
  EXPECT_EQ(R.ExitCode, C.ExitCode) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr(C.Message));
  EXPECT_EQ(Files(), Before) << "output was left behind";
}

// The generator at the end names each test after its case, as in
// Table/BadInput.FailsClearlyAndLeavesNoFile/MissingForm, so a single case can be picked with a
// filter and a failure says which input caused it.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    testing::Values(
        TBadCase{
            "MissingForm", {"print", "$DIR/nothing.dfm", "-o", "$DIR/out.pdf"}, 1, "nothing.dfm"},
        TBadCase{"MalformedForm",
                 {"print", "$DIR/truncated.dfm", "-o", "$DIR/out.pdf"},
                 1,
                 "truncated.dfm: Line 4: unexpected end of file"},
        TBadCase{"MissingDatabase",
                 {"print", "$FORM", "--db", "$DIR/missing.db", "-o", "$DIR/out.pdf"},
                 1,
                 "missing.db"},
        TBadCase{"ParamWithoutValue",
                 {"print", "$FORM", "--param", "year", "-o", "$DIR/out.pdf"},
                 2,
                 "expected NAME=VALUE"},
        TBadCase{"ParamOfNoQuery",
                 {"print", "$FORM", "--db", "$DB", "--param", "year=2024", "-o", "$DIR/out.pdf"},
                 2,
                 "no query of the form has a parameter ':year'"},
        TBadCase{"ParamNameNotAnIdentifier",
                 {"print", "$FORM", "--param", "1st=x", "-o", "$DIR/out.pdf"},
                 2,
                 "'1st' is not a parameter name"},
        TBadCase{"UnwritableOutputFolder",
                 {"print", "$FORM", "--db", "$DB", "-o", "$DIR/no/such/folder/out.pdf"},
                 1,
                 "no/such/folder"},
        TBadCase{"MissingPngFolder",
                 {"print", "$FORM", "--db", "$DB", "--png", "$DIR/pages"},
                 1,
                 "pages: no such folder"},
        TBadCase{"UnknownLocale",
                 {"print", "$FORM", "--db", "$DB", "--locale", "xx_YY", "-o", "$DIR/out.pdf"},
                 2,
                 "--locale: Locale of SalesReport: Unknown locale 'xx_YY'"},
        TBadCase{"NoOutput", {"print", "$FORM"}, 2, "needs -o OUT.pdf or --png DIR"},
        TBadCase{"ZoomZero", {"preview", "$FORM", "-o", "$DIR/p.png", "--zoom", "0"}, 2, "zoom"},
        TBadCase{"NoCommand", {}, 2, "subcommand"},
        TBadCase{"UnknownOption", {"print", "$FORM", "--colour", "red"}, 2, "--colour"}),
    [](const testing::TestParamInfo<TBadCase>& I) { return std::string(I.param.Name); });
