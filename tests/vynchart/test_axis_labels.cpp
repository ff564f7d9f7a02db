// Axis labels: flat where they fit beside each other (measured as they are
// drawn), turned or thinned only where they would overlap, and one number
// format per axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ChartTestUtil.h"
#include "vynchart/VynMath.h"

namespace {

// ---------------------------------------------------------------------------
// The rule, on widths given in pixels.

struct TFitCase {
  const char* Name;
  std::vector<int> Widths;
  double Spacing;  // between neighbouring label centres
  int Height;
  bool Rotated;
  int Step;
};
void PrintTo(const TFitCase& C, std::ostream* Out) { *Out << C.Name; }

class LabelFitRule : public ::testing::TestWithParam<TFitCase> {};

TEST_P(LabelFitRule, TurnsOrThinsOnlyWhenNeighboursWouldTouch) {
  const TFitCase& C = GetParam();
  const VynMath::TLabelFit Fit = VynMath::FitLabels(C.Widths, C.Spacing, C.Height, 4);
  EXPECT_EQ(Fit.Rotated, C.Rotated);
  EXPECT_EQ(Fit.Step, C.Step);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LabelFitRule,
    ::testing::Values(
        // Jan..Dec at 7 pt in a 74 mm plot: 12 slots of 23 px, labels 15..19 px.
        TFitCase{
            "MonthsFitFlat", {17, 16, 19, 16, 19, 15, 14, 18, 17, 15, 18, 17}, 23.3, 9, false, 1},
        TFitCase{"ExactlyTheGapLeftStaysFlat", {20, 20}, 24, 9, false, 1},
        TFitCase{"OnePixelLessTurns", {20, 20}, 23, 9, true, 1},
        // One long neighbour pair is enough to turn all: a mixed axis is hard to read.
        TFitCase{"OneLongPairTurns", {10, 10, 40, 30, 10}, 30, 9, true, 1},
        TFitCase{"TurnedButStillTooCloseAreThinned", {60, 60, 60, 60}, 6.5, 9, true, 2},
        TFitCase{"EveryThirdWhenThreeShareTheRoom", {60, 60, 60, 60, 60, 60}, 4.5, 9, true, 3},
        TFitCase{"ASingleLabelAlwaysFits", {300}, 10, 9, false, 1},
        TFitCase{"NoLabels", {}, 10, 9, false, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// The rule in a drawn chart: 12 months at 7 pt.

struct TMonthsCase {
  const char* Name;
  int WidthMm;
  int HeightMm;
  bool Flat;
};
void PrintTo(const TMonthsCase& C, std::ostream* Out) { *Out << C.Name; }

class MonthLabels : public ::testing::TestWithParam<TMonthsCase> {};

constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

TEST_P(MonthLabels, AreFlatWhereTheirMeasuredWidthsFit) {
  const TMonthsCase& Case = GetParam();
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  // 7 pt in whole pixels (-9), the size these cells were chosen around.
  C->BottomAxis()->LabelsFont()->SetHeight(-9);
  C->LeftAxis()->LabelsFont()->SetHeight(-9);
  auto* S = new TVynBarSeries(&Owner);
  for (int I = 0; I < 12; ++I) S->Add(5000 + 450 * ((I * 5) % 12), Months[I]);
  S->AttachToChart(C);
  // Millimetres at the 96 pixels per inch that a chart is laid out in.
  const TRect Whole = Rect(0, 0, Case.WidthMm * 96 * 10 / 254, Case.HeightMm * 96 * 10 / 254);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Whole));
  M->SaveToFile(ChartOutputDir() / (std::string("months_") + Case.Name + ".png"));

  // Measured apart from the chart, with a canvas of its own.
  TBitmap Probe(10, 10);
  Probe.Canvas()->Font()->Assign(C->BottomAxis()->LabelsFont());
  const double Spacing = C->ChartRect().Width() / 12.0;
  bool FitFlat = true;
  for (int I = 0; I + 1 < 12; ++I)
    FitFlat =
        FitFlat &&
        (Probe.Canvas()->TextWidth(Months[I]) + Probe.Canvas()->TextWidth(Months[I + 1])) / 2.0 + 4 <=
            Spacing;
  ASSERT_EQ(FitFlat, Case.Flat) << "plot " << C->ChartRect().Width() << " px";

  // What was drawn: every month, each with its font turned or not.
  int Orientation = 0, Flat = 0, Turned = 0;
  for (const TMetafileRecord& R : M->Records()) {
    if (R.Kind == mrSelectFont) Orientation = R.Args[3];
    if (R.Kind != mrTextOut) continue;
    for (const char* Month : Months)
      if (R.Text == Month) ++(Orientation == 0 ? Flat : Turned);
  }
  EXPECT_EQ(Flat, Case.Flat ? 12 : 0);
  EXPECT_EQ(Turned, Case.Flat ? 0 : 12);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MonthLabels,
                         ::testing::Values(TMonthsCase{"ReportCell90x60mm", 90, 60, true},
                                           TMonthsCase{"Wide180x70mm", 180, 70, true},
                                           TMonthsCase{"Narrow50x60mm", 50, 60, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Labels beside a vertical category axis (horizontal bars) that would
// overlap show every n-th category, evenly, from the first.
TEST(CategoryLabelsBesideAVerticalAxis, ThinOutEvenly) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* Bars = new TVynBarSeries(&Owner);
  Bars->SetHorizontal(true);
  for (int I = 0; I < 40; ++I) Bars->Add(10 + I % 7, "S" + std::to_string(I));
  Bars->AttachToChart(C);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 300, 220)));
  M->SaveToFile(ChartOutputDir() / "horizontal_bars_thinned.png");
  std::vector<int> Shown;
  for (const TMetafileRecord& R : M->Records())
    if (R.Kind == mrTextOut && R.Text[0] == 'S') Shown.push_back(std::stoi(R.Text.substr(1)));
  ASSERT_GE(Shown.size(), 5u);
  ASSERT_LT(Shown.size(), 40u);
  std::sort(Shown.begin(), Shown.end());
  const int Step = Shown[1] - Shown[0];
  EXPECT_EQ(Shown[0], 0);
  for (std::size_t K = 1; K < Shown.size(); ++K) EXPECT_EQ(Shown[K] - Shown[K - 1], Step) << K;
}

// Names beside a vertical axis get the room of the widest, however few bytes
// it takes: measured by their bytes, the widest name here was left out.
struct TNamesCase {
  const char* Name;
  std::vector<std::string> Names;
};
void PrintTo(const TNamesCase& C, std::ostream* Out) { *Out << C.Name; }

class NamesBesideAVerticalAxis : public ::testing::TestWithParam<TNamesCase> {};

TEST_P(NamesBesideAVerticalAxis, AreAllDrawnInsideTheChart) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* Bars = new TVynBarSeries(&Owner);
  Bars->SetHorizontal(true);
  for (const std::string& Name : GetParam().Names) Bars->Add(5, Name);
  Bars->AttachToChart(C);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 640, 240)));
  M->SaveToFile(ChartOutputDir() / (std::string("names_") + GetParam().Name + ".png"));
  const std::vector<TMetafileRecord> Records = M->Records();
  for (const std::string& Name : GetParam().Names) {
    const auto Drawn = std::find_if(Records.begin(), Records.end(), [&](const auto& R) {
      return R.Kind == mrTextOut && R.Text == Name;
    });
    ASSERT_TRUE(Drawn != Records.end()) << Name << " is not drawn";
    EXPECT_GE(Drawn->Args[0], 0) << Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, NamesBesideAVerticalAxis,
                         ::testing::Values(TNamesCase{"NarrowLettersAndWideOnes",
                                                      {"iiiiiiiiiiiiii", "llllllllllllll",
                                                       "ffffffffffffff", "WMWMWMWMWMW"}},
                                           TNamesCase{"ThaiNamesAndALatinOne",
                                                      {"กรุงเทพมหานคร", "เชียงใหม่ลำพูน", "ภูเก็ตกระบี่",
                                                       "Wolverhampton Wanderers"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Categories are numbered only where the series names none of them; a
// blank name (a NULL region) among named ones stays blank, not a number
// that reads like a name.
TEST(CategoryLabels, AreNumberedOnlyWhenNoPointHasAName) {
  struct TCase {
    std::vector<std::string> Names, Shown;
  };
  for (const TCase& Case :
       {TCase{{"North", "", "South"}, {"North", "South"}}, TCase{{"", "", ""}, {"1", "2", "3"}}}) {
    TTestOwner Owner;
    auto* C = new TVynChart(&Owner);
    C->SetView3D(false);
    C->Legend()->SetVisible(false);
    auto* Bars = new TVynBarSeries(&Owner);
    for (const std::string& Name : Case.Names) Bars->Add(5, Name);
    Bars->AttachToChart(C);
    TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 300, 220)));
    std::vector<std::string> Shown;
    for (const TMetafileRecord& R : M->Records())
      if (R.Kind == mrTextOut && R.Args[1] > C->ChartRect().Bottom) Shown.push_back(R.Text);
    EXPECT_EQ(Shown, Case.Shown);
  }
}

// ---------------------------------------------------------------------------
// One format per axis.

struct TFormatCase {
  const char* Name;
  std::vector<double> Values;
  double Increment;
  std::vector<std::string> Texts;
};
void PrintTo(const TFormatCase& C, std::ostream* Out) { *Out << C.Name; }

class AxisFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(AxisFormat, IsChosenFromTheWholeLabelSet) {
  const TFormatCase& C = GetParam();
  EXPECT_EQ(VynMath::FormatValues(C.Values, C.Increment), C.Texts);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, AxisFormat,
    ::testing::Values(
        TFormatCase{"GroupedWhenOneNeedsIt",
                    {0, 2500, 5000, 7500, 10000},
                    2500,
                    {"0", "2,500", "5,000", "7,500", "10,000"}},
        TFormatCase{"FourDigitsAloneStayPlain", {2020, 2022, 2024}, 2, {"2020", "2022", "2024"}},
        TFormatCase{"NegativeAndLarge", {-20000, -7500, 0}, 2500, {"-20,000", "-7,500", "0"}},
        TFormatCase{"DecimalsFromTheIncrement", {0, 0.5, 1, 1.5}, 0.5, {"0.0", "0.5", "1.0", "1.5"}},
        TFormatCase{"GroupedWithDecimals", {9999.5, 10000}, 0.5, {"9,999.5", "10,000.0"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(AxisFormat, ADrawnValueAxisDoesNotMixGroupedAndPlainNumbers) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  AddSeries<TVynBarSeries>(C, {4000, 12000, 7000});
  C->LeftAxis()->SetMinMax(0, 12500);
  C->LeftAxis()->SetIncrement(2500);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  std::vector<std::string> Labels;
  for (const TMetafileRecord& R : M->Records())
    if (R.Kind == mrTextOut && R.Text.find_first_of("0123456789") == 0) Labels.push_back(R.Text);
  EXPECT_EQ(Labels, (std::vector<std::string>{"0", "2,500", "5,000", "7,500", "10,000", "12,500", "1",
                                              "2", "3"}));
}

// Billions on a chart a third of a page wide: a number cut to "5,000,00…"
// could be any size, so value labels keep their digits where category
// labels of that width would be cut.
TEST(AxisFormat, LargeValuesAreNotCutOnANarrowChart) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  AddSeries<TVynBarSeries>(C, {1.2e9, 4.5e9});
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 300, 250)));
  std::vector<std::string> Labels;
  for (const TMetafileRecord& R : M->Records())
    if (R.Kind == mrTextOut && R.Text.find(",000,") != std::string::npos) Labels.push_back(R.Text);
  EXPECT_EQ(Labels, (std::vector<std::string>{"1,000,000,000", "2,000,000,000", "3,000,000,000",
                                              "4,000,000,000", "5,000,000,000"}));
}

}  // namespace
