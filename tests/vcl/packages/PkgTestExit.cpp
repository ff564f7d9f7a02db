// A package whose finalisation uses a static that its initialisation made:
// at the end of the program that static is destroyed before the package's
// anchor, as the statics of a real package's libraries are. It says on
// standard error when its finalisation runs.
#include <cstdio>
#include <string>
#include <vector>

#include "vcl/Packages.h"

namespace {
std::vector<std::string>& Names() {
  static std::vector<std::string> Items;
  return Items;
}
void InitExit() { Names().push_back("a name long enough to live on the heap, not in the string"); }
void FinExit() {
  std::fputs("pkgtest_exit finalised\n", stderr);
  Names().clear();
}
constexpr const char* Requires[] = {"vcl"};
constexpr TPackageUnit Units[] = {{"UnitExit", &InitExit, &FinExit}};
}  // namespace

VCL_PACKAGE(pkgtest_exit, {.Requires = Requires, .Units = Units});
