// A legend with more entries than fit in its room, read from a form file as a
// report stores it: every entry it shows tells its series or slice apart, and
// those it has no room for are counted in a last entry instead of dropped.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ChartTestUtil.h"
#include "vcl/Filer.h"

namespace {

// A form-like root owning the chart; the series are the chart's children.
class TLegendRoot : public TComponent {
  VCL_DECLARE_CLASS(TLegendRoot, TComponent)
 public:
  explicit TLegendRoot(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (Components(I)->Owner() == Root && !Components(I)->GetParentComponent()) Proc(Components(I));
  }
  TComponent* GetChildParent() override { return nullptr; }
};

VCL_IMPLEMENT_CLASS(TLegendRoot) {}

struct TLegendCase {
  const char* Name;
  const char* Alignment;
  bool Pie;           // one pie whose slices are the entries; else one bar series each
  int Entries;        // series or slices
  const char* Title;  // each entry's text, "#" standing for its number
  int Width, Height;
  bool AllShown;  // whether the room holds every entry
};

std::string Numbered(const std::string& Title, int N) {
  std::string Out = Title;
  Out.replace(Out.find('#'), 1, std::to_string(N));
  return Out;
}

std::string FormOf(const TLegendCase& C) {
  std::string Text = "object Root: TLegendRoot\n  object Chart: TVynChart\n";
  Text += "    View3D = False\n    AxisVisible = False\n";
  Text += std::string("    Legend.Alignment = ") + C.Alignment + "\n";
  auto Point = [](int I, const std::string& Label) {
    return "        " + std::to_string(I) + ".0 " + std::to_string(10 + I % 7) + ".0 536870912 '" +
           Label + "'";
  };
  if (C.Pie) {
    Text += "    object Pie: TVynPieSeries\n      Marks.Visible = False\n      Points = (\n";
    for (int I = 1; I <= C.Entries; ++I)
      Text += Point(I, Numbered(C.Title, I)) + (I == C.Entries ? ")\n" : "\n");
    Text += "    end\n";
  } else {
    for (int I = 1; I <= C.Entries; ++I) {
      Text += "    object S" + std::to_string(I) + ": TVynBarSeries\n";
      Text += "      Title = '" + Numbered(C.Title, I) + "'\n";
      Text += "      Marks.Visible = False\n      Points = (\n" + Point(1, "") + ")\n    end\n";
    }
  }
  return Text + "  end\nend\n";
}

class LegendOverflow : public ::testing::TestWithParam<TLegendCase> {};

TEST_P(LegendOverflow, ShowsDistinctEntriesAndCountsThoseWithoutRoom) {
  const TLegendCase& Case = GetParam();
  RegisterClass(TLegendRoot::ClassInfo());
  TOwned<TComponent> Form = ReadComponentBytes(FormOf(Case), "legend form");
  auto* Chart = dynamic_cast<TVynChart*>(Form->FindComponent("Chart"));
  ASSERT_NE(Chart, nullptr);
  const TRect Whole = Rect(0, 0, Case.Width, Case.Height);
  TOwned<TMetafile> M(Chart->VynCreateMetafile(true, Whole));
  M->SaveToFile(ChartOutputDir() / (std::string("legend_") + Case.Name + ".png"));

  // With the axes hidden and no marks, every text drawn is a legend entry.
  std::vector<std::string> Shown;
  for (const TMetafileRecord& R : M->Records())
    if (R.Kind == mrTextOut) Shown.push_back(R.Text);
  ASSERT_FALSE(Shown.empty());
  int Listed = static_cast<int>(Shown.size());
  std::smatch More;
  static const std::regex MoreText(R"(\+ (\d+) more)");
  if (std::regex_match(Shown.back(), More, MoreText)) {
    --Listed;
    EXPECT_EQ(Listed + std::stoi(More[1]), Case.Entries) << "the count names every entry left out";
    Shown.pop_back();
  } else {
    EXPECT_EQ(Listed, Case.Entries) << "no entry may go without a trace";
  }
  EXPECT_EQ(Listed == Case.Entries, Case.AllShown) << Listed << " of " << Case.Entries;
  EXPECT_GE(Listed, 3);
  // Each entry shown, in order, still names its own number: the cut keeps
  // what tells entries apart, not just their common start.
  EXPECT_EQ(std::set<std::string>(Shown.begin(), Shown.end()).size(), Shown.size());
  for (int I = 0; I < Listed; ++I) {
    const std::regex Own("(^|[ .])" + std::to_string(I + 1) + "($|[ .])");
    EXPECT_TRUE(std::regex_search(Shown[static_cast<std::size_t>(I)], Own))
        << "entry " << I + 1 << " reads '" << Shown[static_cast<std::size_t>(I)] << "'";
  }
  for (const TRect& Box : Chart->LastTextBoxes())
    EXPECT_TRUE(VynMath::Inside(Box, Whole)) << ToString(Box);
}

const char* const LongTitle = "Monthly revenue of store number # in the old town";

INSTANTIATE_TEST_SUITE_P(
    Legends, LegendOverflow,
    ::testing::Values(
        // Short titles in columns beside the chart.
        TLegendCase{"RightManySeries", "laRight", false, 30, "Series #", 600, 300, true},
        // Long titles sharing their start and end.
        TLegendCase{"RightLongTitles", "laRight", false, 14, LongTitle, 600, 300, true},
        TLegendCase{"LeftLongTitlesInColumns", "laLeft", false, 30, LongTitle, 600, 300, true},
        // More slices than the side's room holds even in columns.
        TLegendCase{"RightPieOfManySlices", "laRight", true, 120, "Product #", 500, 300, false},
        TLegendCase{"BottomManySeries", "laBottom", false, 60, "Region #", 500, 300, false},
        TLegendCase{"TopLongTitles", "laTop", false, 12, LongTitle, 400, 300, false}),
    [](const ::testing::TestParamInfo<TLegendCase>& I) { return std::string(I.param.Name); });

}  // namespace
