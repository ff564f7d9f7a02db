// The descriptor of the vcl package itself. Linked last (see repchart_library),
// so its anchor runs after the library's other static objects are built.
#include "vcl/Packages.h"

namespace {
constexpr TPackageUnit Units[] = {
    {"System", nullptr, nullptr},
    {"TypInfo", nullptr, nullptr},
    {"Classes", nullptr, nullptr},
    {"Packages", nullptr, nullptr},
};
}  // namespace

VCL_PACKAGE(vcl, {
                     .Kind = pkRunTime,
                     .Description = "Component model, form streaming, controls and graphics",
                     .Version = "1.0.0.0",
                     .Units = Units,
                 });
