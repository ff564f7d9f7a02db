// Built twice, as pkgtest_cycle1 and pkgtest_cycle2, each requiring the other.
#include "vcl/Packages.h"

namespace {
constexpr const char* Requires[] = {PKGTEST_CYCLE_OTHER};
}  // namespace

VCL_PACKAGE(PKGTEST_CYCLE_NAME, {.Requires = Requires});
