// A label report printed to PDF: time per page must stay flat from 100 to
// 10,000 pages, and so must the memory the print holds (pages stream to the
// file, nothing of a finished page stays).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Forms.h"

namespace {

// A sheet of address labels: three columns of eight labels on each page,
// each label four lines of text in a frame; one detail band per page.
class TLabelReport {
 public:
  TLabelReport() : FForm(std::make_unique<TForm>(nullptr)) {
    FReport = new TQuickRep(FForm.get());
    FReport->SetParent(FForm.get());
    auto* Header = AddBand(rbPageHeader, 10);
    auto* Page = new TQRSysData(FForm.get());
    Page->SetParent(Header);
    Page->SetData(qrsPageNumber);
    Page->SetText("Sheet ");
    Page->Size()->SetWidth(40);
    Page->Size()->SetHeight(6);
    auto* Detail = AddBand(rbDetail, 264);
    for (int Row = 0; Row < 8; ++Row)
      for (int Col = 0; Col < 3; ++Col)
        for (int Line = 0; Line < 4; ++Line) {
          auto* L = new TQRLabel(FForm.get());
          L->SetParent(Detail);
          L->SetCaption(Line == 0 ? "Ms Jane Example" : Line == 1 ? "12 Harbour Road"
                                                     : Line == 2 ? "Port Town 4021"
                                                                 : "United Kingdom");
          L->Size()->SetLeft(Col * 63.0L + 3);
          L->Size()->SetTop(Row * 33.0L + 3 + Line * 6);
          L->Size()->SetWidth(57);
          L->Size()->SetHeight(5);
          if (Line == 0) {
            L->Frame()->SetDrawTop(true);
            L->Frame()->SetDrawLeft(true);
          }
        }
    FReport->OnNeedData = TQROnNeedDataEvent([this](TObject*, bool& More) {
      More = FLeft > 0;
      if (More) --FLeft;
      SampleHeap();
    });
    FReport->SetPrintDateTime(std::chrono::system_clock::from_time_t(0));
  }

  // Prints Pages pages and returns the most heap in use while printing.
  std::size_t Print(int Pages, const std::filesystem::path& File) {
    FLeft = Pages;
    FPeak = 0;
    FReport->Print(File);
    if (FReport->PageCount() != Pages) throw std::runtime_error("wrong page count");
    return FPeak;
  }

 private:
  TQRBand* AddBand(TQRBandType Type, long double Height) {
    auto* B = new TQRBand(FForm.get());
    B->SetBandType(Type);
    B->Size()->SetHeight(Height);
    B->SetParent(FReport);
    return B;
  }
  void SampleHeap() {
    const struct mallinfo2 M = mallinfo2();
    FPeak = std::max(FPeak, M.uordblks + M.hblkhd);
  }

  std::unique_ptr<TForm> FForm;
  TQuickRep* FReport;
  int FLeft = 0;
  std::size_t FPeak = 0;
};

std::filesystem::path OutFile() {
  return std::filesystem::temp_directory_path() / "bench-label-report.pdf";
}

// Reported time is per page.
void BM_LabelReport(benchmark::State& State) {
  TLabelReport Report;
  const int Pages = static_cast<int>(State.range(0));
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Report.Print(Pages, OutFile());
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    State.SetIterationTime(Elapsed.count() / Pages);
  }
  State.counters["pages"] = Pages;
  State.counters["file_bytes_per_page"] =
      static_cast<double>(std::filesystem::file_size(OutFile())) / Pages;
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_LabelReport)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Iterations(1);

// Peak heap of a 10,000-page print over that of a 100-page print.
void BM_LabelReportMemory(benchmark::State& State) {
  TLabelReport Report;
  Report.Print(10, OutFile());  // fonts and caches settle first
  double Ratio = 0;
  for (auto _ : State) {
    const std::size_t Small = Report.Print(100, OutFile());
    const std::size_t Large = Report.Print(10000, OutFile());
    Ratio = static_cast<double>(Large) / static_cast<double>(Small);
    State.counters["peak_heap_100_pages"] = static_cast<double>(Small);
    State.counters["peak_heap_10000_pages"] = static_cast<double>(Large);
  }
  State.counters["peak_heap_ratio"] = Ratio;
  std::filesystem::remove(OutFile());
}
BENCHMARK(BM_LabelReportMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
