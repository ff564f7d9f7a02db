// The designer page's latency: one property change on the example form (a
// chart host's print method, toggled) and the design page drawn again with
// its data, as the page asks for them: POST /api/set, then GET /api/render,
// against `vynide serve` on the loopback.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "BenchScratch.h"

namespace {

namespace fs = std::filesystem;

// vynide serve on a copy of the sales charts, stopped at exit.
struct TServer {
  pid_t Pid = -1;
  int Port = 0;
  std::string Token;

  TServer() {
    const fs::path Form = BenchScratch() / "sales_charts.dfm";
    // The session changes the form, so it works on a scratch copy. Overwriting lets a copy left by
    // an earlier run be replaced instead of failing the call.
    fs::copy_file(fs::path(REPCHART_SOURCE_DIR) / "examples/reports/sales_charts.dfm", Form,
                  fs::copy_options::overwrite_existing);
    const fs::path Db = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";
    const std::string Tool = (fs::path(REPCHART_BINARY_DIR) / "bin/vynide").string();
    int Out[2];
    if (pipe(Out) != 0) throw std::runtime_error("pipe");
    Pid = fork();
    if (Pid == 0) {
      dup2(Out[1], STDOUT_FILENO);
      close(Out[0]);
      close(Out[1]);
      // Port 0 lets the system pick a free port; the real one is read from the URL the server
      // prints.
      execl(Tool.c_str(), Tool.c_str(), "serve", Form.c_str(), "--db", Db.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit skips the exit handlers inherited from the parent.
      _exit(127);
    }
    // With the parent's write end closed, fgets sees end of file if the child dies before
    // printing, rather than waiting forever.
    close(Out[1]);
    FILE* In = fdopen(Out[0], "r");
    char Line[512] = {};
    if (!fgets(Line, sizeof Line, In)) throw std::runtime_error("vynide serve printed no URL");
    fclose(In);
    std::string Url = Line;
    Url.erase(Url.find_last_not_of("\r\n") + 1);
    // From "8123/?token=ab" after the last colon, stoi stops at the slash and gives 8123. The
    // token is taken through to the end of the line, so it must come last.
    Port = std::stoi(Url.substr(Url.rfind(':') + 1));
    Token = Url.substr(Url.find("token=") + 6);
  }
  ~TServer() {
    kill(Pid, SIGTERM);
    int Status = 0;
    waitpid(Pid, &Status, 0);
  }
};

void BM_ChangeAndRedraw(benchmark::State& State) {
  // The library may call this function several times while it settles the iteration count; the
  // static server is started once and shared.
  static TServer Server;
  httplib::Client Client("127.0.0.1", Server.Port);
  const httplib::Headers Auth{{"X-Vynide-Token", Server.Token}};
  auto Session = Client.Get("/api/session", Auth);
  if (!Session || Session->status != 200) {
    State.SkipWithError("the server does not answer");
    return;
  }
  std::int64_t Version = nlohmann::json::parse(Session->body)["version"];
  bool Bitmap = false;
  for (auto _ : State) {
    Bitmap = !Bitmap;
    const nlohmann::json Set = {{"version", Version},
                                {"components", {"RegionChart"}},
                                {"path", "VynPrintMethod"},
                                {"value", Bitmap ? "qtmBitmap" : "qtmMetafile"}};
    auto Changed = Client.Post("/api/set", Auth, Set.dump(), "application/json");
    if (!Changed || Changed->status != 200) {
      State.SkipWithError("the change was refused");
      return;
    }
    // Each change sends the version from the previous reply, so it must be updated before the next
    // round.
    Version = nlohmann::json::parse(Changed->body)["version"];
    auto Page = Client.Get("/api/render?zoom=1", Auth);
    if (!Page || Page->status != 200) {
      State.SkipWithError("the page was not drawn");
      return;
    }
    benchmark::DoNotOptimize(Page->body.data());
  }
}
// The work happens in another process, so wall time is used; this process's processor time would
// miss it.
BENCHMARK(BM_ChangeAndRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
