// vynide as a report designer uses it: the palette with its images, a form
// opened in design mode, the host's editors driving the chart designer,
// saving, and printing what was saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "PngFile.h"
#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

// Runs the built vynide as a child process on a scratch copy of the sales form and judges it by
// exit code, printed output and the files it leaves. The fixture copies the form and writes a
// shell script that stands in for the user's text editor; Session then feeds a command script to
// vynide with that editor configured. Results are checked in the saved form text, in pictures, or
// by printing the saved form with vynreport. The signal test forks vynide itself, because it has
// to know the process it signals.
const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path SalesCharts = Source / "examples/reports/sales_charts.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// Binary mode keeps the bytes as they are, so comparing two results compares the files exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class VynIde : public testing::Test {
 protected:
  void SetUp() override {
    Form = Dir / "sales_charts.dfm";
    // Sessions save over this copy, so SalesCharts stays the untouched reference for the tests
    // that expect no change.
    fs::copy_file(SalesCharts, Form);
    // The chart designer's editor: replaces the two charts' titles.
    std::ofstream(Dir / "retitle.sh")
        << "#!/bin/sh\n"
           "sed -i -e \"s/'Revenue by month, thousand EUR'/'Monthly revenue (edited)'/\" \\\n"
           "       -e \"s/'Revenue 2024, thousand EUR'/'Regional share (edited)'/\" \"$1\"\n";
  }

  // vynide open FORM with Script on standard input and EDITOR set to a shell
  // script of EditorBody (the title changes when empty).
  TToolResult Session(const std::string& Script, const std::string& EditorBody = "") {
    // The unnamed stream is closed at the end of the statement, so the script is complete on disk
    // before the shell opens it.
    std::ofstream(Dir / "script.txt") << Script;
    if (!EditorBody.empty()) std::ofstream(Dir / "editor.sh") << "#!/bin/sh\n" << EditorBody << "\n";
    // Started through sh, the editor script needs no execute permission. It finds the file to edit
    // in its first argument.
    const std::string EditorCommand =
        "sh " + (Dir / (EditorBody.empty() ? "retitle.sh" : "editor.sh")).string();
    // The parentheses matter: RunShell appends </dev/null, and without the subshell that later
    // redirection would replace the one from script.txt. VISUAL is emptied so that a value in the
    // environment of the test run cannot be chosen instead of EDITOR.
    return RunShell("( VISUAL= EDITOR=" + ShellQuote(EditorCommand) + " " +
                    ShellQuote(ToolPath("vynide").string()) + " open " + ShellQuote(Form.string()) +
                    " < " + ShellQuote((Dir / "script.txt").string()) + " )");
  }

  // Must stay above Dir: members are initialised in the order of declaration, and Dir is taken
  // from Scratch.
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
  fs::path Form;
};

TEST_F(VynIde, PaletteShowsTheHostOnItsPageWithATransparentImage) {
  auto R = RunTool("vynide", {"palette", "--icons", (Dir / "icons").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output,
              HasSubstr("page 'VynChart QReport'\n  TQRChart  (repchartide, image TQRCHART)"));
  EXPECT_THAT(R.Output, HasSubstr("without a button:\n  TQRDBChart  (repchartide)\n"));
  EXPECT_THAT(R.Output, HasSubstr("kept out of ActiveX wrapping:\n  TQRDBChart  and its descendants\n"
                                  "  TQRChart  and its descendants\n"));
  // TQRDBChart has no button: it appears once, among the classes without one.
  EXPECT_THAT(R.Output, Not(HasSubstr("  TQRDBChart  (repchartide, image")));
  const fs::path Icon = Dir / "icons/TQRCHART.png";
  ASSERT_TRUE(fs::exists(Icon)) << R.Output;
  // Lower-left and corners transparent, the page white, the pie's top blue.
  const repchart_test::TPngFile Png(Icon);
  // The values are joined into one string so that a failure shows all of them together. Indices
  // run from 0 to 23, so (0, 23) and (23, 0) are opposite corners; only their alpha is compared.
  EXPECT_EQ(std::to_string(Png.Width()) + " " + std::to_string(Png.Height()) + " " +
                std::to_string(Png.Pixel(0, 23).A) + " " + std::to_string(Png.Pixel(23, 0).A) + " " +
                ToString(Png.Pixel(6, 8)) + " " + ToString(Png.Pixel(17, 13)) + " " +
                ToString(Png.Pixel(17, 21)),
            "24 24 0 0 rgba(255,255,255,255) rgba(0,0,255,255) rgba(255,0,0,255)");
}

// Reaches the same text editor by two routes, the Chart property and verb 0 of the component. The
// two substitutions in retitle.sh match different titles, so finding both new titles means that
// each route carried its edit back into the form.
TEST_F(VynIde, EditsTheChartsThroughBothEditorsSavesAndPrintsTheNewTitles) {
  ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
  auto R = Session(
      "# the property editor's dialog button, then the component editor's first verb\n"
      "select RegionChart\n"
      "inspect\n"
      "edit Chart\n"
      "select ShareChart\n"
      "verbs\n"
      "verb 0\n"
      "set VynPrintMethod qtmMetafile\n"
      "save\n");
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("Chart = (TQRDBChart)  [TQRChartProperty; paDialog]\n"));
  // The number in front of each verb is the one the verb command takes; "verb 0" in the script is
  // therefore Edit Chart.
  EXPECT_THAT(R.Output, HasSubstr("0  Edit Chart...\n1  Export Chart...\n2  About VynChart 8...\n"));
  const std::string Saved = ReadText(Form);
  EXPECT_THAT(Saved, testing::StartsWith("object SalesChartsForm: TSalesChartsForm\n"));
  EXPECT_THAT(Saved, HasSubstr("'Monthly revenue (edited)'"));
  EXPECT_THAT(Saved, HasSubstr("'Regional share (edited)'"));
  EXPECT_THAT(Saved, HasSubstr("DataSource = MonthQuery\n"));
  // Both old titles end in these words, so one check rules out either of them being left.
  EXPECT_THAT(Saved, Not(HasSubstr("thousand EUR")));
  // A save goes through a temporary file, which must be gone once the save has succeeded.
  EXPECT_FALSE(fs::exists(Form.string() + ".tmp"));

  // A second program reads the saved file, so the titles it prints come from the file and not from
  // the state of the session.
  auto Print = RunTool("vynreport", {"print", Form.string(), "--db", SalesDb.string(), "-o",
                                     (Dir / "sales.pdf").string()});
  ASSERT_EQ(Print.ExitCode, 0) << Print.Output;
  const std::string Text =
      RunShell("pdftotext " + ShellQuote((Dir / "sales.pdf").string()) + " -").Output;
  EXPECT_THAT(Text, HasSubstr("Monthly revenue (edited)"));
  EXPECT_THAT(Text, HasSubstr("Regional share (edited)"));
  EXPECT_THAT(Text, Not(HasSubstr("thousand EUR")));
}

TEST_F(VynIde, ADroppedHostHasItsInnerChartAtOnce) {
  auto R = Session("drop SummaryBand TQRChart 12 34\nsave " + (Dir / "dropped.dfm").string() + "\n");
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("dropped QRChart1: TQRChart on SummaryBand\n"));
  const std::string Saved = ReadText(Dir / "dropped.dfm");
  // The inner chart is searched for from the host's position onwards, and the text between the two
  // finds is then the host's own properties. Both positions must be valid before they are
  // subtracted.
  const auto Host = Saved.find("object QRChart1: TQRChart\n");
  ASSERT_NE(Host, std::string::npos) << Saved;
  const auto Inner = Saved.find("object QRDBChart1: TQRDBChart\n", Host);
  ASSERT_NE(Inner, std::string::npos) << Saved;
  // Dropped at pixel (12, 34): stored as its place in millimetres.
  EXPECT_THAT(Saved.substr(Host, Inner - Host), HasSubstr("Size.Left = 3.175\n"));
  // At 96 pixels per inch, 34 pixels are 34 x 25.4 / 96 = 8.99583... mm; 12 pixels give 3.175 in
  // the same way.
  EXPECT_THAT(Saved.substr(Host, Inner - Host), HasSubstr("Size.Top = 8.995833333333333333\n"));
  EXPECT_THAT(Saved.substr(Inner), HasSubstr("'TQRChart')"));
  // The original stays as it was: the session saved elsewhere.
  EXPECT_EQ(ReadText(Form), ReadText(SalesCharts));
}

// SummaryBand is 100 mm high; a host of 200 pixels dropped 300 pixels down
// (79.38 mm) ends at 132.29 mm.
TEST_F(VynIde, ADropBelowABandsBottomGrowsTheBandAndSaysSo) {
  auto R = Session("drop SummaryBand TQRChart 0 300\nsave " + (Dir / "dropped.dfm").string() + "\n");
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("dropped QRChart1: TQRChart on SummaryBand\n"
                                  "SummaryBand grew from 100 mm to 132.29 mm to hold QRChart1\n"));
  // The saved file is printed as well, to show that the grown band is stored with the host and
  // that vynreport accepts the result.
  auto Printed = RunTool("vynreport", {"print", (Dir / "dropped.dfm").string(), "--db",
                                       SalesDb.string(), "-o", (Dir / "dropped.pdf").string()});
  EXPECT_EQ(Printed.ExitCode, 0) << Printed.Output;
}

TEST_F(VynIde, ViewWritesTheFormAsTheDesignerShowsIt) {
  auto R = Session("view -o " + (Dir / "view.png").string() + "\n");
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const repchart_test::TPngFile View(Dir / "view.png");
  EXPECT_GT(View.Width(), 0);
  EXPECT_GT(View.Height(), 0);
}

// One failing script with its expected exit code and message. EditorBody comes last and has a
// default, so rows that need no special editor leave it out.
struct TFailure {
  std::string Name;
  std::string Script;
  int ExitCode;
  std::string Message;
  std::string EditorBody = "";
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TFailure& F, std::ostream* Out) { *Out << F.Name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from VynIde.
class VynIdeFails : public VynIde, public testing::WithParamInterface<TFailure> {};

// A failing command ends the script there: the save after it never runs.
TEST_P(VynIdeFails, WithAClearMessageAndLeavesTheFormAlone) {
  auto R = Session(GetParam().Script + "\nsave\n", GetParam().EditorBody);
  EXPECT_EQ(R.ExitCode, GetParam().ExitCode) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr(GetParam().Message));
  EXPECT_EQ(ReadText(Form), ReadText(SalesCharts));
  // Equal bytes alone would not prove that the script stopped, since saving an unchanged form
  // writes the same bytes. The missing "saved " message does.
  EXPECT_THAT(R.Output, Not(HasSubstr("saved ")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VynIdeFails,
    testing::Values(
        TFailure{"UnknownCommand", "paint", 2, "<stdin>: line 1: paint: unknown command 'paint'"},
        TFailure{"MissingArgument", "drop SummaryBand", 2, "usage: drop PARENT CLASS"},
        TFailure{"PositionNotANumber", "drop SummaryBand TQRChart left 3", 2,
                 "'left' is not a valid integer value"},
        TFailure{"UnbalancedQuote", "set Caption 'open", 2, "line 1: unbalanced quote"},
        TFailure{"DropOnALabel", "drop ShareLabel TQRChart", 1,
                 "drop: ShareLabel (TQRLabel) does not accept controls dropped onto it"},
        TFailure{"DropOnAHost", "drop ShareChart TQRChart", 1,
                 "ShareChart (TQRChart) does not accept controls"},
        TFailure{
            "DropPastThePagesRightEdge", "drop SummaryBand TQRChart 700 0", 1,
            "drop: QRChart1 on SummaryBand does not fit its band: its right edge is at 277.81 mm, "
            "past the page's printable width of 180 mm"},
        TFailure{"DropUnknownClass", "drop SummaryBand TNoSuchThing", 1,
                 "Class TNoSuchThing is not registered"},
        TFailure{"SelectUnknown", "select Nobody", 1, "No component named Nobody in SalesChartsForm"},
        TFailure{"VerbOutOfRange", "select ShareChart\nverb 7", 1, "ShareChart has no verb 7"},
        TFailure{"VerbsForTwo", "select ShareChart RegionChart\nverbs", 1,
                 "verbs needs exactly one selected component, not 2"},
        TFailure{"ChartPropertyForTwoHosts", "select ShareChart RegionChart\nedit Chart", 1,
                 "Property 'Chart' is not offered for the selection"},
        TFailure{"BadValue", "select ShareChart\nset VynPrintMethod qtmPaper", 1, "line 2: set:"},
        TFailure{"EditorFails", "select ShareChart\nedit Chart", 1, "edit: The editor 'sh ",
                 "exit 4"},
        TFailure{"EditedTextDoesNotRead", "select ShareChart\nverb 0", 1,
                 "Line 2: property 'Colour' does not exist in TQRDBChart",
                 "sed -i '1a Colour = 1' \"$1\""}),
    [](const auto& Info) { return Info.param.Name; });

// A signal while the chart designer's editor runs: vynide removes the
// temporary file it gave the editor and ends with 128 + the signal.
TEST_F(VynIde, ASignalDuringAChartEditLeavesNoTemporaryFile) {
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(Signal));
    // Each signal gets its own temporary directory, so whatever appears in it was put there by
    // this run.
    const fs::path Temp = Dir / ("tmp-" + std::string(sigabbrev_np(Signal)));
    fs::create_directory(Temp);
    const fs::path EditorPid = Dir / "editor.pid";
    // A pid file left from the previous signal would end the wait below at once and give the pid
    // of a process already killed.
    fs::remove(EditorPid);
    // The editor says it runs (its pid, written whole), then waits.
    std::ofstream(Dir / "slow.sh") << "#!/bin/sh\necho $$ > "
                                   << ShellQuote((Dir / "editor.tmp").string()) << "\nmv "
                                   << ShellQuote((Dir / "editor.tmp").string()) << " "
                                   << ShellQuote(EditorPid.string()) << "\nexec sleep 60\n";
    const std::string Program = ToolPath("vynide").string();
    const std::string Editor = "sh " + (Dir / "slow.sh").string();
    // Forked here instead of using RunShell, because the signal has to reach vynide itself and not
    // a shell around it.
    const pid_t Child = fork();
    if (Child == 0) {
      const int Null = open("/dev/null", O_RDWR);
      dup2(Null, STDIN_FILENO);
      dup2(Null, STDOUT_FILENO);
      dup2(Null, STDERR_FILENO);
      setenv("TMPDIR", Temp.c_str(), 1);
      setenv("EDITOR", Editor.c_str(), 1);
      unsetenv("VISUAL");
      execl(Program.c_str(), Program.c_str(), "open", Form.c_str(), "select", "ShareChart", ";",
            "verb", "0", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output that the
      // child inherited from the test program.
      _exit(127);
    }
    ASSERT_GT(Child, 0);
    // Waits in steps of one millisecond, at least 30 seconds in all, before giving up on the
    // editor.
    for (int Try = 0; Try < 30000 && !fs::exists(EditorPid); ++Try)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Only noted here and asserted after the child has been signalled and reaped; a failed
    // assertion at this point would leave vynide running.
    const bool Editing = fs::exists(EditorPid);
    const std::size_t FilesWhileEditing = static_cast<std::size_t>(
        std::distance(fs::directory_iterator(Temp), fs::directory_iterator()));
    kill(Child, Signal);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // The script ends in exec, so sleep has taken over the pid in the file and is killed itself
    // instead of lingering for its 60 seconds.
    if (Editing) kill(std::stoi(ReadText(EditorPid)), SIGKILL);
    ASSERT_TRUE(Editing) << "the editor never started";
    // Without this count the check for an empty directory below could pass because the file had
    // been somewhere else.
    EXPECT_EQ(FilesWhileEditing, 1u) << "the editor's file was not in " << Temp;
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by the signal, not by the handler";
    // For example 143 for SIGTERM, which is 15.
    EXPECT_EQ(WEXITSTATUS(Status), 128 + Signal);
    EXPECT_TRUE(fs::is_empty(Temp)) << fs::directory_iterator(Temp)->path();
  }
}

// RunTool quotes each argument, so the semicolon reaches vynide as a separator and does not split
// the shell's command. Errors are then located by command number, not by line: verb is the second
// command here.
TEST_F(VynIde, CommandsMayFollowTheFormOnTheCommandLine) {
  auto R = RunTool("vynide", {"open", Form.string(), "select", "ShareChart", ";", "verbs"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("0  Edit Chart...\n"));
  auto Bad = RunTool("vynide", {"open", Form.string(), "select", "ShareChart", ";", "verb", "x"});
  EXPECT_EQ(Bad.ExitCode, 2) << Bad.Output;
  EXPECT_THAT(Bad.Output, HasSubstr("command 2: verb: usage: verb N"));
}

TEST_F(VynIde, AFormThatDoesNotReadIsReportedWithItsLine) {
  std::ofstream(Dir / "broken.dfm") << "object F: TForm\n  Width = wide\nend\n";
  auto R = RunTool("vynide", {"open", (Dir / "broken.dfm").string(), "save"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_THAT(R.Output, HasSubstr("broken.dfm: Line 2"));
}

}  // namespace
