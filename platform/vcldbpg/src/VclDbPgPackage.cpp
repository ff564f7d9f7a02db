// The PostgreSQL datasets' run-time package.
#include "vcl/Packages.h"
#include "vcldbpg/PostgreSQL.h"

namespace {
// Both arrays have static storage duration, so the package description below can refer to them for
// as long as the module is loaded, not just during start-up.
constexpr const char* Requires[] = {"vcl", "vcldb"};
constexpr TPackageUnit Units[] = {
    {"PostgreSQL", &PostgreSQL::Initialization, nullptr},
};
}  // namespace

VCL_PACKAGE(vcldbpg, {
                         .Kind = pkRunTime,
                         .Description = "PostgreSQL datasets: connection and query on libpq",
                         .Version = "1.0.0.0",
                         .Requires = Requires,
                         .Units = Units,
                     });
