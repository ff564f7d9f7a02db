// Iterating 1,000,000 records of three fields: a TSQLiteQuery walked with
// First/Next and read with AsFloat, against a bare sqlite3_step loop that
// reads the same columns with sqlite3_column_double. Both prepare their
// statement inside the timed pass.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchScratch.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

namespace {

// Sets the size of the table and also the row count that both loops check, so a pass that stops
// early is reported as an error instead of looking fast.
constexpr int RowCount = 1000000;
const char* const Select = "SELECT id, amount, price FROM sales";

// A database of RowCount rows, built once per process in the scratch folder.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    FPath = BenchScratch() / "bench-dataset.db";
    std::filesystem::remove(FPath);
    sqlite3* Db = nullptr;
    sqlite3_open_v2(FPath.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The recursive query counts x from 1 to RowCount inclusive. The row with x = 1000, for
    // example, gets amount (1000 % 997) * 1.25 = 3.75 and price 10 + (1000 % 13) * 0.5 = 16.
    const std::string Script =
        "CREATE TABLE sales(id INTEGER PRIMARY KEY, amount REAL, price REAL);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
        std::to_string(RowCount) +
        ") INSERT INTO sales SELECT x, (x % 997) * 1.25, 10 + (x % 13) * 0.5 FROM c;";
    char* Error = nullptr;
    const int Rc = sqlite3_exec(Db, Script.c_str(), nullptr, nullptr, &Error);
    // The text is copied before sqlite3_free releases it; Error stays null when the script
    // succeeds.
    std::string Message = Error ? Error : "";
    sqlite3_free(Error);
    sqlite3_close(Db);
    if (Rc != SQLITE_OK) throw std::runtime_error("cannot build the benchmark database: " + Message);
  }
  ~TBenchDatabase() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code Ec;
    std::filesystem::remove(FPath, Ec);
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// The first call builds the database. Both benchmarks call this before their loops, so the build
// is never timed. If the constructor throws, the next call tries again.
const TBenchDatabase& Database() {
  static const TBenchDatabase Instance;
  return Instance;
}

void BM_SQLiteStep(benchmark::State& State) {
  sqlite3* Db = nullptr;
  // NOMUTEX drops SQLite's locking on this connection, which is fine because only this thread uses
  // it.
  sqlite3_open_v2(Database().Path().c_str(), &Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  for (auto _ : State) {
    sqlite3_stmt* Statement = nullptr;
    sqlite3_prepare_v2(Db, Select, -1, &Statement, nullptr);
    double Sum = 0;
    std::int64_t Rows = 0;
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      // Column 0 is an integer, read as a double to match AsFloat on the other side.
      Sum += sqlite3_column_double(Statement, 0) + sqlite3_column_double(Statement, 1) +
             sqlite3_column_double(Statement, 2);
      ++Rows;
    }
    sqlite3_finalize(Statement);
    if (Rows != RowCount) State.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(Sum);
  }
  sqlite3_close(Db);
  State.SetItemsProcessed(State.iterations() * RowCount);
}

void BM_DataSetIterate(benchmark::State& State) {
  auto Owner = MakeOwned<TComponent>(nullptr);
  auto* Conn = new TSQLiteConnection(Owner.get());
  Conn->SetDatabaseName(Database().Path().string());
  auto* Query = new TSQLiteQuery(Owner.get());
  Query->SetConnection(Conn);
  Query->SQL()->SetText(Select);
  // Opened outside the loop, as the bare connection is, so a pass pays only for the query.
  Conn->Open();
  for (auto _ : State) {
    Query->Open();
    // Fields are looked up once per pass, after Open, which keeps the search by name out of the
    // row loop.
    TField* Id = Query->FieldByName("id");
    TField* Amount = Query->FieldByName("amount");
    TField* Price = Query->FieldByName("price");
    double Sum = 0;
    std::int64_t Rows = 0;
    for (Query->First(); !Query->Eof(); Query->Next()) {
      Sum += Id->AsFloat() + Amount->AsFloat() + Price->AsFloat();
      ++Rows;
    }
    Query->Close();
    if (Rows != RowCount) State.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(Sum);
  }
  // Counts rows as items, so the reported rate is rows per second.
  State.SetItemsProcessed(State.iterations() * RowCount);
}

}  // namespace

BENCHMARK(BM_SQLiteStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetIterate)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
