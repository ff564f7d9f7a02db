// The database layer's run-time package.
#include "vcl/Packages.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

namespace {
constexpr const char* Requires[] = {"vcl"};
// Each row holds a unit's name, its Initialization function and a third pointer, which is null
// because neither unit supplies anything for it; DB stands ahead of SQLite.
constexpr TPackageUnit Units[] = {
    {"DB", &DB::Initialization, nullptr},
    {"SQLite", &SQLite::Initialization, nullptr},
};
}  // namespace

VCL_PACKAGE(vcldb,
            {
                .Kind = pkRunTime,
                .Description = "Database layer: datasets, fields, parameters, data links, SQLite",
                .Version = "1.0.0.0",
                .Requires = Requires,
                .Units = Units,
            });
