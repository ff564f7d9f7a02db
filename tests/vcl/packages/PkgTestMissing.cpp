// Requires pkgtest_b, then a package that does not exist.
#include "PackageTrace.h"
#include "vcl/Packages.h"

namespace {
void InitMissing() { Trace("init UnitMissing"); }
constexpr const char* Requires[] = {"pkgtest_b", "pkgtest_absent"};
constexpr TPackageUnit Units[] = {{"UnitMissing", &InitMissing, nullptr}};
}  // namespace

VCL_PACKAGE(pkgtest_missing, {.Requires = Requires, .Units = Units});
