// Helpers shared by the chart tests: sample charts and picture checks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vynchart/VynChart.h"
#include "vynchart/VynSeries.h"

// A plain owner for charts and series, as a form would be.
class TTestOwner : public TComponent {
  VCL_DECLARE_CLASS(TTestOwner, TComponent)
 public:
  explicit TTestOwner(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
};

// Where tests leave pictures for people to look at.
inline std::filesystem::path ChartOutputDir() {
  std::filesystem::path Dir =
      std::filesystem::path(REPCHART_BINARY_DIR) / "tests" / "vynchart" / "pictures";
  std::filesystem::create_directories(Dir);
  return Dir;
}

template <class S>
S* AddSeries(TCustomChart* Chart, std::initializer_list<double> Values,
             std::initializer_list<const char*> Labels = {}) {
  auto* Series = new S(Chart->Owner());
  auto L = Labels.begin();
  for (double V : Values) Series->Add(V, L != Labels.end() ? *L++ : "");
  Series->AttachToChart(Chart);
  return Series;
}
