// A grouped order list printed to PDF, with what users expect of one (dates
// and euro amounts under masks in German, totals per group and for the
// report by expression) against the same bands with plain fields: the
// formats and expressions may cost at most 30 % a page, and the memory the
// formatted report holds must not grow from 100 to 10,000 pages.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "BenchScratch.h"
#include "MemoryUse.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QRExpr.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;

namespace {

// Orders a page holds with the bands below, about (1,000 pages print
// 45,000 orders in groups of 24).
constexpr int OrdersPerPage = 45;
constexpr int OrdersPerGroup = 24;

// orders(order_id, region, order_date, customer, amount), the date as ISO
// text in a DATE column, as the example database keeps it.
fs::path OrdersDatabase(int Pages) {
  const fs::path Db = BenchScratch() / ("bench-grouped-" + std::to_string(Pages) + ".db");
  if (fs::exists(Db)) return Db;
  sqlite3* H = nullptr;
  sqlite3_open(Db.c_str(), &H);
  const std::string Sql =
      "CREATE TABLE orders (order_id INTEGER PRIMARY KEY, region TEXT, order_date DATE,"
      " customer TEXT, amount REAL);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(Pages * OrdersPerPage) +
      ") INSERT INTO orders SELECT i, 'Region ' || ((i - 1) / " + std::to_string(OrdersPerGroup) +
      "), date('2024-01-01', '+' || (i % 366) || ' days'), 'Customer ' || (i % 997),"
      " round((i * 7919 % 100000) / 7.0, 2) FROM n;";
  if (sqlite3_exec(H, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(H));
  sqlite3_close(H);
  return Db;
}

class TOrderList {
 public:
  TOrderList(int Pages, bool Formatted) : FForm(MakeOwned<TForm>(nullptr)) {
    auto* Connection = new TSQLiteConnection(FForm.get());
    Connection->SetDatabaseName(OrdersDatabase(Pages).string());
    FOrders = new TSQLiteQuery(FForm.get());
    FOrders->SetName("Orders");
    FOrders->SetConnection(Connection);
    FOrders->SQL()->SetText("SELECT * FROM orders ORDER BY order_id");
    FOrders->AfterScroll = TDataSetNotifyEvent([this](TDataSet*) { Sample(); });
    FReport = new TQuickRep(FForm.get());
    FReport->SetParent(FForm.get());
    FReport->SetDataSet(FOrders);
    FReport->SetLocale("de_DE");
    FReport->SetPrintDateTime(std::chrono::system_clock::from_time_t(0));

    auto* PageHeader = AddBand(rbPageHeader, 10);
    Label(PageHeader, "Orders", 0, 80);
    auto* GroupHeader = AddBand(rbGroupHeader, 8);
    GroupHeader->SetGroupDataField("region");
    Field(GroupHeader, "region", "", 0, 80);
    auto* Detail = AddBand(rbDetail, 5);
    Field(Detail, "order_date", Formatted ? "dd mmm yyyy" : "", 0, 28);
    Field(Detail, "order_id", "", 30, 16, taRightJustify);
    Field(Detail, "customer", "", 50, 80);
    Field(Detail, "amount", Formatted ? "#,##0.00 \u20ac" : "", 140, 40, taRightJustify);
    auto* GroupFooter = AddBand(rbGroupFooter, 8);
    GroupFooter->SetGroupDataField("region");
    auto* Summary = AddBand(rbSummary, 8);
    if (Formatted) {
      Expr(GroupFooter, "'Total ' + region", "", 0, 80);
      Expr(GroupFooter, "count() + ' orders'", "", 86, 50, taRightJustify);
      Expr(GroupFooter, "sum(amount)", "#,##0.00 \u20ac", 140, 40, taRightJustify);
      Expr(Summary, "count()", "#,##0", 86, 50, taRightJustify);
      Expr(Summary, "sum(amount)", "#,##0.00 \u20ac", 140, 40, taRightJustify);
    } else {
      Field(GroupFooter, "region", "", 0, 80);
      Field(GroupFooter, "order_id", "", 86, 50, taRightJustify);
      Field(GroupFooter, "amount", "", 140, 40, taRightJustify);
      Field(Summary, "order_id", "", 86, 50, taRightJustify);
      Field(Summary, "amount", "", 140, 40, taRightJustify);
    }
    auto* PageFooter = AddBand(rbPageFooter, 8);
    auto* Page = new TQRSysData(FForm.get());
    Page->SetParent(PageFooter);
    Page->SetData(qrsPageNumber);
    Page->SetText("Seite ");
    Page->Size()->SetLeft(140);
    Page->Size()->SetWidth(40);
    Page->Size()->SetHeight(5);
    FOrders->Open();
  }

  // Prints; with Sampling, PeakResident and PeakHeap then hold the most the
  // process held while it printed, looked at every 50 orders.
  void Print(const fs::path& Pdf, bool Sampling) {
    FSampling = Sampling;
    FScrolls = 0;
    PeakResident = 0;
    PeakHeap = 0;
    FReport->Print(Pdf);
  }
  int Pages() const { return FReport->PageCount(); }

  std::size_t PeakResident = 0;
  std::size_t PeakHeap = 0;

 private:
  TQRBand* AddBand(TQRBandType Type, long double Height) {
    auto* B = new TQRBand(FForm.get());
    B->SetBandType(Type);
    B->Size()->SetHeight(Height);
    B->SetParent(FReport);
    return B;
  }
  template <class T>
  T* Place(T* P, TQRBand* Band, long double Left, long double Width, TAlignment Alignment) {
    P->SetParent(Band);
    P->Size()->SetLeft(Left);
    P->Size()->SetTop(0.5);
    P->Size()->SetWidth(Width);
    P->Size()->SetHeight(4.5);
    P->SetAlignment(Alignment);
    return P;
  }
  void Label(TQRBand* Band, const std::string& Caption, long double Left, long double Width) {
    auto* L = Place(new TQRLabel(FForm.get()), Band, Left, Width, taLeftJustify);
    L->SetAutoSize(false);
    L->SetCaption(Caption);
  }
  void Field(TQRBand* Band, const std::string& Name, const std::string& Mask, long double Left,
             long double Width, TAlignment Alignment = taLeftJustify) {
    auto* F = Place(new TQRDBText(FForm.get()), Band, Left, Width, Alignment);
    F->SetDataSet(FOrders);
    F->SetDataField(Name);
    F->SetMask(Mask);
  }
  void Expr(TQRBand* Band, const std::string& Expression, const std::string& Mask, long double Left,
            long double Width, TAlignment Alignment = taLeftJustify) {
    auto* E = Place(new TQRExpr(FForm.get()), Band, Left, Width, Alignment);
    E->SetExpression(Expression);
    E->SetMask(Mask);
  }
  void Sample() {
    if (!FSampling || ++FScrolls % 50) return;
    PeakResident = std::max(PeakResident, ResidentBytes());
    PeakHeap = std::max(PeakHeap, HeapBytes());
  }

  TOwned<TForm> FForm;
  TSQLiteQuery* FOrders = nullptr;
  TQuickRep* FReport = nullptr;
  bool FSampling = false;
  int FScrolls = 0;
};

fs::path OutFile() { return BenchScratch() / "bench-grouped.pdf"; }

// Time per page; the second argument says whether masks and expressions print.
void BM_GroupedReport(benchmark::State& State) {
  const int Pages = static_cast<int>(State.range(0));
  TOrderList Report(Pages, State.range(1) != 0);
  Report.Print(OutFile(), false);  // fonts and caches settle first
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Report.Print(OutFile(), false);
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Report.Pages());
  }
  State.counters["pages"] = Report.Pages();
  fs::remove(OutFile());
}
BENCHMARK(BM_GroupedReport)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The peak resident memory and heap of a report printing Pages pages, in a
// process of its own: one that printed more before would keep its high
// water mark resident.
std::pair<double, double> PeaksInChild(int Pages, bool Formatted) {
  int Pipe[2];
  if (pipe(Pipe) != 0) throw std::runtime_error("pipe");
  const pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    TOrderList Report(Pages, Formatted);
    Report.Print(OutFile().string() + ".warm", false);  // fonts and caches settle first
    Report.Print(OutFile(), true);
    const double Peaks[2] = {static_cast<double>(Report.PeakResident),
                             static_cast<double>(Report.PeakHeap)};
    const bool Written = write(Pipe[1], Peaks, sizeof Peaks) == sizeof Peaks;
    _exit(Written ? 0 : 1);
  }
  close(Pipe[1]);
  double Peaks[2] = {0, 0};
  const bool Read = read(Pipe[0], Peaks, sizeof Peaks) == sizeof Peaks;
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (!Read || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error("the measuring process failed");
  return {Peaks[0], Peaks[1]};
}

// Peak resident memory and heap of the formatted report printing 10,000
// pages over those printing 100, and its growth over the plain report's:
// cairo's PDF writer keeps a little of every page until the file is
// finished, whatever prints, so only the growth beyond the plain report's
// is the formats' and expressions' own.
void BM_GroupedReportMemory(benchmark::State& State) {
  for (auto _ : State) {
    const auto [SmallResident, SmallHeap] = PeaksInChild(100, true);
    const auto [LargeResident, LargeHeap] = PeaksInChild(10000, true);
    const auto [PlainSmallResident, PlainSmallHeap] = PeaksInChild(100, false);
    const auto [PlainLargeResident, PlainLargeHeap] = PeaksInChild(10000, false);
    State.counters["peak_resident_100_pages"] = SmallResident;
    State.counters["peak_resident_10000_pages"] = LargeResident;
    State.counters["peak_heap_100_pages"] = SmallHeap;
    State.counters["peak_heap_10000_pages"] = LargeHeap;
    State.counters["peak_memory_ratio"] = LargeResident / SmallResident;
    State.counters["peak_heap_ratio"] = LargeHeap / SmallHeap;
    State.counters["plain_peak_memory_ratio"] = PlainLargeResident / PlainSmallResident;
    State.counters["plain_peak_heap_ratio"] = PlainLargeHeap / PlainSmallHeap;
    State.counters["peak_resident_growth_vs_plain"] =
        (LargeResident - SmallResident) / std::max(1.0, PlainLargeResident - PlainSmallResident);
    State.counters["peak_heap_growth_vs_plain"] =
        (LargeHeap - SmallHeap) / std::max(1.0, PlainLargeHeap - PlainSmallHeap);
  }
  fs::remove(OutFile());
}
BENCHMARK(BM_GroupedReportMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
