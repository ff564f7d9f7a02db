// TPgQuery against the server's own speed and in flat memory. The server is
// a throw-away cluster of this process (tests/common/PgServer.h); the rows
// come from generate_series, so no table needs loading.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "MemoryUse.h"
#include "PgServer.h"
#include "vcldb/DB.h"
#include "vcldbpg/PostgreSQL.h"

namespace {

repchart_test::TPgServer& Server() {
  static repchart_test::TPgServer Instance;
  return Instance;
}

// An integer, a real and a text a row, as a report's columns are.
std::string RowsSQL(const std::string& Count) {
  return "SELECT g AS id, g * 0.25::float8 AS amount, 'customer ' || g AS name "
         "FROM generate_series(1, " +
         Count + ") AS g";
}

constexpr std::int64_t Million = 1'000'000;

// The floor: libpq's single-row mode, each value read as the dataset does.
void BM_LibpqLoop(benchmark::State& State) {
  PGconn* Conn = PQconnectdb(Server().ConnectionString().c_str());
  const std::string SQL = RowsSQL(std::to_string(Million));
  for (auto _ : State) {
    PQsendQuery(Conn, SQL.c_str());
    PQsetSingleRowMode(Conn);
    std::int64_t Sum = 0;
    std::size_t Chars = 0;
    std::string Name;
    while (PGresult* R = PQgetResult(Conn)) {
      if (PQresultStatus(R) == PGRES_SINGLE_TUPLE) {
        Sum += std::strtoll(PQgetvalue(R, 0, 0), nullptr, 10);
        Sum += static_cast<std::int64_t>(std::strtod(PQgetvalue(R, 0, 1), nullptr));
        Name.assign(PQgetvalue(R, 0, 2), static_cast<std::size_t>(PQgetlength(R, 0, 2)));
        Chars += Name.size();
      }
      PQclear(R);
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(Chars);
  }
  PQfinish(Conn);
  State.SetItemsProcessed(State.iterations() * Million);
}
BENCHMARK(BM_LibpqLoop)->Unit(benchmark::kMillisecond);

void BM_PgQueryIterate(benchmark::State& State) {
  TComponent Owner(nullptr);
  auto* Conn = new TPgConnection(&Owner);
  Conn->SetConnectionString(Server().ConnectionString());
  auto* Q = new TPgQuery(&Owner);
  Q->SetConnection(Conn);
  Q->SQL()->SetText(RowsSQL(":count"));
  Q->ParamByName("count")->SetAsLargeInt(Million);
  for (auto _ : State) {
    Q->Close();
    Q->Open();
    TField* Id = Q->FieldByName("id");
    TField* Amount = Q->FieldByName("amount");
    TField* Name = Q->FieldByName("name");
    std::int64_t Sum = 0;
    std::size_t Chars = 0;
    for (; !Q->Eof(); Q->Next()) {
      Sum += Id->AsLargeInt();
      Sum += static_cast<std::int64_t>(Amount->AsFloat());
      Chars += Name->CurrentValue().Text.size();
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(Chars);
  }
  State.SetItemsProcessed(State.iterations() * Million);
}
BENCHMARK(BM_PgQueryIterate)->Unit(benchmark::kMillisecond);

// The highest resident memory while Count rows go by.
std::size_t PeakWhileIterating(TPgQuery* Q, std::int64_t Count) {
  Q->Close();
  Q->ParamByName("count")->SetAsLargeInt(Count);
  Q->Open();
  std::size_t Peak = ResidentBytes();
  std::int64_t Row = 0;
  for (; !Q->Eof(); Q->Next())
    if (++Row % 4096 == 0) Peak = std::max(Peak, ResidentBytes());
  Q->Close();
  return std::max(Peak, ResidentBytes());
}

// Peak resident memory over 10 million rows against that over 100,000, in
// one process after the same warm-up.
void BM_PgQueryMemory(benchmark::State& State) {
  TComponent Owner(nullptr);
  auto* Conn = new TPgConnection(&Owner);
  Conn->SetConnectionString(Server().ConnectionString());
  auto* Q = new TPgQuery(&Owner);
  Q->SetConnection(Conn);
  Q->SQL()->SetText(RowsSQL(":count"));
  PeakWhileIterating(Q, 10'000);
  for (auto _ : State) {
    const std::size_t Small = PeakWhileIterating(Q, 100'000);
    const std::size_t Large = PeakWhileIterating(Q, 10'000'000);
    State.counters["peak_resident_100000_rows"] = static_cast<double>(Small);
    State.counters["peak_resident_10000000_rows"] = static_cast<double>(Large);
    State.counters["peak_memory_ratio"] = static_cast<double>(Large) / static_cast<double>(Small);
  }
}
BENCHMARK(BM_PgQueryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory over 100 rows of a 500 KB picture each against that
// over 10: the first batch, before any row's size is known, must not hold
// dozens of pictures.
void BM_PgWideRowsMemory(benchmark::State& State) {
  TComponent Owner(nullptr);
  auto* Conn = new TPgConnection(&Owner);
  Conn->SetConnectionString(Server().ConnectionString());
  auto* Q = new TPgQuery(&Owner);
  Q->SetConnection(Conn);
  Q->SQL()->SetText(
      "SELECT g AS id, decode(repeat('ab', 500000), 'hex') AS picture "
      "FROM generate_series(1, :count) AS g");
  auto PeakOver = [Q](std::int64_t Count) {
    Q->Close();
    Q->ParamByName("count")->SetAsLargeInt(Count);
    Q->Open();
    std::size_t Peak = ResidentBytes();
    for (; !Q->Eof(); Q->Next()) Peak = std::max(Peak, ResidentBytes());
    Q->Close();
    return Peak;
  };
  PeakOver(10);
  for (auto _ : State) {
    const std::size_t Small = PeakOver(10);
    const std::size_t Large = PeakOver(100);
    State.counters["peak_resident_10_rows"] = static_cast<double>(Small);
    State.counters["peak_resident_100_rows"] = static_cast<double>(Large);
    State.counters["peak_memory_ratio"] = static_cast<double>(Large) / static_cast<double>(Small);
  }
}
BENCHMARK(BM_PgWideRowsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
