// The chart host's cost on screen: painting a 350 x 200 host with a 12-bar
// chart (hidden chart, off-screen picture, stretch) against painting the same
// chart directly on a control's canvas.
#include <benchmark/benchmark.h>

#include <memory>

#include "repchart/QrVyn.h"
#include "vcl/Forms.h"
#include "vynchart/VynSeries.h"

namespace {

void AddTwelveBars(TCustomChart* Chart, TComponent* Owner) {
  Chart->Title()->Lines()->SetText("Revenue 2024");
  auto* Bars = new TVynBarSeries(Owner);
  Bars->SetTitle("Revenue");
  const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int I = 0; I < 12; ++I) Bars->Add(100 + 37 * ((I * 5) % 12), Months[I]);
  Bars->AttachToChart(Chart);
}

void BM_HostPaint(benchmark::State& State) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 400, 250);
  auto* Host = new TQRChart(&Form);
  Host->SetParent(&Form);
  Host->SetBounds(10, 10, 350, 200);
  SetOrdProp(Host, "VynPrintMethod", State.range(0));
  AddTwelveBars(Host->Chart(), &Form);
  Host->Repaint();
  for (auto _ : State) Host->Repaint();
}
BENCHMARK(BM_HostPaint)->Arg(0)->Arg(1)->ArgName("method")->Unit(benchmark::kMicrosecond);

void BM_DirectPaint(benchmark::State& State) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 400, 250);
  auto* Chart = new TVynChart(&Form);
  Chart->SetParent(&Form);
  Chart->SetBounds(10, 10, 350, 200);
  Chart->SetBufferedDisplay(false);
  AddTwelveBars(Chart, &Form);
  Chart->Repaint();
  for (auto _ : State) Chart->Repaint();
}
BENCHMARK(BM_DirectPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
