// W1: P pages of A4, four 12-bar charts a page, printed the way vynreport
// prints them (examples/reports/w1.dfm read from its file, examples/w1.db
// opened, the report printed through the ReportJob library), against the
// floor: a hand-written cairo + pango program drawing the same pages as
// directly as it can. Memory is measured in child processes of this program,
// one per case, so that one case's pages do not count in another's.
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <malloc.h>
#include <pango/pangocairo.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "BenchScratch.h"
#include "MemoryUse.h"
#include "ReportJob.h"
#include "repchart/QrVyn.h"
#include "vcl/Classes.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Bar I of chart C, as examples/w1.sql defines it.
int BarValue(int C, int I) { return 10 + (I * 7 + C * 13) % 50; }

const fs::path& Scratch() { return BenchScratch(); }

// Ours: what `vynreport print w1.dfm --db w1.db --param pages=P` does.
// EachPage, when given, runs as the first chart of every page prints.
void PrintOurs(int Pages, const fs::path& Pdf, const std::function<void()>& EachPage = {}) {
  TReportJob Job;
  Job.FormFile = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/w1.dfm";
  Job.Database = fs::path(REPCHART_BINARY_DIR) / "examples/w1.db";
  Job.Params = {{"pages", std::to_string(Pages)}};
  TLoadedReport Report(Job);
  if (EachPage) {
    auto* First = dynamic_cast<TQRChart*>(Report.Root()->FindComponent("Chart1"));
    if (!First) throw std::runtime_error("w1.dfm has no Chart1");
    First->SetOnPrint(TPrintChartEvent([&EachPage](TQRChart*, TRect&, TRect&) { EachPage(); }));
  }
  Report.PrintPdf(Pdf);
}

// The floor. The geometry is what the report draws, in points from a chart
// cell's top-left corner (its title above the chart, the plot, the legend
// below the labels); a reader sees the same words at the same places, within
// the pixel rounding of the chart's layout.
namespace Floor {
constexpr double Mm = 72 / 25.4;
constexpr double PageWidth = 595.32, PageHeight = 841.92;
constexpr double CellWidth = 90 * Mm;
constexpr std::array<std::array<double, 2>, 4> Cells = {
    {{10 * Mm, 20 * Mm}, {110 * Mm, 20 * Mm}, {10 * Mm, 90 * Mm}, {110 * Mm, 90 * Mm}}};
constexpr double TitleBaseline = 12.11;
constexpr double PlotLeft = 22.85, PlotRight = 247.85;
constexpr double Zero = 127.61, Sixty = 23.36;  // y of the values 0 and 60
constexpr double Tick = 2.25;
constexpr double ValueRight = 17.18;  // right edge of the value labels
constexpr double ValueBaselineBelowTick = 2.37;
constexpr double MonthBaseline = 138.24;
constexpr double SwatchLeft = 107.22, SwatchTop = 150.49, Swatch = 7.5;
constexpr double LegendLeft = 119.22, LegendBaseline = 157.39;
constexpr double GridLine = 0.5, AxisLine = 0.75;
constexpr double LabelSize = 7, LegendSize = 8.25, TitleSize = 10;

struct TText {
  PangoLayout* Layout = nullptr;
  double Width = 0, Baseline = 0;
};

class TPainter {
 public:
  explicit TPainter(cairo_t* C) : FContext(C), FPango(pango_cairo_create_context(C)) {
    // The report's text settings: unhinted metrics, unrounded positions.
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(FPango, Options);
    cairo_font_options_destroy(Options);
    pango_context_set_round_glyph_positions(FPango, FALSE);
    for (int I = 0; I < 12; ++I) FMonths[I] = Make(Months[I], LabelSize, false);
    for (int V = 0; V <= 6; ++V) FValues[V] = Make(std::to_string(V * 10).c_str(), LabelSize, false);
    FSales = Make("Sales", LegendSize, false);
    FTitle = Make("Region 1", TitleSize, true);
  }
  ~TPainter() {
    for (TText& T : FMonths) g_object_unref(T.Layout);
    for (TText& T : FValues) g_object_unref(T.Layout);
    g_object_unref(FSales.Layout);
    g_object_unref(FTitle.Layout);
    g_object_unref(FPango);
  }

  // One page: every stroke of one pen in one path, the bars under one
  // colour, then the texts of one font and colour together.
  void Page(int FirstChart) {
    cairo_t* C = FContext;
    cairo_set_line_width(C, GridLine);
    cairo_set_line_cap(C, CAIRO_LINE_CAP_SQUARE);
    const double Band = (PlotRight - PlotLeft) / 12, Unit = (Zero - Sixty) / 60;
    cairo_set_source_rgb(C, 200 / 255.0, 200 / 255.0, 200 / 255.0);
    for (const auto& [X, Y] : Cells)
      for (int V = 1; V <= 6; ++V) {  // the value 0 lies under the axis line
        cairo_move_to(C, X + PlotLeft, Y + Zero - V * 10 * Unit);
        cairo_line_to(C, X + PlotRight, Y + Zero - V * 10 * Unit);
      }
    cairo_stroke(C);
    cairo_set_line_width(C, AxisLine);
    cairo_set_source_rgb(C, 0x8A / 255.0, 0x94 / 255.0, 0x99 / 255.0);
    for (const auto& [X, Y] : Cells) {
      cairo_move_to(C, X + PlotLeft, Y + Sixty);
      cairo_line_to(C, X + PlotLeft, Y + Zero);
      cairo_line_to(C, X + PlotRight, Y + Zero);
      for (int V = 0; V <= 6; ++V) {
        cairo_move_to(C, X + PlotLeft, Y + Zero - V * 10 * Unit);
        cairo_line_to(C, X + PlotLeft - Tick, Y + Zero - V * 10 * Unit);
      }
      for (int I = 0; I < 12; ++I) {
        cairo_move_to(C, X + PlotLeft + (I + 0.5) * Band, Y + Zero);
        cairo_line_to(C, X + PlotLeft + (I + 0.5) * Band, Y + Zero + Tick);
      }
    }
    cairo_stroke(C);
    // Each rectangle its own fill: cairo writes a lone rectangle as such,
    // shorter than its part of a long path, and spends less on it.
    cairo_set_source_rgb(C, 0x44 / 255.0, 0x72 / 255.0, 0xC4 / 255.0);
    for (int K = 0; K < 4; ++K) {
      const auto& [X, Y] = Cells[K];
      for (int I = 0; I < 12; ++I) {
        const double Height = BarValue(FirstChart + K, I) * Unit;
        cairo_rectangle(C, X + PlotLeft + (I + 0.2) * Band, Y + Zero - Height, 0.6 * Band, Height);
        cairo_fill(C);
      }
      cairo_rectangle(C, X + SwatchLeft, Y + SwatchTop, Swatch, Swatch);
      cairo_fill(C);
    }
    cairo_set_source_rgb(C, 0x45 / 255.0, 0x4F / 255.0, 0x55 / 255.0);
    for (const auto& [X, Y] : Cells) {
      for (int V = 0; V <= 6; ++V)
        Show(FValues[V], X + ValueRight - FValues[V].Width,
             Y + Zero - V * 10 * Unit + ValueBaselineBelowTick);
      for (int I = 0; I < 12; ++I)
        Show(FMonths[I], X + PlotLeft + (I + 0.5) * Band - FMonths[I].Width / 2, Y + MonthBaseline);
    }
    for (const auto& [X, Y] : Cells) Show(FSales, X + LegendLeft, Y + LegendBaseline);
    cairo_set_source_rgb(C, 0, 0, 0);
    for (int K = 0; K < 4; ++K) {
      const std::string Title = "Region " + std::to_string(FirstChart + K);
      pango_layout_set_text(FTitle.Layout, Title.c_str(), -1);
      int Width = 0;
      pango_layout_get_size(FTitle.Layout, &Width, nullptr);
      Show(FTitle, Cells[K][0] + (CellWidth - Width / double(PANGO_SCALE)) / 2,
           Cells[K][1] + TitleBaseline);
    }
  }

 private:
  TText Make(const char* Text, double Size, bool Bold) {
    TText T;
    T.Layout = pango_layout_new(FPango);
    PangoFontDescription* Font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(Font, Size * PANGO_SCALE);
    if (Bold) pango_font_description_set_weight(Font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(T.Layout, Font);
    pango_font_description_free(Font);
    pango_layout_set_text(T.Layout, Text, -1);
    int Width = 0;
    pango_layout_get_size(T.Layout, &Width, nullptr);
    T.Width = Width / double(PANGO_SCALE);
    T.Baseline = pango_layout_get_baseline(T.Layout) / double(PANGO_SCALE);
    return T;
  }
  void Show(const TText& T, double X, double Baseline) {
    cairo_move_to(FContext, X, Baseline - T.Baseline);
    pango_cairo_show_layout(FContext, T.Layout);
  }

  cairo_t* FContext;
  PangoContext* FPango;
  std::array<TText, 12> FMonths;
  std::array<TText, 7> FValues;
  TText FSales, FTitle;
};
}  // namespace Floor

void PrintFloor(int Pages, const fs::path& Pdf, const std::function<void()>& EachPage = {}) {
  cairo_surface_t* Surface =
      cairo_pdf_surface_create(Pdf.c_str(), Floor::PageWidth, Floor::PageHeight);
  cairo_t* C = cairo_create(Surface);
  {
    Floor::TPainter Paint(C);
    for (int Page = 1; Page <= Pages; ++Page) {
      if (EachPage) EachPage();
      Paint.Page(4 * (Page - 1) + 1);
      cairo_show_page(C);
    }
  }
  cairo_destroy(C);
  cairo_surface_finish(Surface);
  cairo_surface_destroy(Surface);
}

double Seconds(const std::function<void()>& Run) {
  const auto Start = std::chrono::steady_clock::now();
  Run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Both sides in the same run, alternately, so that a loaded machine slows
// both alike: time per page and PDF bytes, ours over the floor's.
void BM_W1(benchmark::State& State) {
  const int Pages = static_cast<int>(State.range(0));
  const fs::path Ours = Scratch() / "w1-ours.pdf", Floor = Scratch() / "w1-floor.pdf";
  double OursTime = 0, FloorTime = 0;
  for (auto _ : State) {
    OursTime += Seconds([&] { PrintOurs(Pages, Ours); });
    FloorTime += Seconds([&] { PrintFloor(Pages, Floor); });
  }
  const double Runs = static_cast<double>(State.iterations());
  State.counters["ms_per_page"] = OursTime / Runs / Pages * 1e3;
  State.counters["floor_ms_per_page"] = FloorTime / Runs / Pages * 1e3;
  State.counters["time_ratio"] = OursTime / FloorTime;
  State.counters["pdf_bytes"] = static_cast<double>(fs::file_size(Ours));
  State.counters["floor_pdf_bytes"] = static_cast<double>(fs::file_size(Floor));
  State.counters["size_ratio"] =
      static_cast<double>(fs::file_size(Ours)) / static_cast<double>(fs::file_size(Floor));
}
BENCHMARK(BM_W1)->Arg(1000)->Iterations(3)->Unit(benchmark::kSecond);

// In a child: prints "PEAK_HEAP PEAK_RESIDENT AGAIN_HEAP" for one side at
// Pages pages, AGAIN_HEAP the peak heap of 100 pages printed after them.
// The heap is sampled at every page; the resident peak is the kernel's.
int MeasureMemory(const std::string& Side, int Pages) {
  const fs::path Pdf = Scratch() / "w1-memory.pdf";
  const auto PeakHeap = [&](int Count) {
    std::size_t Peak = 0;
    const auto Sample = [&Peak] { Peak = std::max(Peak, HeapBytes()); };
    if (Side == "ours")
      PrintOurs(Count, Pdf, Sample);
    else
      PrintFloor(Count, Pdf, Sample);
    return Peak;
  };
  const std::size_t First = PeakHeap(Pages);
  const std::size_t Again = PeakHeap(100);
  std::size_t PeakResident = 0;
  if (std::FILE* F = std::fopen("/proc/self/status", "r")) {
    char Line[256];
    while (std::fgets(Line, sizeof Line, F))
      if (std::strncmp(Line, "VmHWM:", 6) == 0) PeakResident = std::stoul(Line + 6) * 1024;
    std::fclose(F);
  }
  std::printf("%zu %zu %zu\n", First, PeakResident, Again);
  return 0;
}

std::string Self;  // this program, for the children

struct TMemory {
  double Heap = 0, Resident = 0, HeapAgain = 0;
};

TMemory ChildMemory(const std::string& Side, int Pages) {
  const std::string Command = "'" + Self + "' --w1-memory " + Side + " " + std::to_string(Pages);
  std::FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) throw std::runtime_error("cannot run " + Command);
  TMemory M;
  const int Read = std::fscanf(Pipe, "%lf %lf %lf", &M.Heap, &M.Resident, &M.HeapAgain);
  if (pclose(Pipe) != 0 || Read != 3) throw std::runtime_error(Command + " failed");
  return M;
}

// Peak memory at 100 and 10,000 pages, ours and the floor's: ours must stay
// flat as pages grow and within twice the floor at 10,000 pages.
void BM_W1Memory(benchmark::State& State) {
  for (auto _ : State) {
    const TMemory Ours100 = ChildMemory("ours", 100), Ours10000 = ChildMemory("ours", 10000);
    const TMemory Floor100 = ChildMemory("floor", 100), Floor10000 = ChildMemory("floor", 10000);
    State.counters["peak_heap_100"] = Ours100.Heap;
    State.counters["peak_heap_10000"] = Ours10000.Heap;
    State.counters["peak_resident_100"] = Ours100.Resident;
    State.counters["peak_resident_10000"] = Ours10000.Resident;
    State.counters["floor_peak_heap_100"] = Floor100.Heap;
    State.counters["floor_peak_heap_10000"] = Floor10000.Heap;
    State.counters["floor_peak_resident_100"] = Floor100.Resident;
    State.counters["floor_peak_resident_10000"] = Floor10000.Resident;
    // What stays behind for each page printed. The floor's is cairo's own:
    // its PDF writer keeps, until the file is finished, the offsets of the
    // page's four objects, the page's object number, height and label, 52
    // bytes in arrays that double as they fill (85 a page at 10,000 pages).
    // It is counted from 100 pages printed after the 10,000, in the same
    // process: glibc's thread cache keeps up to seven freed blocks of each
    // small size, which mallinfo2 counts as in use, and it fills over the
    // first thousands of pages, by some 50 kB more for ours than for the
    // floor, whose blocks come in fewer sizes.
    State.counters["heap_bytes_per_page"] = (Ours10000.Heap - Ours10000.HeapAgain) / 9900;
    State.counters["floor_heap_bytes_per_page"] = (Floor10000.Heap - Floor10000.HeapAgain) / 9900;
    State.counters["heap_ratio"] = Ours10000.Heap / Ours100.Heap;
    State.counters["resident_ratio"] = Ours10000.Resident / Ours100.Resident;
    State.counters["heap_vs_floor"] = Ours10000.Heap / Floor10000.Heap;
    State.counters["resident_vs_floor"] = Ours10000.Resident / Floor10000.Resident;
  }
}
BENCHMARK(BM_W1Memory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The heap as vynreport's main sets it, for both sides alike.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  try {
    Self = fs::read_symlink("/proc/self/exe").string();
    if (argc == 4 && std::strcmp(argv[1], "--w1-memory") == 0)
      return MeasureMemory(argv[2], std::stoi(argv[3]));
    // Pages of one side to look at: --w1-print ours|floor PAGES OUT.pdf
    if (argc == 5 && std::strcmp(argv[1], "--w1-print") == 0) {
      if (std::strcmp(argv[2], "ours") == 0)
        PrintOurs(std::stoi(argv[3]), argv[4]);
      else
        PrintFloor(std::stoi(argv[3]), argv[4]);
      return 0;
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_w1: %s\n", E.what());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
