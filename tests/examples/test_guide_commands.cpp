// The commands of the README and the user guide run as written. Each
// document's `sh` blocks run in order in one shell, from the top of a scratch
// copy of the source tree whose build/release is this build; its `dfm NAME`
// blocks are saved as NAME first. The installed tree goes into the scratch
// folder instead of /opt/repchart. Lines a test cannot run are left out, each
// for its reason below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

const fs::path Source = REPCHART_SOURCE_DIR;

struct TFencedBlock {
  std::string Info;  // the words after the opening ```
  std::string Text;
  int Line = 0;  // of the opening fence
};

std::vector<TFencedBlock> FencedBlocks(const fs::path& Markdown) {
  std::ifstream In(Markdown);
  std::vector<TFencedBlock> Blocks;
  bool Inside = false;
  int Number = 0;
  for (std::string Line; std::getline(In, Line);) {
    ++Number;
    if (Line.rfind("```", 0) == 0) {
      Inside = !Inside;
      if (Inside) Blocks.push_back({Line.substr(3), "", Number});
    } else if (Inside) {
      Blocks.back().Text += Line + "\n";
    }
  }
  return Blocks;
}

struct TNotRun {
  std::regex Command;
  const char* Why;
};

const std::vector<TNotRun>& NotRun() {
  static const std::vector<TNotRun> Lines = {
      {std::regex(R"(^([A-Z_]+=\S* )*\./build\.sh\b)"),
       "builds the project and runs these very tests (the fresh-machine check runs it)"},
      {std::regex(R"(^cmake --(preset|build)\b)"), "configures or builds: this runs on a built tree"},
      {std::regex(R"(^ctest\b)"), "runs the tests"},
      {std::regex(R"(^build/fuzz/bin/)"), "fuzzes for minutes"},
      {std::regex(R"(^g\+\+ )"),
       "compiles the reader's own main.cpp (tests/install builds one this way)"},
  };
  return Lines;
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  for (std::size_t At = 0; (At = Text.find(From, At)) != std::string::npos; At += To.size())
    Text.replace(At, From.size(), To);
  return Text;
}

// The source tree as a fresh clone has it after ./build.sh: a copy of its
// files (so that no command can change the real ones), and build/release,
// which is this build.
void MakeClone(const fs::path& Clone) {
  fs::create_directories(Clone / "build");
  for (const auto& Entry : fs::directory_iterator(Source)) {
    const std::string Name = Entry.path().filename().string();
    if (Name == "build" || Name == "out" || Name == ".git") continue;
    fs::copy(Entry.path(), Clone / Name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  fs::create_directory_symlink(REPCHART_BINARY_DIR, Clone / "build/release");
}

class GuideCommands : public testing::TestWithParam<const char*> {};

TEST_P(GuideCommands, RunAsWritten) {
  const repchart_test::TScratchDir Scratch;
  const fs::path Clone = Scratch / "clone";
  MakeClone(Clone);
  const std::string Prefix = (Scratch / "opt/repchart").string();

  std::string Script = "set -ex\nunset REPCHART_PACKAGE_PATH VISUAL EDITOR\n";
  for (const TFencedBlock& Block : FencedBlocks(Source / GetParam())) {
    if (Block.Info.rfind("dfm ", 0) == 0) {
      std::ofstream(Clone / Block.Info.substr(4)) << Block.Text;
      continue;
    }
    if (Block.Info != "sh") continue;
    Script +=
        "echo " + ShellQuote(std::string(GetParam()) + ", line " + std::to_string(Block.Line)) + "\n";
    std::istringstream Lines(Replaced(Block.Text, "/opt/repchart", Prefix));
    for (std::string Line; std::getline(Lines, Line);) {
      for (const TNotRun& Skip : NotRun())
        if (std::regex_search(Line, Skip.Command))
          Line = "echo " + ShellQuote("not run (" + std::string(Skip.Why) + "): " + Line);
      Script += Line + "\n";
    }
  }
  std::ofstream(Scratch / "commands.sh") << Script;

  const TToolResult R = RunShell("bash " + ShellQuote((Scratch / "commands.sh").string()), Clone);
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
}

INSTANTIATE_TEST_SUITE_P(Documents, GuideCommands, testing::Values("README.md", "docs/user-guide.md"),
                         [](const testing::TestParamInfo<const char*>& I) {
                           return std::string(I.param).find("guide") != std::string::npos
                                      ? "UserGuide"
                                      : "Readme";
                         });

}  // namespace
