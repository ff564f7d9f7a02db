#include "Parallel.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "PdfParts.h"
#include "ReportJob.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Streams.h"

extern char** environ;

namespace {

constexpr int PngDescriptor = 3;
constexpr int ExtrasDescriptor = 4;  // the outline and links of a PDF part (ExtrasText)

[[noreturn]] void RaiseOSError(const std::string& What) {
  throw EOSError(fmt::format("{}: {}", What, std::strerror(errno)));
}

// A file without a name in the temporary folder: nothing is left of it
// whatever stops the process that holds it.
class TUnnamedFile {
 public:
  TUnnamedFile() {
    const char* Dir = std::getenv("TMPDIR");
    const std::string Folder = Dir && *Dir ? Dir : "/tmp";
    FFd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (FFd < 0) {
      // A file system without unnamed files: a named one, unnamed at once.
      std::string Name = Folder + "/vynreport-XXXXXX";
      FFd = ::mkostemp(Name.data(), O_CLOEXEC);
      if (FFd < 0) RaiseOSError("Cannot create a temporary file in " + Folder);
      ::unlink(Name.c_str());
    }
  }
  ~TUnnamedFile() { ::close(FFd); }
  TUnnamedFile(const TUnnamedFile&) = delete;
  TUnnamedFile& operator=(const TUnnamedFile&) = delete;
  int Fd() const { return FFd; }
  // A stream on the file, from its start; closed with the returned holder.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> Read() const {
    const int Copy = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    std::FILE* File = Copy >= 0 ? ::fdopen(Copy, "rb") : nullptr;
    if (!File) RaiseOSError("Cannot read a worker's output");
    std::rewind(File);
    return {File, &std::fclose};
  }
  // The file's bytes, mapped while the holder lives.
  TMappedBytes Map() const { return TMappedBytes(FFd, "a worker's output"); }
  std::string Text() const {
    auto File = Read();
    std::string Bytes;
    char Buffer[4096];
    std::size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, File.get())) > 0) Bytes.append(Buffer, N);
    return Bytes;
  }

 private:
  int FFd = -1;
};

// The workers alive, for the handlers of SIGTERM, SIGINT and SIGHUP: they
// stop them, then run the handler that was there (which removes the
// temporary files and ends the process). Changed only with those signals
// held, and a worker leaves the list before it is reaped, so that a handler
// never signals a process number that another process may have taken.
constinit pid_t LiveWorkers[MaxWorkers] = {};
using THandler = void (*)(int);
constinit THandler PreviousHandler = nullptr;

extern "C" void StopWorkersOnSignal(int Signal) {
  for (pid_t Pid : LiveWorkers)
    if (Pid > 0) ::kill(Pid, SIGTERM);
  if (PreviousHandler && PreviousHandler != SIG_IGN && PreviousHandler != SIG_DFL)
    PreviousHandler(Signal);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);  // delivered once the handler returns
}

class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Set, Signal);
    pthread_sigmask(SIG_BLOCK, &Set, &FOld);
  }
  ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FOld;
};

// Puts StopWorkersOnSignal in front of the handlers while it lives.
class TWorkerSignals {
 public:
  TWorkerSignals() {
    TSignalsHeld Held;
    struct sigaction Action {};
    Action.sa_handler = StopWorkersOnSignal;
    sigemptyset(&Action.sa_mask);
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Action.sa_mask, Signal);
    for (int I = 0; I < 3; ++I) ::sigaction(Signals[I], &Action, &FOld[I]);
    PreviousHandler = FOld[0].sa_handler;
  }
  ~TWorkerSignals() {
    TSignalsHeld Held;
    for (int I = 0; I < 3; ++I) ::sigaction(Signals[I], &FOld[I], nullptr);
    PreviousHandler = nullptr;
  }
  TWorkerSignals(const TWorkerSignals&) = delete;
  TWorkerSignals& operator=(const TWorkerSignals&) = delete;

 private:
  static constexpr int Signals[3] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction FOld[3];
};

struct TWorker {
  int Index = 0;
  TPageSpan Pages;
  std::unique_ptr<TUnnamedFile> Pdf, Extras, Png, Errors;
  TMappedBytes PdfBytes;  // once it ended, while the join reads it
  pid_t Pid = 0;
  int Status = 0;
  bool Done = false;
};

std::string Describe(const TWorker& W, int Count) {
  return fmt::format("worker {} of {} (pages {}-{})", W.Index + 1, Count, W.Pages.First,
                     W.Pages.Last);
}

void Spawn(TWorker& W, int Count, const TParallelPrint& Print, const TWorkerTask& Task) {
  std::vector<std::string> Args = Print.Arguments;
  std::size_t At = 1;
  while (At < Args.size() && Args[At] != "print") ++At;
  Args.insert(Args.begin() + static_cast<std::ptrdiff_t>(std::min(At + 1, Args.size())),
              "--worker=" + WorkerTaskText(Task));
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (W.Pdf)
    posix_spawn_file_actions_adddup2(&Actions, W.Pdf->Fd(), STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, W.Errors->Fd(), STDERR_FILENO);
  if (W.Png) posix_spawn_file_actions_adddup2(&Actions, W.Png->Fd(), PngDescriptor);
  if (W.Extras) posix_spawn_file_actions_adddup2(&Actions, W.Extras->Fd(), ExtrasDescriptor);
  // The worker starts with no signal held, whatever this process holds now.
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t None;
  sigemptyset(&None);
  posix_spawnattr_setsigmask(&Attributes, &None);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK);
  TSignalsHeld Held;  // the handler must know the worker as soon as it exists
  const int Error =
      ::posix_spawn(&W.Pid, "/proc/self/exe", &Actions, &Attributes, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  if (Error != 0) {
    errno = Error;
    RaiseOSError("Cannot start " + Describe(W, Count));
  }
  LiveWorkers[W.Index] = W.Pid;
}

// Waits for the next worker to end and reaps it; the worker leaves the
// signal handler's list first.
TWorker& WaitForOne(std::vector<TWorker>& Workers) {
  for (;;) {
    siginfo_t Info{};
    if (::waitid(P_ALL, 0, &Info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      RaiseOSError("Cannot wait for the workers");
    }
    for (TWorker& W : Workers) {
      if (W.Done || W.Pid != Info.si_pid) continue;
      {
        TSignalsHeld Held;
        LiveWorkers[W.Index] = 0;
      }
      ::waitpid(W.Pid, &W.Status, 0);
      W.Done = true;
      return W;
    }
    ::waitpid(Info.si_pid, nullptr, 0);  // no worker of ours
  }
}

bool Succeeded(const TWorker& W) { return WIFEXITED(W.Status) && WEXITSTATUS(W.Status) == 0; }

// Why a worker failed: how it ended and what it said that was not a warning
// (the parent has shown those).
std::string Failure(const TWorker& W, int Count) {
  std::string Said;
  const std::string Errors = W.Errors->Text();
  for (std::size_t Pos = 0; Pos < Errors.size();) {
    std::size_t End = Errors.find('\n', Pos);
    if (End == std::string::npos) End = Errors.size();
    std::string Line = Errors.substr(Pos, End - Pos);
    Pos = End + 1;
    if (Line.rfind("vynreport: warning: ", 0) == 0 || Line.empty()) continue;
    if (Line.rfind("vynreport: ", 0) == 0) Line.erase(0, 11);
    Said += (Said.empty() ? "" : "; ") + Line;
  }
  std::string How;
  if (WIFSIGNALED(W.Status))
    How = fmt::format("was killed by signal {} ({})", WTERMSIG(W.Status),
                      ::strsignal(WTERMSIG(W.Status)));
  else
    How = fmt::format("failed (exit status {})", WEXITSTATUS(W.Status));
  return fmt::format("{} {}{}{}", Describe(W, Count), How, Said.empty() ? "" : ": ", Said);
}

void ReadFully(std::FILE* File, void* Data, std::size_t Size, const std::string& Whose) {
  if (std::fread(Data, 1, Size, File) != Size)
    throw Exception(Whose + " wrote PNG pages that end early");
}

std::filesystem::path PngName(const std::filesystem::path& Base, int Page, int Count) {
  std::string Number = std::to_string(Page);
  const std::size_t Digits = std::to_string(Count).size();
  if (Number.size() < Digits) Number.insert(0, Digits - Number.size(), '0');
  std::filesystem::path File = Base;
  File += "-" + Number + ".png";
  return File;
}

// The PNG pages of every worker under the names one run gives them, all put
// in place together.
void WritePngPages(const std::vector<TWorker>& Workers, const std::filesystem::path& Base,
                   int PageCount) {
  constexpr std::size_t OpenPages = 200;  // as the printer: later pages are closed until the end
  std::vector<std::unique_ptr<TSafeFile>> Files;
  std::vector<std::filesystem::path> Names;
  std::vector<char> Bytes;
  for (const TWorker& W : Workers) {
    const std::string Whose = Describe(W, static_cast<int>(Workers.size()));
    auto In = W.Png->Read();
    for (int Page = W.Pages.First; Page <= W.Pages.Last; ++Page) {
      std::int32_t Number = 0;
      std::uint64_t Size = 0;
      ReadFully(In.get(), &Number, sizeof Number, Whose);
      ReadFully(In.get(), &Size, sizeof Size, Whose);
      if (Number != Page)
        throw Exception(fmt::format("{} wrote page {} for {}", Whose, Number, Page));
      Bytes.resize(Size);
      ReadFully(In.get(), Bytes.data(), Size, Whose);
      Names.push_back(PngName(Base, Page, PageCount));
      auto File = std::make_unique<TSafeFile>(Names.back());
      File->Write(Bytes.data(), Bytes.size());
      if (Files.size() < OpenPages)
        File->Flush();
      else
        File->Finish();
      Files.push_back(std::move(File));
    }
  }
  CommitFilesAs(Files, Names);
}

void WriteAll(int Fd, const void* Data, std::size_t Size) {
  const char* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t N = ::write(Fd, P, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) RaiseOSError("Cannot hand the pages to the parent");
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
}

}  // namespace

std::string WorkerTaskText(const TWorkerTask& Task) {
  return fmt::format("{},{},{},{},{},{},{}", Task.First, Task.Last, Task.PageCount, Task.PrintTime,
                     Task.Parent, Task.Start, Task.Next);
}

TWorkerTask ParseWorkerTask(const std::string& Text) {
  TWorkerTask S;
  long long Time = 0;
  int Parent = 0;
  char Tail = 0;
  // The records are left out where the report does not allow them.
  const int Read = std::sscanf(Text.c_str(), "%d,%d,%d,%lld,%d,%d,%d%c", &S.First, &S.Last,
                               &S.PageCount, &Time, &Parent, &S.Start, &S.Next, &Tail);
  if ((Read != 5 && Read != 7) || S.First < 1 || S.First > S.Last || S.Last > S.PageCount ||
      S.Start < 0 || S.Next < 0)
    throw EUsageError("--worker '" + Text + "' is for vynreport's own workers");
  S.PrintTime = Time;
  S.Parent = Parent;
  return S;
}

int CoresAvailable() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof Set, &Set) != 0) return 1;
  return std::max(1, CPU_COUNT(&Set));
}

void RunWorker(TLoadedReport& Loaded, const TWorkerTask& Task, bool Pdf, bool Png, int Dpi) {
  // A worker whose parent is gone stops (its SIGTERM handler runs).
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != Task.Parent) throw Exception("the parent of this worker has ended");
  TQuickRep* Report = Loaded.Report();
  Report->SetPrintDateTime(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(Task.PrintTime))));
  // The parent counted the pages: a report that does not print its page
  // count is laid out once here, and a print that finds another count (its
  // data changed) fails.
  Report->SetPageRange(
      TQuickRep::TPageRange{Task.First, Task.Last, Task.PageCount, Task.Start, Task.Next});
  if (Pdf) {
    Loaded.PrintPdf("-");
    const std::string Extras = ExtrasText(ExtrasOf(*Report->QRPrinter()));
    WriteAll(ExtrasDescriptor, Extras.data(), Extras.size());
  }
  if (Png) {
    Report->ExportPages(
        [](int Page, std::vector<std::uint8_t> Bytes) {
          const std::int32_t Number = Page;
          const std::uint64_t Size = Bytes.size();
          WriteAll(PngDescriptor, &Number, sizeof Number);
          WriteAll(PngDescriptor, &Size, sizeof Size);
          WriteAll(PngDescriptor, Bytes.data(), Bytes.size());
        },
        Dpi);
  }
}

void PrintInParallel(const TParallelPrint& Print, int PageCount, const std::vector<int>& PageStarts,
                     std::chrono::system_clock::time_point PrintTime) {
  const int Count = std::min({Print.Jobs, PageCount, MaxWorkers});
  std::vector<TWorker> Workers(static_cast<std::size_t>(Count));
  // Each worker's PDF is read as soon as it ends, while the others print.
  std::optional<TPdfJoin> Join;
  if (!Print.Pdf.empty()) Join.emplace(Workers.size());
  std::vector<TPartExtras> Extras(Workers.size());
  TWorkerSignals Signals;
  const auto Time =
      std::chrono::duration_cast<std::chrono::nanoseconds>(PrintTime.time_since_epoch());
  // Whatever ends this early stops the workers that run (before the join
  // waits for the parts it is reading).
  struct TStopAll {
    std::vector<TWorker>& Workers;
    ~TStopAll() {
      for (TWorker& W : Workers)
        if (W.Pid > 0 && !W.Done) ::kill(W.Pid, SIGTERM);
      for (TWorker& W : Workers)
        if (W.Pid > 0 && !W.Done) {
          {
            TSignalsHeld Held;
            LiveWorkers[W.Index] = 0;
          }
          ::waitpid(W.Pid, &W.Status, 0);
          W.Done = true;
        }
    }
  } StopAll{Workers};

  for (int I = 0; I < Count; ++I) {
    TWorker& W = Workers[static_cast<std::size_t>(I)];
    W.Index = I;
    W.Pages = ShardPages(I, Count, PageCount);
    if (!Print.Pdf.empty()) {
      W.Pdf = std::make_unique<TUnnamedFile>();
      W.Extras = std::make_unique<TUnnamedFile>();
    }
    if (!Print.PngBase.empty()) W.Png = std::make_unique<TUnnamedFile>();
    W.Errors = std::make_unique<TUnnamedFile>();
    TWorkerTask Task{W.Pages.First, W.Pages.Last, PageCount, Time.count(), ::getpid()};
    std::tie(Task.Start, Task.Next) = SpanRecords(W.Pages, PageCount, PageStarts);
    Spawn(W, Count, Print, Task);
  }
  for (int Finished = 0; Finished < Count;) {
    if (Print.Status)
      Print.Status(fmt::format("{} pages, {} workers: {} done", PageCount, Count, Finished));
    TWorker& W = WaitForOne(Workers);
    ++Finished;
    if (!Succeeded(W)) throw Exception(Failure(W, Count));
    if (Join) {
      W.PdfBytes = W.Pdf->Map();
      if (W.PdfBytes.Bytes().empty()) throw Exception(Describe(W, Count) + " wrote no PDF");
      Join->Add(static_cast<std::size_t>(W.Index), {Describe(W, Count), W.PdfBytes.Bytes()});
      try {
        Extras[static_cast<std::size_t>(W.Index)] = ParseExtras(W.Extras->Text());
      } catch (const Exception& E) {
        throw Exception(Describe(W, Count) + ": " + E.Message());
      }
    }
  }
  if (Print.Status) Print.Status(fmt::format("{} pages, {} workers: joining", PageCount, Count));
  if (Join) Join->Finish(Extras, Print.Pdf);
  if (!Print.PngBase.empty()) WritePngPages(Workers, Print.PngBase, PageCount);
}
