// vynide as a new user meets it: the designer shows the data of the form's
// queries, the view shows the whole page, and opening and saving a form
// changes nothing that was not changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

// Runs vynide with its commands on the command line, inside a scratch directory, and compares the
// forms it writes with the ones it was given. Copy or Write puts a form in the directory, Ide runs
// one session on it, and the test then looks at the exit code, the output and the bytes on disk.
// ChangedLines reduces two texts to the stretch where they differ, which is how the tests show
// that a save touches only what was set. The other tools, vynreport, vynform and pdftotext, read
// the results independently of the designer.
const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// Reads without translating line ends, so equal results mean equal files. A file that cannot be
// opened gives an empty string.
std::string ReadText(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& File) {
  const std::string Bytes = ReadText(File);
  // The first 24 bytes are the signature (8), the length and type of the header chunk (4 each),
  // then width and height (4 each). Anything shorter or without the signature's letters yields 0 x
  // 0, which fails the size checks of the callers.
  if (Bytes.size() < 24 || Bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto BigEndian = [&](std::size_t At) {
    std::uint32_t V = 0;
    // PNG stores numbers with the highest byte first: 00 00 03 1A becomes 3 x 256 + 26 = 794. The
    // cast keeps bytes from 0x80 upwards from being sign-extended into the higher bits.
    for (std::size_t I = 0; I < 4; ++I) V = V << 8 | static_cast<unsigned char>(Bytes[At + I]);
    return V;
  };
  return {BigEndian(16), BigEndian(20)};
}

class VynIdeDesign : public testing::Test {
 protected:
  // Keeps the example's file name, which vynide uses in its messages. An example that is missing,
  // or a target already there, throws and fails the test.
  fs::path Copy(const fs::path& Example) {
    const fs::path To = Dir / Example.filename();
    fs::copy_file(Example, To);
    return To;
  }
  // Replaces a file of the same name. The stream closes within the statement, so the returned path
  // can be handed to a tool at once.
  fs::path Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Dir / Name, std::ios::binary) << Text;
    return Dir / Name;
  }
  // vynide open with Args, run in Dir (where the export verb writes).
  TToolResult Ide(const std::vector<std::string>& Args) {
    std::vector<std::string> All{"open"};
    All.insert(All.end(), Args.begin(), Args.end());
    return RunTool("vynide", All, Dir);
  }

  // Declared before Dir, which is initialised from it.
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

// A minimal form with no connection and no query. It is already in the layout vynide writes, so
// tests can compare a saved file directly with this text.
const char* const NewForm =
    "object NewForm: TForm\n"
    "  object Report: TQuickRep\n"
    "    object TitleBand: TQRBand\n"
    "      Size.Height = 20.0\n"
    "    end\n"
    "  end\n"
    "end\n";

TEST_F(VynIdeDesign, WithADatabaseTheChartExportShowsTheData) {
  ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
  const fs::path Form = Copy(Source / "examples/reports/sales_charts.dfm");
  // Verb 1 exports the chart. The command gives no file name for it, so the PDF lands in the
  // session's working directory, which is the scratch directory.
  auto R = Ide({Form.string(), "--db", SalesDb.string(), "select", "RegionChart", ";", "verb", "1",
                ";", "view", "-o", (Dir / "page.png").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, Not(HasSubstr("shows no data")));
  // The month names come from the data: an empty chart has no labels.
  const std::string Text =
      RunShell("pdftotext " + ShellQuote((Dir / "RegionBarChart.pdf").string()) + " -").Output;
  EXPECT_THAT(Text, HasSubstr("Jan"));
  EXPECT_THAT(Text, HasSubstr("Dec"));
  const auto [Width, Height] = PngSize(Dir / "page.png");
  // A4 is 210 x 297 mm; at 96 pixels per inch that is 793.7 x 1122.5, rounded up to 794 x 1123.
  // The view may be larger than the page, not smaller.
  EXPECT_GE(Width, 794u);
  EXPECT_GE(Height, 1123u);
  // The session has no save command, so neither the database option nor the export may have
  // written the form.
  EXPECT_EQ(ReadText(Form), ReadText(Source / "examples/reports/sales_charts.dfm"));
}

// A query that fails is a matter for a message, not for the exit code: the session still ends with
// 0 and both saves are made.
TEST_F(VynIdeDesign, AQueryThatCannotOpenIsReportedOnceAndTheSessionGoesOn) {
  ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
  // The database named here is replaced by --db for the session. GoodQuery depends on the
  // parameter id, while BadQuery asks for a table that does not exist, so exactly one of the two
  // has something to report.
  const fs::path Form = Write("bad_query.dfm",
                              "object BadForm: TForm\n"
                              "  object Connection: TSQLiteConnection\n"
                              "    DatabaseName = 'nowhere.db'\n"
                              "  end\n"
                              "  object GoodQuery: TSQLiteQuery\n"
                              "    Connection = Connection\n"
                              "    SQL.Strings = (\n"
                              "      'SELECT region FROM regions WHERE region_id = :id')\n"
                              "  end\n"
                              "  object BadQuery: TSQLiteQuery\n"
                              "    Connection = Connection\n"
                              "    SQL.Strings = (\n"
                              "      'SELECT nothing FROM nowhere')\n"
                              "  end\n"
                              "end\n");
  const std::string Before = ReadText(Form);
  // Saves twice, over the form and to a new file, because both ways must leave out what the
  // options supplied.
  auto R = Ide({Form.string(), "--db", SalesDb.string(), "--param", "id=2", "save", ";", "save",
                (Dir / "again.dfm").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Report = "bad_query.dfm: BadQuery shows no data: ";
  ASSERT_THAT(R.Output, HasSubstr(Report));
  // The first and the last occurrence are at the same place only when the message appears once.
  EXPECT_EQ(R.Output.find(Report), R.Output.rfind(Report)) << "reported once:\n" << R.Output;
  // Silence about this query means that the value from --param reached it and it opened.
  EXPECT_THAT(R.Output, Not(HasSubstr("GoodQuery")));
  EXPECT_THAT(R.Output, HasSubstr("saved " + (Dir / "again.dfm").string()));
  // The file keeps its own database name, and neither the parameter's value
  // nor an open query is stored.
  EXPECT_EQ(ReadText(Form), Before);
  EXPECT_EQ(ReadText(Dir / "again.dfm"), Before);
}

// Each option is refused with exit code 2. The save given after it must not run, or at least must
// not alter the form, which the last line checks for all three sessions.
TEST_F(VynIdeDesign, DataOptionsThatNameNothingAreUsageErrors) {
  const fs::path Form = Write("new.dfm", NewForm);
  auto NoConnection = Ide({Form.string(), "--db", SalesDb.string(), "save"});
  EXPECT_EQ(NoConnection.ExitCode, 2) << NoConnection.Output;
  EXPECT_THAT(NoConnection.Output, HasSubstr("--db: the form has no database connection"));
  auto NoParam = Ide({Form.string(), "--param", "year=2024", "save"});
  EXPECT_EQ(NoParam.ExitCode, 2) << NoParam.Output;
  EXPECT_THAT(NoParam.Output,
              HasSubstr("--param year: no query of the form has a parameter ':year'"));
  auto NotAssigned = Ide({Form.string(), "--param", "year", "save"});
  EXPECT_EQ(NotAssigned.ExitCode, 2) << NotAssigned.Output;
  EXPECT_THAT(NotAssigned.Output, HasSubstr("--param 'year': expected NAME=VALUE"));
  EXPECT_EQ(ReadText(Form), NewForm);
}

TEST_F(VynIdeDesign, TheViewOfANewFormShowsTheWholeReportPage) {
  const fs::path Form = Write("new.dfm", NewForm);
  // The save follows the view in the same session, so a size or position changed for the picture
  // would show up in the file.
  auto R = Ide({Form.string(), "view", "-o", (Dir / "new.png").string(), ";", "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // An A4 page at 96 pixels per inch, not the form's 320 x 240.
  const auto [Width, Height] = PngSize(Dir / "new.png");
  EXPECT_GE(Width, 794u);
  EXPECT_GE(Height, 1123u);
  EXPECT_EQ(ReadText(Form), NewForm) << "the view does not change the form";
}

TEST_F(VynIdeDesign, ADroppedLabelFitsItsCaptionUnlessAutoSizeIsOff) {
  const fs::path Form = Write("new.dfm", NewForm);
  // The drop leaves the new label selected, so set and inspect need no select. The first label
  // gets a long caption with AutoSize as it is by default; the second is inspected once as dropped
  // and once after AutoSize is off and its caption has grown. The output therefore holds three
  // widths to compare.
  auto R = Ide(
      {Form.string(), "drop",     "TitleBand", "TQRLabel",
       ";",           "set",      "Caption",   "A caption much longer than the default width",
       ";",           "inspect",  ";",         "drop",
       "TitleBand",   "TQRLabel", ";",         "inspect",
       ";",           "set",      "AutoSize",  "False",
       ";",           "set",      "Caption",   "Another caption much longer than the default width",
       ";",           "inspect"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const auto First = R.Output.find("Width = ");
  ASSERT_NE(First, std::string::npos) << R.Output;
  // "Width = " is 8 characters long, so the number begins at First + 8; stoi stops at the first
  // character that is not a digit.
  EXPECT_GT(std::stoi(R.Output.substr(First + 8)), 200) << R.Output;
  // The second shows its name, and keeps the width of it with AutoSize off.
  const auto Dropped = R.Output.find("Width = ", R.Output.find("dropped QRLabel2"));
  ASSERT_NE(Dropped, std::string::npos) << R.Output;
  EXPECT_THAT(R.Output.substr(Dropped), HasSubstr("Caption = QRLabel2  ["));
  // Starting one past the previous find keeps the search from returning the same width again.
  const auto Second = R.Output.find("Width = ", Dropped + 1);
  ASSERT_NE(Second, std::string::npos) << R.Output;
  EXPECT_GT(std::stoi(R.Output.substr(Dropped + 8)), 20) << R.Output;
  // The caption became longer between the two inspections, yet with AutoSize off the width must
  // stay as it was.
  EXPECT_EQ(std::stoi(R.Output.substr(Second + 8)), std::stoi(R.Output.substr(Dropped + 8)))
      << R.Output;
}

// Saving replaces the form through a temporary file: the new file keeps the
// form's permissions, and a read-only form is not replaced (the folder would
// let the rename through, even for a user who may not write the file).
TEST_F(VynIdeDesign, SavingKeepsTheFormsPermissionsAndLeavesAReadOnlyFormAlone) {
  const fs::path Form = Write("new.dfm", NewForm);
  // Asks the file system anew on each call, since a save puts a new file in the form's place.
  const auto Mode = [&] { return fs::status(Form).permissions() & fs::perms::mask; };
  // Owner-only access differs from what a newly created file usually gets, so a temporary file
  // renamed into place without copying the mode would be noticed.
  fs::permissions(Form, fs::perms::owner_read | fs::perms::owner_write);
  auto Private = Ide({Form.string(), "select", "TitleBand", ";", "set", "Tag", "1", ";", "save"});
  ASSERT_EQ(Private.ExitCode, 0) << Private.Output;
  EXPECT_THAT(ReadText(Form), HasSubstr("Tag = 1"));
  EXPECT_EQ(Mode(), fs::perms::owner_read | fs::perms::owner_write);

  const std::string Before = ReadText(Form);
  // Read-only for everybody. The session below must fail at its save, with the old text still in
  // place.
  fs::permissions(Form, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto ReadOnly = Ide({Form.string(), "select", "TitleBand", ";", "set", "Tag", "2", ";", "save"});
  EXPECT_EQ(ReadOnly.ExitCode, 1) << ReadOnly.Output;
  EXPECT_THAT(ReadOnly.Output,
              HasSubstr("Cannot create file \"" + Form.string() + "\": it is read-only"));
  EXPECT_EQ(ReadText(Form), Before);
  EXPECT_EQ(fs::directory_iterator(Dir)->path(), Form) << "a temporary file was left";
  // Saved elsewhere, the same session's form is written.
  auto Elsewhere = Ide({Form.string(), "select", "TitleBand", ";", "set", "Tag", "2", ";", "save",
                        (Dir / "copy.dfm").string()});
  EXPECT_EQ(Elsewhere.ExitCode, 0) << Elsewhere.Output;
  EXPECT_THAT(ReadText(Dir / "copy.dfm"), HasSubstr("Tag = 2"));
}

TEST_F(VynIdeDesign, PicturesAndBarcodesDropOntoABandAndSaveWithTheForm) {
  const fs::path Form = Write("new.dfm", NewForm);
  // Each set applies to the component dropped just before it, so the order of the commands decides
  // which one gets the property.
  auto R = Ide({Form.string(), "drop", "TitleBand", "TQRBarcode", ";",    "set",
                "BarcodeType", "bcQR", ";",         "set",        "Text", "ORD-10042",
                ";",           "drop", "TitleBand", "TQRDBImage", ";",    "set",
                "KeepAspect",  "True", ";",         "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Saved = ReadText(Form);
  // Enumerations and booleans are written by name and strings in quotes, which is how the form
  // text reads them again.
  EXPECT_THAT(Saved, HasSubstr("object QRBarcode1: TQRBarcode"));
  EXPECT_THAT(Saved, HasSubstr("BarcodeType = bcQR"));
  EXPECT_THAT(Saved, HasSubstr("Text = 'ORD-10042'"));
  EXPECT_THAT(Saved, HasSubstr("object QRDBImage1: TQRDBImage"));
  EXPECT_THAT(Saved, HasSubstr("KeepAspect = True"));
}

// The lines of Before that After does not have, and the other way round.
std::pair<std::vector<std::string>, std::vector<std::string>> ChangedLines(const std::string& Before,
                                                                           const std::string& After) {
  // Splits at newlines. Text after the last newline is not counted, so a file ending in a newline
  // gives no empty line at its end.
  auto Lines = [](const std::string& Text) {
    std::vector<std::string> Result;
    std::size_t Start = 0;
    for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
      Result.push_back(Text.substr(Start, End - Start));
    return Result;
  };
  std::vector<std::string> Old = Lines(Before), New = Lines(After);
  // Head counts the equal lines at the start.
  std::size_t Head = 0;
  while (Head < Old.size() && Head < New.size() && Old[Head] == New[Head]) ++Head;
  std::size_t Tail = 0;
  // Tail counts equal lines from the end, but only among those that Head has not taken. With A, A
  // against A, A, A the head is 2 and nothing is left of the old text, so the result is one added
  // A; without the limit the ranges below could cross.
  while (Tail < Old.size() - Head && Tail < New.size() - Head &&
         Old[Old.size() - 1 - Tail] == New[New.size() - 1 - Tail])
    ++Tail;
  // For A, B, C against A, X, C this gives B and X. Two changes far apart give everything between
  // them as well, so a test expecting a single line fails when a second place has changed.
  return {std::vector<std::string>(Old.begin() + Head, Old.end() - Tail),
          std::vector<std::string>(New.begin() + Head, New.end() - Tail)};
}

// A label sized to its text is sized again when its font changes in place
// (a sub-property in the inspector, or the report's font that it follows), as
// when the form is read (a dropped one at once). The designer shows, checks
// and saves the size that prints, and the saved form reads back as it was
// saved.
struct TLabelChange {
  std::string Name;
  std::vector<std::string> Commands;
};

void PrintTo(const TLabelChange& C, std::ostream* Out) { *Out << C.Name; }

// The fixture already derives from testing::Test, so only the parameter interface is added.
class LabelChanges : public VynIdeDesign, public testing::WithParamInterface<TLabelChange> {};

// Heading stores a position but neither size nor font. Its size has to be worked out when the form
// is read, which is what the cases below put to the test.
const char* const LabelForm =
    "object LabelForm: TForm\n"
    "  object Report: TQuickRep\n"
    "    object TitleBand: TQRBand\n"
    "      Size.Height = 30.0\n"
    "      object Heading: TQRLabel\n"
    "        Size.Left = 10.0\n"
    "        Size.Top = 2.0\n"
    "        Caption = 'Region'\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "end\n";

// Compares two saves of the same form. If the first had stored a size other than the one worked
// out on reading, the second save would write different size lines, and they would appear next to
// the Tag.
TEST_P(LabelChanges, TheLabelSavedIsTheLabelReadBack) {
  const fs::path Form = Write("label.dfm", LabelForm);
  std::vector<std::string> Args{Form.string()};
  Args.insert(Args.end(), GetParam().Commands.begin(), GetParam().Commands.end());
  Args.insert(Args.end(), {";", "save"});
  auto R = Ide(Args);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // The text after the first save is the reference, not LabelForm, because the commands of the
  // case have already changed the form.
  const std::string Saved = ReadText(Form);
  // Read back and written again with a change elsewhere: only that changes.
  auto Again = Ide({Form.string(), "select", "Report", ";", "set", "Tag", "5", ";", "save"});
  ASSERT_EQ(Again.ExitCode, 0) << Again.Output;
  const auto [Removed, Added] = ChangedLines(Saved, ReadText(Form));
  EXPECT_THAT(Removed, testing::ElementsAre());
  // Four spaces, because Report lies one level inside the form and each level is indented by two.
  EXPECT_THAT(Added, testing::ElementsAre("    Tag = 5"));
}

// StyleElement sets a single member of the style set where Style sets the whole value, and
// ReportFont changes the font on the report, not on the label. The names become parts of test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    InPlace, LabelChanges,
    testing::Values(
        TLabelChange{"Size", {"select", "Heading", ";", "set", "Font.Size", "20"}},
        TLabelChange{"Style", {"select", "Heading", ";", "set", "Font.Style", "[fsBold, fsItalic]"}},
        TLabelChange{"StyleElement", {"select", "Heading", ";", "set", "Font.Style.fsBold", "True"}},
        TLabelChange{"ReportFont", {"select", "Report", ";", "set", "Font.Size", "16"}},
        TLabelChange{"Dropped", {"drop", "TitleBand", "TQRLabel", "200", "20"}}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(VynIdeDesign, ALabelWhoseFontOutgrowsItsBandIsNotSaved) {
  std::string Text = LabelForm;
  // 18 is the length of "Size.Height = 30.0". Heading starts 2 mm down, which leaves it 6 mm of
  // the 8; type of 28 points alone is 28 x 25.4 / 72 = 9.9 mm high.
  Text.replace(Text.find("Size.Height = 30.0"), 18, "Size.Height = 8.0");
  const fs::path Form = Write("label.dfm", Text);
  auto R = Ide({Form.string(), "select", "Heading", ";", "set", "Font.Size", "28", ";", "save"});
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("Heading on TitleBand does not fit its band"));
  // Unlike a drop, which lets a band grow, a font that becomes too large is refused and the file
  // keeps its old text.
  EXPECT_EQ(ReadText(Form), Text);
}

struct TExampleForm {
  std::string Name;
  std::string File;       // below examples/reports
  std::string Component;  // what the set changes
  std::string Property;
  std::string Value;
  // Both are whole lines with their indentation and without the newline, in the form in which
  // ChangedLines returns them.
  std::string OldLine;
  std::string NewLine;
};

void PrintTo(const TExampleForm& F, std::ostream* Out) { *Out << F.Name; }

// Each row runs through both tests below; the first of them uses only the file.
class ExampleForms : public VynIdeDesign, public testing::WithParamInterface<TExampleForm> {};

TEST_P(ExampleForms, OpenAndSaveWriteTheSameBytes) {
  const fs::path Example = Source / "examples/reports" / GetParam().File;
  const fs::path Form = Copy(Example);
  auto R = Ide({Form.string(), "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // Holds only while the examples themselves are in the layout the writer produces; one edited by
  // hand into another layout would fail here.
  EXPECT_EQ(ReadText(Form), ReadText(Example));
}

TEST_P(ExampleForms, ASetChangesOnlyTheLineOfItsProperty) {
  const fs::path Example = Source / "examples/reports" / GetParam().File;
  const fs::path Form = Copy(Example);
  auto R = Ide({Form.string(), "select", GetParam().Component, ";", "set", GetParam().Property,
                GetParam().Value, ";", "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const auto [Removed, Added] = ChangedLines(ReadText(Example), ReadText(Form));
  // Exactly one line may go and one may come. A property written in another order, or a default
  // newly stored, would add lines to either list.
  EXPECT_THAT(Removed, testing::ElementsAre(GetParam().OldLine));
  EXPECT_THAT(Added, testing::ElementsAre(GetParam().NewLine));
}

// The rows cover a caption, a real number on the report itself and a display mask. The old lines
// repeat text from the example forms, so a change there has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleForms,
    testing::Values(TExampleForm{"SalesCharts", "sales_charts.dfm", "TitleLabel", "Caption",
                                 "Regional Sales 2025", "        Caption = 'Regional Sales 2024'",
                                 "        Caption = 'Regional Sales 2025'"},
                    TExampleForm{"SalesReport", "sales_report.dfm", "SalesReport", "Page.LeftMargin",
                                 "14.5", "    Page.LeftMargin = 15.0", "    Page.LeftMargin = 14.5"},
                    TExampleForm{"SalesOrders", "sales_orders.dfm", "DateText", "Mask", "dd.mm.yyyy",
                                 "        Mask = 'dd mmm yyyy'", "        Mask = 'dd.mm.yyyy'"}),
    [](const auto& Info) { return Info.param.Name; });

// With its database beside it (as a user keeps the example), the form's
// connection opens while designing; the form saved stays the one read, the
// connection not stored as connected.
TEST_F(VynIdeDesign, WithTheDatabaseBesideTheFormASetChangesOnlyItsLine) {
  ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
  const fs::path Example = Source / "examples/reports/sales_charts.dfm";
  // Its connection names ../sales.db.
  fs::create_directory(Dir / "reports");
  // Placed one folder down so that ../sales.db leads to the copy made below. The session runs in
  // the scratch directory, from where the same name would point outside it, so it has to be
  // resolved from the form's own folder.
  const fs::path Form = Dir / "reports" / Example.filename();
  fs::copy_file(Example, Form);
  fs::copy_file(SalesDb, Dir / "sales.db");
  // The set and the view come before the save, so the form is written after its data has been
  // shown.
  auto R = Ide({Form.string(), "select", "TitleLabel", ";", "set", "Caption", "Regional Sales 2025",
                ";", "view", "-o", (Dir / "view.png").string(), ";", "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, Not(HasSubstr("shows no data")));
  const auto [Removed, Added] = ChangedLines(ReadText(Example), ReadText(Form));
  EXPECT_THAT(Removed, testing::ElementsAre("        Caption = 'Regional Sales 2024'"));
  EXPECT_THAT(Added, testing::ElementsAre("        Caption = 'Regional Sales 2025'"));
}

// Converts the text to binary and back. A value lost on the way, or written differently from the
// example, makes the texts differ, so the example also fixes the writer's layout.
TEST_F(VynIdeDesign, TheExampleOfEveryValueIsInTheWritersLayout) {
  const fs::path Example = Source / "examples/forms/every-value.dfm";
  auto ToBinary = RunTool("vynform", {"convert", Example.string(), (Dir / "ev.bin").string()});
  ASSERT_EQ(ToBinary.ExitCode, 0) << ToBinary.Output;
  auto ToText = RunTool("vynform", {"convert", (Dir / "ev.bin").string(), (Dir / "ev.dfm").string()});
  ASSERT_EQ(ToText.ExitCode, 0) << ToText.Output;
  EXPECT_EQ(ReadText(Dir / "ev.dfm"), ReadText(Example));
}

TEST_F(VynIdeDesign, AClassWithoutAPaletteButtonCannotBeDroppedButABandCan) {
  const fs::path Form = Write("new.dfm", NewForm);
  // The inner chart comes into being with its TQRChart host, so dropping one by itself is refused
  // and the save after it does not run.
  auto Inner = Ide({Form.string(), "drop", "TitleBand", "TQRDBChart", ";", "save"});
  EXPECT_EQ(Inner.ExitCode, 1) << Inner.Output;
  EXPECT_THAT(Inner.Output, HasSubstr("drop: TQRDBChart is registered without a palette button and "
                                      "cannot be dropped; its owner creates it"));
  EXPECT_EQ(ReadText(Form), NewForm);
  auto Band = Ide({Form.string(), "drop", "Report", "TQRBand", ";", "drop", "TitleBand", "TQRLabel"});
  EXPECT_EQ(Band.ExitCode, 0) << Band.Output;
  EXPECT_THAT(Band.Output, HasSubstr("dropped QRBand1: TQRBand on Report\n"));
}

// A report is built from an empty form: a report on the form, a band on the
// report, a printable on the band; each elsewhere would show and not print,
// so the drop is refused there.
TEST_F(VynIdeDesign, AnEmptyFormGetsAReportAndEachPartGoesWhereItPrints) {
  const std::string Empty = "object EmptyForm: TForm\nend\n";
  const fs::path Form = Write("empty.dfm", Empty);
  // In each row only the last drop is wrong. The drops before it build the parent that the wrong
  // one needs, and that parent's name, QuickRep1 or QRBand1, is the default given to the first
  // component of its kind.
  const struct {
    std::vector<std::string> Commands;
    std::string Refusal;
  } Misplaced[] = {
      {{"drop", "EmptyForm", "TQRBand"}, "TQRBand goes on a report; EmptyForm (TForm) is not one"},
      {{"drop", "EmptyForm", "TQRLabel"}, "TQRLabel goes on a band; EmptyForm (TForm) is not one"},
      {{"drop", "EmptyForm", "TQuickRep", ";", "drop", "QuickRep1", "TQRChart"},
       "TQRChart goes on a band; QuickRep1 (TQuickRep) is not one"},
      {{"drop", "EmptyForm", "TQuickRep", ";", "drop", "QuickRep1", "TQRBand", ";", "drop", "QRBand1",
        "TQuickRep"},
       "TQuickRep goes on the form; QRBand1 (TQRBand) is not one"},
  };
  for (const auto& Case : Misplaced) {
    std::vector<std::string> Args{Form.string()};
    Args.insert(Args.end(), Case.Commands.begin(), Case.Commands.end());
    // The save would also write the earlier, valid drops of a row. That the file is still empty
    // after the loop shows that a refused drop ends the whole session.
    Args.insert(Args.end(), {";", "save"});
    auto R = Ide(Args);
    EXPECT_EQ(R.ExitCode, 1) << R.Output;
    EXPECT_THAT(R.Output, HasSubstr("drop: " + Case.Refusal)) << R.Output;
  }
  EXPECT_EQ(ReadText(Form), Empty);

  // Built from the outside in, since each drop names the component made by the one before it.
  auto Built = Ide({Form.string(), "drop", "EmptyForm", "TQuickRep", ";", "drop", "QuickRep1",
                    "TQRBand", ";", "drop", "QRBand1", "TQRLabel", "20", "10", ";", "save"});
  ASSERT_EQ(Built.ExitCode, 0) << Built.Output;
  // No --db is needed: the form has no query. The label prints its own name, which is its caption
  // until one is set.
  auto Print = RunTool("vynreport", {"print", Form.string(), "-o", (Dir / "empty.pdf").string()});
  ASSERT_EQ(Print.ExitCode, 0) << Print.Output;
  EXPECT_THAT(RunShell("pdftotext " + ShellQuote((Dir / "empty.pdf").string()) + " -").Output,
              HasSubstr("QRLabel1"));
}

// A band dropped at a point (as the page always drops) is placed by its
// report; a child band dropped on a band prints after it, so that the form
// saved prints.
TEST_F(VynIdeDesign, BandsDroppedAtAPointPrintAndKeepTheirDefaultHeight) {
  const fs::path Form = Write("new.dfm", NewForm);
  // The band type is set right after the first drop, while that band is still selected. The label
  // goes onto the child band, so its text in the PDF shows that the child band was printed.
  auto R = Ide({Form.string(), "drop", "Report", "TQRBand",      "100",
                "200",         ";",    "set",    "BandType",     "rbSummary",
                ";",           "drop", "Report", "TQRChildBand", "100",
                "50",          ";",    "drop",   "QRChildBand1", "TQRLabel",
                "10",          "5",    ";",      "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Saved = ReadText(Form);
  // The match runs from the object line to its end, so no size or position may stand between them:
  // the drop point is not stored, and the height is left at its default.
  EXPECT_THAT(Saved, HasSubstr("    object QRBand1: TQRBand\n      BandType = rbSummary\n    end\n"));
  // The command names only the report and a point, so the drop itself has filled in ParentBand.
  EXPECT_THAT(Saved,
              HasSubstr("    object QRChildBand1: TQRChildBand\n      ParentBand = TitleBand\n"));
  auto Print = RunTool("vynreport", {"print", Form.string(), "-o", (Dir / "new.pdf").string()});
  ASSERT_EQ(Print.ExitCode, 0) << Print.Output;
  EXPECT_THAT(RunShell("pdftotext " + ShellQuote((Dir / "new.pdf").string()) + " -").Output,
              HasSubstr("QRLabel1"));
}

TEST_F(VynIdeDesign, APicturesDialogLoadsAFileAndTheFormStoresIt) {
  const fs::path Form = Write("image.dfm",
                              "object ImageForm: TForm\n"
                              "  object Report: TQuickRep\n"
                              "    object TitleBand: TQRBand\n"
                              "      Size.Height = 20.0\n"
                              "      object Logo: TQRImage\n"
                              "      end\n"
                              "    end\n"
                              "  end\n"
                              "end\n");
  // A PNG of one pixel.
  const std::string Logo =
      Write("logo.png",
            std::string(
                "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01"
                "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41"
                "\x54\x78\xDA\x63\x64\x60\xF8\x5F\x0F\x00\x02\x87\x01\x80\xEB\x47\xBA\x92\x00\x00"
                "\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
                70))
          .string();
  // The dialog has no window here; the file it would ask for is given as an argument to edit.
  auto R = Ide(
      {Form.string(), "select", "Logo", ";", "edit", "Picture", Logo, ";", "inspect", ";", "save"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output,
              HasSubstr("Picture = (TBitmap)  [TPictureProperty; paDialog, paMultiSelect]"));
  // The picture's data is stored within the form, not as a reference to the file it was loaded
  // from.
  EXPECT_THAT(ReadText(Form), HasSubstr("Picture.Data = {"));

  auto Typed = Ide({Form.string(), "select", "Logo", ";", "set", "Picture", Logo});
  EXPECT_EQ(Typed.ExitCode, 1) << Typed.Output;
  EXPECT_THAT(Typed.Output, HasSubstr("a picture is not typed in; its dialog loads one from a file"));
  // A missing file name is a mistake in the command and gives 2, whereas a file that is not a
  // picture, such as the form itself below, gives 1.
  auto NoFile = Ide({Form.string(), "select", "Logo", ";", "edit", "Picture"});
  EXPECT_EQ(NoFile.ExitCode, 2) << NoFile.Output;
  EXPECT_THAT(NoFile.Output, HasSubstr("usage: edit Picture FILE (its dialog loads a file)"));
  auto NotAPicture = Ide({Form.string(), "select", "Logo", ";", "edit", "Picture", Form.string()});
  EXPECT_EQ(NotAPicture.ExitCode, 1) << NotAPicture.Output;
  EXPECT_THAT(NotAPicture.Output, HasSubstr("image.dfm"));
}

TEST_F(VynIdeDesign, AStoredMethodOutsideTheEnumerationIsWarnedOfNamingTheHost) {
  // The method is stored as a bare number with no name in the enumeration. The form still has to
  // be read, so the value is reported and not refused.
  const fs::path Form = Write("odd_method.dfm",
                              "object OddForm: TForm\n"
                              "  object Report: TQuickRep\n"
                              "    object Band: TQRBand\n"
                              "      Size.Height = 60.0\n"
                              "      object OddChart: TQRChart\n"
                              "        VynPrintMethod = 7\n"
                              "      end\n"
                              "    end\n"
                              "  end\n"
                              "end\n");
  // Starts with the bare file name, so that the checks below can put the tool's name and the
  // form's folder in front of it. Both tools must give the same text.
  const std::string Warning =
      "odd_method.dfm: OddChart.VynPrintMethod is 7, neither qtmBitmap nor qtmMetafile; "
      "the chart prints empty";
  auto Check = RunTool("vynform", {"check", Form.string()});
  EXPECT_EQ(Check.ExitCode, 0) << Check.Output;
  EXPECT_THAT(Check.Output,
              HasSubstr("vynform: warning: " + Form.parent_path().string() + "/" + Warning));
  auto Print = RunTool("vynreport", {"print", Form.string(), "-o", (Dir / "odd.pdf").string()});
  EXPECT_EQ(Print.ExitCode, 0) << Print.Output;
  EXPECT_THAT(Print.Output,
              HasSubstr("vynreport: warning: " + Form.parent_path().string() + "/" + Warning));
  // The warning does not stop the printing: the exit code is 0 and the PDF is there.
  EXPECT_TRUE(fs::exists(Dir / "odd.pdf"));
}

}  // namespace
