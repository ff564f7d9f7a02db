// The charting library's core package.
#include "vcl/Packages.h"
#include "vynchart/VynChart.h"

namespace {
// The library requires the vcl package.
constexpr const char* Requires[] = {"vcl"};
// VynChart alone supplies an initialization routine; the other five units have null in that place,
// so a unit that gains start-up code must be given its routine here.
constexpr TPackageUnit Units[] = {
    {"VynConst", nullptr, nullptr},  {"VynMath", nullptr, nullptr},
    {"VynShapes", nullptr, nullptr}, {"VynSeries", nullptr, nullptr},
    {"VynTools", nullptr, nullptr},  {"VynChart", &VynChart::Initialization, nullptr},
};
}  // namespace

VCL_PACKAGE(vynchart, {
                          .Kind = pkRunTime,
                          .Description = "VynChart 8: charts, series and tools",
                          .Version = "8.0.0.0",
                          .Requires = Requires,
                          .Units = Units,
                      });
