// The component model at scale, time per component, so that 100,000
// against 1,000 shows whether the work stays linear: freeing a form whose
// panel holds N child controls that the form owns (a report band full of
// labels), and N components that watch one (data-aware texts on one
// dataset) asking for its free notification and going, first ones first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

void BM_FreeForm(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  for (auto _ : State) {
    auto Form = MakeOwned<TForm>(nullptr);
    auto* Band = new TPanel(Form.get());
    Band->SetParent(Form.get());
    for (int I = 0; I < Count; ++I) (new TPanel(Form.get()))->SetParent(Band);
    const auto Start = std::chrono::steady_clock::now();
    Form.reset();
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Count);
  }
}
BENCHMARK(BM_FreeForm)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FreeForm)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kNanosecond);

void BM_WatchOne(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  for (auto _ : State) {
    // Watchers of no owner: what is measured is the watched one's list, not
    // an owner telling its components about each other.
    TComponent Watched(nullptr);
    std::vector<TComponent*> Watchers;
    for (int I = 0; I < Count; ++I) Watchers.push_back(new TComponent(nullptr));
    const auto Start = std::chrono::steady_clock::now();
    for (TComponent* W : Watchers) Watched.FreeNotification(W);
    for (TComponent* W : Watchers) W->Free();
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Count);
  }
}
BENCHMARK(BM_WatchOne)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WatchOne)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
