// The database package: datasets, data sources and the SQLite query.
#include "vcl/Packages.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

namespace {
// Form files name these classes; the reader finds them in the class registry.
void InitializeDB() { RegisterClasses({TDataSource::ClassInfo()}); }
void InitializeSQLite() {
  RegisterClasses({TSQLiteConnection::ClassInfo(), TSQLiteQuery::ClassInfo()});
}

constexpr const char* Requires[] = {"vcl"};
constexpr TPackageUnit Units[] = {
    {"DB", &InitializeDB, nullptr},
    {"SQLite", &InitializeSQLite, nullptr},
};
}  // namespace

VCL_PACKAGE(vcldb, {
    .Kind = pkRunTime,
    .Description = "Database layer: datasets, fields, data links, SQLite queries",
    .Version = "1.0.0.0",
    .Requires = Requires,
    .Units = Units,
});
