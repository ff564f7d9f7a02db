// A design package that requires pkgtest_b by name only (it does not link it),
// so the loader must find and initialise B first.
#include "PackageTrace.h"
#include "vcl/Packages.h"

class TPkgThingA : public TComponent {
  VCL_DECLARE_CLASS(TPkgThingA, TComponent)
 public:
  using TComponent::TComponent;
};
VCL_IMPLEMENT_CLASS(TPkgThingA) {}

namespace {
void InitA() {
  Trace(GetClass("TPkgThingB") ? "init UnitA, TPkgThingB known" : "init UnitA, TPkgThingB unknown");
  RegisterClass(TPkgThingA::ClassInfo());
  // A hook that lives in this package; the loader removes it with the package.
  AddModuleUnloadHook([](TModuleHandle Module) {
    Trace("A's hook for " + std::string(GetPackageDescriptor(Module).Name));
  });
}
void FinA() { Trace("fin UnitA"); }
void Register() { Trace("UnitA.Register"); }

constexpr const char* Requires[] = {"pkgtest_b", "vcl"};
constexpr TPackageUnit Units[] = {{"UnitA", &InitA, &FinA}};
constexpr TPackageRegistration Registrations[] = {{"UnitA.Register", &Register}};
}  // namespace

VCL_PACKAGE(pkgtest_a, {
                           .Kind = pkDesignTime,
                           .Description = "Test package A",
                           .Requires = Requires,
                           .Units = Units,
                           .Registrations = Registrations,
                       });
