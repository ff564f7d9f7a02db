// The charting library's database package: the data-aware chart.
#include "vcl/Packages.h"
#include "vynchartdb/DBChart.h"

namespace {
constexpr const char* Requires[] = {"vynchart", "vcldb", "vcl"};
// Initialization registers TVynDBChart for form streaming, so it has to run before a form
// containing that class is read.
constexpr TPackageUnit Units[] = {{"DBChart", &DBChart::Initialization, nullptr}};
}  // namespace

VCL_PACKAGE(vynchartdb, {
                            .Kind = pkRunTime,
                            .Description = "VynChart 8: data-aware charts",
                            .Version = "8.0.0.0",
                            .Requires = Requires,
                            .Units = Units,
                        });
