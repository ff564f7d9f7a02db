// Its second unit fails to initialise, after the first registered a class.
#include "PackageTrace.h"
#include "vcl/Packages.h"

class TPkgFailGood : public TComponent {
  VCL_DECLARE_CLASS(TPkgFailGood, TComponent)
 public:
  using TComponent::TComponent;
};
VCL_IMPLEMENT_CLASS(TPkgFailGood) {}

namespace {
void InitGood() {
  Trace("init Good");
  RegisterClass(TPkgFailGood::ClassInfo());
}
void FinGood() { Trace("fin Good"); }
// Throws before tracing anything, so the log shows "init Good" and nothing for the start of this
// unit. A "fin Bad" entry would mean that a unit was finalised although its initialisation never
// finished.
void InitBad() { throw EInvalidOperation("boom"); }
void FinBad() { Trace("fin Bad"); }
constexpr const char* Requires[] = {"pkgtest_b"};
constexpr TPackageUnit Units[] = {{"Good", &InitGood, &FinGood}, {"Bad", &InitBad, &FinBad}};
}  // namespace

VCL_PACKAGE(pkgtest_failinit, {.Requires = Requires, .Units = Units});
