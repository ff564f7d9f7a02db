// The charting library's editor user-interface package: export.
#include "vcl/Packages.h"
#include "vynchartui/VynExport.h"

namespace {
constexpr const char* Requires[] = {"vynchartdb", "vynchart", "vcl"};
// VynExport keeps no state between calls, so it has nothing to initialise or finalise.
constexpr TPackageUnit Units[] = {{"VynExport", nullptr, nullptr}};
}  // namespace

// The design-time package requires this one by name, because its export verb calls VynExportChart.
VCL_PACKAGE(vynchartui, {
                            .Kind = pkRunTime,
                            .Description = "VynChart 8: chart export and editors",
                            .Version = "8.0.0.0",
                            .Requires = Requires,
                            .Units = Units,
                        });
