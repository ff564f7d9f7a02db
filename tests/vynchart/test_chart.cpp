// The chart's contract with its users: series and tool lists, ownership in
// every destruction order, Assign, FreeAllSeries, cloning, unique names,
// repaint switch and events.
#include <gtest/gtest.h>

#include <memory>

#include "ChartTestUtil.h"
#include "vynchart/VynConst.h"
#include "vynchart/VynTools.h"
#include "vynchartdb/DBChart.h"

namespace {

TEST(ChartClassTree, RunsFromThePanelToThePublishedCharts) {
  const std::vector<TClass> Tree = {TVynDBChart::ClassInfo(),
                                    TCustomDBChart::ClassInfo(),
                                    TCustomChart::ClassInfo(),
                                    TCustomAxisPanel::ClassInfo(),
                                    TCustomVynPanelExtended::ClassInfo(),
                                    TCustomVynPanel::ClassInfo(),
                                    TCustomPanel::ClassInfo()};
  // Every neighbouring pair is compared, so the seven classes give six direct parent links. A
  // class slipped in between two of them would fail here even though inheritance still held.
  for (std::size_t I = 0; I + 1 < Tree.size(); ++I) EXPECT_EQ(Tree[I]->Parent(), Tree[I + 1]);
  EXPECT_EQ(TVynChart::ClassInfo()->Parent(), TCustomChart::ClassInfo());
  EXPECT_FALSE(tcQReport.empty());
}

TEST(ChartBasics, NewChartIsWhiteUnbevelledAndAllowsRepaints) {
  TTestOwner Owner;
  auto* C = new TVynDBChart(&Owner);
  EXPECT_EQ(C->Owner(), &Owner);
  EXPECT_EQ(C->Color(), clWhite);
  EXPECT_EQ(C->BevelOuter(), bvNone);
  EXPECT_TRUE(C->RepaintAllowed());
  C->SetBufferedDisplay(false);
  EXPECT_FALSE(C->BufferedDisplay());
  C->SetBounds(0, 0, 300, 150);
  EXPECT_EQ(C->GetRectangle(), Rect(0, 0, 300, 150));
}

TEST(ChartBasics, TitleLinesAreAStringList) {
  TVynChart C(nullptr);
  // Clearing first keeps the test independent of any lines a new chart starts with.
  C.Title()->Lines()->Clear();
  C.Title()->Lines()->Add("Sales");
  // Text ends the line with a newline, while Caption gives the same line without one.
  EXPECT_EQ(C.Title()->Lines()->Text(), "Sales\n");
  EXPECT_EQ(C.Title()->Caption(), "Sales");
}

// ---------------------------------------------------------------------------
// Ownership in every destruction order

enum class TFreeOrder { ChartFirst, SeriesFirst, OwnerOnly };

// The parameter picks who is destroyed first. The series and the tool must cope with losing their
// chart, and the chart with losing them.
class ChartOwnership : public ::testing::TestWithParam<TFreeOrder> {};

TEST_P(ChartOwnership, SeriesAndToolsLeaveTheChartWhicheverGoesFirst) {
  // Held by pointer rather than as a local, so that the test decides when the owner goes.
  auto Owner = std::make_unique<TTestOwner>();
  auto* C = new TVynChart(Owner.get());
  auto* S = AddSeries<TVynBarSeries>(C, {1, 2, 3});
  auto* T = new TVynColorLineTool(Owner.get());
  T->AttachToChart(C);
  ASSERT_EQ(C->SeriesCount(), 1);
  ASSERT_EQ(C->Tools()->Count(), 1);
  switch (GetParam()) {
    case TFreeOrder::ChartFirst:
      C->Free();
      // The series and the tool outlive the chart, so their back pointers must have been cleared
      // by its destruction. A stale pointer would be used when they are freed below.
      EXPECT_EQ(S->ParentChart(), nullptr);
      EXPECT_EQ(T->ParentChart(), nullptr);
      S->Free();
      T->Free();
      break;
    case TFreeOrder::SeriesFirst:
      // Freed while still attached: each has to take itself out of the chart's list, or the chart
      // would later walk over dead entries.
      S->Free();
      T->Free();
      EXPECT_EQ(C->SeriesCount(), 0);
      EXPECT_EQ(C->Tools()->Count(), 0);
      C->Free();
      break;
    // Nothing is freed by hand, which leaves the whole teardown order to the owner's destructor.
    case TFreeOrder::OwnerOnly: break;
  }
  Owner.reset();  // ASan and LSan see the rest
}

INSTANTIATE_TEST_SUITE_P(Orders, ChartOwnership,
                         ::testing::Values(TFreeOrder::ChartFirst, TFreeOrder::SeriesFirst,
                                           TFreeOrder::OwnerOnly),
                         [](const auto& Info) {
                           switch (Info.param) {
                             case TFreeOrder::ChartFirst: return "ChartFirst";
                             case TFreeOrder::SeriesFirst: return "SeriesFirst";
                             case TFreeOrder::OwnerOnly: return "OwnerOnly";
                           }
                           // Reached only for a value outside the enum; the switch above names all
                           // three orders.
                           return "";
                         });

TEST(ChartSeries, AttachToChartMovesASeriesBetweenCharts) {
  TTestOwner Owner;
  auto* A = new TVynChart(&Owner);
  auto* B = new TVynChart(&Owner);
  auto* S = AddSeries<TVynLineSeries>(A, {1, 2});
  // No detach comes first: attaching to B must itself remove the series from A, or both charts
  // would list it.
  S->AttachToChart(B);
  EXPECT_EQ(A->SeriesCount(), 0);
  ASSERT_EQ(B->SeriesCount(), 1);
  EXPECT_EQ(B->GetSeries(0), S);
  S->AttachToChart(B);  // already there: stays once
  EXPECT_EQ(B->SeriesCount(), 1);
  // A null chart detaches without freeing, so B's list empties and a later index 0 is out of range
  // and throws.
  S->AttachToChart(nullptr);
  EXPECT_EQ(B->SeriesCount(), 0);
  EXPECT_THROW(B->GetSeries(0), EListError);
}

TEST(ChartSeries, NewSeriesTakeDistinctPaletteColours) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  auto* A = AddSeries<TVynBarSeries>(C, {1});
  auto* B = AddSeries<TVynBarSeries>(C, {2});
  // The colour follows the order of adding: the first series takes palette entry 0, the second
  // entry 1.
  EXPECT_EQ(A->SeriesColor(), TCustomChart::DefaultColorPalette()[0]);
  EXPECT_EQ(B->SeriesColor(), TCustomChart::DefaultColorPalette()[1]);
}

// Left is how many of the four series the test adds should remain after FreeAllSeries(Class).
struct TFreeCase {
  const char* Name;
  TClass Class;
  int Left;
};
class FreeAllSeriesTest : public ::testing::TestWithParam<TFreeCase> {};

TEST_P(FreeAllSeriesTest, FreesTheSeriesOfThatClassAndItsDescendants) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  AddSeries<TVynBarSeries>(C, {1});
  AddSeries<TVynLineSeries>(C, {1});
  AddSeries<TVynAreaSeries>(C, {1});  // a line series too
  AddSeries<TVynPieSeries>(C, {1});
  // Counted once all four series exist, so the difference below comes from FreeAllSeries alone.
  const int Before = Owner.ComponentCount();
  C->FreeAllSeries(GetParam().Class);
  EXPECT_EQ(C->SeriesCount(), GetParam().Left);
  // Shows that the series are destroyed and not merely detached. For "Line", Left is 2, so the
  // owner must have lost 4 - 2 = 2 components.
  EXPECT_EQ(Owner.ComponentCount(), Before - (4 - GetParam().Left));
}

// A null class means no filter and frees all four, as the base class does. "Line" leaves the bar
// and the pie, because the area series counts as a line series; "Pie" removes one and leaves
// three.
INSTANTIATE_TEST_SUITE_P(Classes, FreeAllSeriesTest,
                         ::testing::Values(TFreeCase{"Null", nullptr, 0},
                                           TFreeCase{"Base", TChartSeries::ClassInfo(), 0},
                                           TFreeCase{"Line", TVynLineSeries::ClassInfo(), 2},
                                           TFreeCase{"Pie", TVynPieSeries::ClassInfo(), 3}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Assign and cloning

TEST(ChartAssign, CopiesSettingsButNoSeriesOrTools) {
  TTestOwner Owner;
  auto* Source = new TVynChart(&Owner);
  Source->Title()->Lines()->SetText("Copied");
  Source->SetView3D(false);
  // Fixed limits also switch the axis out of automatic scaling, and the copy must carry both, as
  // checked below.
  Source->LeftAxis()->SetMinMax(5, 50);
  // Side 0 is the left margin, read back through MarginLeft.
  Source->SetMargin(0, 11);
  Source->SetColor(clCream);
  Source->Legend()->SetVisible(false);
  AddSeries<TVynBarSeries>(Source, {1, 2});
  (new TVynColorLineTool(&Owner))->AttachToChart(Source);

  // The destination is of a sibling class, not a descendant of TVynChart, so Assign has to work
  // through their common base TCustomChart.
  auto* Dest = new TVynDBChart(&Owner);
  // A different tool class from the source's, attached before Assign, so that clearing, replacing
  // or adding to the list would each show up below.
  auto* OwnTool = new TVynAnnotationTool(&Owner);
  OwnTool->AttachToChart(Dest);
  Dest->Assign(Source);
  EXPECT_EQ(Dest->Title()->Caption(), "Copied");
  EXPECT_FALSE(Dest->View3D());
  EXPECT_EQ(Dest->LeftAxis()->Maximum(), 50);
  EXPECT_FALSE(Dest->LeftAxis()->Automatic());
  EXPECT_EQ(Dest->MarginLeft(), 11);
  EXPECT_EQ(Dest->Color(), clCream);
  EXPECT_FALSE(Dest->Legend()->Visible());
  EXPECT_EQ(Dest->SeriesCount(), 0);
  // The destination keeps its own tools and gains none.
  ASSERT_EQ(Dest->Tools()->Count(), 1);
  EXPECT_EQ(Dest->Tools()->Get(0), OwnTool);
  EXPECT_EQ(Source->SeriesCount(), 1);
}

TEST(ChartClone, CopiesKeepClassOrderValuesAndTakeUniqueNames) {
  TTestOwner Owner;
  auto* Source = new TVynChart(&Owner);
  auto* Bars = AddSeries<TVynBarSeries>(Source, {3, 4}, {"a", "b"});
  Bars->SetName("Series1");
  Bars->SetHorizontal(true);
  auto* Line = AddSeries<TVynLineSeries>(Source, {7});
  Line->SetName("Series2");
  auto* Dest = new TVynDBChart(&Owner);
  for (int I = 0; I < Source->SeriesCount(); ++I)
    CloneChartSeries(Source->GetSeries(I))->AttachToChart(Dest);

  ASSERT_EQ(Dest->SeriesCount(), 2);
  auto* CopyBars = dynamic_cast<TVynBarSeries*>(Dest->GetSeries(0));
  ASSERT_NE(CopyBars, nullptr);
  EXPECT_NE(CopyBars, Bars);
  EXPECT_TRUE(CopyBars->Horizontal());
  EXPECT_EQ(CopyBars->Label(1), "b");
  EXPECT_EQ(CopyBars->SeriesColor(), Bars->SeriesColor());
  // A cloned series joins its source's owner, whereas CloneChartTool is told which owner to use.
  EXPECT_EQ(CopyBars->Owner(), Bars->Owner());
  // The copy does not inherit "Series1". Its name is the class name without the leading T plus the
  // first free number in the owner.
  EXPECT_EQ(CopyBars->Name(), "VynBarSeries1");
  EXPECT_TRUE(dynamic_cast<TVynLineSeries*>(Dest->GetSeries(1)));
  EXPECT_EQ(Source->SeriesCount(), 2);  // the sources stay where they were
}

TEST(ChartClone, ToolCopiesBelongToTheGivenOwner) {
  // Two owners show that the copy follows the one passed in and not that of the source tool.
  TTestOwner SourceOwner, DestOwner;
  auto* Tool = new TVynColorLineTool(&SourceOwner);
  Tool->SetValue(42);
  Tool->SetAxis(claBottomAxis);
  TVynCustomTool* Copy = CloneChartTool(Tool, &DestOwner);
  EXPECT_EQ(Copy->Owner(), &DestOwner);
  EXPECT_EQ(Copy->ParentChart(), nullptr);
  auto* Line = dynamic_cast<TVynColorLineTool*>(Copy);
  ASSERT_NE(Line, nullptr);
  EXPECT_EQ(Line->Value(), 42);
  EXPECT_EQ(Line->Axis(), claBottomAxis);
  EXPECT_EQ(Copy->Name(), "VynColorLineTool1");
}

struct TNameCase {
  const char* Name;
  std::vector<std::string> Taken;
  const char* Expected;
};
class UniqueNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(UniqueNameTest, TakesTheSmallestFreeNumberIgnoringCase) {
  TTestOwner Owner;
  // Each taken name needs a component of its own under Owner, since those components' names are
  // what the search has to avoid.
  for (const std::string& N : GetParam().Taken) (new TTestOwner(&Owner))->SetName(N);
  EXPECT_EQ(VynGetUniqueName(&Owner, "QRDBChart"), GetParam().Expected);
}

// "Gap" shows that a hole is filled: 1 and 3 are taken, so 2 is next. "Prefix" shows that whole
// names are compared: neither the bare "QRDBChart" nor "QRDBChart10" blocks number 1.
INSTANTIATE_TEST_SUITE_P(
    Owners, UniqueNameTest,
    ::testing::Values(TNameCase{"Empty", {}, "QRDBChart1"},
                      TNameCase{"OneTaken", {"QRDBChart1"}, "QRDBChart2"},
                      TNameCase{"Gap", {"QRDBChart1", "QRDBChart3"}, "QRDBChart2"},
                      TNameCase{"OtherCase", {"qrdbchart1", "QRDBCHART2"}, "QRDBChart3"},
                      TNameCase{"Prefix", {"QRDBChart", "QRDBChart10"}, "QRDBChart1"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(UniqueName, WithoutAnOwnerStartsAtOne) {
  EXPECT_EQ(VynGetUniqueName(nullptr, "Chart"), "Chart1");
}

// ---------------------------------------------------------------------------
// Events

TEST(ChartEvents, FireWhereTheirNamesSay) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  // The handlers hold Log by reference and it is destroyed before Owner, so no logging event may
  // fire during the owner's teardown.
  std::vector<std::string> Log;
  C->OnAddSeries =
      TChartSeriesEvent([&](TCustomChart*, TChartSeries* S) { Log.push_back("add " + S->Title()); });
  C->OnRemoveSeries = TChartSeriesEvent(
      [&](TCustomChart*, TChartSeries* S) { Log.push_back("remove " + S->Title()); });
  C->OnBeforeDrawChart = TNotifyEvent([&](TObject*) { Log.push_back("chart"); });
  C->OnBeforeDrawAxes = TNotifyEvent([&](TObject*) { Log.push_back("axes"); });
  C->OnBeforeDrawSeries = TNotifyEvent([&](TObject*) { Log.push_back("series"); });
  C->OnAfterDraw = TNotifyEvent([&](TObject*) { Log.push_back("after"); });
  C->OnGetLegendRect = TGetLegendRectEvent([&](TCustomChart*, TRect&) { Log.push_back("legend"); });
  C->OnPageChange = TNotifyEvent([&](TObject*) { Log.push_back("page"); });
  auto* S = new TVynBarSeries(&Owner);
  // Set before attaching, because the add handler reads the title at that moment.
  S->SetTitle("S");
  for (int I = 0; I < 10; ++I) S->Add(I);
  S->AttachToChart(C);
  TOwned<TBitmap>(C->VynCreateBitmap(clWhite, Rect(0, 0, 300, 200), pfDevice));
  // Ten points at four a page make three pages, so Next has a page to turn to and the page event
  // fires.
  C->Pages()->SetMaxPointsPerPage(4);
  C->Pages()->Next();
  // Freeing the series while the chart lives produces the last entry, and leaves no attached
  // series to be removed after Log is gone.
  S->Free();
  // The exact order matters: the legend rectangle is requested before the axes are drawn, and
  // turning the page draws nothing by itself.
  EXPECT_EQ(Log, (std::vector<std::string>{"add S", "chart", "legend", "axes", "series", "after",
                                           "page", "remove S"}));
}

TEST(ChartEvents, LabelEventsChangeTheTextDrawn) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetView3D(false);
  AddSeries<TVynBarSeries>(C, {10, 20}, {"a", "b"});
  // Text is changed in place. The handler tests S before using the index, so a label that comes
  // without a series keeps its text; index 1 is the bar labelled "b".
  C->OnGetAxisLabel = TAxisLabelEvent([](TChartAxis*, TChartSeries* S, int Index, std::string& Text) {
    if (S && Index == 1) Text = "Second";
  });
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 300, 200)));
  bool Found = false;
  for (const TMetafileRecord& R : M->Records())
    Found = Found || (R.Kind == mrTextOut && R.Text == "Second");
  EXPECT_TRUE(Found);
}

TEST(ChartRepaint, InvalidationsWhileTheSwitchIsOffGoNowhere) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetRepaintAllowed(false);
  C->Invalidate();  // must not reach the window
  C->Title()->Lines()->SetText("changed while off");
  // Neither Invalidate nor the title change may turn the switch back on.
  EXPECT_FALSE(C->RepaintAllowed());
  C->SetRepaintAllowed(true);
  C->Invalidate();
  EXPECT_TRUE(C->RepaintAllowed());
}

}  // namespace

namespace {

class ChartPaint : public ::testing::TestWithParam<bool> {};

// Painting renders into the panel's own canvas, buffered or not, and leaves
// the repaint switch as it found it.
TEST_P(ChartPaint, PaintsItsRectangleOnItsCanvas) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetBounds(0, 0, 240, 160);
  C->SetBufferedDisplay(GetParam());
  AddSeries<TVynBarSeries>(C, {4, 2, 3});
  // Counts finished drawings. The Invalidate inside the handler must not start another one, so
  // exactly one is expected.
  int Drawn = 0;
  C->OnAfterDraw = TNotifyEvent([&](TObject*) {
    ++Drawn;
    EXPECT_FALSE(C->RepaintAllowed());  // no repaint starts from inside a paint
    C->Invalidate();
  });
  C->Paint();
  EXPECT_EQ(Drawn, 1);
  EXPECT_TRUE(C->RepaintAllowed());
}

INSTANTIATE_TEST_SUITE_P(Buffering, ChartPaint, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Buffered" : "Direct"; });

TEST(ChartPaint, AnErrorWhileDrawingRestoresTheSwitch) {
  TTestOwner Owner;
  auto* C = new TVynChart(&Owner);
  C->SetBounds(0, 0, 100, 80);
  // Thrown at the start of drawing, while painting has the repaint switch off.
  C->OnBeforeDrawChart = TNotifyEvent([](TObject*) { throw EInvalidOperation("handler failed"); });
  EXPECT_THROW(C->Paint(), EInvalidOperation);
  // The error must reach the caller and still put the switch back; left off, the chart would
  // ignore later invalidations.
  EXPECT_TRUE(C->RepaintAllowed());
}

}  // namespace
