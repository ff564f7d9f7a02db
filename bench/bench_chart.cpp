// A 12-bar chart with title, axes and legend: the library's two picture paths
// against a hand-written cairo program that draws the same primitives at
// hard-coded coordinates with the same fonts, text laid out by pango.
//
// The hand-written side gets the chart's primitives from one recording made
// before timing starts and shapes its texts once, so it does no layout at
// all while timed: it is the floor that the library's paths are measured
// against (goal: at most 1.25x, bench/bars.txt).
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BenchScratch.h"
#include "vcl/Graphics.h"
#include "vynchart/VynChart.h"
#include "vynchart/VynSeries.h"

namespace {

class TBenchOwner : public TComponent {
  VCL_DECLARE_CLASS(TBenchOwner, TComponent)
 public:
  explicit TBenchOwner(TComponent* AOwner) : TComponent(AOwner) {}
};
VCL_IMPLEMENT_CLASS(TBenchOwner) {}

const TRect ChartRect = Rect(0, 0, 640, 400);

struct TChartFixture {
  TBenchOwner Owner{nullptr};
  TVynChart* Chart = nullptr;
  TChartFixture() {
    Chart = new TVynChart(&Owner);
    Chart->SetView3D(false);
    Chart->Title()->Lines()->SetText("Revenue by month, 2026");
    auto* S = new TVynBarSeries(&Owner);
    S->SetTitle("Revenue");
    const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int I = 0; I < 12; ++I) S->Add(100 + (I * 37) % 90, Months[I]);
    S->AttachToChart(Chart);
  }
};

// ---------------------------------------------------------------------------
// The hand-written program: primitives with their state, drawn with cairo.

struct TOp {
  enum Kind { Fill, Stroke, Text } K = Fill;
  double R = 0, G = 0, B = 0;
  double Width = 1;
  std::vector<double> Pts;  // rectangle: x, y, w, h; path: x0, y0, x1, y1, ...
  bool Rect = false;
  bool Closed = false;
  int Font = 0;
  std::string Str;
};

struct TProgram {
  std::vector<std::string> Fonts;  // pango font descriptions
  std::vector<TOp> Ops;
};

TOp MakeOp(TOp::Kind K) {
  TOp Op;
  Op.K = K;
  return Op;
}

void SetColor(TOp& Op, TColor C) {
  C = ColorToRGB(C);
  Op.R = GetRValue(C) / 255.0;
  Op.G = GetGValue(C) / 255.0;
  Op.B = GetBValue(C) / 255.0;
}

// Turns a recording into the program's hard-coded primitives.
TProgram Compile(const TMetafile& M) {
  TProgram P;
  TColor Pen = clBlack, Brush = clWhite, FontColor = clBlack;
  int PenWidth = 1, Font = 0;
  bool PenClear = false, BrushClear = false;
  TPoint Pos;
  std::map<std::string, int> FontIndex;
  for (const TMetafileRecord& R : M.Records()) {
    const auto& A = R.Args;
    switch (R.Kind) {
      case mrSelectPen:
        Pen = A[0];
        PenClear = A[1] == static_cast<int>(psClear);
        PenWidth = std::max(1, A[3]);
        break;
      case mrSelectBrush:
        Brush = A[0];
        BrushClear = A[1] == static_cast<int>(bsClear);
        break;
      case mrSelectFont: {
        std::string Desc =
            R.Text + ((A[1] & 1) ? " Bold " : " ") + std::to_string(A[0] / 64.0) + "px";
        auto [It, New] = FontIndex.emplace(Desc, static_cast<int>(P.Fonts.size()));
        if (New) P.Fonts.push_back(Desc);
        Font = It->second;
        FontColor = A[2];
        break;
      }
      case mrMoveTo: Pos = {A[0], A[1]}; break;
      case mrLineTo: {
        TOp Op = MakeOp(TOp::Stroke);
        SetColor(Op, Pen);
        Op.Width = PenWidth;
        Op.Pts = {Pos.X + 0.5, Pos.Y + 0.5, A[0] + 0.5, A[1] + 0.5};
        if (!PenClear) P.Ops.push_back(Op);
        Pos = {A[0], A[1]};
        break;
      }
      case mrFillRect: {
        TOp Op = MakeOp(TOp::Fill);
        SetColor(Op, Brush);
        Op.Rect = true;
        Op.Pts = {double(A[0]), double(A[1]), double(A[2] - A[0]), double(A[3] - A[1])};
        P.Ops.push_back(Op);
        break;
      }
      case mrRectangle: {
        TOp Op = MakeOp(TOp::Fill);
        Op.Rect = true;
        Op.Pts = {double(A[0]), double(A[1]), double(A[2] - A[0]), double(A[3] - A[1])};
        if (!BrushClear) {
          SetColor(Op, Brush);
          P.Ops.push_back(Op);
        }
        if (!PenClear) {
          Op.K = TOp::Stroke;
          SetColor(Op, Pen);
          Op.Pts = {A[0] + 0.5, A[1] + 0.5, double(A[2] - A[0] - 1), double(A[3] - A[1] - 1)};
          P.Ops.push_back(Op);
        }
        break;
      }
      case mrPolygon:
      case mrPolyline: {
        TOp Op = MakeOp(R.Kind == mrPolygon && !BrushClear ? TOp::Fill : TOp::Stroke);
        SetColor(Op, Op.K == TOp::Fill ? Brush : Pen);
        Op.Closed = R.Kind == mrPolygon;
        for (std::size_t I = 1; I + 1 < A.size(); I += 2)
          Op.Pts.insert(Op.Pts.end(), {double(A[I]), double(A[I + 1])});
        P.Ops.push_back(Op);
        break;
      }
      case mrTextOut: {
        TOp Op = MakeOp(TOp::Text);
        SetColor(Op, FontColor);
        Op.Font = Font;
        Op.Pts = {double(A[0]), double(A[1])};
        Op.Str = R.Text;
        P.Ops.push_back(Op);
        break;
      }
      default: break;
    }
  }
  return P;
}

// The program made ready for one kind of target as the best hand-written
// cairo client would have it: every text shaped once into its own pango
// layout, and consecutive fills or strokes of the same colour and width
// joined into one run, so that drawing a chart again shapes nothing and
// makes few cairo calls.
class TPreparedProgram {
 public:
  // Cr is a context of the kind of surface the program will draw on (its
  // font options decide the shaping).
  TPreparedProgram(const TProgram& P, cairo_t* Cr) {
    std::vector<PangoFontDescription*> Fonts;
    for (const std::string& F : P.Fonts)
      Fonts.push_back(pango_font_description_from_string(F.c_str()));
    for (const TOp& Op : P.Ops) {
      if (Op.K == TOp::Text) {
        PangoLayout* L = pango_cairo_create_layout(Cr);
        pango_layout_set_font_description(L, Fonts[static_cast<std::size_t>(Op.Font)]);
        pango_layout_set_text(L, Op.Str.c_str(), static_cast<int>(Op.Str.size()));
        pango_layout_get_extents(L, nullptr, nullptr);  // shape now, not while drawing
        FRuns.push_back({&Op, L, {}});
        continue;
      }
      TRun* Last = FRuns.empty() ? nullptr : &FRuns.back();
      if (!Last || Last->Layout || Last->First->K != Op.K || Last->First->R != Op.R ||
          Last->First->G != Op.G || Last->First->B != Op.B || Last->First->Width != Op.Width) {
        FRuns.push_back({&Op, nullptr, {}});
        Last = &FRuns.back();
      }
      Last->Parts.push_back(&Op);
    }
    for (PangoFontDescription* D : Fonts) pango_font_description_free(D);
    for (const TRun& R : FRuns)
      if (R.Layout) FTextsByColor.push_back(&R);
    std::stable_sort(FTextsByColor.begin(), FTextsByColor.end(), [](const TRun* A, const TRun* B) {
      return std::tie(A->First->R, A->First->G, A->First->B) <
             std::tie(B->First->R, B->First->G, B->First->B);
    });
  }
  ~TPreparedProgram() {
    for (const TRun& R : FRuns)
      if (R.Layout) g_object_unref(R.Layout);
  }
  TPreparedProgram(const TPreparedProgram&) = delete;
  TPreparedProgram& operator=(const TPreparedProgram&) = delete;

  // For a PDF page in points, Scale points to a pixel: shapes go in page
  // coordinates (the writer then saves no matrix around each stroke), every
  // rectangle is its own fill under its run's colour (shorter to write than
  // its part of a long path), and the texts, which lie on top, come last,
  // those of one colour together, so that they share one text object.
  void RunPdf(cairo_t* Cr, double Scale) const {
    for (const TRun& R : FRuns) {
      if (R.Layout) continue;
      cairo_set_source_rgb(Cr, R.First->R, R.First->G, R.First->B);
      for (const TOp* Op : R.Parts) {
        if (Op->Rect) {
          cairo_rectangle(Cr, Op->Pts[0] * Scale, Op->Pts[1] * Scale, Op->Pts[2] * Scale,
                          Op->Pts[3] * Scale);
          if (R.First->K == TOp::Fill) cairo_fill(Cr);
          continue;
        }
        cairo_move_to(Cr, Op->Pts[0] * Scale, Op->Pts[1] * Scale);
        for (std::size_t I = 2; I + 1 < Op->Pts.size(); I += 2)
          cairo_line_to(Cr, Op->Pts[I] * Scale, Op->Pts[I + 1] * Scale);
        if (Op->Closed) cairo_close_path(Cr);
        if (R.First->K == TOp::Fill) cairo_fill(Cr);
      }
      if (R.First->K == TOp::Stroke) {
        cairo_set_line_width(Cr, R.First->Width * Scale);
        cairo_stroke(Cr);
      }
    }
    cairo_save(Cr);
    cairo_scale(Cr, Scale, Scale);
    for (const TRun* R : FTextsByColor) {
      cairo_set_source_rgb(Cr, R->First->R, R->First->G, R->First->B);
      cairo_move_to(Cr, R->First->Pts[0], R->First->Pts[1]);
      pango_cairo_show_layout(Cr, R->Layout);
    }
    cairo_restore(Cr);
  }

  void Run(cairo_t* Cr) const {
    for (const TRun& R : FRuns) {
      cairo_set_source_rgb(Cr, R.First->R, R.First->G, R.First->B);
      if (R.Layout) {
        cairo_move_to(Cr, R.First->Pts[0], R.First->Pts[1]);
        pango_cairo_show_layout(Cr, R.Layout);
        continue;
      }
      for (const TOp* Op : R.Parts) {
        if (Op->Rect) {
          cairo_rectangle(Cr, Op->Pts[0], Op->Pts[1], Op->Pts[2], Op->Pts[3]);
          continue;
        }
        cairo_move_to(Cr, Op->Pts[0], Op->Pts[1]);
        for (std::size_t I = 2; I + 1 < Op->Pts.size(); I += 2)
          cairo_line_to(Cr, Op->Pts[I], Op->Pts[I + 1]);
        if (Op->Closed) cairo_close_path(Cr);
      }
      if (R.First->K == TOp::Fill) {
        cairo_fill(Cr);
      } else {
        cairo_set_line_width(Cr, R.First->Width);
        cairo_stroke(Cr);
      }
    }
  }

 private:
  struct TRun {
    const TOp* First;
    PangoLayout* Layout;            // a text
    std::vector<const TOp*> Parts;  // or the shapes of one fill or stroke
  };
  std::vector<TRun> FRuns;
  std::vector<const TRun*> FTextsByColor;
};

const TProgram& HandProgram() {
  static const TProgram Program = [] {
    TChartFixture F;
    TOwned<TMetafile> M(F.Chart->VynCreateMetafile(true, ChartRect));
    return Compile(*M);
  }();
  return Program;
}

std::filesystem::path PdfPath(const char* Name) {
  return BenchScratch() / (std::string("bench_chart_") + Name + ".pdf");
}

// ---------------------------------------------------------------------------

void BM_LibraryMetafileToPdf(benchmark::State& State) {
  TChartFixture F;
  TPdfCanvas Page(PdfPath("library"), ChartRect.Width(), ChartRect.Height(), 96);
  for (auto _ : State) {
    TOwned<TMetafile> M(F.Chart->VynCreateMetafile(true, ChartRect));
    Page.StretchDraw(ChartRect, M.get());
    Page.NewPage();
  }
  Page.Finish();
}
BENCHMARK(BM_LibraryMetafileToPdf)->Unit(benchmark::kMicrosecond);

// The recording alone (layout and records, no output), to tell the two
// halves of the metafile path apart.
void BM_LibraryMetafileRecordOnly(benchmark::State& State) {
  TChartFixture F;
  for (auto _ : State) {
    TOwned<TMetafile> M(F.Chart->VynCreateMetafile(true, ChartRect));
    benchmark::DoNotOptimize(M.get());
  }
}
BENCHMARK(BM_LibraryMetafileRecordOnly)->Unit(benchmark::kMicrosecond);

void BM_HandCairoPdf(benchmark::State& State) {
  const TProgram& P = HandProgram();
  cairo_surface_t* S =
      cairo_pdf_surface_create(PdfPath("hand").c_str(), ChartRect.Width(), ChartRect.Height());
  cairo_t* Cr = cairo_create(S);
  const TPreparedProgram Prepared(P, Cr);
  for (auto _ : State) {
    // PDF points: 72 per inch against the chart's 96.
    Prepared.RunPdf(Cr, 72.0 / 96.0);
    cairo_show_page(Cr);
  }
  cairo_destroy(Cr);
  cairo_surface_finish(S);
  cairo_surface_destroy(S);
}
BENCHMARK(BM_HandCairoPdf)->Unit(benchmark::kMicrosecond);

void BM_LibraryBitmap(benchmark::State& State) {
  TChartFixture F;
  for (auto _ : State) {
    TOwned<TBitmap> B(F.Chart->VynCreateBitmap(clWhite, ChartRect, pfDevice));
    benchmark::DoNotOptimize(B.get());
  }
}
BENCHMARK(BM_LibraryBitmap)->Unit(benchmark::kMicrosecond);

void BM_HandCairoBitmap(benchmark::State& State) {
  cairo_surface_t* Scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* ScratchCr = cairo_create(Scratch);
  const TPreparedProgram Prepared(HandProgram(), ScratchCr);
  for (auto _ : State) {
    cairo_surface_t* S =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, ChartRect.Width(), ChartRect.Height());
    cairo_t* Cr = cairo_create(S);
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    Prepared.Run(Cr);
    cairo_destroy(Cr);
    benchmark::DoNotOptimize(S);
    cairo_surface_destroy(S);
  }
  cairo_destroy(ScratchCr);
  cairo_surface_destroy(Scratch);
}
BENCHMARK(BM_HandCairoBitmap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
