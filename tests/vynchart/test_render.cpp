// Drawing on known data, checked on the recorded drawing calls and on pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ChartTestUtil.h"
#include "vynchart/VynMath.h"
#include "vynchart/VynTools.h"

namespace {

// A flat chart of Owner holding a pie of Values, with no legend and no marks.
struct TFlatPie {
  TVynChart* Chart;
  TVynPieSeries* Pie;
};
TFlatPie FlatPie(TComponent* Owner, std::initializer_list<double> Values) {
  auto* C = new TVynChart(Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* Pie = AddSeries<TVynPieSeries>(C, Values);
  Pie->Marks()->SetVisible(false);
  return {C, Pie};
}

// The rectangles filled with Color, in drawing order, from a recording.
std::vector<TRect> FilledRects(const TMetafile& M, TColor Color) {
  std::vector<TRect> Out;
  TColor Brush = clWhite;
  for (const TMetafileRecord& R : M.Records()) {
    if (R.Kind == mrSelectBrush) Brush = R.Args[0];
    if (R.Kind == mrFillRect && Brush == Color)
      Out.push_back({R.Args[0], R.Args[1], R.Args[2], R.Args[3]});
  }
  return Out;
}

std::vector<TMetafileRecord> Texts(const TMetafile& M) {
  std::vector<TMetafileRecord> Out;
  for (const TMetafileRecord& R : M.Records())
    if (R.Kind == mrTextOut) Out.push_back(R);
  return Out;
}

struct TBarCase {
  const char* Name;
  bool Horizontal;
};
class BarRows : public ::testing::TestWithParam<TBarCase> {};

TEST_P(BarRows, BarsEndWhereTheirValuesLieOnTheAxis) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* S = AddSeries<TVynBarSeries>(C, {25, 50, 100, 0}, {"a", "b", "c", "d"});
  S->SetHorizontal(GetParam().Horizontal);
  TChartAxis* Values = GetParam().Horizontal ? C->BottomAxis() : C->LeftAxis();
  Values->SetMinMax(0, 100);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  const TRect P = C->ChartRect();
  const std::vector<TRect> Bars = FilledRects(*M, S->SeriesColor());
  ASSERT_EQ(Bars.size(), 4u);
  const double Values4[] = {25, 50, 100, 0};
  for (int I = 0; I < 4; ++I) {
    const TRect& B = Bars[static_cast<std::size_t>(I)];
    if (GetParam().Horizontal) {
      const double End = P.Left + (P.Right - P.Left) * Values4[I] / 100;
      EXPECT_NEAR(B.Left, P.Left, 0) << I;
      EXPECT_NEAR(B.Right, End, Values4[I] == 0 ? 1 : 0.5) << I;
    } else {
      const double Top = P.Bottom - (P.Bottom - P.Top) * Values4[I] / 100;
      EXPECT_EQ(B.Bottom, P.Bottom) << I;
      EXPECT_NEAR(B.Top, Top, Values4[I] == 0 ? 1 : 0.5) << I;
    }
  }
  // The full bar reaches the plot's far edge exactly.
  if (GetParam().Horizontal)
    EXPECT_EQ(Bars[2].Right, P.Right);
  else
    EXPECT_EQ(Bars[2].Top, P.Top);
}

INSTANTIATE_TEST_SUITE_P(Orientations, BarRows,
                         ::testing::Values(TBarCase{"Vertical", false}, TBarCase{"Horizontal", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BarPixels, TheBitmapShowsTheBarFromItsRowDown) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* S = AddSeries<TVynBarSeries>(C, {40});
  C->LeftAxis()->SetMinMax(0, 80);
  TOwned<TBitmap> B(C->VynCreateBitmap(clWhite, Rect(0, 0, 300, 200), pf24bit));
  const TRect P = C->ChartRect();
  const int X = (P.Left + P.Right) / 2;
  const int Row = static_cast<int>(std::lround(P.Bottom - (P.Bottom - P.Top) * 0.5));
  EXPECT_NE(B->Canvas()->Pixels(X, Row - 1), S->SeriesColor());
  EXPECT_EQ(B->Canvas()->Pixels(X, Row), S->SeriesColor());
  EXPECT_EQ(B->Canvas()->Pixels(X, P.Bottom - 1), S->SeriesColor());
}

TEST(StackedBars, EachSegmentStartsWhereThePreviousEnded) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);  // its symbols are filled in the series' colours too
  auto* A = AddSeries<TVynBarSeries>(C, {30});
  auto* B = AddSeries<TVynBarSeries>(C, {50});
  A->SetMultiBar(mbStacked);
  C->LeftAxis()->SetMinMax(0, 100);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  const TRect Lower = FilledRects(*M, A->SeriesColor()).at(0);
  const TRect Upper = FilledRects(*M, B->SeriesColor()).at(0);
  EXPECT_EQ(Upper.Bottom, Lower.Top);
  EXPECT_EQ(Upper.Left, Lower.Left);
  const TRect P = C->ChartRect();
  EXPECT_NEAR(Upper.Top, P.Bottom - (P.Bottom - P.Top) * 0.8, 0.5);
}

TEST(Titles, TheTitleTextIsDrawnCentredAboveThePlot) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->Title()->Lines()->Clear();
  C->Title()->Lines()->Add("Sales 2026");
  C->Foot()->Lines()->Add("Source: ledger");
  AddSeries<TVynBarSeries>(C, {1, 2, 3});
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  int TitleY = -1, FootY = -1;
  for (const TMetafileRecord& R : Texts(*M)) {
    if (R.Text == "Sales 2026") TitleY = R.Args[1];
    if (R.Text == "Source: ledger") FootY = R.Args[1];
  }
  ASSERT_GE(TitleY, 0);
  ASSERT_GE(FootY, 0);
  EXPECT_LT(TitleY, C->ChartRect().Top);
  EXPECT_GT(FootY, C->ChartRect().Bottom);
}

TEST(Pie, SlicesCoverTheirAnglesClockwiseFromTwelve) {
  TTestOwner Owner;
  const auto [C, Pie] = FlatPie(&Owner, {1, 1, 2});
  TOwned<TBitmap> B(C->VynCreateBitmap(clWhite, Rect(0, 0, 300, 300), pf24bit));
  const TRect P = C->ChartRect();
  const int CX = P.Left + P.Width() / 2, CY = P.Top + P.Height() / 2;
  const int Radius = std::min(P.Width(), P.Height()) / 2 - 4;
  // Angles counter-clockwise from 3 o'clock, and the slice expected there.
  const struct {
    double Degrees;
    int Slice;
  } Probes[] = {{85, 0}, {45, 0}, {5, 0}, {355, 1}, {315, 1}, {275, 1}, {265, 2}, {180, 2}, {95, 2}};
  for (auto Probe : Probes) {
    const double A = Probe.Degrees * std::numbers::pi / 180;
    const int X = CX + static_cast<int>(std::lround(Radius * 0.6 * std::cos(A)));
    const int Y = CY - static_cast<int>(std::lround(Radius * 0.6 * std::sin(A)));
    EXPECT_EQ(B->Canvas()->Pixels(X, Y), Pie->ValueColor(Probe.Slice)) << Probe.Degrees << " degrees";
  }
  double Start, Sweep;
  Pie->SliceAngles(2, Start, Sweep);
  EXPECT_DOUBLE_EQ(Sweep, 180);
  EXPECT_DOUBLE_EQ(Start, 90);
}

// A slice too thin to see (its ends on the same pixel) is left out; drawn
// as an arc between two equal points it would be the whole circle, in its
// colour, over the slice that has nearly all of the pie.
TEST(Pie, ASliceTooThinToSeeLeavesTheOthersAlone) {
  TTestOwner Owner;
  const auto [C, Pie] = FlatPie(&Owner, {2e9, 0.005, 1200});
  TOwned<TBitmap> B(C->VynCreateBitmap(clWhite, Rect(0, 0, 300, 300), pf24bit));
  const TRect P = C->ChartRect();
  const int CX = P.Left + P.Width() / 2, CY = P.Top + P.Height() / 2;
  // Opposite twelve o'clock, where only the big slice is.
  EXPECT_EQ(B->Canvas()->Pixels(CX, CY + std::min(P.Width(), P.Height()) / 4), Pie->ValueColor(0));
}

// A pie printed large stays round: its slices are arcs, not polygons through
// points rounded to the chart's whole pixels, whose edge a printer shows
// scalloped by half a pixel of the chart. The edge is measured at 8 times
// the chart's size, every degree, against the circle that fits it best.
TEST(Pie, StaysRoundWhenPrintedLarge) {
  TTestOwner Owner;
  const auto [C, Pie] = FlatPie(&Owner, {1, 1, 2});
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 200, 200)));
  constexpr int Zoom = 8;
  TBitmap Big;
  Big.SetSize(200 * Zoom, 200 * Zoom);
  Big.Canvas()->Brush()->SetColor(clWhite);
  Big.Canvas()->FillRect(Rect(0, 0, Big.Width(), Big.Height()));
  Big.Canvas()->StretchDraw(Rect(0, 0, Big.Width(), Big.Height()), M.get());
  const double CX = 100.0 * Zoom, CY = 100.0 * Zoom;
  // The edge's distance from the middle, at angles off the slices' borders
  // (white lines that meet in the middle).
  std::vector<double> Angles, Radii;
  for (int Degrees = 0; Degrees < 360; ++Degrees) {
    if (Degrees % 90 < 5 || Degrees % 90 > 85) continue;
    const double A = Degrees * std::numbers::pi / 180;
    double R = 40 * Zoom;
    ASSERT_NE(Big.Canvas()->Pixels(static_cast<int>(CX + R * std::cos(A)),
                                   static_cast<int>(CY - R * std::sin(A))),
              clWhite);
    while (Big.Canvas()->Pixels(static_cast<int>(CX + R * std::cos(A)),
                                static_cast<int>(CY - R * std::sin(A))) != clWhite)
      R += 0.25;
    Angles.push_back(A);
    Radii.push_back(R);
  }
  // Least squares for R0 + DX cos + DY sin (a circle a little off the middle).
  double S[3][4] = {};
  for (std::size_t K = 0; K < Angles.size(); ++K) {
    const double F[3] = {1, std::cos(Angles[K]), std::sin(Angles[K])};
    for (int I = 0; I < 3; ++I) {
      for (int J = 0; J < 3; ++J) S[I][J] += F[I] * F[J];
      S[I][3] += F[I] * Radii[K];
    }
  }
  for (int I = 0; I < 3; ++I)
    for (int J = I + 1; J < 3; ++J) {
      const double Q = S[J][I] / S[I][I];
      for (int L = 0; L < 4; ++L) S[J][L] -= Q * S[I][L];
    }
  double Fit[3];
  for (int I = 2; I >= 0; --I) {
    Fit[I] = S[I][3];
    for (int J = I + 1; J < 3; ++J) Fit[I] -= S[I][J] * Fit[J];
    Fit[I] /= S[I][I];
  }
  double Worst = 0;
  for (std::size_t K = 0; K < Angles.size(); ++K)
    Worst = std::max(Worst, std::fabs(Radii[K] - (Fit[0] + Fit[1] * std::cos(Angles[K]) +
                                                  Fit[2] * std::sin(Angles[K]))));
  EXPECT_LT(Worst, 1.5) << "of a radius of " << Fit[0];
}

// ---------------------------------------------------------------------------
// Text layout: no two text boxes overlap and none leaves the chart.

struct TLayoutCase {
  int Points;
  bool LongLabels;
  bool View3D;
  int Kind;  // 0 bars, 1 lines with marks, 2 pie, 3 horizontal bars
};

std::string LayoutName(const ::testing::TestParamInfo<TLayoutCase>& Info) {
  const char* Kinds[] = {"Bars", "Lines", "Pie", "HorizBars"};
  return std::string(Kinds[Info.param.Kind]) + std::to_string(Info.param.Points) +
         (Info.param.LongLabels ? "Long" : "Short") + (Info.param.View3D ? "3D" : "2D");
}

class TextLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(TextLayout, NoTextBoxOverlapsAnotherOrLeavesTheChart) {
  const TLayoutCase& Case = GetParam();
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(Case.View3D);
  C->Title()->Lines()->SetText(
      "Monthly revenue of every store in the northern sales region, in euros");
  C->Foot()->Lines()->SetText("Figures are provisional");
  C->LeftAxis()->Title()->SetCaption("Revenue");
  C->BottomAxis()->Title()->SetCaption("Store");
  TChartSeries* S = nullptr;
  switch (Case.Kind) {
    case 0: S = new TVynBarSeries(&Owner); break;
    case 1: S = new TVynLineSeries(&Owner); break;
    case 2: S = new TVynPieSeries(&Owner); break;
    case 3:
      S = new TVynBarSeries(&Owner);
      static_cast<TVynBarSeries*>(S)->SetHorizontal(true);
      break;
  }
  S->SetTitle("A series title long enough to need cutting in a narrow legend");
  S->Marks()->SetVisible(true);
  for (int I = 0; I < Case.Points; ++I) {
    const std::string Label = Case.LongLabels
                                  ? "Store number " + std::to_string(I + 1) + " in the old town"
                                  : "S" + std::to_string(I + 1);
    S->Add(1000 + 737 * ((I * 7) % 11), Label);
  }
  S->AttachToChart(C);
  if (Case.Kind != 2) AddSeries<TVynLineSeries>(C, {5, 9, 4})->SetTitle("Trend");
  const TRect Whole = Rect(0, 0, 500, 340);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Whole));
  // Kept for people to look at.
  M->SaveToFile(ChartOutputDir() /
                ("layout_" + LayoutName(::testing::TestParamInfo<TLayoutCase>(Case, 0)) + ".png"));
  const std::vector<TRect>& Boxes = C->LastTextBoxes();
  ASSERT_GE(Boxes.size(), 3u);
  for (std::size_t I = 0; I < Boxes.size(); ++I) {
    EXPECT_TRUE(VynMath::Inside(Boxes[I], Whole)) << "box " << I << " " << ToString(Boxes[I]);
    for (std::size_t J = I + 1; J < Boxes.size(); ++J)
      EXPECT_FALSE(VynMath::Overlaps(Boxes[I], Boxes[J]))
          << ToString(Boxes[I]) << " overlaps " << ToString(Boxes[J]);
  }
  // Every text on the recording lies in exactly one of those boxes, and each
  // box holds one text.
  const auto Drawn = Texts(*M);
  EXPECT_EQ(Drawn.size(), Boxes.size());
  for (const TMetafileRecord& T : Drawn) {
    int Holders = 0;
    for (const TRect& B : Boxes)
      Holders +=
          T.Args[0] >= B.Left && T.Args[0] < B.Right && T.Args[1] >= B.Top && T.Args[1] < B.Bottom;
    EXPECT_EQ(Holders, 1) << "'" << T.Text << "' at " << T.Args[0] << ", " << T.Args[1];
  }
}

std::vector<TLayoutCase> LayoutCases() {
  std::vector<TLayoutCase> Out;
  for (int Kind : {0, 1, 2, 3})
    for (int Points : {3, 12, 30, 60})
      for (bool Long : {false, true}) Out.push_back({Points, Long, Kind % 2 == 1, Kind});
  Out.push_back({7, true, true, 0});
  Out.push_back({60, true, false, 1});
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Charts, TextLayout, ::testing::ValuesIn(LayoutCases()), LayoutName);

// ---------------------------------------------------------------------------
// Pictures

TEST(Pictures, BitmapHasTheRectanglesSizeAndTheBackgroundColour) {
  TVynChart C(nullptr);
  C.SetColor(clNone == 0 ? clWhite : clCream);
  TOwned<TBitmap> B(C.VynCreateBitmap(clWhite, Rect(10, 20, 210, 120), pfDevice));
  EXPECT_EQ(B->Width(), 200);
  EXPECT_EQ(B->Height(), 100);
  EXPECT_EQ(B->Canvas()->Pixels(1, 1), clCream);
}

TEST(Pictures, EnhancedMetafilesRecordVectorsAndPlainOnesOnePicture) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  AddSeries<TVynBarSeries>(C, {3, 1, 2});
  TOwned<TMetafile> Vector(C->VynCreateMetafile(true, Rect(0, 0, 300, 200)));
  TOwned<TMetafile> Raster(C->VynCreateMetafile(false, Rect(0, 0, 300, 200)));
  EXPECT_TRUE(Vector->Enhanced());
  EXPECT_FALSE(Raster->Enhanced());
  EXPECT_EQ(Vector->Width(), 300);
  EXPECT_EQ(Raster->Height(), 200);
  EXPECT_GT(Vector->RecordCount(), 20);
  int Pictures = 0;
  for (const TMetafileRecord& R : Raster->Records()) Pictures += R.Kind == mrDrawGraphic;
  EXPECT_EQ(Pictures, 1);
}

}  // namespace

namespace {

// Text extents are kept between drawings: a second drawing must record
// exactly what the first did, and a changed font must be measured afresh.
TEST(TextMeasureCache, DrawingAgainRecordsTheSameAndFontChangesAreSeen) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->Title()->Lines()->SetText("Cached title");
  AddSeries<TVynBarSeries>(C, {3, 1, 2}, {"a", "b", "c"});
  auto Dump = [&] {
    TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
    std::string Out;
    for (const TMetafileRecord& R : M->Records()) Out += ToString(R) + "\n";
    return Out;
  };
  const std::string First = Dump();
  EXPECT_EQ(Dump(), First);
  const std::vector<TRect> Before = C->LastTextBoxes();
  C->Title()->Font()->SetSize(20);
  Dump();
  ASSERT_FALSE(C->LastTextBoxes().empty());
  EXPECT_GT(C->LastTextBoxes()[0].Height(), Before[0].Height());
}

}  // namespace
