// Recording primitives into a metafile and replaying it, against drawing the
// same primitives directly, onto an image and onto PDF pages. Each run times
// both ways in the same iterations and reports their ratio (goal: at most
// 1.10) and, for PDF, the ratio of the file sizes (goal: at most 1.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "BenchScratch.h"
#include "vcl/Graphics.h"

namespace {

// Draws one fixed sequence of primitives either straight onto a target or through a metafile that
// is then replayed onto it. DrawPrimitives depends only on its count and seed, so both ways get
// identical work. BM_Image runs both on bitmaps, while BM_Pdf calls WritePdf once for each way and
// also compares the files. Only the metafile way is reported as the iteration time; the direct way
// shows up in the counters.
constexpr int PageWidth = 1000, PageHeight = 700, PerPage = 1000;

// Lines, rectangles and text runs in turn; labels repeat, as axis labels do.
void DrawPrimitives(TCanvas& C, int Count, int Seed) {
  static const char* const Labels[] = {"Q1 2026", "Q2 2026", "Q3 2026", "Q4 2026", "Revenue",
                                       "Cost",    "Margin",  "North",   "South",   "Total"};
  C.Font()->SetHeight(-12);
  for (int I = 0; I < Count; ++I) {
    const int K = I + Seed;
    // The moduli keep shapes on the page: X stays below 920 and Y below 660. With Seed 0, I = 30
    // draws a gray line from (190, 270) to (250, 280).
    const int X = (K * 37) % (PageWidth - 80), Y = (K * 53) % (PageHeight - 40);
    // The kind of shape follows I, not K, so each call starts with a line whatever its seed.
    switch (I % 3) {
      case 0:
        C.Pen()->SetColor(K % 2 ? clNavy : clGray);
        C.MoveTo(X, Y);
        C.LineTo(X + 60, Y + (K % 7) * 5);
        break;
      case 1:
        // The text case leaves the brush clear on the same canvas, so the solid style must be set
        // again before a rectangle is filled.
        C.Brush()->SetStyle(bsSolid);
        C.Brush()->SetColor(K % 4 ? clTeal : clMaroon);
        C.Rectangle(X, Y, X + 30, Y + 20);
        break;
      default:
        C.Brush()->SetStyle(bsClear);
        C.TextOut(X, Y, Labels[K % 10]);
        break;
    }
  }
}

double Seconds(std::chrono::steady_clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

void BM_Image(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  TBitmap Direct(PageWidth, PageHeight), Replayed(PageWidth, PageHeight);
  double DirectTime = 0, MetafileTime = 0;
  for (auto _ : State) {
    auto T0 = std::chrono::steady_clock::now();
    DrawPrimitives(*Direct.Canvas(), N, 0);
    auto T1 = std::chrono::steady_clock::now();
    TMetafile M;
    M.SetWidth(PageWidth);
    M.SetHeight(PageHeight);
    {
      // The inner scope destroys the recorder before the replay: in the VCL a metafile canvas
      // hands over its drawing when it is destroyed.
      TMetafileCanvas Recorder(&M);
      DrawPrimitives(Recorder, N, 0);
    }
    Replayed.Canvas()->StretchDraw(Rect(0, 0, PageWidth, PageHeight), &M);
    auto T2 = std::chrono::steady_clock::now();
    DirectTime += Seconds(T1 - T0);
    MetafileTime += Seconds(T2 - T1);
    // T2 is taken while M still exists, so freeing the metafile is not in this time; in WritePdf
    // it is.
    State.SetIterationTime(Seconds(T2 - T1));
  }
  State.counters["direct_ms"] = 1000 * DirectTime / static_cast<double>(State.iterations());
  State.counters["time_ratio"] = MetafileTime / DirectTime;
}

std::uintmax_t WritePdf(const std::filesystem::path& File, int N, bool ViaMetafile) {
  TPdfCanvas Pdf(File, PageWidth, PageHeight, 96);
  // A count of 2500 gives pages of 1000, 1000 and 500. Passing Done as the seed carries the
  // sequence on across pages instead of repeating the first.
  for (int Done = 0, Page = 0; Done < N; Done += PerPage, ++Page) {
    if (Page > 0) Pdf.NewPage();
    const int Count = std::min(PerPage, N - Done);
    if (!ViaMetafile) {
      DrawPrimitives(Pdf, Count, Done);
      continue;
    }
    TMetafile M;
    M.SetWidth(PageWidth);
    M.SetHeight(PageHeight);
    {
      TMetafileCanvas Recorder(&M);
      DrawPrimitives(Recorder, Count, Done);
    }
    Pdf.StretchDraw(Rect(0, 0, PageWidth, PageHeight), &M);
  }
  // The size is read only after Finish, when the document is complete.
  Pdf.Finish();
  return std::filesystem::file_size(File);
}

void BM_Pdf(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  const std::filesystem::path& Dir = BenchScratch();
  const std::filesystem::path DirectFile = Dir / "bench_metafile_direct.pdf";
  const std::filesystem::path MetafileFile = Dir / "bench_metafile_replay.pdf";
  double DirectTime = 0, MetafileTime = 0;
  std::uintmax_t DirectSize = 0, MetafileSize = 0;
  for (auto _ : State) {
    auto T0 = std::chrono::steady_clock::now();
    DirectSize = WritePdf(DirectFile, N, false);
    auto T1 = std::chrono::steady_clock::now();
    MetafileSize = WritePdf(MetafileFile, N, true);
    auto T2 = std::chrono::steady_clock::now();
    DirectTime += Seconds(T1 - T0);
    MetafileTime += Seconds(T2 - T1);
    State.SetIterationTime(Seconds(T2 - T1));
  }
  State.counters["direct_ms"] = 1000 * DirectTime / static_cast<double>(State.iterations());
  State.counters["time_ratio"] = MetafileTime / DirectTime;
  // The sizes are those of the last iteration, while the times are summed over all.
  State.counters["size_ratio"] = static_cast<double>(MetafileSize) / static_cast<double>(DirectSize);
  State.counters["pdf_kib"] = static_cast<double>(MetafileSize) / 1024;
  std::filesystem::remove(DirectFile);
  std::filesystem::remove(MetafileFile);
}

}  // namespace

BENCHMARK(BM_Image)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
