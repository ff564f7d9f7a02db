// Bad input across the tools (vynreport, vynform, vynide): each case exits
// with its status, says what is wrong in words that name it, and leaves no
// file behind. The cases run as root, so an unwritable place is a path under
// a regular file ("afile/out.pdf"), not a chmod.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>

#include "ScratchDir.h"
#include "ToolRun.h"
#include "vcl/Filer.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The shared original, used just as a source of copies. The fixture and the base test each copy it
// into a scratch folder, so a lock or a stray write stays within one test and the next one starts
// from the same rows.
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";
const fs::path LibDir = fs::path(REPCHART_BINARY_DIR) / "lib";

// A small report: a query of the regions, a detail band with a data-aware
// text and a bar chart. The cases change it line by line.
const std::string BaseForm = R"(object BadForm: TBadForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Query: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT region, region_id FROM regions')
  end
  object Source: TDataSource
    DataSet = Query
  end
  object Report: TQuickRep
    DataSet = Query
    Zoom = 100
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 20
      object RegionText: TQRDBText
        Size.Height = 7
        Size.Width = 60
        DataSet = Query
        DataField = 'region'
      end
      object Chart: TQRChart
        Size.Top = 8
        Size.Height = 10
        Size.Width = 60
        object DBChart: TQRDBChart
          object Series: TVynBarSeries
            DataSource = Query
            XLabelsSource = 'region'
            YValues.ValueSource = 'region_id'
          end
        end
      end
    end
  end
end
)";

using TEdits = std::vector<std::pair<std::string, std::string>>;

// One row of the table below, filled by position. The last three fields have defaults, so a plain
// row stops after Message. A row that sets Env must spell out the two before it, as
// EditorExitsNonZero does with {} and false. A new field belongs at the end with a default, or the
// existing rows shift.
struct TBadInput {
  const char* Name;
  std::string Tool;
  // Held unexpanded because the scratch folder does not exist yet when the table is built. The
  // test body puts the path in and then quotes each argument for the shell, so rows are written
  // without shell quoting.
  std::vector<std::string> Args;  // $DIR is the case's folder
  // The rows use 1 for a failure while reading, printing, saving or loading, and 2 for an option
  // value that is refused, such as --zoom 0 or --param above=two. One row expects 0: vynform check
  // accepts a form whose database is a FIFO.
  int ExitCode;
  std::string Message;
  // Applied in order, each to the result of the one before. A pattern must be long enough for its
  // first match to be the intended place.
  TEdits Edits = {};          // replacements in the base form, written as $DIR/form.dfm
  bool LockDatabase = false;  // $DIR/sales.db held as SQLite's writers hold it
  // Put in front of the command without quoting, so that the shell reads it as assignments. A
  // value with spaces therefore carries its own quotes, as in EDITOR='sh $DIR/editor-fails.sh'.
  std::string Env = "";       // variables for the tool's command line
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the raw bytes of the struct. It has to stay in the same namespace as TBadInput.
void PrintTo(const TBadInput& C, std::ostream* Out) { *Out << C.Name; }

std::string Edited(std::string Text, const TEdits& Edits) {
  for (const auto& [From, To] : Edits) {
    const std::size_t At = Text.find(From);
    // A pattern that no longer occurs fails the test here. Otherwise a change to the base form
    // would leave the row running on an unedited form, with a puzzling mismatch further on. The
    // failure is non-fatal because ASSERT macros cannot be used in a function that returns a
    // value.
    if (At == std::string::npos)
      ADD_FAILURE() << "the base form has no '" << From << "'";
    else
      Text.replace(At, From.size(), To);
  }
  return Text;
}

// GoogleTest builds a new fixture for each row, so each case has its own folder. SetUp puts the
// whole set of bad files there whichever row runs, and a row picks its file by name through $DIR.
class BadInputs : public testing::TestWithParam<TBadInput> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body but still call TearDown, which
    // copes because LockFd is still -1.
    ASSERT_TRUE(fs::exists(SalesDb)) << "the example database is not built: " << SalesDb;
    fs::copy_file(SalesDb, Dir / "sales.db");
    Write("form.dfm", Edited(BaseForm, GetParam().Edits));
    Write("truncated.dfm", BaseForm.substr(0, 300));
    Write("malformed.dfm", "object F: TForm\n  object : TQRBand\nend\n");
    // Cut to 200 bytes after conversion, so the data starts as a valid binary form and runs out at
    // offset 200, the offset that the row's message names.
    Write("truncated.bin", ObjectTextToBinary(BaseForm, "form.dfm").substr(0, 200));
    Write("afile", "a regular file, so nothing can be made under it\n");
    // Plain text with no SQLite header, which gives "file is not a database". The corrupt file
    // below has to get past that test to reach a different message.
    Write("text.db", std::string(4096, 'x'));
    // The header of a real database and noise after it.
    std::ifstream Db(SalesDb, std::ios::binary);
    // The first 4096 bytes are kept as they are, so SQLite recognises the file as a database and
    // finds the damage later, when it reads beyond them.
    std::string Head(4096, '\0');
    Db.read(Head.data(), 4096);
    std::string Noise;
    // Computed rather than random, so each run has the same bytes: 0, 138, 25 and so on, in the
    // range 0 to 250. The pattern repeats after 251 bytes, which does not divide a page size, so
    // the pages differ from one another. The largest product, 8191 * 7919, is about 65 million and
    // fits an int.
    for (int I = 0; I < 8192; ++I) Noise += static_cast<char>((I * 7919) % 251);
    Write("corrupt.db", Head + Noise);
    // The editor scripts get no execute permission, and the rows do not need it: they set EDITOR
    // to "sh" followed by the script's path. The status 4 returns in the message that the row
    // expects.
    Write("editor-fails.sh", "#!/bin/sh\nexit 4\n");
    // Adds a line after the first line of the file it is given, which is inside the outermost
    // object of the text being edited. The script itself succeeds, so the failure has to come from
    // reading the edited text back.
    Write("editor-colour.sh", "#!/bin/sh\nsed -i '1a Colour = 1' \"$1\"\n");
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does. A tool that opened it before checking the file's type would hang until the timeout.
    ASSERT_EQ(mkfifo((Dir / "fifo.db").c_str(), 0600), 0);
    // A link to itself: creating it needs no existing target, and resolving it fails with the
    // system's "too many levels of symbolic links".
    fs::create_symlink(Dir / "loop.db", Dir / "loop.db");
  }
  void TearDown() override {
    // Closing the descriptor also releases the locks. GoogleTest calls TearDown after a failed
    // assertion too, so the descriptor does not leak into the next case.
    if (LockFd >= 0) close(LockFd);
  }

  void Write(const std::string& File, const std::string& Text) {
    // Binary mode keeps the bytes exact for the database and binary form files. The temporary
    // stream is destroyed at the end of the statement, so the file is flushed and closed before a
    // tool can read it.
    std::ofstream(Dir / File, std::ios::binary) << Text;
  }
  std::string Read(const std::string& File) const {
    std::ifstream In(Dir / File, std::ios::binary);
    // A file that cannot be opened reads as an empty string, not as an error, so a database
    // deleted by a tool still shows up as a difference from the earlier contents.
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

  // Holds SQLite's exclusive lock on the database (a write lock on the
  // pending byte and the shared range), as a writer in another process does.
  void LockDatabase() {
    // Opened for writing because F_WRLCK is refused on a read-only descriptor. The descriptor
    // stays open in LockFd for the whole run, since closing it would end the lock. These locks
    // belong to the process and are not inherited by a child, so the tool meets them as another
    // process's.
    LockFd = open((Dir / "sales.db").c_str(), O_RDWR);
    ASSERT_GE(LockFd, 0);
    // The first range is the single byte 0x40000000, the second runs from 0x40000002 to
    // 0x400001FF, and the byte between them is left free. The offsets start at 1 GiB, usually far
    // past the end of the file, which POSIX locks allow.
    for (auto [Start, Length] : {std::pair<off_t, off_t>{0x40000000, 1}, {0x40000002, 510}}) {
      struct flock Lock {};
      Lock.l_type = F_WRLCK;
      Lock.l_whence = SEEK_SET;
      Lock.l_start = Start;
      Lock.l_len = Length;
      // F_SETLK returns at once with an error if the range is taken, where F_SETLKW would wait.
      ASSERT_EQ(fcntl(LockFd, F_SETLK, &Lock), 0);
    }
  }

  // Paths relative to the folder, subfolders included, in a sorted set so that the order of the
  // directory listing does not matter. It sees files that appear or disappear, not changed
  // contents; the test compares the form and the database separately.
  std::set<std::string> Files() const {
    std::set<std::string> Names;
    for (const auto& Entry : fs::recursive_directory_iterator(Dir))
      Names.insert(Entry.path().lexically_relative(Dir).string());
    return Names;
  }

  // Must be declared before Dir, which is initialised from it: members are built in the order of
  // declaration.
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
  int LockFd = -1;
};

TEST_P(BadInputs, FailWithTheirStatusAMessageAndNoFile) {
  const TBadInput& C = GetParam();
  // Read before the lock: closing any descriptor of the file drops the process's locks on it.
  const std::string DatabaseBefore = Read("sales.db");
  // From here until the tool has ended, nothing in this process may open and close sales.db.
  // Files() just lists names, and the second Read of the database comes after the run, when losing
  // the lock no longer matters.
  if (C.LockDatabase) LockDatabase();
  // Checked in each case, not just the package rows, so that an incomplete build is reported as
  // such and not as a wrong message from the loader.
  for (std::string Package : {"pkgtest_missing", "pkgtest_version"})
    ASSERT_TRUE(fs::exists(LibDir / ("lib" + Package + ".so")))
        << "the test packages are built with vcl_tests";
  auto Expand = [this](std::string S) {
    // Replaces each $DIR, searching from the start again after each one; 4 is the length of
    // "$DIR". The loop ends because the folder's own path does not contain that text, which has to
    // stay so.
    for (std::size_t At; (At = S.find("$DIR")) != std::string::npos;) S.replace(At, 4, Dir.string());
    return S;
  };
  // A hang is a failure too (a FIFO waits for a writer for ever).
  std::string Command = Expand(C.Env) + " timeout 60 " + ShellQuote(ToolPath(C.Tool).string());
  // Expanded first and quoted second, so the quoting also covers the characters of the folder's
  // path. It also keeps the ";" arguments of the vynide rows away from the shell, which would
  // otherwise end the command there.
  for (const std::string& A : C.Args) Command += " " + ShellQuote(Expand(A));
  // Taken after the fixture's files are in place and just before the run, so any difference
  // afterwards comes from the tool.
  const std::set<std::string> Before = Files();
  // Built again from the edits instead of read from disk, so the check below compares the file
  // with the intended text.
  const std::string FormBefore = Edited(BaseForm, C.Edits);

  const TToolResult R = RunShell(Command, Dir);

  // timeout exits with 124 when it stops a command, a status that no row expects, so a hang fails
  // here. These checks are non-fatal: one run reports a wrong status, a wrong message and a
  // leftover file together.
  EXPECT_EQ(R.ExitCode, C.ExitCode) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr(Expand(C.Message)));
  // Besides out.pdf or saved.dfm, this catches partly written temporary files and any journal that
  // SQLite might leave beside the database.
  EXPECT_EQ(Files(), Before) << "a file was left behind:\n" << R.Output;
  std::ifstream Form(Dir / "form.dfm", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Form), {}), FormBefore)
      << "the form was changed";
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
  // binary databases. It matters most for the DELETE and UPDATE rows, where the right message
  // alone would not prove that the data is intact.
  EXPECT_TRUE(Read("sales.db") == DatabaseBefore) << "the database was changed";
}

// The unedited form prints: each failure of the table comes from its edit.
TEST(BadInputsBase, TheBaseFormPrints) {
  const repchart_test::TScratchDir Dir;
  fs::copy_file(SalesDb, Dir / "sales.db");
  std::ofstream(Dir / "form.dfm") << BaseForm;
  const TToolResult R = RunTool("vynreport", {"print", (Dir / "form.dfm").string(), "-q", "-o",
                                              (Dir / "out.pdf").string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  // One page is also the baseline for MorePagesThanTheLimit, which makes the band 100 mm high
  // instead of 20, so that the same rows reach a second page.
  EXPECT_EQ(PdfPageCount(Dir / "out.pdf"), 1);
}

// The usual print command. Its out.pdf is the file that a failed print must not leave in the
// folder.
const std::vector<std::string> PrintForm = {"print", "$DIR/form.dfm", "-q", "-o", "$DIR/out.pdf"};

// Works on a copy of PrintForm and adds the row's options at the end. With --db, the expected
// messages name the database from the command line in place of the form's sales.db.
std::vector<std::string> Print(std::vector<std::string> More) {
  std::vector<std::string> Args = PrintForm;
  Args.insert(Args.end(), More.begin(), More.end());
  return Args;
}

// The chart of this form, printed as a bitmap, is 30 x 25 metres: about 10^10
// pixels at the printer's resolution.
const TEdits HugeChart = {
    {"    Zoom = 100\n", "    Zoom = 100\n    Page.Width = 40000\n    Page.Length = 40000\n"},
    {"Size.Height = 20\n", "Size.Height = 30000\n"},
    {"      object Chart: TQRChart\n        Size.Top = 8\n        Size.Height = 10\n"
     "        Size.Width = 60\n",
     "      object Chart: TQRChart\n        VynPrintMethod = qtmBitmap\n"
     "        Size.Top = 8\n        Size.Height = 25000\n        Size.Width = 30000\n"}};

// The chart moved down on its band of 20 mm: its bottom at 25 mm.
const std::pair<std::string, std::string> ChartDown = {"Size.Top = 8", "Size.Top = 15"};
// The bottom is Size.Top plus Size.Height, 15 + 10 = 25. Three rows share this text, one for each
// tool, and two of them add the tool's own prefix, "form.dfm: " or "save: ".
const std::string ChartBelowDetail =
    "Chart on Detail does not fit its band: its bottom is at 25 mm, below the band's height of 20 mm";

// vynide on the form: select the chart host, run its editor, save elsewhere.
std::vector<std::string> EditChart(const std::string& How) {
  // Each ";" is an argument of its own that separates vynide's commands. The edit command takes
  // the component's name and the verb command takes 0. The save comes last on purpose: if vynide
  // went on after the failed editor, saved.dfm would appear and the file comparison would catch
  // it.
  return {"open", "$DIR/form.dfm", "select",        "Chart", ";", How, How == "edit" ? "Chart" : "0",
          ";",    "save",          "$DIR/saved.dfm"};
}

// The function at the end turns Name into part of the test's name, so names must be unique and use
// only letters, digits and underscores. The bitmap sizes follow from millimetres: 30000 / 25.4 *
// 96 gives 113386 and 25000 gives 94488 for the chart, and 40000 / 25.4 * 1200 gives 1889764 for
// the PNG page.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        // Forms that do not read.
        TBadInput{"TruncatedTextForm",
                  "vynreport",
                  {"print", "$DIR/truncated.dfm", "-o", "$DIR/out.pdf"},
                  1,
                  "truncated.dfm: Line 13: "},
        TBadInput{"TruncatedBinaryForm",
                  "vynreport",
                  {"print", "$DIR/truncated.bin", "-o", "$DIR/out.pdf"},
                  1,
                  "truncated.bin: Offset 200: the binary form is truncated"},
        TBadInput{"MalformedForm",
                  "vynreport",
                  {"print", "$DIR/malformed.dfm", "-o", "$DIR/out.pdf"},
                  1,
                  "malformed.dfm: Line 2: a class name expected but found ':'"},
        TBadInput{"UnknownClass",
                  "vynreport",
                  PrintForm,
                  1,
                  "form.dfm: Line 19: Class TQRNoText not found",
                  {{"TQRDBText", "TQRNoText"}}},
        TBadInput{"UnknownProperty",
                  "vynreport",
                  PrintForm,
                  1,
                  "form.dfm: Line 15: property 'Zooom' does not exist in TQuickRep",
                  {{"Zoom", "Zooom"}}},
        TBadInput{"WrongValueType",
                  "vynreport",
                  PrintForm,
                  1,
                  "form.dfm: Line 15: property 'Zoom' needs an integer",
                  {{"Zoom = 100", "Zoom = 'big'"}}},
        TBadInput{"InvalidEnumeration",
                  "vynreport",
                  PrintForm,
                  1,
                  "Line 17: invalid value 'rbNothing' for property 'BandType'",
                  {{"rbDetail", "rbNothing"}}},
        TBadInput{"MissingReference",
                  "vynreport",
                  PrintForm,
                  1,
                  "form.dfm: Line 11: component 'NoQuery' for property 'DataSet' does not exist",
                  {{"DataSet = Query", "DataSet = NoQuery"}}},
        TBadInput{"CircularReference",
                  "vynreport",
                  PrintForm,
                  1,
                  "property 'DataSet': Source: Circular data links are not allowed",
                  {{"    Connection = Connection\n",
                    "    DataSource = Source\n    Connection = Connection\n"}}},
        // Sizes.
        TBadInput{"ZoomZeroInTheForm",
                  "vynreport",
                  PrintForm,
                  1,
                  "Zoom of Report must be a positive percentage, not 0",
                  {{"Zoom = 100", "Zoom = 0"}}},
        TBadInput{"ZoomZeroOnTheCommandLine",
                  "vynreport",
                  {"preview", "$DIR/form.dfm", "-o", "$DIR/p.png", "--zoom", "0"},
                  2,
                  "--zoom"},
        TBadInput{"NegativeWidth",
                  "vynreport",
                  PrintForm,
                  1,
                  "Size.Width of RegionText cannot be -60",
                  {{"Size.Width = 60", "Size.Width = -60"}}},
        TBadInput{"NegativeBandHeight",
                  "vynreport",
                  PrintForm,
                  1,
                  "Size.Height of Detail cannot be -20",
                  {{"Size.Height = 20", "Size.Height = -20"}}},
        TBadInput{"BandTallerThanThePage",
                  "vynreport",
                  PrintForm,
                  1,
                  "Detail is 2000 mm high, more than a page of Report holds",
                  {{"Size.Height = 20", "Size.Height = 2000"}}},
        TBadInput{"ChartOfTenBillionPixels", "vynreport", PrintForm, 1,
                  "Cannot create a bitmap of 113386 x 94488 pixels", HugeChart},
        TBadInput{"PngPageOfAbsurdSize",
                  "vynreport",
                  {"print", "$DIR/form.dfm", "-q", "--png", "$DIR", "--dpi", "1200"},
                  1,
                  "Cannot create a bitmap of 1889764 x 1889764 pixels",
                  {{"    Zoom = 100\n",
                    "    Zoom = 100\n    Page.Width = 40000\n    Page.Length = 40000\n"}}},
        // A printable outside its band: refused by all three tools before anything is written.
        TBadInput{"PrintableBelowItsBand", "vynreport", PrintForm, 1, ChartBelowDetail, {ChartDown}},
        TBadInput{"CheckOfAPrintableBelowItsBand",
                  "vynform",
                  {"check", "$DIR/form.dfm"},
                  1,
                  "form.dfm: " + ChartBelowDetail,
                  {ChartDown}},
        // Expressions: a text that does not parse fails the read; a type error the print.
        TBadInput{"CheckOfAnExpressionThatDoesNotParse",
                  "vynform",
                  {"check", "$DIR/form.dfm"},
                  1,
                  "form.dfm: Line 20: property 'Expression': RegionExpr: expression 'region +' at "
                  "position 9: the expression ends where a value is expected",
                  {{"      object RegionText: TQRDBText",
                    "      object RegionExpr: TQRExpr\n        Expression = "
                    "'region +'\n      end\n      object RegionText: TQRDBText"}}},
        TBadInput{"ExpressionOfMismatchedTypes",
                  "vynreport",
                  PrintForm,
                  1,
                  "vynreport: RegionExpr: expression 'region * 2': cannot apply '*' to a string and "
                  "a number",
                  {{"      object RegionText: TQRDBText",
                    "      object RegionExpr: TQRExpr\n        Expression = "
                    "'region * 2'\n      end\n      object RegionText: TQRDBText"}}},
        TBadInput{"SaveOfAPrintableBelowItsBand",
                  "vynide",
                  {"open", "$DIR/form.dfm", "save", "$DIR/saved.dfm"},
                  1,
                  "save: " + ChartBelowDetail,
                  {ChartDown}},
        TBadInput{"PrintablePastTheRightEdge",
                  "vynreport",
                  PrintForm,
                  1,
                  "RegionText on Detail does not fit its band: its right edge is at 200 mm, "
                  "past the page's printable width of 190 mm",
                  {{"        Size.Width = 60\n        DataSet",
                    "        Size.Left = 140\n        Size.Width = 60\n        DataSet"}}},
        // Databases and their SQL.
        TBadInput{"MissingDatabase", "vynreport", Print({"--db", "$DIR/missing.db"}), 1,
                  "cannot open database '$DIR/missing.db': unable to open database file (the file "
                  "does not exist)"},
        TBadInput{"LockedDatabase",
                  "vynreport",
                  PrintForm,
                  1,
                  "cannot open database '$DIR/sales.db': database is locked",
                  {},
                  true},
        TBadInput{"CorruptDatabase", "vynreport", Print({"--db", "$DIR/corrupt.db"}), 1,
                  "'$DIR/corrupt.db': database disk image is malformed"},
        TBadInput{"NotADatabase", "vynreport", Print({"--db", "$DIR/text.db"}), 1,
                  "'$DIR/text.db': file is not a database"},
        TBadInput{"DatabaseIsAFolder", "vynreport", Print({"--db", "$DIR"}), 1,
                  "cannot open database '$DIR': not a regular file (a directory)"},
        TBadInput{"DatabaseIsAFifo", "vynreport", Print({"--db", "$DIR/fifo.db"}), 1,
                  "cannot open database '$DIR/fifo.db': not a regular file (a FIFO)"},
        TBadInput{"TheFormsDatabaseIsAFifo",
                  "vynreport",
                  PrintForm,
                  1,
                  "cannot open database '$DIR/fifo.db': not a regular file (a FIFO)",
                  {{"DatabaseName = 'sales.db'", "DatabaseName = 'fifo.db'\n    Connected = True"}}},
        TBadInput{"CheckOfAFormWhoseDatabaseIsAFifo",
                  "vynform",
                  {"check", "$DIR/form.dfm"},
                  0,
                  "form.dfm: ok",
                  {{"DatabaseName = 'sales.db'", "DatabaseName = 'fifo.db'\n    Connected = True"}}},
        TBadInput{"DatabaseIsADevice", "vynreport", Print({"--db", "/dev/zero"}), 1,
                  "cannot open database '/dev/zero': not a regular file (a character device)"},
        TBadInput{"DatabaseIsASymlinkLoop", "vynreport", Print({"--db", "$DIR/loop.db"}), 1,
                  "cannot open database '$DIR/loop.db': too many levels of symbolic links"},
        TBadInput{"SqlError",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: SQL error: near \"SELEC\": syntax error",
                  {{"SELECT region", "SELEC region"}}},
        TBadInput{"WriteStatementInAQuery",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: cannot run the SQL: attempt to write a readonly database",
                  {{"'SELECT region, region_id FROM regions'", "'DELETE FROM regions'"}}},
        // A write that returns rows, on a connection that the form makes writable.
        TBadInput{"UpdateReturningWithReadOnlyFalse",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: cannot run the SQL: attempt to write a readonly database",
                  {{"DatabaseName = 'sales.db'", "DatabaseName = 'sales.db'\n    ReadOnly = False"},
                   {"'SELECT region, region_id FROM regions'",
                    "'UPDATE regions SET region = ''X'' RETURNING region, region_id'"}}},
        TBadInput{"TemporaryTableInAQuery",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: cannot run the SQL: attempt to write a readonly database",
                  {{"'SELECT region, region_id FROM regions'",
                    "'CREATE TEMP TABLE t AS SELECT region, region_id FROM regions'"}}},
        TBadInput{"Fts3TokenizerTellsAnAddress",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: SQL error: not authorized to use function: fts3_tokenizer",
                  {{"'SELECT region, region_id FROM regions'",
                    "'SELECT hex(fts3_tokenizer(''simple'')) AS region, 1 AS region_id'"}}},
        TBadInput{"Fts3TokenizerForgesAPointer",
                  "vynreport",
                  PrintForm,
                  1,
                  "Query: SQL error: not authorized to use function: fts3_tokenizer",
                  {{"'SELECT region, region_id FROM regions'",
                    "'SELECT fts3_tokenizer(''simple'', x''4141414141414141'') AS region, 1 AS "
                    "region_id'"}}},
        TBadInput{"EndlessQueryPastTheTimeout",
                  "vynreport",
                  Print({"--timeout", "0.5"}),
                  1,
                  "Query: cannot run the SQL: stopped after 0.5 s, the time limit of a query",
                  {{"'SELECT region, region_id FROM regions'",
                    "'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)'\n"
                    "      'SELECT count(*) AS region, 1 AS region_id FROM c'"}}},
        TBadInput{"MorePagesThanTheLimit",
                  "vynreport",
                  Print({"--max-pages", "1"}),
                  1,
                  "Report: stopped at page 2: the print may have at most 1 page",
                  {{"Size.Height = 20", "Size.Height = 100"}}},
        TBadInput{"TypedParameterThatDoesNotConvert",
                  "vynreport",
                  Print({"--param", "above=two"}),
                  2,
                  "--param above=two: 'two' is not a valid integer (parameter 'above' of Query)",
                  {{"FROM regions')",
                    "FROM regions WHERE region_id > :above')\n    Params = <\n      item\n"
                    "        Name = 'above'\n        DataType = ftInteger\n      end>"}}},
        TBadInput{"SeriesReadingTheReport",
                  "vynreport",
                  PrintForm,
                  1,
                  "Series: DataSource 'Report' is a TQuickRep, not a dataset or a data source",
                  {{"            DataSource = Query", "            DataSource = Report"}}},
        TBadInput{"MissingFieldOfAText",
                  "vynreport",
                  PrintForm,
                  1,
                  "RegionText: DataField 'nosuch' is not a field of Query",
                  {{"DataField = 'region'", "DataField = 'nosuch'"}}},
        TBadInput{"MissingFieldOfASeries",
                  "vynreport",
                  PrintForm,
                  1,
                  "Series: YValues.ValueSource 'nosuch' is not a field of Query",
                  {{"ValueSource = 'region_id'", "ValueSource = 'nosuch'"}}},
        TBadInput{"MissingLabelFieldOfASeries",
                  "vynreport",
                  PrintForm,
                  1,
                  "Series: XLabelsSource 'nosuch' is not a field of Query",
                  {{"XLabelsSource = 'region'", "XLabelsSource = 'nosuch'"}}},
        // Output that cannot be written.
        TBadInput{"UnwritablePdf",
                  "vynreport",
                  {"print", "$DIR/form.dfm", "-q", "-o", "$DIR/afile/out.pdf"},
                  1,
                  "Cannot create file \"$DIR/afile/out.pdf\": Not a directory"},
        TBadInput{"UnwritablePreview",
                  "vynreport",
                  {"preview", "$DIR/form.dfm", "-o", "$DIR/afile/p.png"},
                  1,
                  "Cannot create file \"$DIR/afile/p.png\": Not a directory"},
        TBadInput{"UnwritableConversion",
                  "vynform",
                  {"convert", "$DIR/form.dfm", "$DIR/afile/form.bin"},
                  1,
                  "Cannot create file \"$DIR/afile/form.bin\": Not a directory"},
        TBadInput{"ConversionOfATruncatedForm",
                  "vynform",
                  {"convert", "$DIR/truncated.dfm", "$DIR/out.bin"},
                  1,
                  "truncated.dfm: Line 13: unexpected end of file"},
        TBadInput{"CheckOfAnUnknownClass",
                  "vynform",
                  {"check", "$DIR/form.dfm"},
                  1,
                  "form.dfm: Line 25: Class TQRNoChart not found",
                  {{"TQRChart", "TQRNoChart"}}},
        // Packages.
        TBadInput{"MissingPackage", "vynreport", Print({"--package", "nosuchpkg"}), 1,
                  "Package 'nosuchpkg' not found"},
        TBadInput{"PackageWithAMissingRequirement",
                  "vynform",
                  {"check", "$DIR/form.dfm", "--package", "pkgtest_missing"},
                  1,
                  "its required package 'pkgtest_absent' cannot be loaded"},
        TBadInput{"PackageOfTheWrongVersion",
                  "vynide",
                  {"palette", "--package", "pkgtest_version"},
                  1,
                  "its descriptor has format version 99, this loader reads version 1"},
        TBadInput{"DesignPackageMissing",
                  "vynide",
                  {"open", "$DIR/form.dfm", "--package", "nosuchpkg", "save", "$DIR/saved.dfm"},
                  1,
                  "Package 'nosuchpkg' not found"},
        // The designer's editor.
        TBadInput{"EditorExitsNonZero",
                  "vynide",
                  EditChart("edit"),
                  1,
                  "edit: The editor 'sh $DIR/editor-fails.sh' failed with exit status 4",
                  {},
                  false,
                  "VISUAL= EDITOR='sh $DIR/editor-fails.sh'"},
        TBadInput{"EditorLeavesInvalidText",
                  "vynide",
                  EditChart("verb"),
                  1,
                  "property 'Colour' does not exist in TQRDBChart",
                  {},
                  false,
                  "VISUAL= EDITOR='sh $DIR/editor-colour.sh'"},
        TBadInput{"DesignerOnATruncatedForm",
                  "vynide",
                  {"open", "$DIR/truncated.dfm", "save", "$DIR/saved.dfm"},
                  1,
                  "truncated.dfm: Line 13"}),
    [](const testing::TestParamInfo<TBadInput>& I) { return std::string(I.param.Name); });

}  // namespace
