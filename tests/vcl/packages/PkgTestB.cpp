// A package with two units, a class and resources; required by pkgtest_a.
#include "PackageTrace.h"
#include "PkgTestBlob.h"
#include "vcl/Packages.h"

class TPkgThingB : public TComponent {
  VCL_DECLARE_CLASS(TPkgThingB, TComponent)
 public:
  using TComponent::TComponent;
};
VCL_IMPLEMENT_CLASS(TPkgThingB) {}

namespace {
// Registering during initialisation is what lets UnitA's GetClass("TPkgThingB") succeed, provided
// this package is initialised first.
void InitB1() {
  Trace("init UnitB1");
  RegisterClass(TPkgThingB::ClassInfo());
}
void FinB1() { Trace("fin UnitB1"); }
void InitB2() { Trace("init UnitB2"); }
void FinB2() { Trace("fin UnitB2"); }

// Both logos go under one resource name and differ by language. Their lengths (4 and 3 bytes) and
// third bytes differ, so a test can tell which variant a lookup returned.
constexpr std::uint8_t Logo[] = {0x42, 0x4d, 0x01, 0x02};
constexpr std::uint8_t LogoGerman[] = {0x42, 0x4d, 0x07};
constexpr std::uint8_t Greeting[] = {'h', 'e', 'l', 'l', 'o'};

constexpr const char* Requires[] = {"vcl"};
// Two units, each tracing its own name on the way in and out, make the order of initialisation and
// finalisation visible in the log.
constexpr TPackageUnit Units[] = {{"UnitB1", &InitB1, &FinB1}, {"UnitB2", &InitB2, &FinB2}};
constexpr TPackageResource Resources[] = {
    {RT_BITMAP, "TPKGLOGO", 1033, Logo, sizeof Logo},
    {RT_BITMAP, "TPKGLOGO", 1031, LogoGerman, sizeof LogoGerman},
    {RT_RCDATA, "Greeting", LANG_NEUTRAL, Greeting, sizeof Greeting},
    {RT_RCDATA, "Blob", LANG_NEUTRAL, PkgTestBlob, sizeof PkgTestBlob},  // from resource.bin
};
}  // namespace

VCL_PACKAGE(pkgtest_b, {
                           .Kind = pkRunTime,
                           .Description = "Test package B",
                           .Version = "2.1.0.0",
                           .Requires = Requires,
                           .Units = Units,
                           .Resources = Resources,
                       });
