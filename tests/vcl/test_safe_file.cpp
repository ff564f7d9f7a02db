// TSafeFile, the one writer of every output: a file appears whole or not at
// all, a planted symlink is never followed, devices and FIFOs are written
// directly, long names fit, and a signal or a kill leaves no temporary file.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "vcl/Streams.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class SafeFile : public testing::Test {
 protected:
  void TearDown() override { SetUnnamedTemporaryFiles(true); }

  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  static std::string Read(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
  }
  void Write(const fs::path& File, const std::string& Text) const {
    std::ofstream(Dir / File, std::ios::binary) << Text;
  }
  // Whether this folder's file system makes unnamed files (tmpfs and ext4 do).
  bool HasUnnamedFiles() const {
    const int Fd = open(Dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (Fd >= 0) close(Fd);
    return Fd >= 0;
  }

  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

// Both kinds of temporary file: unnamed (O_TMPFILE) and named.
class SafeFileModes : public SafeFile, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SafeFile::SetUp();
    SetUnnamedTemporaryFiles(GetParam());
  }
};

TEST_P(SafeFileModes, ReplacesTheTargetOnlyOnCommit) {
  Write("out.txt", "earlier");
  {
    TSafeFile File(Dir / "out.txt");
    File.Write("new", 3);
    EXPECT_EQ(Read(Dir / "out.txt"), "earlier");
    // A named temporary file is hidden beside the target; an unnamed one is not seen.
    EXPECT_EQ(Files().size(), GetParam() && HasUnnamedFiles() ? 1u : 2u);
    File.Commit();
  }
  EXPECT_EQ(Read(Dir / "out.txt"), "new");
  EXPECT_THAT(Files(), ElementsAre("out.txt"));
  {
    TSafeFile Dropped(Dir / "out.txt");
    Dropped.Write("never", 5);
    Dropped.Finish();  // complete, but not committed
  }
  EXPECT_EQ(Read(Dir / "out.txt"), "new");
  EXPECT_THAT(Files(), ElementsAre("out.txt"));
}

// The temporary name adds 14 characters; a name close to the longest one the
// folder takes is written all the same.
TEST_P(SafeFileModes, WritesNamesUpToTheLongestTheFolderTakes) {
  const long Longest = pathconf(Dir.c_str(), _PC_NAME_MAX);
  for (std::size_t Length : {std::size_t{242}, std::size_t{250}, static_cast<std::size_t>(Longest)}) {
    const std::string Name = std::string(Length - 4, 'n') + ".pdf";
    SaveBytesToFile(Dir / Name, "long");
    EXPECT_EQ(Read(Dir / Name), "long") << Length;
    fs::remove(Dir / Name);
  }
  // A name of multi-byte characters is cut at a character, not inside one.
  std::string Wide;
  while (Wide.size() + 2 <= static_cast<std::size_t>(Longest) - 4) Wide += "\xc3\xa9";  // é
  SaveBytesToFile(Dir / (Wide + ".pdf"), "wide");
  EXPECT_EQ(Read(Dir / (Wide + ".pdf")), "wide");
  EXPECT_EQ(Files().size(), 1u);
}

// The temporary name is random and created exclusively: whatever sits at the
// names an attacker can guess is left alone.
TEST_P(SafeFileModes, NeverFollowsASymlinkPlantedBesideTheTarget) {
  Write("victim", "precious");
  for (const char* Planted : {"out.txt.tmp", ".out.txt.tmp", "out.txt.part", "out.txt~"})
    fs::create_symlink(Dir / "victim", Dir / Planted);
  fs::create_symlink(Dir / "victim", Dir / ("out.txt.tmp" + std::to_string(getpid())));
  SaveBytesToFile(Dir / "out.txt", "written");
  EXPECT_EQ(Read(Dir / "victim"), "precious");
  EXPECT_EQ(Read(Dir / "out.txt"), "written");
  EXPECT_FALSE(fs::is_symlink(Dir / "out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileModes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& I) {
                           return I.param ? "Unnamed" : "Named";
                         });

TEST_F(SafeFile, ASymlinkToAFileReplacesTheFileAndKeepsTheLink) {
  fs::create_directory(Dir / "real");
  Write("real/report.pdf", "earlier");
  fs::create_symlink(Dir / "real/report.pdf", Dir / "latest.pdf");
  SaveBytesToFile(Dir / "latest.pdf", "new");
  EXPECT_TRUE(fs::is_symlink(Dir / "latest.pdf"));
  EXPECT_EQ(Read(Dir / "real/report.pdf"), "new");
}

TEST_F(SafeFile, AFolderIsRefused) {
  fs::create_directory(Dir / "folder");
  fs::create_symlink(Dir / "folder", Dir / "link");
  for (const char* Name : {"folder", "link"}) {
    try {
      SaveBytesToFile(Dir / Name, "x");
      ADD_FAILURE() << Name << " was written";
    } catch (const EFCreateError& E) {
      EXPECT_EQ(E.Message(), "Cannot create file \"" + (Dir / Name).string() + "\": it is a folder");
    }
  }
  EXPECT_TRUE(fs::is_empty(Dir / "folder"));
}

// A FIFO (and a symlink to one) gets the bytes as they come; nothing is
// renamed over it, so a reader at the other end sees them.
TEST_F(SafeFile, AFifoOrASymlinkToOneIsWrittenDirectly) {
  ASSERT_EQ(mkfifo((Dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(Dir / "pipe", Dir / "to-pipe");
  for (const char* Name : {"pipe", "to-pipe"}) {
    std::string Got;
    std::thread Reader([&] { Got = Read(Dir / "pipe"); });
    {
      TSafeFile File(Dir / Name);
      EXPECT_TRUE(File.Direct());
      File.Write("through the pipe", 16);
      File.Commit();
    }
    Reader.join();
    EXPECT_EQ(Got, "through the pipe") << Name;
    EXPECT_TRUE(fs::is_fifo(Dir / "pipe"));
  }
  EXPECT_THAT(Files(), ElementsAre("pipe", "to-pipe"));
}

// A signal while the file is being written: the handler removes the
// temporary file and the process ends with 128 + the signal.
struct TSignalCase {
  int Signal;
  bool Unnamed;
};
void PrintTo(const TSignalCase& C, std::ostream* Out) {
  *Out << strsignal(C.Signal) << (C.Unnamed ? ", unnamed" : ", named");
}

class SafeFileSignals : public SafeFile, public testing::WithParamInterface<TSignalCase> {};

TEST_P(SafeFileSignals, RemoveTheTemporaryFileAndExitWith128PlusTheSignal) {
  const TSignalCase& C = GetParam();
  Write("out.txt", "earlier");
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    SetUnnamedTemporaryFiles(C.Unnamed);
    RemoveTemporaryFilesOnSignals();
    TSafeFile Page(Dir / "page.png");
    Page.Write("page", 4);
    Page.Finish();  // a finished file has a name even when it began unnamed
    TSafeFile File(Dir / "out.txt");
    File.Write("half", 4);
    (void)!write(Ready[1], "!", 1);
    for (;;) pause();
  }
  char Byte;
  ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
  close(Ready[0]);
  close(Ready[1]);
  kill(Child, C.Signal);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << "ended by a signal, not by the handler";
  EXPECT_EQ(WEXITSTATUS(Status), 128 + C.Signal);
  EXPECT_THAT(Files(), ElementsAre("out.txt"));
  EXPECT_EQ(Read(Dir / "out.txt"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Signals, SafeFileSignals,
                         testing::Values(TSignalCase{SIGTERM, true}, TSignalCase{SIGINT, true},
                                         TSignalCase{SIGHUP, true}, TSignalCase{SIGTERM, false},
                                         TSignalCase{SIGINT, false}, TSignalCase{SIGHUP, false}),
                         [](const testing::TestParamInfo<TSignalCase>& I) {
                           return std::string(I.param.Signal == SIGTERM  ? "Term"
                                              : I.param.Signal == SIGINT ? "Int"
                                                                         : "Hup") +
                                  (I.param.Unnamed ? "Unnamed" : "Named");
                         });

// Where the file system has unnamed files, not even a kill leaves one behind.
TEST_F(SafeFile, AKillLeavesNothingWhereFilesCanBeUnnamed) {
  if (!HasUnnamedFiles()) GTEST_SKIP() << "the file system of " << Dir << " has no O_TMPFILE";
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TSafeFile Page(Dir / "page.png");
    Page.Write("page", 4);
    Page.Flush();  // complete, still open and unnamed
    TSafeFile File(Dir / "out.txt");
    File.Write("half", 4);
    (void)!write(Ready[1], "!", 1);
    for (;;) pause();
  }
  char Byte;
  ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
  close(Ready[0]);
  close(Ready[1]);
  kill(Child, SIGKILL);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(fs::is_empty(Dir));
}

}  // namespace
