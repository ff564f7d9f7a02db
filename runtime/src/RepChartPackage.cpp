// The run-time package repchart.
#include "repchart/QrVyn.h"
#include "vcl/Packages.h"

namespace {
constexpr const char* Requires[] = {"quickreport", "vynchartui", "vynchartdb",
                                    "vynchart",    "vcldb",      "vcl"};
// Both functions work on one counter: Initialization registers TQRDBChart only when it finds the
// count at 0, and Finalization counts down, so each initialisation needs its matching
// finalisation.
constexpr TPackageUnit Units[] = {
    {"QrVyn", &QrVyn::Initialization, &QrVyn::Finalization},
};
}  // namespace

VCL_PACKAGE(repchart, {
                          .Kind = pkRunTime,
                          .Description = "VynChart 8 for QuickReport 5",
                          .Version = "1.0.0.0",
                          .Requires = Requires,
                          .Units = Units,
                      });
