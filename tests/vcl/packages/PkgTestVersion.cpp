// A package built for a descriptor layout this loader does not read.
#include "PackageTrace.h"
#include "vcl/Packages.h"

namespace {
void InitNever() { Trace("init Never"); }
constexpr TPackageUnit Units[] = {{"Never", &InitNever, nullptr}};
}  // namespace

// Not through VCL_PACKAGE, which always writes the current version.
static const TPackageDescriptor Descriptor = {99,
                                              "pkgtest_version",
                                              {pkRunTime, "", "1.0.0.0", {}, Units, {}, {}}};
static const vcl_detail::TPackageAnchor Anchor(&Descriptor);
