// Printing past one process: `print --jobs N` and `print --shard I/N` with
// `join` give the pages of one run (page numbers, "page N of M", groups and
// totals across the range boundaries); join refuses parts that do not make
// one report; a worker that dies fails the run and leaves nothing; a signal
// stops the workers. At most two workers run at a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path Binary = REPCHART_BINARY_DIR;

struct TReport {
  const char* Name;
  std::vector<std::string> Args;  // form and data
};

// The grouped example with a bookmark per order below its region's, whose
// contents (on its last page) links to each region's first page: bookmarks
// and links cross the ranges. Written into each test's folder.
const TReport Grouped{"grouped", {"orders.dfm", "--db", (Binary / "examples/sales.db").string()}};
std::string GroupedForm() {
  std::ifstream In(Source / "examples/reports/sales_orders.dfm");
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Detail = "      BandType = rbDetail\n";
  const std::size_t At = Text.find(Detail);
  if (At != std::string::npos) Text.insert(At + Detail.size(), "      OutlineField = 'order_id'\n");
  return Text;
}
// W1 at a modest page count; each part has its own subsets of the fonts, which
// must not weigh much beside the pages.
const TReport W1{"w1",
                 {(Source / "examples/reports/w1.dfm").string(), "--db",
                  (Binary / "examples/w1.db").string(), "--param", "pages=80"}};

std::vector<std::string> Concat(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Every page's text, split at form feeds.
std::vector<std::string> PageTexts(const fs::path& Pdf) {
  std::vector<std::string> Pages(1);
  for (char C : PdfText(Pdf)) {
    if (C == '\f')
      Pages.emplace_back();
    else
      Pages.back() += C;
  }
  if (Pages.back().empty()) Pages.pop_back();
  return Pages;
}

// The bookmarks (nested by indentation) with the page and height they go to,
// then the links, one per line: its page, rectangle and where it goes, as
// qpdf reads them.
std::string OutlineAndLinks(const fs::path& Pdf) {
  const auto Json = nlohmann::json::parse(
      RunShell("{ qpdf --json=1 " + ShellQuote(Pdf.string()) + " 2>/dev/null; }").Output, nullptr,
      false);
  if (Json.is_discarded()) return "qpdf --json failed";
  const nlohmann::json None;
  auto Get = [&](const nlohmann::json& Object, const std::string& Key) -> const nlohmann::json& {
    return Object.is_object() && Object.contains(Key) ? Object[Key] : None;
  };
  // An indirect object stands as "N 0 R".
  auto Resolve = [&](const nlohmann::json& Value) -> const nlohmann::json& {
    return Value.is_string() ? Get(Json["objects"], Value.get<std::string>()) : Value;
  };
  std::string Text;
  std::function<void(const nlohmann::json&, int)> Walk = [&](const nlohmann::json& Items, int Depth) {
    for (const auto& Item : Items) {
      Text += std::string(2 * Depth, ' ') + Item["title"].get<std::string>() + " -> page " +
              Item["destpageposfrom1"].dump() + " at " + Item["dest"][3].dump() + "\n";
      Walk(Item["kids"], Depth + 1);
    }
  };
  Walk(Get(Json, "outlines"), 0);
  std::map<std::string, int> PageNumbers;
  for (std::size_t I = 0; I < Json["pages"].size(); ++I)
    PageNumbers[Json["pages"][I]["object"].get<std::string>()] = static_cast<int>(I) + 1;
  std::vector<std::string> Links;
  for (const auto& Page : Json["pages"]) {
    const std::string Object = Page["object"].get<std::string>();
    const auto& Annots = Resolve(Get(Resolve(Object), "/Annots"));
    if (!Annots.is_array()) continue;
    for (const auto& Ref : Annots) {
      const auto& Link = Resolve(Ref);
      const auto& Dest = Get(Link, "/Dest");
      if (!Dest.is_array()) continue;
      Links.push_back("link on page " + std::to_string(PageNumbers[Object]) + " " +
                      Get(Link, "/Rect").dump() + " to page " +
                      std::to_string(PageNumbers[Dest[0].get<std::string>()]) + " at " +
                      Dest[3].dump());
    }
  }
  std::sort(Links.begin(), Links.end());
  for (const std::string& L : Links) Text += L + "\n";
  return Text;
}

// pdfinfo's lines that a join keeps: the document info, not the file's size.
std::vector<std::string> DocumentInfo(const fs::path& Pdf) {
  std::vector<std::string> Kept;
  std::istringstream In(RunShell("pdfinfo " + ShellQuote(Pdf.string())).Output);
  for (std::string Line; std::getline(In, Line);)
    for (const char* Key : {"Title:", "Subject:", "Author:", "Creator:", "Producer:", "Pages:"})
      if (Line.rfind(Key, 0) == 0) Kept.push_back(Line);
  return Kept;
}

std::string Bytes(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& Dir) {
  std::vector<std::string> Result;
  for (const auto& E : fs::directory_iterator(Dir)) Result.push_back(E.path().filename().string());
  std::sort(Result.begin(), Result.end());
  return Result;
}

class Parallel : public testing::Test {
 protected:
  void SetUp() override { std::ofstream(Dir / "orders.dfm") << GroupedForm(); }
  TToolResult Run(const std::vector<std::string>& Args) { return RunTool("vynreport", Args, Dir); }
  TToolResult Print(const TReport& R, const std::vector<std::string>& More) {
    return Run(Concat(Concat({"print"}, R.Args), Concat({"-q"}, More)));
  }
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_F(Parallel, JobsPrintThePagesOfOneRun) {
  for (const TReport* R : {&Grouped, &W1}) {
    SCOPED_TRACE(R->Name);
    const fs::path One = Dir / (std::string(R->Name) + "-1.pdf");
    const fs::path Four = Dir / (std::string(R->Name) + "-4.pdf");
    auto Done = Print(*R, {"-o", One.string()});
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
    // Four ranges, four boundaries to cross.
    Done = Print(*R, {"-o", Four.string(), "--jobs", "4"});
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
    const auto Pages = PageTexts(One);
    ASSERT_GE(Pages.size(), 8u);
    EXPECT_EQ(PageTexts(Four), Pages);
    EXPECT_EQ(DocumentInfo(Four), DocumentInfo(One));
    EXPECT_EQ(OutlineAndLinks(Four), OutlineAndLinks(One));
    if (R == &W1) {
      EXPECT_LE(fs::file_size(Four), fs::file_size(One) * 6 / 5);
    }
  }
  // PNG pages: the names and pixels of one run, all in one folder.
  fs::create_directories(Dir / "one");
  fs::create_directories(Dir / "two");
  const TReport W1Pages{"w1", {W1.Args[0], W1.Args[1], W1.Args[2], "--param", "pages=12"}};
  ASSERT_EQ(Print(W1Pages, {"--png", "one", "--dpi", "20"}).ExitCode, 0);
  const auto Done = Print(W1Pages, {"--png", "two", "--dpi", "20", "--jobs", "2"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  ASSERT_EQ(Names(Dir / "two"), Names(Dir / "one"));
  for (const std::string& Page : Names(Dir / "one"))
    EXPECT_EQ(Bytes(Dir / "two" / Page), Bytes(Dir / "one" / Page)) << Page;
}

TEST_F(Parallel, ShardsJoinedInShardOrderAreTheSingleRun) {
  const fs::path One = Dir / "one.pdf";
  ASSERT_EQ(Print(Grouped, {"-o", One.string()}).ExitCode, 0);
  // Four shard processes, two at a time; the parts' names sort in no shard
  // order: c.pdf is shard 0, a.pdf 1, d.pdf 2, b.pdf 3.
  const std::vector<std::string> Parts = {"c.pdf", "a.pdf", "d.pdf", "b.pdf"};
  for (int First = 0; First < 4; First += 2) {
    std::string Both;
    for (int I = First; I < First + 2; ++I) {
      std::string Command = ShellQuote(ToolPath("vynreport").string()) + " print -q";
      for (const std::string& A : Grouped.Args) Command += " " + ShellQuote(A);
      Command += " --shard " + std::to_string(I) + "/4 -o " + Parts[I];
      Both += (Both.empty() ? "" : " & ") + Command;
    }
    const auto Done = RunShell("{ " + Both + "; wait; }", Dir);
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  }
  auto Done = Run({"join", "a.pdf", "b.pdf", "c.pdf", "d.pdf", "-o", "joined.pdf"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  EXPECT_EQ(PageTexts(Dir / "joined.pdf"), PageTexts(One));
  EXPECT_EQ(DocumentInfo(Dir / "joined.pdf"), DocumentInfo(One));
  EXPECT_EQ(OutlineAndLinks(Dir / "joined.pdf"), OutlineAndLinks(One));

  // A part of another report: the same form in German.
  Done = Print(Grouped, {"--locale", "de_DE", "--shard", "1/4", "-o", "german.pdf"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  // More shards than pages: the last ones are empty parts, and join skips them.
  for (const char* Shard : {"0/1000", "999/1000"}) {
    Done = Print(Grouped, {"--shard", Shard, "-o", std::string("of1000-") + Shard[0] + ".pdf"});
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  }
  EXPECT_EQ(RunShell("qpdf --show-npages of1000-0.pdf", Dir).Output, "0\n");
  EXPECT_EQ(RunShell("qpdf --show-npages of1000-9.pdf", Dir).Output, "1\n");
  const struct {
    std::vector<std::string> Parts;
    std::string Message;
  } Refused[] = {
      {{"c.pdf", "a.pdf", "d.pdf"}, "shard 3 of 4 is missing"},
      {{"a.pdf"}, "shards 0, 2, 3 of 4 are missing"},
      {{"a.pdf", "b.pdf", "c.pdf", "b.pdf", "d.pdf"}, "b.pdf and b.pdf are both shard 3 of 4"},
      {{"a.pdf", "german.pdf", "c.pdf", "d.pdf"},
       "a.pdf and german.pdf are parts of different reports"},
      {{"a.pdf", "of1000-0.pdf"}, "parts of two shardings"},
      {{"a.pdf", "b.pdf", "one.pdf", "d.pdf"},
       "one.pdf: not a shard of a report (its document info has no shard record"},
      {{"a.pdf", "b.pdf", "c.pdf", "gone.pdf"}, "gone.pdf: not a PDF that reads"},
  };
  for (const auto& R : Refused) {
    Done = Run(Concat(Concat({"join"}, R.Parts), {"-o", "refused.pdf"}));
    EXPECT_EQ(Done.ExitCode, 1) << Done.Output;
    EXPECT_THAT(Done.Output, HasSubstr(R.Message));
    EXPECT_FALSE(fs::exists(Dir / "refused.pdf"));
  }
}

// W1's shards start at the record of their first page, without laying out
// the pages before: joined, they are the single run all the same.
TEST_F(Parallel, ShardsThatStartAtTheirFirstRecordJoinToTheSingleRun) {
  const fs::path One = Dir / "one.pdf";
  ASSERT_EQ(Print(W1, {"-o", One.string()}).ExitCode, 0);
  std::string Both;
  for (int I = 0; I < 2; ++I) {
    std::string Command = ShellQuote(ToolPath("vynreport").string()) + " print -q";
    for (const std::string& A : W1.Args) Command += " " + ShellQuote(A);
    Command += " --shard " + std::to_string(I) + "/2 -o w1-" + std::to_string(I) + ".pdf";
    Both += (Both.empty() ? "" : " & ") + Command;
  }
  auto Done = RunShell("{ " + Both + "; wait; }", Dir);
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  Done = Run({"join", "w1-1.pdf", "w1-0.pdf", "-o", "joined.pdf"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output;
  EXPECT_EQ(PageTexts(Dir / "joined.pdf"), PageTexts(One));
  EXPECT_EQ(DocumentInfo(Dir / "joined.pdf"), DocumentInfo(One));
}

TEST_F(Parallel, AShardOutsideItsCountIsAUsageError) {
  for (const char* Shard : {"4/4", "-1/4", "0/0", "1", "a/b"}) {
    const auto Done = Print(Grouped, {std::string("--shard=") + Shard, "-o", "part.pdf"});
    EXPECT_EQ(Done.ExitCode, 2) << Shard;
    EXPECT_THAT(Done.Output, HasSubstr(std::string("--shard ")));
  }
  EXPECT_THAT(Print(Grouped, {"--shard", "4/4", "-o", "part.pdf"}).Output,
              HasSubstr("--shard 4/4: the shard index must lie in 0..3"));
  EXPECT_EQ(Print(Grouped, {"--shard", "0/2", "--png", "."}).ExitCode, 2);
  EXPECT_EQ(Print(Grouped, {"--jobs", "0", "-o", "x.pdf"}).ExitCode, 2);
  EXPECT_EQ(Names(Dir), std::vector<std::string>{"orders.dfm"});
}

// Starts vynreport in Directory with TMPDIR set, its output to Log; returns its pid.
pid_t Spawn(const fs::path& Directory, const fs::path& Tmp, const fs::path& Log,
            std::vector<std::string> Args) {
  const std::string Program = ToolPath("vynreport").string();
  Args.insert(Args.begin(), Program);
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDONLY);
    const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Null, STDIN_FILENO);
    dup2(Out, STDOUT_FILENO);
    dup2(Out, STDERR_FILENO);
    setenv("TMPDIR", Tmp.c_str(), 1);
    if (chdir(Directory.c_str()) == 0) execv(Program.c_str(), Argv.data());
    _exit(127);
  }
  return Child;
}

// The workers of Parent once all Count have started, by the command line
// they run (its --worker option).
std::vector<std::pair<pid_t, std::string>> WaitForWorkers(pid_t Parent, std::size_t Count) {
  const std::string Children =
      "/proc/" + std::to_string(Parent) + "/task/" + std::to_string(Parent) + "/children";
  for (int Try = 0; Try < 20000; ++Try) {
    std::vector<std::pair<pid_t, std::string>> Workers;
    std::ifstream In(Children);
    for (pid_t Pid; In >> Pid;) {
      std::string Line = Bytes("/proc/" + std::to_string(Pid) + "/cmdline");
      std::replace(Line.begin(), Line.end(), '\0', ' ');
      if (Line.find("--worker=") != std::string::npos) Workers.emplace_back(Pid, Line);
    }
    if (Workers.size() == Count) return Workers;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

bool Gone(pid_t Pid) {
  for (int Try = 0; Try < 5000; ++Try) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line)) return true;
    const std::size_t Paren = Line.rfind(')');
    if (Paren != std::string::npos && Line.size() > Paren + 2 && Line[Paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Long enough to be stopped on the way: 300 pages of W1.
std::vector<std::string> LongPrint(const std::vector<std::string>& Output) {
  return Concat({"print", (Source / "examples/reports/w1.dfm").string(), "--db",
                 (Binary / "examples/w1.db").string(), "--param", "pages=300", "-q", "--jobs", "2"},
                Output);
}

TEST_F(Parallel, AKilledWorkerFailsTheRunNamingItsRangeAndLeavesNothing) {
  fs::create_directories(Dir / "out");
  fs::create_directories(Dir / "tmp");
  for (const bool Png : {false, true}) {
    SCOPED_TRACE(Png ? "png" : "pdf");
    const pid_t Parent = Spawn(Dir / "out", Dir / "tmp", Dir / "log",
                               LongPrint(Png ? std::vector<std::string>{"--png", ".", "--dpi", "10"}
                                             : std::vector<std::string>{"-o", "report.pdf"}));
    const auto Workers = WaitForWorkers(Parent, 2);
    ASSERT_EQ(Workers.size(), 2u);
    for (const auto& [Pid, Line] : Workers)
      if (Line.find("--worker=151,300,") != std::string::npos) kill(Pid, SIGKILL);
    int Status = 0;
    ASSERT_EQ(waitpid(Parent, &Status, 0), Parent);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_THAT(Bytes(Dir / "log"),
                HasSubstr("vynreport: worker 2 of 2 (pages 151-300) was killed by signal 9"));
    for (const auto& W : Workers) EXPECT_TRUE(Gone(W.first));
    EXPECT_EQ(Names(Dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(Names(Dir / "tmp"), std::vector<std::string>{});
  }
}

TEST_F(Parallel, ASignalStopsEveryWorkerAndLeavesNothing) {
  fs::create_directories(Dir / "out");
  fs::create_directories(Dir / "tmp");
  for (const int Signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sigabbrev_np(Signal));
    const pid_t Parent =
        Spawn(Dir / "out", Dir / "tmp", Dir / "log", LongPrint({"-o", "report.pdf"}));
    const auto Workers = WaitForWorkers(Parent, 2);
    ASSERT_EQ(Workers.size(), 2u);
    kill(Parent, Signal);
    int Status = 0;
    ASSERT_EQ(waitpid(Parent, &Status, 0), Parent);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 128 + Signal);
    for (const auto& W : Workers) EXPECT_TRUE(Gone(W.first)) << W.second;
    EXPECT_EQ(Names(Dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(Names(Dir / "tmp"), std::vector<std::string>{});
  }
}

}  // namespace
