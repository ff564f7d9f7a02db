// A chart report of P pages, four 12-bar charts a page (metafile), each
// chart fed by its own detail query, against a floor program that reads the
// same rows with sqlite3 and draws the same pages with cairo and pango
// directly. Also: the memory held while printing 10,000 pages against 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "BenchScratch.h"
#include "MemoryUse.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynSeries.h"

namespace fs = std::filesystem;

namespace {

constexpr int ChartsPerPage = 4;
const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// slots(slot_id) and chart_values(slot_id, month, value): twelve values a chart.
fs::path ChartDatabase(int Pages) {
  const fs::path Db = BenchScratch() / ("bench-chart-report-" + std::to_string(Pages) + ".db");
  if (fs::exists(Db)) return Db;
  const fs::path Temp = Db.string() + ".tmp";
  fs::remove(Temp);
  sqlite3* H = nullptr;
  sqlite3_open(Temp.c_str(), &H);
  const std::string Sql =
      "CREATE TABLE slots (slot_id INTEGER PRIMARY KEY);"
      "CREATE TABLE chart_values (slot_id INTEGER, month INTEGER, value REAL);"
      "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " +
      std::to_string(Pages * ChartsPerPage) +
      ") INSERT INTO slots SELECT n FROM s;"
      "WITH RECURSIVE m(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM m WHERE n < 12) "
      "INSERT INTO chart_values SELECT slot_id, n, 40 + (slot_id * 7 + n * 13) % 60 FROM slots, m;"
      "CREATE INDEX chart_values_slot ON chart_values (slot_id, month);";
  sqlite3_exec(H, Sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(H);
  fs::rename(Temp, Db);
  return Db;
}

// The report: a master query over the chart slots, a detail band per slot
// with a host whose bar series reads that slot's detail query.
class TChartReport {
 public:
  explicit TChartReport(int Pages) : Form(nullptr) {
    auto* Connection = new TSQLiteConnection(&Form);
    Connection->SetDatabaseName(ChartDatabase(Pages).string());
    auto* Slots = new TSQLiteQuery(&Form);
    Slots->SetConnection(Connection);
    Slots->SQL()->SetText("SELECT slot_id FROM slots ORDER BY slot_id");
    auto* SlotSource = new TDataSource(&Form);
    SlotSource->SetDataSet(Slots);
    auto* Values = new TSQLiteQuery(&Form);
    Values->SetConnection(Connection);
    Values->SetDataSource(SlotSource);
    Values->SQL()->SetText(
        "SELECT month, value FROM chart_values WHERE slot_id = :slot_id ORDER BY month");

    Report = new TQuickRep(&Form);
    Report->SetParent(&Form);
    Report->SetDataSet(Slots);
    auto* Detail = new TQRBand(&Form);
    Detail->SetParent(Report);
    Detail->SetBandType(rbDetail);
    Detail->Size()->SetHeight(69);
    Host = new TQRChart(&Form);
    Host->SetParent(Detail);
    Host->Size()->SetLeft(0);
    Host->Size()->SetTop(2);
    Host->Size()->SetWidth(180);
    Host->Size()->SetHeight(64);
    Host->Chart()->Title()->Lines()->SetText("Monthly revenue");
    Host->Chart()->Legend()->SetVisible(false);
    Host->Chart()->SetView3D(false);
    auto* Bars = new TVynBarSeries(&Form);
    Bars->SetDataSource(Values);
    Bars->YValues()->SetValueSource("value");
    Bars->AttachToChart(Host->Chart());
    Slots->Open();
    Values->Open();
  }

  void Print(const fs::path& Pdf) { Report->Print(Pdf); }

  TForm Form;
  TQuickRep* Report;
  TQRChart* Host;
};

fs::path OutputPdf(const char* Name) { return BenchScratch() / Name; }

void BM_ChartReport(benchmark::State& State) {
  const int Pages = static_cast<int>(State.range(0));
  TChartReport Report(Pages);
  for (auto _ : State) Report.Print(OutputPdf("bench-chart-report.pdf"));
  State.counters["pages"] = Report.Report->PageCount();
}
BENCHMARK(BM_ChartReport)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor: the same rows and the same pages, drawn by hand.
class TFloorPainter {
 public:
  explicit TFloorPainter(cairo_t* C) : FContext(C) {}
  ~TFloorPainter() {
    for (auto& [Key, Layout] : FLayouts) g_object_unref(Layout);
  }
  void Text(const std::string& S, double Size, bool Bold, double X, double Y) {
    PangoLayout*& Layout = FLayouts[S + (Bold ? "|b" : "|") + std::to_string(Size)];
    if (!Layout) {
      Layout = pango_cairo_create_layout(FContext);
      PangoFontDescription* Font = pango_font_description_from_string("DejaVu Sans");
      pango_font_description_set_absolute_size(Font, Size * PANGO_SCALE);
      if (Bold) pango_font_description_set_weight(Font, PANGO_WEIGHT_BOLD);
      pango_layout_set_font_description(Layout, Font);
      pango_font_description_free(Font);
      pango_layout_set_text(Layout, S.c_str(), -1);
    }
    cairo_move_to(FContext, X, Y);
    pango_cairo_show_layout(FContext, Layout);
  }

 private:
  cairo_t* FContext;
  std::map<std::string, PangoLayout*> FLayouts;
};

// EachPage, when given, runs after every page.
void PrintFloor(int Pages, sqlite3* Db, const fs::path& Pdf,
                const std::function<void()>& EachPage = {}) {
  const double PageWidth = 595.28, PageHeight = 841.89, Margin = 28.35;
  cairo_surface_t* Surface = cairo_pdf_surface_create(Pdf.c_str(), PageWidth, PageHeight);
  cairo_t* C = cairo_create(Surface);
  TFloorPainter Paint(C);
  sqlite3_stmt* Query = nullptr;
  sqlite3_prepare_v2(Db, "SELECT month, value FROM chart_values WHERE slot_id = ? ORDER BY month", -1,
                     &Query, nullptr);
  // The primitives the chart draws for itself (its recording lists them): a
  // background and a plot area, four grid lines, the plot frame, the axes
  // with six value ticks and twelve category ticks, nineteen texts and twelve
  // bars.
  const double ChartWidth = 510, ChartHeight = 181, Step = 195.6;
  int Slot = 0;
  for (int Page = 0; Page < Pages; ++Page) {
    for (int Chart = 0; Chart < ChartsPerPage; ++Chart) {
      double Values[12] = {};
      sqlite3_bind_int(Query, 1, ++Slot);
      for (int I = 0; I < 12 && sqlite3_step(Query) == SQLITE_ROW; ++I)
        Values[I] = sqlite3_column_double(Query, 1);
      sqlite3_reset(Query);
      const double X = Margin, Y = Margin + Chart * Step + 6;
      cairo_save(C);
      cairo_rectangle(C, X, Y, ChartWidth, ChartHeight);
      cairo_clip(C);
      cairo_set_source_rgb(C, 1, 1, 1);
      cairo_rectangle(C, X, Y, ChartWidth, ChartHeight);
      cairo_fill(C);
      cairo_set_source_rgb(C, 0.15, 0.2, 0.22);
      Paint.Text("Monthly revenue", 9, true, X + ChartWidth / 2 - 40, Y + 4);
      const double PlotLeft = X + 30, PlotTop = Y + 22, PlotWidth = ChartWidth - 40,
                   PlotHeight = ChartHeight - 44;
      cairo_set_source_rgb(C, 1, 1, 1);
      cairo_rectangle(C, PlotLeft, PlotTop, PlotWidth, PlotHeight);
      cairo_fill(C);
      cairo_set_line_width(C, 0.5);
      cairo_set_source_rgb(C, 0.72, 0.75, 0.77);
      cairo_rectangle(C, PlotLeft, PlotTop, PlotWidth, PlotHeight);
      cairo_stroke(C);
      // Lines of one colour go out as one path, bars as one fill.
      cairo_set_source_rgb(C, 0.89, 0.9, 0.91);
      for (int Tick = 1; Tick < 5; ++Tick) {
        const double TY = PlotTop + PlotHeight - Tick * PlotHeight / 5;
        cairo_move_to(C, PlotLeft, TY);
        cairo_line_to(C, PlotLeft + PlotWidth, TY);
      }
      cairo_stroke(C);
      const double SlotWidth = PlotWidth / 12;
      cairo_set_source_rgb(C, 0.54, 0.58, 0.6);
      cairo_move_to(C, PlotLeft, PlotTop);
      cairo_line_to(C, PlotLeft, PlotTop + PlotHeight);
      for (int Tick = 0; Tick <= 5; ++Tick) {
        const double TY = PlotTop + PlotHeight - Tick * PlotHeight / 5;
        cairo_move_to(C, PlotLeft, TY);
        cairo_line_to(C, PlotLeft - 3, TY);
      }
      cairo_move_to(C, PlotLeft, PlotTop + PlotHeight);
      cairo_line_to(C, PlotLeft + PlotWidth, PlotTop + PlotHeight);
      for (int I = 0; I < 12; ++I) {
        const double Centre = PlotLeft + (I + 0.5) * SlotWidth;
        cairo_move_to(C, Centre, PlotTop + PlotHeight);
        cairo_line_to(C, Centre, PlotTop + PlotHeight + 3);
      }
      cairo_stroke(C);
      for (int Tick = 0; Tick <= 5; ++Tick)
        Paint.Text(std::to_string(Tick * 20), 6, false, PlotLeft - 16,
                   PlotTop + PlotHeight - Tick * PlotHeight / 5 - 4);
      for (int I = 0; I < 12; ++I)
        Paint.Text(Months[I], 6, false, PlotLeft + (I + 0.5) * SlotWidth - 6,
                   PlotTop + PlotHeight + 4);
      cairo_set_source_rgb(C, 0.29, 0.47, 0.66);
      for (int I = 0; I < 12; ++I) {
        const double BarHeight = Values[I] / 100 * PlotHeight;
        cairo_rectangle(C, PlotLeft + I * SlotWidth + SlotWidth * 0.15,
                        PlotTop + PlotHeight - BarHeight, SlotWidth * 0.7, BarHeight);
      }
      cairo_fill(C);
      cairo_restore(C);
    }
    cairo_show_page(C);
    if (EachPage) EachPage();
  }
  sqlite3_finalize(Query);
  cairo_destroy(C);
  cairo_surface_finish(Surface);
  cairo_surface_destroy(Surface);
}

void BM_FloorReport(benchmark::State& State) {
  const int Pages = static_cast<int>(State.range(0));
  sqlite3* Db = nullptr;
  sqlite3_open_v2(ChartDatabase(Pages).c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : State) PrintFloor(Pages, Db, OutputPdf("bench-chart-floor.pdf"));
  sqlite3_close(Db);
}
BENCHMARK(BM_FloorReport)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor's resident size after printing Pages pages and its peak heap
// while printing them.
std::pair<std::size_t, std::size_t> FloorMemory(int Pages) {
  sqlite3* Db = nullptr;
  sqlite3_open_v2(ChartDatabase(Pages).c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
  std::size_t Peak = 0;
  PrintFloor(Pages, Db, OutputPdf("bench-chart-floor-memory.pdf"),
             [&Peak] { Peak = std::max(Peak, HeapBytes()); });
  sqlite3_close(Db);
  return {ResidentBytes(), Peak};
}

// Peak memory while the report prints 10,000 pages over that for 100 pages,
// sampled as every chart prints.
void BM_ChartReportMemory(benchmark::State& State) {
  // Both databases are built first and what building them took goes back to
  // the system: SQLite's cache and the sort for the index would otherwise
  // stay resident in the 10,000 pages' measure only.
  ChartDatabase(100);
  ChartDatabase(10000);
  malloc_trim(0);
  for (auto _ : State) {
    auto PeakWhilePrinting = [](int Pages) {
      TChartReport Report(Pages);
      std::pair<std::size_t, std::size_t> Peak;  // resident, heap
      Report.Host->SetOnPrint(TPrintChartEvent([&Peak](TQRChart*, TRect&, TRect&) {
        Peak.first = std::max(Peak.first, ResidentBytes());
        Peak.second = std::max(Peak.second, HeapBytes());
      }));
      Report.Print(OutputPdf("bench-chart-report-memory.pdf"));
      return Peak;
    };
    const auto [Small, SmallHeap] = PeakWhilePrinting(100);
    const auto [Large, LargeHeap] = PeakWhilePrinting(10000);
    State.counters["peak_resident_100_pages"] = static_cast<double>(Small);
    State.counters["peak_resident_10000_pages"] = static_cast<double>(Large);
    State.counters["peak_memory_ratio"] = static_cast<double>(Large) / static_cast<double>(Small);
    // The heap alone: resident size hides growth behind pages the allocator keeps.
    State.counters["peak_heap_100_pages"] = static_cast<double>(SmallHeap);
    State.counters["peak_heap_10000_pages"] = static_cast<double>(LargeHeap);
    State.counters["peak_heap_ratio"] =
        static_cast<double>(LargeHeap) / static_cast<double>(SmallHeap);
    // cairo's PDF writer keeps a little of every page until the file is
    // finished, the floor's too: the report's heap may grow by what the
    // floor's grows by, no more.
    const double FloorGrowth =
        static_cast<double>(FloorMemory(10000).second) - static_cast<double>(FloorMemory(100).second);
    State.counters["peak_heap_growth_vs_floor"] =
        (static_cast<double>(LargeHeap) - static_cast<double>(SmallHeap)) / FloorGrowth;
    State.counters["heap_after"] = static_cast<double>(HeapBytes());
  }
}
BENCHMARK(BM_ChartReportMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The same for the floor: what cairo's PDF writer itself keeps per page.
void BM_FloorReportMemory(benchmark::State& State) {
  for (auto _ : State) {
    const auto [Small, SmallHeap] = FloorMemory(100);
    const auto [Large, LargeHeap] = FloorMemory(10000);
    State.counters["resident_after_100_pages"] = static_cast<double>(Small);
    State.counters["resident_after_10000_pages"] = static_cast<double>(Large);
    State.counters["memory_ratio"] = static_cast<double>(Large) / static_cast<double>(Small);
    State.counters["peak_heap_100_pages"] = static_cast<double>(SmallHeap);
    State.counters["peak_heap_10000_pages"] = static_cast<double>(LargeHeap);
    State.counters["peak_heap_ratio"] =
        static_cast<double>(LargeHeap) / static_cast<double>(SmallHeap);
  }
}
BENCHMARK(BM_FloorReportMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
