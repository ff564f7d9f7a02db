// An address-label report printed to PDF: time per page must stay flat from
// 100 to 10,000 pages, and so must the memory the process holds (pages
// stream to the file; nothing of a finished page stays).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "MemoryUse.h"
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
    FCustomer = 0;
    FSample = Sample;
    PeakResident = 0;
    PeakHeap = 0;
    FReport->Print(File);
    if (FReport->PageCount() != Pages) throw std::runtime_error("wrong page count");
  }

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

  void NextRow(bool& More) {
    More = FRowsLeft > 0;
    if (!More) return;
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
  int FCustomer = 0;
  bool FSample = false;
};

std::filesystem::path OutFile() {
  return std::filesystem::temp_directory_path() /
         ("bench-label-report-" + std::to_string(getpid()) + ".pdf");
}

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
// The short report runs a few times so that one noisy run does not decide.
BENCHMARK(BM_LabelReport)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelReport)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
  }
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_LabelReportMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
