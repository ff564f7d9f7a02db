// A package the test program links against: initialised when it is mapped.
#include "PkgTestLinked.h"

#include "vcl/Packages.h"

namespace {
int InitCount = 0;
void InitLinked() { ++InitCount; }
void FinLinked() { --InitCount; }
constexpr const char* Requires[] = {"vcl"};
constexpr TPackageUnit Units[] = {{"Linked", &InitLinked, &FinLinked}};
}  // namespace

int PkgTestLinkedInitCount() { return InitCount; }

VCL_PACKAGE(pkgtest_linked, {.Requires = Requires, .Units = Units});
