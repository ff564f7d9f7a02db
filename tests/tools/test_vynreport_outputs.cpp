// The files the tools read and write: form files that are not regular files
// or too large are refused; outputs never go through planted symlinks, go to
// devices, pipes and standard output directly, take long names, PNG pages
// appear all or none; a signal mid-print leaves nothing; packages are
// unloaded before the end.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// A report of Rows lines, one per record of a query that counts them: a
// thousand rows are about twenty pages.
std::string NumbersForm(int Rows) {
  return R"(object Numbers: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Query: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )" +
         std::to_string(Rows) + R"()'
      'SELECT i FROM n')
  end
  object Report: TQuickRep
    DataSet = Query
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 5
      object Number: TQRDBText
        Size.Height = 4
        Size.Width = 30
        DataSet = Query
        DataField = 'i'
      end
    end
  end
end
)";
}

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
    fs::copy_file(SalesDb, Dir / "sales.db");
    Write("numbers.dfm", NumbersForm(3));
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  bool HasUnnamedFiles() const {
    const int Fd = open(Dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (Fd >= 0) close(Fd);
    return Fd >= 0;
  }
  void Write(const fs::path& File, const std::string& Text) const {
    std::ofstream(Dir / File, std::ios::binary) << Text;
  }
  std::string Read(const fs::path& File) const {
    std::ifstream In(Dir / File, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
  }

  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

}  // namespace

// A package's finalisation runs before the program ends, while the statics
// it uses are there: the run ends normally, not in an abort.
TEST_F(Outputs, PackagesAreUnloadedBeforeTheProgramEnds) {
  for (const char* Package : {"pkgtest_a", "pkgtest_exit"}) {
    const TToolResult R = RunTool(
        "vynreport",
        {"print", "numbers.dfm", "-q", "-o", "out.pdf", "--package",
         (fs::path(REPCHART_BINARY_DIR) / "lib" / ("lib" + std::string(Package) + ".so")).string()},
        Dir);
    EXPECT_EQ(R.ExitCode, 0) << Package << ": " << R.Output;
    EXPECT_EQ(PdfPageCount(Dir / "out.pdf"), 1) << Package;
  }
  const TToolResult R =
      RunTool("vynreport",
              {"print", "numbers.dfm", "-q", "-o", "out.pdf", "--package", "pkgtest_exit"}, Dir);
  EXPECT_EQ(R.Output, "pkgtest_exit finalised\n") << "unloaded by vynreport, not left to the exit";
}

// A form file is read only when it is a regular file of at most
// REPCHART_MAX_FORM_SIZE bytes: /dev/zero would be read until memory ends, a
// FIFO without a writer would be waited for.
TEST_F(Outputs, FormFilesThatAreNotRegularFilesOrTooLargeAreRefused) {
  ASSERT_EQ(mkfifo((Dir / "form.fifo").c_str(), 0600), 0);
  fs::create_directory(Dir / "folder.dfm");
  struct TCase {
    std::string Command;
    std::string Message;
  };
  const std::string Report = ShellQuote(ToolPath("vynreport").string()) + " print -q -o out.pdf ";
  const std::string Check = ShellQuote(ToolPath("vynform").string()) + " check ";
  const std::string Convert = ShellQuote(ToolPath("vynform").string()) + " convert ";
  const std::string Open = ShellQuote(ToolPath("vynide").string()) + " open ";
  for (const TCase& C : std::vector<TCase>{
           {Report + "/dev/zero", "\"/dev/zero\": it is a character device, not a regular file"},
           {Report + "form.fifo", "\"form.fifo\": it is a FIFO, not a regular file"},
           {Report + "folder.dfm", "\"folder.dfm\": it is a folder, not a regular file"},
           {Check + "/dev/zero", "\"/dev/zero\": it is a character device, not a regular file"},
           {Convert + "form.fifo out.bin", "\"form.fifo\": it is a FIFO, not a regular file"},
           {Open + "/dev/zero save saved.dfm",
            "\"/dev/zero\": it is a character device, not a regular file"},
           {"REPCHART_MAX_FORM_SIZE=100 " + Report + "numbers.dfm",
            "\"numbers.dfm\": it is " + std::to_string(NumbersForm(3).size()) +
                " bytes, more than the 100 bytes a form may have"},
           {"REPCHART_MAX_FORM_SIZE=100 " + Check + "numbers.dfm", "more than the 100 bytes"},
           {"REPCHART_MAX_FORM_SIZE=100 " + Open + "numbers.dfm save saved.dfm",
            "more than the 100 bytes"},
           {"REPCHART_MAX_FORM_SIZE=1K " + Report + "numbers.dfm", ""}}) {
    const TToolResult R = RunShell(C.Command, Dir);
    EXPECT_EQ(R.ExitCode, C.Message.empty() ? 0 : 1) << C.Command << ": " << R.Output;
    // No message: the form is within the limit and prints quietly.
    if (C.Message.empty())
      EXPECT_EQ(R.Output, "") << C.Command;
    else
      EXPECT_THAT(R.Output, HasSubstr(C.Message)) << C.Command;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder.dfm", "form.fifo", "numbers.dfm", "out.pdf",
                                               "sales.db"}));
}

// The form writer's temporary file was OUT.tmp<pid>, opened without O_EXCL: a
// symlink planted there made the tool overwrite what it points to. The shell
// plants links at the names it could have guessed, then becomes the tool
// (exec keeps its process id).
TEST_F(Outputs, ToolsNeverWriteThroughASymlinkPlantedBesideTheOutput) {
  struct TCase {
    const char* Output;
    std::string Command;
  };
  const std::vector<TCase> Cases = {
      {"out.bin", ShellQuote(ToolPath("vynform").string()) + " convert numbers.dfm out.bin"},
      {"saved.dfm", ShellQuote(ToolPath("vynide").string()) + " open numbers.dfm save saved.dfm"},
      {"out.pdf", ShellQuote(ToolPath("vynreport").string()) + " print numbers.dfm -q -o out.pdf"}};
  Write("victim", "precious");
  for (const TCase& C : Cases) {
    const std::string Out = C.Output;
    std::string Plant;
    for (const std::string& Name : {Out + ".tmp$$", Out + ".tmp", "." + Out + ".tmp", Out + ".part"})
      Plant += "ln -s victim " + Name + " && ";
    const TToolResult R = RunShell(Plant + "exec " + C.Command, Dir);
    EXPECT_EQ(R.ExitCode, 0) << C.Command << ": " << R.Output;
    EXPECT_EQ(Read("victim"), "precious") << C.Command;
    EXPECT_FALSE(fs::is_symlink(Dir / Out));
    EXPECT_GT(fs::file_size(Dir / Out), 20u) << C.Command;
  }
  EXPECT_THAT(Read("out.bin"), StartsWith("TPF0"));
  EXPECT_THAT(Read("saved.dfm"), StartsWith("object Numbers: TForm"));
  EXPECT_EQ(PdfPageCount(Dir / "out.pdf"), 1);
}

// Standard output, /dev/stdout and a FIFO are written directly, so the tools
// work in pipelines; nothing is renamed over them.
TEST_F(Outputs, PipesGetTheBytesDirectly) {
  const std::string Report = ShellQuote(ToolPath("vynreport").string()) + " print numbers.dfm -q -o ";
  const std::string Preview =
      ShellQuote(ToolPath("vynreport").string()) + " preview numbers.dfm -q -o ";
  const std::string Convert = ShellQuote(ToolPath("vynform").string()) + " convert numbers.dfm ";
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", Dir / "to-fifo");
  for (const std::string& Command :
       {Report + "- | cat > dash.pdf", Report + "/dev/stdout | cat > stdout.pdf",
        "cat fifo > fifo.pdf & " + Report + "fifo; wait",
        "cat fifo > link.pdf & " + Report + "to-fifo; wait", Preview + "- | cat > preview.png",
        Convert + "- | cat > converted.bin"}) {
    const TToolResult R = RunShell("(" + Command + ")", Dir);
    EXPECT_EQ(R.ExitCode, 0) << Command << ": " << R.Output;
    EXPECT_EQ(R.Output, "") << Command;
  }
  for (const char* Pdf : {"dash.pdf", "stdout.pdf", "fifo.pdf", "link.pdf"})
    EXPECT_EQ(PdfPageCount(Dir / Pdf), 1) << Pdf;
  EXPECT_THAT(Read("preview.png"), StartsWith("\x89PNG"));
  EXPECT_THAT(Read("converted.bin"), StartsWith("TPF0"));
  EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"converted.bin", "dash.pdf", "fifo", "fifo.pdf",
                                               "link.pdf", "numbers.dfm", "preview.png", "sales.db",
                                               "stdout.pdf", "to-fifo"}));
}

TEST_F(Outputs, AFolderIsRefusedAsAnOutput) {
  fs::create_directory(Dir / "folder");
  const std::string Folder = (Dir / "folder").string();
  for (const auto& [Tool, Args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"vynreport", {"print", "numbers.dfm", "-q", "-o", Folder}},
           {"vynreport", {"preview", "numbers.dfm", "-o", Folder}},
           {"vynform", {"convert", "numbers.dfm", Folder}},
           {"vynide", {"open", "numbers.dfm", "save", Folder}}}) {
    const TToolResult R = RunTool(Tool, Args, Dir);
    EXPECT_EQ(R.ExitCode, 1) << Tool << ": " << R.Output;
    EXPECT_THAT(R.Output, HasSubstr("Cannot create file \"" + Folder + "\": it is a folder")) << Tool;
  }
  EXPECT_TRUE(fs::is_empty(Dir / "folder"));
}

// The temporary name adds 14 characters to the output's: names up to the
// longest the folder takes are written all the same.
TEST_F(Outputs, LongOutputNamesAreWritten) {
  const std::string Pdf = std::string(246, 'r') + ".pdf";  // 250 characters
  const std::string Bin = std::string(251, 'b') + ".bin";  // 255, the longest
  TToolResult R = RunTool("vynreport", {"print", "numbers.dfm", "-q", "-o", Pdf}, Dir);
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(PdfPageCount(Dir / Pdf), 1);
  R = RunTool("vynform", {"convert", "numbers.dfm", Bin}, Dir);
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(Read(Bin), StartsWith("TPF0"));
  EXPECT_EQ(Files().size(), 4u);
}

// A failed --png run leaves the pages of an earlier run as they were; a
// run that prints names its pages so that they sort.
TEST_F(Outputs, PngPagesAppearAllOrNoneNamedToSort) {
  Write("numbers.dfm", NumbersForm(600));  // 11 pages
  TToolResult R =
      RunTool("vynreport", {"print", "numbers.dfm", "-q", "--png", ".", "--dpi", "10"}, Dir);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::vector<std::string> Pages;
  for (const std::string& F : Files())
    if (F.ends_with(".png")) Pages.push_back(F);
  ASSERT_EQ(Pages.size(), 11u);
  EXPECT_EQ(Pages.front(), "numbers-01.png");
  EXPECT_EQ(Pages.back(), "numbers-11.png");

  const std::string Earlier = Read("numbers-01.png");
  // The same report with a field that does not exist fails on its first record.
  std::string Broken = NumbersForm(600);
  Broken.replace(Broken.find("DataField = 'i'"), 15, "DataField = 'j'");
  Write("numbers.dfm", Broken);
  R = RunTool("vynreport", {"print", "numbers.dfm", "-q", "--png", ".", "--dpi", "10"}, Dir);
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_EQ(Read("numbers-01.png"), Earlier);
  EXPECT_EQ(Files().size(), 13u) << "the pages, the form and the database; no temporary file";
}

namespace {

// Starts Tool in Directory with its output to /dev/null; returns its pid.
pid_t Spawn(const fs::path& Directory, const std::string& Tool, std::vector<std::string> Args) {
  const std::string Program = ToolPath(Tool).string();
  Args.insert(Args.begin(), Program);
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDWR);
    dup2(Null, STDIN_FILENO);
    dup2(Null, STDOUT_FILENO);
    dup2(Null, STDERR_FILENO);
    if (chdir(Directory.c_str()) == 0) execv(Program.c_str(), Argv.data());
    _exit(127);
  }
  return Child;
}

// Waits until the process has a file open in Directory other than Except: the
// temporary file of its output (an unnamed one shows as "#N (deleted)").
bool WaitForOutputFile(pid_t Pid, const fs::path& Directory, const fs::path& Except) {
  const fs::path Fds = "/proc/" + std::to_string(Pid) + "/fd";
  for (int Try = 0; Try < 30000; ++Try) {
    std::error_code Error;
    for (const auto& E : fs::directory_iterator(Fds, Error)) {
      const std::string Target = fs::read_symlink(E.path(), Error).string();
      if (Target.starts_with(Directory.string() + "/") && Target != Except.string()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

struct TSignalCase {
  int Signal;
  bool Png;  // --png pages, else a PDF
};
void PrintTo(const TSignalCase& C, std::ostream* Out) {
  *Out << sigabbrev_np(C.Signal) << (C.Png ? " during --png" : " during -o");
}

class OutputSignals : public Outputs, public testing::WithParamInterface<TSignalCase> {};

// A signal while the report prints: the temporary files are removed, earlier
// outputs stay, and the exit status is 128 + the signal. SIGKILL cannot be
// handled: nothing is left because the temporary files have no name until
// they are complete (where the file system has O_TMPFILE; PNG pages keep
// theirs unnamed up to the 200th).
TEST_P(OutputSignals, StopAPrintLeavingNoTemporaryFile) {
  const auto [Signal, Png] = GetParam();
  if (Signal == SIGKILL && !HasUnnamedFiles())
    GTEST_SKIP() << "the file system of " << Dir << " has no O_TMPFILE";
  Write("numbers.dfm", NumbersForm(1000000));  // long enough to be stopped on the way
  Write("out.pdf", "earlier");
  Write("numbers-1.png", "earlier");
  const std::vector<std::string> Before = Files();
  const pid_t Child =
      Spawn(Dir, "vynreport",
            Png ? std::vector<std::string>{"print", "numbers.dfm", "-q", "--png", ".", "--dpi", "10"}
                : std::vector<std::string>{"print", "numbers.dfm", "-q", "-o", "out.pdf"});
  ASSERT_GT(Child, 0);
  const bool Printing = WaitForOutputFile(Child, Dir, Dir / "sales.db");
  // Handled, the signal may come late: pages past the first 200 have names
  // that the handler removes. A kill comes at once, while the pages that
  // exist have none.
  if (Png && Signal != SIGKILL) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(Child, Signal);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(Printing) << "the output file never opened";
  if (Signal == SIGKILL) {
    EXPECT_TRUE(WIFSIGNALED(Status));
  } else {
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by the signal, not by the handler";
    EXPECT_EQ(WEXITSTATUS(Status), 128 + Signal);
  }
  EXPECT_EQ(Files(), Before);
  EXPECT_EQ(Read("out.pdf"), "earlier");
  EXPECT_EQ(Read("numbers-1.png"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputSignals,
                         testing::Values(TSignalCase{SIGTERM, false}, TSignalCase{SIGINT, false},
                                         TSignalCase{SIGHUP, false}, TSignalCase{SIGKILL, false},
                                         TSignalCase{SIGTERM, true}, TSignalCase{SIGKILL, true}),
                         [](const testing::TestParamInfo<TSignalCase>& I) {
                           return std::string(sigabbrev_np(I.param.Signal)) +
                                  (I.param.Png ? "Png" : "Pdf");
                         });
