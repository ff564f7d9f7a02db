// The package descriptor of the design-time interface.
#include "designide/DesignIntf.h"
#include "vcl/Packages.h"

namespace {

// Registries of this package forget what another package registered when
// that package unloads.
void Initialization() {
  AddModuleUnloadHook([](TModuleHandle Module) { UnregisterModuleDesignItems(Module); });
}

constexpr const char* Requires[] = {"vcl"};
constexpr TPackageUnit Units[] = {{"DesignIntf", &Initialization, nullptr}};

}  // namespace

VCL_PACKAGE(designide, {
                           .Kind = pkDesignTime,
                           .Description = "Design-time interface",
                           .Version = "1.0.0.0",
                           .Requires = Requires,
                           .Units = Units,
                           .Registrations = {},
                           .Resources = {},
                       });
