// The published property list of the data-aware chart: order, defaults and
// stored tests, as form files and the object inspector see them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ChartTestUtil.h"
#include "vcl/Filer.h"
#include "vcl/TypInfo.h"
#include "vynchartdb/DBChart.h"

namespace {

// What a property holds, as text: ordinals by name where the type has names,
// objects by class, events by whether one is assigned.
std::string ValueText(const TObject* Obj, PPropInfo P) {
  switch (P->PropType->Kind) {
    case tkEnumeration: return GetEnumName(P->PropType, GetOrdProp(Obj, P));
    case tkClass: {
      const TObject* V = GetObjectProp(Obj, P->Name);
      return V ? V->ClassName() : "nil";
    }
    case tkMethod: return GetMethodProp(Obj, P->Name).Assigned() ? "assigned" : "unassigned";
    case tkString:
    case tkLString:
    case tkUString: return "'" + GetStrProp(Obj, P->Name) + "'";
    case tkFloat: return FloatToStr(GetFloatProp(Obj, P->Name));
    default: return IntToStr(GetOrdProp(Obj, P));
  }
}

const std::vector<std::string> Ancestors = {"Name",     "Tag",         "Left",        "Top",
                                            "Width",    "Height",      "Cursor",      "Hint",
                                            "HelpType", "HelpKeyword", "HelpContext", "Constraints",
                                            "TabOrder", "TabStop",     "Padding"};

struct TDefaultCase {
  const char* Name;
  const char* Value;  // as ValueText gives it on a new chart
};

// The chart's own published properties in form-file order, each with its value on a new chart.
const TDefaultCase ChartDefaults[] = {
    {"ShowGlassCursor", "True"},
    {"OnProcessRecord", "unassigned"},
    {"BackImage", "TPicture"},
    {"BackImageInside", "False"},
    {"BackImageMode", "pbmStretch"},
    {"BackImageTransp", "False"},
    {"BackWall", "TChartWall"},
    {"Border", "TChartPen"},
    {"BorderRound", "0"},
    {"BottomWall", "TChartWall"},
    {"Foot", "TChartTitle"},
    {"Gradient", "TVynGradient"},
    {"LeftWall", "TChartWall"},
    {"MarginBottom", "4"},
    {"MarginLeft", "3"},
    {"MarginRight", "3"},
    {"MarginTop", "4"},
    {"MarginUnits", "muPercent"},
    {"RightWall", "TChartWall"},
    {"SubFoot", "TChartTitle"},
    {"SubTitle", "TChartTitle"},
    {"Title", "TChartTitle"},
    {"OnGetLegendPos", "unassigned"},
    {"OnGetLegendRect", "unassigned"},
    {"AxisBehind", "True"},
    {"AxisVisible", "True"},
    {"BottomAxis", "TChartAxis"},
    {"Chart3DPercent", "15"},
    {"ClipPoints", "True"},
    {"CustomAxes", "TChartCustomAxes"},
    {"DepthAxis", "TChartAxis"},
    {"DepthTopAxis", "TChartAxis"},
    {"Frame", "TChartPen"},
    {"LeftAxis", "TChartAxis"},
    {"Legend", "TChartLegend"},
    {"Pages", "TChartPages"},
    {"RightAxis", "TChartAxis"},
    {"SeriesGroups", "TSeriesGroups"},
    {"SeriesList", "TChartSeriesList"},
    {"Shadow", "TVynShadow"},
    {"Tools", "TChartTools"},
    {"TopAxis", "TChartAxis"},
    {"View3D", "True"},
    {"View3DOptions", "TView3DOptions"},
    {"View3DWalls", "True"},
    {"OnAddSeries", "unassigned"},
    {"OnAfterDraw", "unassigned"},
    {"OnBeforeDrawAxes", "unassigned"},
    {"OnBeforeDrawChart", "unassigned"},
    {"OnBeforeDrawSeries", "unassigned"},
    {"OnGetAxisLabel", "unassigned"},
    {"OnGetLegendText", "unassigned"},
    {"OnGetNextAxisLabel", "unassigned"},
    {"OnPageChange", "unassigned"},
    {"OnRemoveSeries", "unassigned"},
    {"BevelInner", "bvNone"},
    {"BevelWidth", "1"},
    {"BevelOuter", "bvNone"},
    {"BorderWidth", "0"},
    {"Color", "16777215"},
    {"ParentColor", "False"},
    {"ParentShowHint", "True"},
    {"PopupMenu", "nil"},
    {"ShowHint", "False"},
    {"OnEnter", "unassigned"},
    {"OnExit", "unassigned"},
    {"OnResize", "unassigned"},
};

TEST(ChartProperties, ListsTheAncestorsThenTheChartsOwnInFormFileOrder) {
  std::vector<std::string> Names;
  for (PPropInfo P : GetPropList(TVynDBChart::ClassInfo())) Names.push_back(P->Name);
  std::vector<std::string> Expected = Ancestors;
  for (const TDefaultCase& C : ChartDefaults) Expected.push_back(C.Name);
  EXPECT_EQ(Names, Expected);
  // Form files name properties without regard to case: no name twice.
  std::set<std::string> Distinct;
  for (const std::string& N : Names) EXPECT_TRUE(Distinct.insert(UpperCase(N)).second) << N;
}

TEST(ChartProperties, TheMarginsAreOneIndexedAccessorPair) {
  const char* Names[] = {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"};
  for (int I = 0; I < 4; ++I) {
    PPropInfo P = GetPropInfo(TVynDBChart::ClassInfo(), Names[I]);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Index, I) << Names[I];
  }
  TVynDBChart Chart(nullptr);
  SetOrdProp(&Chart, "MarginTop", 9);
  EXPECT_EQ(Chart.GetMargin(1), 9);
  EXPECT_EQ(Chart.MarginTop(), 9);
}

class ChartDefaultTest : public ::testing::TestWithParam<TDefaultCase> {};

TEST_P(ChartDefaultTest, NewChartHoldsItsDefault) {
  TTestOwner Owner;
  auto* Chart = new TVynDBChart(&Owner);
  PPropInfo P = GetPropInfo(Chart, GetParam().Name);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(ValueText(Chart, P), GetParam().Value);
  // A value that equals a declared default is not written.
  if (P->Default) {
    EXPECT_TRUE(IsDefaultPropValue(Chart, P)) << "declared default differs";
  }
}

INSTANTIATE_TEST_SUITE_P(AllOwn, ChartDefaultTest, ::testing::ValuesIn(ChartDefaults),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ChartProperties, SeriesListAndToolsAreReadOnly) {
  for (const char* Name : {"SeriesList", "Tools"})
    EXPECT_FALSE(GetPropInfo(TVynDBChart::ClassInfo(), Name)->HasWriter()) << Name;
}

TEST(ChartProperties, StoredTestsFollowTheirConditions) {
  TTestOwner Owner;
  auto* Chart = new TVynDBChart(&Owner);
  auto Stored = [&](const char* Name) { return IsStoredProp(Chart, GetPropInfo(Chart, Name)); };
  EXPECT_FALSE(Stored("CustomAxes"));
  EXPECT_FALSE(Stored("SeriesGroups"));
  EXPECT_FALSE(Stored("ShowHint"));  // the parent's hint setting applies
  EXPECT_TRUE(Stored("Color"));
  Chart->CustomAxes()->AddAxis();
  Chart->SeriesGroups()->AddGroup();
  Chart->SetShowHint(true);
  EXPECT_TRUE(Stored("CustomAxes"));
  EXPECT_TRUE(Stored("SeriesGroups"));
  EXPECT_TRUE(Stored("ShowHint"));
  Chart->SetParentColor(true);
  EXPECT_FALSE(Stored("Color"));
}

// A new chart writes nothing of its own properties but what differs from the
// defaults: the form file of a fresh chart holds no property lines at all,
// and one changed property is the one line it gets.
TEST(ChartProperties, NewChartWritesNoneOfItsOwnProperties) {
  TTestOwner Owner;
  auto* Chart = new TVynDBChart(&Owner);
  Chart->SetName("Chart1");
  const std::string Text = WriteComponentBytes(Chart, sofText);
  EXPECT_EQ(Text, "object Chart1: TVynDBChart\nend\n");
  for (const TDefaultCase& C : ChartDefaults)
    EXPECT_EQ(Text.find(std::string(C.Name) + "."), std::string::npos) << C.Name << "\n" << Text;
  for (const TDefaultCase& C : ChartDefaults)
    EXPECT_EQ(Text.find("  " + std::string(C.Name) + " ="), std::string::npos) << C.Name << "\n"
                                                                               << Text;
  SetOrdProp(Chart, "BevelWidth", 3);
  EXPECT_EQ(WriteComponentBytes(Chart, sofText),
            "object Chart1: TVynDBChart\n  BevelWidth = 3\nend\n");
}

}  // namespace
