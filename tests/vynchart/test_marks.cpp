// Marks with long labels: a mark keeps its value or percentage whole and
// shortens only its label; crowded pie marks move apart along the side,
// with their leader lines, before any is left out.
#include <gtest/gtest.h>

#include <memory>

#include "ChartTestUtil.h"

namespace {

std::vector<std::string> Texts(const TMetafile& M) {
  std::vector<std::string> Out;
  for (const TMetafileRecord& R : M.Records())
    if (R.Kind == mrTextOut) Out.push_back(R.Text);
  return Out;
}

// The drawn mark whose value is Value: the value alone or after a label
// and a space. Its label part goes to Label.
bool FindMark(const std::vector<std::string>& Drawn, const std::string& Value, std::string& Label) {
  for (const std::string& T : Drawn) {
    if (T == Value) return Label.clear(), true;
    if (T.size() > Value.size() + 1 &&
        T.compare(T.size() - Value.size() - 1, Value.size() + 1, " " + Value) == 0)
      return Label = T.substr(0, T.size() - Value.size() - 1), true;
  }
  return false;
}

// Text is Label whole, or at least three of its letters followed by "...",
// or nothing when there was no room for that.
bool IsLabelOrItsStart(const std::string& Text, const std::string& Label) {
  if (Text.empty() || Text == Label) return true;
  if (Text.size() < 6 || Text.compare(Text.size() - 3, 3, "...") != 0) return false;
  return Label.compare(0, Text.size() - 3, Text, 0, Text.size() - 3) == 0;
}

struct TSlice {
  const char* Label;
  double Value;
  const char* Percent;
};

struct TPieCase {
  const char* Name;
  int Width, Height;
  bool Legend;
  std::vector<TSlice> Slices;
  bool Labelled;  // room for (most of) the labels too
};
void PrintTo(const TPieCase& C, std::ostream* Out) { *Out << C.Name; }

class PieMarks : public ::testing::TestWithParam<TPieCase> {};

TEST_P(PieMarks, KeepTheirPercentagesAndShortenOnlyTheLabel) {
  const TPieCase& Case = GetParam();
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Title()->Lines()->SetText("Revenue by product");
  C->Legend()->SetVisible(Case.Legend);
  auto* Pie = new TVynPieSeries(&Owner);
  Pie->Marks()->Font()->SetSize(7);
  for (const TSlice& S : Case.Slices) Pie->Add(S.Value, S.Label);
  Pie->AttachToChart(C);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, Case.Width, Case.Height)));
  M->SaveToFile(ChartOutputDir() / (std::string("pie_marks_") + Case.Name + ".png"));
  const auto Drawn = Texts(*M);
  int Labelled = 0;
  for (const TSlice& S : Case.Slices) {
    std::string Label;
    ASSERT_TRUE(FindMark(Drawn, S.Percent, Label)) << S.Label << ": no mark shows " << S.Percent;
    EXPECT_TRUE(IsLabelOrItsStart(Label, S.Label)) << Label;
    Labelled += !Label.empty();
  }
  // Where there is room, the labels are there too.
  if (Case.Labelled) {
    EXPECT_GE(Labelled, static_cast<int>(Case.Slices.size()) - 1);
  }
}

const std::vector<TSlice> Helmets = {{"Children's helmets", 17.3, "17.3%"},
                                     {"Adult helmets and visors", 40, "40.0%"},
                                     {"Gloves and protective wear for winter", 25, "25.0%"},
                                     {"Lights", 17.7, "17.7%"}};

INSTANTIATE_TEST_SUITE_P(
    Charts, PieMarks,
    ::testing::Values(TPieCase{"Report74mm", 280, 200, false, Helmets, true},
                      // The legend names the slices; the marks beside it may be values alone.
                      TPieCase{"Report74mmWithLegend", 280, 200, true, Helmets, false},
                      TPieCase{"Narrow50mm", 190, 160, false, Helmets, false},
                      TPieCase{"Wide", 600, 300, true, Helmets, true},
                      // Thin neighbouring slices: their marks would overlap where the slices are.
                      TPieCase{"ThinSlicesMoveApart",
                               360,
                               240,
                               false,
                               {{"Bikes", 60, "60.0%"},
                                {"Bells", 1, "1.0%"},
                                {"Locks", 1.5, "1.5%"},
                                {"Pumps", 2, "2.0%"},
                                {"Bottles", 2.5, "2.5%"},
                                {"Tools", 3, "3.0%"},
                                {"Clothing", 30, "30.0%"}},
                               true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BarMarks, KeepTheirValueAndShortenTheLabelToTheBarsSlot) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  auto* Bars = AddSeries<TVynBarSeries>(C, {120, 95, 140, 80},
                                        {"Children's helmets", "Adult helmets", "Gloves for winter",
                                         "Lights"});
  Bars->Marks()->SetVisible(true);
  Bars->Marks()->SetStyle(smsLabelValue);
  C->LeftAxis()->SetMinMax(0, 200);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 320, 220)));
  M->SaveToFile(ChartOutputDir() / "bar_marks_long_labels.png");
  const auto Drawn = Texts(*M);
  const char* Labels[] = {"Children's helmets", "Adult helmets", "Gloves for winter", "Lights"};
  const char* Values[] = {"120", "95", "140", "80"};
  const int SlotWidth = C->ChartRect().Width() / 4;
  TBitmap Probe(1, 1);
  Probe.Canvas()->Font()->Assign(Bars->Marks()->Font());
  for (int I = 0; I < 4; ++I) {
    std::string Label;
    ASSERT_TRUE(FindMark(Drawn, Values[I], Label)) << Labels[I];
    EXPECT_FALSE(Label.empty()) << Labels[I];
    EXPECT_TRUE(IsLabelOrItsStart(Label, Labels[I])) << Label;
    EXPECT_LE(Probe.Canvas()->TextWidth(Label + " " + Values[I]), SlotWidth) << Label;
  }
}

// A mark sits beyond its bar's end: above a bar pointing up, below one
// pointing down (or right and left of horizontal bars), never on the zero
// line of a negative bar.
class BarEndMarks : public ::testing::TestWithParam<bool> {};

TEST_P(BarEndMarks, LieBeyondTheEndOfPositiveAndNegativeBars) {
  const bool Horizontal = GetParam();
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  const double Values[] = {43, -27, 61, -52};  // none an axis label
  auto* Bars = AddSeries<TVynBarSeries>(C, {43, -27, 61, -52}, {"a", "b", "c", "d"});
  Bars->SetHorizontal(Horizontal);
  Bars->Marks()->SetVisible(true);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  M->SaveToFile(ChartOutputDir() / (std::string("bar_marks_negative_") +
                                    (Horizontal ? "horizontal" : "vertical") + ".png"));
  const std::vector<TMetafileRecord> Records = M->Records();
  std::vector<TRect> Faces;
  TColor Brush = clWhite;
  for (const TMetafileRecord& R : Records) {
    if (R.Kind == mrSelectBrush) Brush = R.Args[0];
    if (R.Kind == mrFillRect && Brush == Bars->SeriesColor())
      Faces.push_back({R.Args[0], R.Args[1], R.Args[2], R.Args[3]});
  }
  ASSERT_EQ(Faces.size(), 4u);
  TBitmap Probe(1, 1);
  Probe.Canvas()->Font()->Assign(Bars->Marks()->Font());
  for (int I = 0; I < 4; ++I) {
    const std::string Value = I % 2 ? "-" + std::to_string(static_cast<int>(-Values[I]))
                                    : std::to_string(static_cast<int>(Values[I]));
    const TMetafileRecord* Mark = nullptr;
    for (const TMetafileRecord& R : Records)
      if (R.Kind == mrTextOut && R.Text == Value) Mark = &R;
    ASSERT_NE(Mark, nullptr) << "no mark " << Value;
    const TRect Text = {Mark->Args[0], Mark->Args[1],
                        Mark->Args[0] + Probe.Canvas()->TextWidth(Value),
                        Mark->Args[1] + Probe.Canvas()->TextHeight(Value)};
    const TRect& Bar = Faces[static_cast<std::size_t>(I)];
    // The text's middle lies by the bar's end (beyond it, or just inside
    // where the axis labels leave no room), far from the zero line.
    const bool Up = Values[I] > 0;
    const int Middle = Horizontal ? (Text.Left + Text.Right) / 2 : (Text.Top + Text.Bottom) / 2;
    const int End = Horizontal ? (Up ? Bar.Right : Bar.Left) : (Up ? Bar.Top : Bar.Bottom);
    const int Base = Horizontal ? (Up ? Bar.Left : Bar.Right) : (Up ? Bar.Bottom : Bar.Top);
    const int Size = Horizontal ? Text.Width() : Text.Height();
    EXPECT_LE(std::abs(Middle - End), Size / 2 + 12) << Value << " " << ToString(Text);
    EXPECT_LT(std::abs(Middle - End), std::abs(Middle - Base)) << Value << " " << ToString(Bar);
    if (Horizontal)
      EXPECT_TRUE(Text.Top < Bar.Bottom && Text.Bottom > Bar.Top) << Value;
    else
      EXPECT_TRUE(Text.Left < Bar.Right && Text.Right > Bar.Left) << Value;
  }
}

INSTANTIATE_TEST_SUITE_P(Orientations, BarEndMarks, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Horizontal" : "Vertical"; });

}  // namespace
