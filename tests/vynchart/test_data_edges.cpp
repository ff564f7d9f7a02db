// Charts on the data a user's own report meets: series without points,
// NULL values, and series whose colour comes from the palette, whether the
// chart was built in code or read from a form file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ChartTestUtil.h"
#include "vcl/Filer.h"
#include "vynchartdb/DBChart.h"

namespace {

// A form-like root whose children are the components it owns that have no
// parent component (the charts; their series are the charts' children).
class TEdgeRoot : public TComponent {
  VCL_DECLARE_CLASS(TEdgeRoot, TComponent)
 public:
  explicit TEdgeRoot(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (Components(I)->Owner() == Root && !Components(I)->GetParentComponent()) Proc(Components(I));
  }
  TComponent* GetChildParent() override { return nullptr; }
};

VCL_IMPLEMENT_CLASS(TEdgeRoot) {}

std::vector<TMetafileRecord> Records(const TMetafile& M, TMetafileRecordKind Kind) {
  std::vector<TMetafileRecord> Out;
  for (const TMetafileRecord& R : M.Records())
    if (R.Kind == Kind) Out.push_back(R);
  return Out;
}

bool HasText(const TMetafile& M, const std::string& Text) {
  const auto T = Records(M, mrTextOut);
  return std::any_of(T.begin(), T.end(), [&](const TMetafileRecord& R) { return R.Text == Text; });
}

// The polylines drawn with a pen of Color.
std::vector<TMetafileRecord> PolylinesIn(const TMetafile& M, TColor Color) {
  std::vector<TMetafileRecord> Out;
  TColor Pen = clBlack;
  for (const TMetafileRecord& R : M.Records()) {
    if (R.Kind == mrSelectPen) Pen = R.Args[0];
    if (R.Kind == mrPolyline && Pen == Color) Out.push_back(R);
  }
  return Out;
}

// The shapes filled with Color (rectangles and polygons).
int FillsIn(const TMetafile& M, TColor Color) {
  int Count = 0;
  TColor Brush = clWhite;
  for (const TMetafileRecord& R : M.Records()) {
    if (R.Kind == mrSelectBrush) Brush = R.Args[0];
    if ((R.Kind == mrFillRect || R.Kind == mrPolygon || R.Kind == mrRectangle) && Brush == Color)
      ++Count;
  }
  return Count;
}

TOwned<TComponent> ReadForm(const std::string& Text) {
  RegisterClass(TEdgeRoot::ClassInfo());
  return ReadComponentBytes(Text, "edge form");
}

// Writes Root as a form and reads it back, as a report tool does.
TOwned<TComponent> ThroughAForm(TComponent* Root) {
  return ReadForm(WriteComponentBytes(Root, sofText));
}

// ---------------------------------------------------------------------------
// A series without points draws an empty chart.

enum class TKind { Bar, HorizBar, Line, Area, Point, Pie };
enum class TMethod { Screen, Bitmap, Metafile };

struct TEmptyCase {
  TKind Kind;
  bool Legend, Marks, View3D;
  TMethod Method;
  bool FromForm;
};

void PrintTo(const TEmptyCase& C, std::ostream* Out);

std::string EmptyName(const ::testing::TestParamInfo<TEmptyCase>& Info) {
  const TEmptyCase& C = Info.param;
  const char* Kinds[] = {"Bar", "HorizBar", "Line", "Area", "Point", "Pie"};
  const char* Methods[] = {"Screen", "Bitmap", "Metafile"};
  return std::string(Kinds[static_cast<int>(C.Kind)]) + (C.Legend ? "Legend" : "") +
         (C.Marks ? "Marks" : "") + (C.View3D ? "3D" : "2D") + Methods[static_cast<int>(C.Method)] +
         (C.FromForm ? "FromForm" : "FromCode");
}

void PrintTo(const TEmptyCase& C, std::ostream* Out) { *Out << EmptyName({C, 0}); }

TChartSeries* NewSeries(TKind Kind, TComponent* Owner) {
  switch (Kind) {
    case TKind::Bar: return new TVynBarSeries(Owner);
    case TKind::HorizBar: {
      auto* B = new TVynBarSeries(Owner);
      B->SetHorizontal(true);
      return B;
    }
    case TKind::Line: return new TVynLineSeries(Owner);
    case TKind::Area: return new TVynAreaSeries(Owner);
    case TKind::Point: return new TVynPointSeries(Owner);
    case TKind::Pie: return new TVynPieSeries(Owner);
  }
  return nullptr;
}

class EmptySeries : public ::testing::TestWithParam<TEmptyCase> {};

TEST_P(EmptySeries, DrawsTheTitleAxesAndLegendWithoutPoints) {
  const TEmptyCase& Case = GetParam();
  TEdgeRoot Built;
  auto* Chart = new TVynDBChart(&Built);
  Chart->SetName("Chart");
  Chart->SetBounds(0, 0, 400, 300);
  Chart->Title()->Lines()->SetText("Revenue by month");
  Chart->Legend()->SetVisible(Case.Legend);
  Chart->SetView3D(Case.View3D);
  TChartSeries* S = NewSeries(Case.Kind, &Built);
  S->SetName("Revenue");
  S->Marks()->SetVisible(Case.Marks);
  S->AttachToChart(Chart);
  // A form that stores no colour: the series takes one when it is read.
  S->SetSeriesColor(clTeeColor);
  TOwned<TComponent> Read;
  if (Case.FromForm) {
    Read = ThroughAForm(&Built);
    Chart = dynamic_cast<TVynDBChart*>(Read->FindComponent("Chart"));
    ASSERT_NE(Chart, nullptr);
  }
  const bool Axes = Case.Kind != TKind::Pie;
  switch (Case.Method) {
    case TMethod::Screen: ASSERT_NO_THROW(Chart->Paint()); break;
    case TMethod::Bitmap: {
      TOwned<TBitmap> B;
      ASSERT_NO_THROW(B = Chart->VynCreateBitmap(clWhite, Rect(0, 0, 400, 300), pf24bit));
      EXPECT_EQ(B->Width(), 400);
      break;
    }
    case TMethod::Metafile: {
      TOwned<TMetafile> M;
      ASSERT_NO_THROW(M = Chart->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
      M->SaveToFile(ChartOutputDir() / ("empty_" + EmptyName({Case, 0}) + ".png"));
      EXPECT_TRUE(HasText(*M, "Revenue by month"));
      // The value axis keeps a scale, the category axis names nothing; the
      // legend names the series.
      EXPECT_EQ(HasText(*M, "0.0"), Axes);
      EXPECT_EQ(HasText(*M, "1.0"), Axes);
      TChartAxis* ValueAxis = Case.Kind == TKind::HorizBar ? Chart->BottomAxis() : Chart->LeftAxis();
      std::size_t Numbers = 0;
      for (const TMetafileRecord& T : Records(*M, mrTextOut))
        Numbers += T.Text.find_first_not_of("0123456789.") == std::string::npos;
      EXPECT_LE(Numbers, Axes ? ValueAxis->State().Scale.Ticks.size() : 0u);
      EXPECT_EQ(HasText(*M, "Revenue"), Case.Legend && Axes);
      break;
    }
  }
  EXPECT_FALSE(Chart->ChartRect().IsEmpty());
}

std::vector<TEmptyCase> EmptyCases() {
  std::vector<TEmptyCase> Out;
  for (TKind Kind : {TKind::Bar, TKind::HorizBar, TKind::Line, TKind::Area, TKind::Point, TKind::Pie})
    for (bool Legend : {false, true})
      for (bool Marks : {false, true})
        for (bool View3D : {false, true})
          for (TMethod Method : {TMethod::Screen, TMethod::Bitmap, TMethod::Metafile})
            for (bool FromForm : {false, true})
              Out.push_back({Kind, Legend, Marks, View3D, Method, FromForm});
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Charts, EmptySeries, ::testing::ValuesIn(EmptyCases()), EmptyName);

// ---------------------------------------------------------------------------
// NULL is no point.

class Nulls : public ::testing::Test {
 protected:
  Nulls() : Chart(new TVynChart(&Owner)) {
    Chart->SetView3D(false);
    Chart->Legend()->SetVisible(false);
  }
  template <class S>
  S* WithNullAt(int NullIndex, std::initializer_list<double> Values) {
    auto* Series = new S(&Owner);
    int I = 0;
    for (double V : Values) {
      if (I == NullIndex) Series->AddNull("null");
      Series->Add(V, "p" + std::to_string(++I));
    }
    Series->AttachToChart(Chart);
    return Series;
  }
  TOwned<TMetafile> Draw() { return Chart->VynCreateMetafile(true, Rect(0, 0, 400, 300)); }

  TTestOwner Owner;
  TVynChart* Chart;
};

TEST_F(Nulls, ALineBreaksAtANullAndTheAxisIgnoresIt) {
  auto* Line = WithNullAt<TVynLineSeries>(2, {50, 60, 70, 65});
  ASSERT_TRUE(Line->IsNull(2));
  EXPECT_DOUBLE_EQ(Line->YValue(2), 0);
  auto M = Draw();
  const auto Runs = PolylinesIn(*M, Line->SeriesColor());
  ASSERT_EQ(Runs.size(), 2u);
  EXPECT_EQ(Runs[0].Args.size(), 1 + 2 * 2u);  // the count, then two points
  EXPECT_EQ(Runs[1].Args.size(), 1 + 2 * 2u);
  // The scale covers 50..70, not a zero that is not there.
  EXPECT_GT(Chart->LeftAxis()->State().Scale.Minimum, 0);
}

TEST_F(Nulls, ALineBridgesANullWhenItsSeriesSaysSo) {
  auto* Line = WithNullAt<TVynLineSeries>(2, {50, 60, 70, 65});
  Line->SetTreatNulls(tnBridge);
  auto M = Draw();
  const auto Runs = PolylinesIn(*M, Line->SeriesColor());
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].Args.size(), 1 + 2 * 4u);
}

// A point with no neighbour to join would draw no line or area at all: it
// is a dot in the series' colour, whether it is the series' only point or
// stands between NULLs, bridged or not. Points joined by a line get none.
TEST(LonePoints, AreDotsInTheSeriesColour) {
  constexpr double N = NAN;  // a NULL
  struct TCase {
    const char* Name;
    std::vector<double> Values;
    TTreatNulls Treat;
    int Dots;
  };
  for (const TCase& Case : std::vector<TCase>{{"OnlyPoint", {5}, tnBreak, 1},
                                              {"OnlyPointBridged", {5}, tnBridge, 1},
                                              {"BetweenNulls", {4, N, 5, N, 6}, tnBreak, 3},
                                              {"BetweenNullsBridged", {N, 5, N}, tnBridge, 1},
                                              {"Joined", {4, 5, N, 6, 7}, tnBreak, 0}}) {
    SCOPED_TRACE(Case.Name);
    TTestOwner Owner;
    auto* Chart = new TVynChart(&Owner);
    Chart->SetView3D(false);
    TVynLineSeries* Series[] = {new TVynLineSeries(&Owner), new TVynAreaSeries(&Owner)};
    Series[1]->SetSeriesColor(clRed);
    for (TVynLineSeries* S : Series) {
      for (double V : Case.Values) std::isnan(V) ? S->AddNull() : S->Add(V);
      S->SetTreatNulls(Case.Treat);
      S->AttachToChart(Chart);
    }
    TOwned<TMetafile> M = Chart->VynCreateMetafile(true, Rect(0, 0, 400, 300));
    for (TVynLineSeries* S : Series) {
      TColor Brush = clWhite;
      int Dots = 0;
      for (const TMetafileRecord& R : M->Records()) {
        if (R.Kind == mrSelectBrush) Brush = R.Args[0];
        if (R.Kind == mrEllipse && Brush == S->SeriesColor()) ++Dots;
      }
      EXPECT_EQ(Dots, Case.Dots) << S->ClassName();
    }
  }
}

TEST_F(Nulls, AnAreaBreaksIntoTwoShapes) {
  auto* Area = WithNullAt<TVynAreaSeries>(2, {50, 60, 70, 65});
  auto M = Draw();
  EXPECT_EQ(PolylinesIn(*M, Area->SeriesColor()).size(), 2u);
}

TEST_F(Nulls, ABarIsMissing) {
  auto* Bars = WithNullAt<TVynBarSeries>(1, {53, 61, 77});
  Bars->Marks()->SetVisible(true);
  auto M = Draw();
  EXPECT_EQ(FillsIn(*M, Bars->SeriesColor()), 3);
  // Three marks, and the only "0" is the axis label: no mark of zero.
  for (const char* Mark : {"53", "61", "77"}) EXPECT_TRUE(HasText(*M, Mark)) << Mark;
  const auto Texts = Records(*M, mrTextOut);
  EXPECT_EQ(std::count_if(Texts.begin(), Texts.end(),
                          [](const TMetafileRecord& R) { return R.Text == "0"; }),
            1);
}

TEST_F(Nulls, APieSliceIsMissingAndTheOthersShareTheCircle) {
  auto* Pie = WithNullAt<TVynPieSeries>(1, {1, 1, 2});
  Chart->Legend()->SetVisible(true);
  double Start, Sweep;
  Pie->SliceAngles(1, Start, Sweep);
  EXPECT_EQ(Sweep, 0);
  Pie->SliceAngles(3, Start, Sweep);
  EXPECT_DOUBLE_EQ(Sweep, 180);
  auto M = Draw();
  EXPECT_EQ(FillsIn(*M, Pie->ValueColor(1)), 0);
  EXPECT_FALSE(HasText(*M, "null"));  // no mark, no legend entry
  EXPECT_TRUE(HasText(*M, "p2"));     // in the legend
  EXPECT_TRUE(HasText(*M, "p3 50.0%"));
}

// A negative value has no slice; the percentages printed on the slices there
// are must still be of the pie that is drawn (10 and 25 of 35, not of 40).
TEST_F(Nulls, APieLeavesANegativeValueOutOfItsPercentages) {
  auto* Pie = WithNullAt<TVynPieSeries>(-1, {10, 25, -5});
  double Start, Sweep;
  Pie->SliceAngles(0, Start, Sweep);
  EXPECT_NEAR(Sweep, 360.0 * 10 / 35, 1e-9);
  auto M = Draw();
  EXPECT_TRUE(HasText(*M, "p1 28.6%"));
  EXPECT_TRUE(HasText(*M, "p2 71.4%"));
}

TEST_F(Nulls, NullPointsAndTheBridgeSettingSurviveAFormAndAreStoredOnlyWhenThere) {
  TEdgeRoot Root;
  auto* C = new TVynChart(&Root);
  C->SetName("Chart");
  auto* Line = new TVynLineSeries(&Root);
  Line->SetName("Line");
  Line->Add(1);
  Line->AttachToChart(C);
  const std::string Plain = WriteComponentBytes(&Root, sofText);
  EXPECT_EQ(Plain.find("NullPoints"), std::string::npos);
  EXPECT_EQ(Plain.find("TreatNulls"), std::string::npos);
  Line->AddNull();
  Line->Add(3);
  Line->SetTreatNulls(tnBridge);
  const std::string Text = WriteComponentBytes(&Root, sofText);
  EXPECT_NE(Text.find("TreatNulls = tnBridge"), std::string::npos) << Text;
  TOwned<TComponent> Read = ThroughAForm(&Root);
  auto* Back = dynamic_cast<TVynLineSeries*>(Read->FindComponent("Line"));
  ASSERT_EQ(Back->Count(), 3);
  EXPECT_FALSE(Back->IsNull(0));
  EXPECT_TRUE(Back->IsNull(1));
  EXPECT_EQ(Back->TreatNulls(), tnBridge);
  EXPECT_EQ(WriteComponentBytes(Read.get(), sofText), Text);
}

TEST_F(Nulls, AFormNamingANullPointTheSeriesDoesNotHaveFailsWithTheSeriesAndLine) {
  const std::string Text =
      "object Root: TEdgeRoot\n"
      "  object Chart: TVynChart\n"
      "    object Line: TVynLineSeries\n"
      "      Points = (\n"
      "        0.0 1.0 536870911 '')\n"
      "      NullPoints = (\n"
      "        4)\n"
      "    end\n"
      "  end\n"
      "end\n";
  try {
    ReadForm(Text);
    FAIL() << "read";
  } catch (const EReadError& E) {
    EXPECT_STREQ(
        E.what(),
        "edge form: Line 7: Series 'Line': NullPoints names point 4, but the series has 1 points");
  }
}

// ---------------------------------------------------------------------------
// Series colours: the same from code and from a form file.

TEST(PaletteColours, SeriesReadFromAFormTakeTheColoursOfTheSameChartBuiltInCode) {
  TEdgeRoot Built;
  auto* Chart = new TVynChart(&Built);
  Chart->SetName("Chart");
  Chart->SetView3D(false);
  auto Add = [&](TChartSeries* S, const char* Name) {
    S->SetName(Name);
    S->Add(3, "Jan");
    S->Add(4, "Feb");
    S->AttachToChart(Chart);
    return S;
  };
  auto* North = static_cast<TVynBarSeries*>(Add(new TVynBarSeries(&Built), "North"));
  North->SetMultiBar(mbStacked);
  Add(new TVynBarSeries(&Built), "South")->SetSeriesColor(clMaroon);  // a colour of its own
  Add(new TVynBarSeries(&Built), "East");
  Add(new TVynLineSeries(&Built), "Target");
  std::vector<TColor> InCode;
  for (int I = 0; I < Chart->SeriesCount(); ++I) InCode.push_back(Chart->GetSeries(I)->SeriesColor());
  ASSERT_EQ(InCode[1], clMaroon);
  EXPECT_NE(InCode[0], InCode[2]);
  EXPECT_NE(InCode[2], InCode[3]);

  // The form as one written by hand or by an older writer: no colours
  // except the one the user chose.
  for (int I : {0, 2, 3}) Chart->GetSeries(I)->SetSeriesColor(clTeeColor);
  const std::string Stored = WriteComponentBytes(&Built, sofText);
  ASSERT_EQ(Stored.find("SeriesColor = "), Stored.rfind("SeriesColor = ")) << Stored;
  TOwned<TComponent> Read = ReadForm(Stored);
  auto* FromForm = dynamic_cast<TVynChart*>(Read->FindComponent("Chart"));
  ASSERT_EQ(FromForm->SeriesCount(), 4);
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(FromForm->GetSeries(I)->SeriesColor(), InCode[static_cast<std::size_t>(I)]) << I;
    EXPECT_EQ(FromForm->GetSeries(I)->ValueColor(1), InCode[static_cast<std::size_t>(I)]) << I;
  }
  // Drawn in those colours: each stacked bar series fills its own bars.
  TOwned<TMetafile> M(FromForm->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  for (int I : {0, 1, 2}) EXPECT_GE(FillsIn(*M, InCode[static_cast<std::size_t>(I)]), 2) << I;
  EXPECT_EQ(PolylinesIn(*M, InCode[3]).size(), 1u);
  // Written again, the form is what was read.
  EXPECT_EQ(WriteComponentBytes(Read.get(), sofText), Stored);
}

TEST(PaletteColours, ASeriesWithoutPointsOrChartHasAColourToDrawIn) {
  TTestOwner Owner;
  TVynLineSeries Alone(&Owner);
  EXPECT_EQ(Alone.DisplayColor(), TCustomChart::DefaultColorPalette()[0]);
  auto* Chart = new TVynChart(&Owner);
  AddSeries<TVynBarSeries>(Chart, {1});
  Alone.AttachToChart(Chart);
  EXPECT_EQ(Alone.DisplayColor(), TCustomChart::DefaultColorPalette()[1]);
  Alone.SetSeriesColor(clTeeColor);
  EXPECT_EQ(Alone.DisplayColor(), TCustomChart::DefaultColorPalette()[1]);
  Alone.AttachToChart(nullptr);
}

}  // namespace
