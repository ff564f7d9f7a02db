// Freeing a form whose panel holds N child controls that the form owns (a
// report band full of labels). The time is per component, so that 100,000
// against 1,000 shows whether freeing stays linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

void BM_FreeForm(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  for (auto _ : State) {
    auto Form = std::make_unique<TForm>(nullptr);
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

}  // namespace

BENCHMARK_MAIN();
