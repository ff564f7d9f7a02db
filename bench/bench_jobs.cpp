// W1 at 10,000 pages printed by the vynreport program of this build with
// --jobs 1 and --jobs 8 (wall time, counting pages, workers and the join),
// and the peak memory of one worker at 10,000 against 1,000 pages: a worker
// prints the last eighth of the pages, which it lays out all before. Each
// run is a process of its own; the 8-worker case is skipped, with a message,
// where fewer than 8 processors are available.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchScratch.h"

namespace fs = std::filesystem;

namespace {

int Cores() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  return sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
}

std::vector<std::string> W1(int Pages) {
  return {fs::path(REPCHART_BINARY_DIR) / "bin/vynreport",
          "print",
          fs::path(REPCHART_SOURCE_DIR) / "examples/reports/w1.dfm",
          "--db",
          fs::path(REPCHART_BINARY_DIR) / "examples/w1.db",
          "--param",
          "pages=" + std::to_string(Pages),
          "-q"};
}

// Runs Args with standard output to Stdout (descriptor 4 to /dev/null); returns the exit status (-1
// when it did not end normally) and the process's peak resident size in bytes.
std::pair<int, long> Run(std::vector<std::string> Args, const char* Stdout = "/dev/null") {
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    const int Out = open(Stdout, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Out, STDOUT_FILENO);
    // A worker hands its outline and links over on descriptor 4.
    const int Null = open("/dev/null", O_WRONLY);
    dup2(Null, 4);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  struct rusage Usage {};
  if (wait4(Child, &Status, 0, &Usage) != Child) return {-1, 0};
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Usage.ru_maxrss * 1024L};
}

void BM_W1Jobs(benchmark::State& State) {
  const int Jobs = static_cast<int>(State.range(0));
  if (Cores() < Jobs) {
    State.SkipWithError(("skipped: --jobs " + std::to_string(Jobs) + " needs " +
                         std::to_string(Jobs) + " processors, this process has " +
                         std::to_string(Cores()))
                            .c_str());
    for (auto _ : State) {
    }
    return;
  }
  std::vector<std::string> Args = W1(10000);
  Args.insert(Args.end(), {"--jobs", std::to_string(Jobs), "-o", BenchScratch() / "jobs.pdf"});
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    const int Status = Run(Args).first;
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    if (Status != 0) State.SkipWithError("vynreport failed");
  }
}
BENCHMARK(BM_W1Jobs)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One worker as --jobs 8 starts it (vynreport's internal --worker option),
// printing the last eighth of the pages to standard output.
void BM_W1WorkerMemory(benchmark::State& State) {
  auto Worker = [](int Pages) {
    std::vector<std::string> Args = W1(Pages);
    const int First = Pages * 7 / 8 + 1;
    Args.push_back("--worker=" + std::to_string(First) + "," + std::to_string(Pages) + "," +
                   std::to_string(Pages) + ",0," + std::to_string(getpid()));
    Args.insert(Args.end(), {"-o", "-"});
    return Run(Args, (BenchScratch() / "worker.pdf").c_str());
  };
  for (auto _ : State) {
    const auto [Status1000, Small] = Worker(1000);
    const auto [Status10000, Large] = Worker(10000);
    if (Status1000 != 0 || Status10000 != 0 || Small <= 0) {
      State.SkipWithError("a worker failed");
      break;
    }
    State.counters["resident_1000"] = static_cast<double>(Small);
    State.counters["resident_10000"] = static_cast<double>(Large);
    State.counters["resident_ratio"] = static_cast<double>(Large) / static_cast<double>(Small);
  }
}
BENCHMARK(BM_W1WorkerMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
