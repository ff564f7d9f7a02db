// The charting library's design-time package.
#include "vcl/Packages.h"
#include "vynchartdesign/VynChartReg.h"

namespace {
constexpr const char* Requires[] = {"vynchartui", "designide", "vcl"};
// The nulls fill the places where a unit names its initialisation and finalisation functions;
// VynChartReg has neither, since its work is done in Register.
constexpr TPackageUnit Units[] = {{"VynChartReg", nullptr, nullptr}};
// Register ties TChartCompEditor to TCustomChart, which gives charts their edit, export and about
// verbs.
constexpr TPackageRegistration Registrations[] = {{"VynChartReg.Register", &VynChartReg::Register}};
}  // namespace

VCL_PACKAGE(vynchartdesign, {
                                .Kind = pkDesignTime,
                                .Description = "VynChart 8: chart editors for the designer",
                                .Version = "8.0.0.0",
                                .Requires = Requires,
                                .Units = Units,
                                .Registrations = Registrations,
                                .Resources = {},
                            });
