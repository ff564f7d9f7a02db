// An address-label report printed to PDF: time per page must stay flat from
// 100 to 10,000 pages, and so must the memory the process holds (pages
// stream to the file; nothing of a finished page stays). The floor draws the
// same sheets by hand with cairo and pango.
//
// The bars' ratios are measured within one run, both sides taking turns
// (PairedTime.h), so that a load on the machine slows both alike.
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchScratch.h"
#include "MemoryUse.h"
#include "PairedTime.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Forms.h"

namespace {

// Sheets of address labels: a page header with the sheet number, then rows
// of three labels, eight rows a page. The application feeds one row per
// detail band through OnNeedData, as it would from its customer list.
class TLabelReport {
 public:
  static constexpr int RowsPerPage = 8;

  TLabelReport() : FForm(MakeOwned<TForm>(nullptr)) {
    FReport = new TQuickRep(FForm.get());
    FReport->SetParent(FForm.get());
    auto* Header = AddBand(rbPageHeader, 10);
    auto* Sheet = new TQRSysData(FForm.get());
    Sheet->SetParent(Header);
    Sheet->SetData(qrsPageNumber);
    Sheet->SetText("Sheet ");
    Sheet->Size()->SetWidth(40);
    Sheet->Size()->SetHeight(6);
    auto* Row = AddBand(rbDetail, 33);
    for (int Col = 0; Col < 3; ++Col)
      for (int Line = 0; Line < 4; ++Line) {
        auto* L = new TQRLabel(FForm.get());
        L->SetParent(Row);
        L->Size()->SetLeft(Col * 63.0L + 3);
        L->Size()->SetTop(3 + Line * 6);
        L->Size()->SetWidth(57);
        L->Size()->SetHeight(5);
        if (Line == 0) {
          L->Frame()->SetDrawTop(true);
          L->Frame()->SetDrawLeft(true);
        }
        FLines[Col][Line] = L;
      }
    FReport->OnNeedData = TQROnNeedDataEvent([this](TObject*, bool& More) { NextRow(More); });
    FReport->SetPrintDateTime(std::chrono::system_clock::from_time_t(0));
  }

  // Prints Pages pages; afterwards PeakResident and PeakHeap hold the most
  // the process held while it printed.
  void Print(int Pages, const std::filesystem::path& File, bool Sample) {
    FRowsLeft = Pages * RowsPerPage;
    FRowsDone = 0;
    FCustomer = 0;
    FSample = Sample;
    PeakResident = 0;
    PeakHeap = 0;
    FReport->Print(File);
    if (FReport->PageCount() != Pages) throw std::runtime_error("wrong page count");
  }

  std::size_t PeakResident = 0;
  std::size_t PeakHeap = 0;
  // Called with the page number before the rows of each page are fed.
  std::function<void(int)> EachPage;

 private:
  TQRBand* AddBand(TQRBandType Type, long double Height) {
    auto* B = new TQRBand(FForm.get());
    B->SetBandType(Type);
    B->Size()->SetHeight(Height);
    B->SetParent(FReport);
    return B;
  }

  void NextRow(bool& More) {
    More = FRowsLeft > 0;
    if (!More) return;
    if (FRowsDone++ % RowsPerPage == 0 && EachPage) EachPage(FRowsDone / RowsPerPage + 1);
    --FRowsLeft;
    for (auto& Label : FLines) {
      const std::string N = std::to_string(++FCustomer);
      Label[0]->SetCaption("Customer " + N);
      Label[1]->SetCaption(N + " Harbour Road");
      Label[2]->SetCaption("Port Town " + std::to_string(1000 + FCustomer % 8000));
      Label[3]->SetCaption("United Kingdom");
    }
    if (FSample) {
      PeakResident = std::max(PeakResident, ResidentBytes());
      PeakHeap = std::max(PeakHeap, HeapBytes());
    }
  }

  TOwned<TForm> FForm;
  TQuickRep* FReport;
  TQRLabel* FLines[3][4] = {};
  int FRowsLeft = 0;
  int FRowsDone = 0;
  int FCustomer = 0;
  bool FSample = false;
};

std::filesystem::path OutFile() { return BenchScratch() / "bench-label-report.pdf"; }

// Reported time is per page.
void BM_LabelReport(benchmark::State& State) {
  TLabelReport Report;
  const int Pages = static_cast<int>(State.range(0));
  Report.Print(10, OutFile(), false);  // fonts and caches settle first
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Report.Print(Pages, OutFile(), false);
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Pages);
  }
  State.counters["pages"] = Pages;
  State.counters["file_bytes_per_page"] =
      static_cast<double>(std::filesystem::file_size(OutFile())) / Pages;
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_LabelReport)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Time per page of a 10,000-page print against a 100-page print of another
// report, measured together: every 500 pages the long print waits while the
// short one prints its 100 pages, so that both see the machine as it is over
// the whole run. Each side's time is its processor time over all its pages.
void BM_LabelReportGrowth(benchmark::State& State) {
  constexpr int LongPages = 10000, ShortPages = 100, Every = 500;
  const std::filesystem::path ShortFile = BenchScratch() / "bench-label-report-short.pdf";
  TLabelReport Long, Short;
  Long.Print(10, OutFile(), false);
  Short.Print(10, ShortFile, false);
  for (auto _ : State) {
    double ShortTime = 0;
    int ShortRuns = 0;
    Long.EachPage = [&](int Page) {
      if (Page % Every != 0) return;
      const double Start = ThreadSeconds();
      Short.Print(ShortPages, ShortFile, false);
      ShortTime += ThreadSeconds() - Start;
      ++ShortRuns;
    };
    const double Start = ThreadSeconds();
    Long.Print(LongPages, OutFile(), false);
    const double LongTime = ThreadSeconds() - Start - ShortTime;
    Long.EachPage = nullptr;
    State.SetIterationTime(LongTime + ShortTime);
    State.counters["time_ratio"] =
        (LongTime / LongPages) / (ShortTime / (static_cast<double>(ShortRuns) * ShortPages));
    State.counters["long_us_per_page"] = 1e6 * LongTime / LongPages;
    State.counters["short_us_per_page"] = 1e6 * ShortTime / (ShortRuns * ShortPages);
  }
  std::filesystem::remove(OutFile());
  std::filesystem::remove(ShortFile);
}
BENCHMARK(BM_LabelReportGrowth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the same sheets drawn by hand with cairo and pango onto an A4
// PDF, one layout reused for every text (each new text is shaped once, as it
// must be) and each sheet's frame lines stroked as one path. EachPage, when
// given, runs after every page.
void PrintFloor(int Pages, const std::filesystem::path& File,
                const std::function<void()>& EachPage = {}) {
  const double Mm = 72 / 25.4;
  cairo_surface_t* Surface = cairo_pdf_surface_create(File.c_str(), 210 * Mm, 297 * Mm);
  cairo_t* C = cairo_create(Surface);
  PangoLayout* Layout = pango_cairo_create_layout(C);
  PangoFontDescription* Font = pango_font_description_from_string("DejaVu Sans 10");
  pango_layout_set_font_description(Layout, Font);
  pango_font_description_free(Font);
  auto Text = [&](const std::string& S, double X, double Y) {
    pango_layout_set_text(Layout, S.c_str(), static_cast<int>(S.size()));
    cairo_move_to(C, X * Mm, Y * Mm);
    pango_cairo_show_layout(C, Layout);
  };
  int Customer = 0;
  for (int Page = 1; Page <= Pages; ++Page) {
    const double Top = 20;  // below the margin and the 10 mm page header
    Text("Sheet " + std::to_string(Page), 10, 10);
    for (int Row = 0; Row < TLabelReport::RowsPerPage; ++Row)
      for (int Col = 0; Col < 3; ++Col) {
        const double X = 10 + Col * 63.0 + 3, Y = Top + Row * 33 + 3;
        const std::string N = std::to_string(++Customer);
        Text("Customer " + N, X, Y);
        Text(N + " Harbour Road", X, Y + 6);
        Text("Port Town " + std::to_string(1000 + Customer % 8000), X, Y + 12);
        Text("United Kingdom", X, Y + 18);
        cairo_move_to(C, X * Mm, (Y + 5) * Mm);
        cairo_line_to(C, X * Mm, Y * Mm);
        cairo_line_to(C, (X + 57) * Mm, Y * Mm);
      }
    cairo_set_line_width(C, 0.75);
    cairo_stroke(C);
    cairo_show_page(C);
    if (EachPage) EachPage();
  }
  g_object_unref(Layout);
  cairo_destroy(C);
  cairo_surface_finish(Surface);
  cairo_surface_destroy(Surface);
}

// Reported time is per page, as for the report.
void BM_FloorLabels(benchmark::State& State) {
  const int Pages = static_cast<int>(State.range(0));
  PrintFloor(10, OutFile());
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    PrintFloor(Pages, OutFile());
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Pages);
  }
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_FloorLabels)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 100 pages of the report against the floor's 100, in turns.
void BM_LabelReportVsFloor(benchmark::State& State) {
  TLabelReport Report;
  const std::filesystem::path FloorFile = BenchScratch() / "bench-label-floor.pdf";
  PairedRatio(
      State,
      [&] {
        const double Start = ThreadSeconds();
        Report.Print(100, OutFile(), false);
        return ThreadSeconds() - Start;
      },
      [&] {
        const double Start = ThreadSeconds();
        PrintFloor(100, FloorFile);
        return ThreadSeconds() - Start;
      });
  std::filesystem::remove(OutFile());
  std::filesystem::remove(FloorFile);
}
BENCHMARK(BM_LabelReportVsFloor)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor's peak heap while printing Pages pages.
std::size_t FloorPeakHeap(int Pages) {
  std::size_t Peak = 0;
  PrintFloor(Pages, OutFile(), [&Peak] { Peak = std::max(Peak, HeapBytes()); });
  return Peak;
}

// Peak resident memory and peak heap while printing 10,000 pages over those
// while printing 100, in one process after the same warm-up.
void BM_LabelReportMemory(benchmark::State& State) {
  TLabelReport Report;
  Report.Print(10, OutFile(), false);
  for (auto _ : State) {
    Report.Print(100, OutFile(), true);
    const std::size_t Small = Report.PeakResident;
    const std::size_t SmallHeap = Report.PeakHeap;
    Report.Print(10000, OutFile(), true);
    State.counters["peak_resident_100_pages"] = static_cast<double>(Small);
    State.counters["peak_resident_10000_pages"] = static_cast<double>(Report.PeakResident);
    State.counters["peak_heap_100_pages"] = static_cast<double>(SmallHeap);
    State.counters["peak_heap_10000_pages"] = static_cast<double>(Report.PeakHeap);
    State.counters["peak_memory_ratio"] =
        static_cast<double>(Report.PeakResident) / static_cast<double>(Small);
    // The heap alone: resident size hides growth behind pages the allocator keeps.
    State.counters["peak_heap_ratio"] =
        static_cast<double>(Report.PeakHeap) / static_cast<double>(SmallHeap);
    // cairo's PDF writer keeps a little of every page until the file is
    // finished, the floor's too: the report's heap may grow by what the
    // floor's grows by, no more. Both growths start from 100 pages printed
    // after a long print: glibc's thread cache keeps up to seven freed
    // blocks of each small size, which mallinfo2 counts as in use, and it
    // fills over the first thousands of pages of a process (some 80 kB of
    // the report's before). The floor, printing after the report, finds it
    // full; so does the report's second 100.
    const std::size_t LongHeap = Report.PeakHeap;
    Report.Print(100, OutFile(), true);
    const double Growth = static_cast<double>(LongHeap) - static_cast<double>(Report.PeakHeap);
    const double FloorGrowth =
        static_cast<double>(FloorPeakHeap(10000)) - static_cast<double>(FloorPeakHeap(100));
    State.counters["heap_bytes_per_page"] = Growth / 9900;
    State.counters["floor_heap_bytes_per_page"] = FloorGrowth / 9900;
    State.counters["peak_heap_growth_vs_floor"] = Growth / FloorGrowth;
  }
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_LabelReportMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
