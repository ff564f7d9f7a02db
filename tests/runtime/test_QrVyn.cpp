// The chart host and its hidden chart: construction, the inner chart's life,
// its rendering rectangle, painting, invalidation and copying another chart.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "vcl/Filer.h"
#include "vynchart/VynTools.h"

namespace {

// A host class of an application: its inner chart is titled with its name.
class TSalesChartHost : public TQRChart {
  // Gives the class a ClassInfo of its own. The drop test creates the host through it and expects
  // its class name as the inner chart's title.
  VCL_DECLARE_CLASS(TSalesChartHost, TQRChart)
 public:
  using TQRChart::TQRChart;
};

// Counts what the platform asks of a host; Reenter makes its invalidation
// call back into the inner chart, as a host's own painting code might.
class TCountingHost : public TQRChart {
 public:
  using TQRChart::TQRChart;
  // Counts first, so a call that then throws is still counted. With Reenter set, the call back
  // into the chart ends only because the chart has its repaint switch off while it hands an
  // invalidation on; otherwise the two would call each other without end.
  void Invalidate() override {
    ++Invalidations;
    if (Reenter) Chart()->Invalidate();
    if (FailInvalidate) throw EInvalidOperation("invalidation failed");
    TQRChart::Invalidate();
  }
  void Paint() override {
    ++Paints;
    TQRChart::Paint();
  }
  int Invalidations = 0;
  int Paints = 0;
  bool Reenter = false;
  bool FailInvalidate = false;
};

}  // namespace

VCL_IMPLEMENT_CLASS(TSalesChartHost) {}

// ---------------------------------------------------------------------------
// Construction and the inner chart's life

TEST_F(HostFixture, ARunTimeHostHasItsDefaultsAndNoChartUntilFirstUse) {
  // The form owns the host and frees it, so the tests keep plain pointers.
  auto* Host = new TQRChart(Form.get());
  EXPECT_EQ(Host->Width(), 350);
  EXPECT_EQ(Host->Height(), 200);
  EXPECT_EQ(Host->VynPrintMethod(), qtmMetafile);
  EXPECT_FALSE(Host->OnPrint().Assigned());
  // Must be read before the first Chart() call, because that call creates the chart it returns.
  EXPECT_EQ(Host->ControlCount(), 0);
  EXPECT_FALSE(Host->ControlStyle().Contains(csAcceptsControls));

  TQRDBChart* Inner = Host->Chart();
  ASSERT_NE(Inner, nullptr);
  EXPECT_EQ(Host->ControlCount(), 1);
  EXPECT_EQ(Host->Chart(), Inner) << "a second read must not create another chart";
  // Owner and parent differ on purpose: the form owns the chart as it owns the host, while the
  // host is only the parent it sits in.
  EXPECT_EQ(Inner->Owner(), Form.get());
  EXPECT_EQ(Inner->Parent(), Host);
}

TEST_F(HostFixture, ADroppedHostCreatesAUniquelyNamedChartTitledWithItsClass) {
  // Set before any host is created, because a host decides during its creation whether to make its
  // chart at once.
  Form->SetDesigning(true);
  auto* Taken = new TComponent(Form.get());
  Taken->SetName("qrdbchart1");  // names clash without regard to case

  // A designer drops components through the virtual constructor.
  auto* Host = As<TSalesChartHost>(TSalesChartHost::ClassInfo()->Create(Form.get()));
  // Counts the controls without calling Chart(), which would create a missing chart and hide that
  // the drop had made none.
  ASSERT_EQ(Host->ControlCount(), 1);
  auto* Inner = As<TQRDBChart>(Host->Controls(0));
  EXPECT_EQ(Inner->Owner(), Form.get());
  EXPECT_EQ(Inner->Name(), "QRDBChart2");
  ASSERT_EQ(Inner->Title()->Lines()->Count(), 1);
  EXPECT_EQ(Inner->Title()->Lines()->Get(0), "TSalesChartHost");

  auto* Plain = As<TQRChart>(TQRChart::ClassInfo()->Create(Form.get()));
  ASSERT_EQ(Plain->ControlCount(), 1);
  // Number 1 is taken by the plain component and number 2 by the first host's chart, both owned by
  // the same form, so the next free name ends in 3.
  EXPECT_EQ(Plain->Chart()->Name(), "QRDBChart3");
  EXPECT_EQ(Plain->Chart()->Title()->Lines()->Text(), "TQRChart\n");
}

TEST_F(HostFixture, AHostMadeWhileItsOwnerIsReadWaitsForTheStoredChart) {
  Form->SetDesigning(true);
  // The owner is both designing and loading here, and loading wins: a chart made now would stand
  // beside the one the form file is about to bring. The flag matters only during Create, so it is
  // cleared again right after.
  Form->SetComponentStateItem(csLoading, true);
  auto* Host = As<TQRChart>(TQRChart::ClassInfo()->Create(Form.get()));
  Form->SetComponentStateItem(csLoading, false);
  EXPECT_EQ(Host->ControlCount(), 0);
}

TEST(QRChartWithoutOwner, GetsAChartWithoutOwnerOrNameThatDiesWithIt) {
  auto Host = MakeOwned<TQRChart>(nullptr);
  TQRDBChart* Inner = Host->Chart();
  EXPECT_EQ(Inner->Owner(), nullptr);
  EXPECT_EQ(Inner->Name(), "");
  EXPECT_EQ(Inner->Title()->Lines()->Get(0), "TQRChart");
  // Inner dangles from here on and must not be touched.
  Host.reset();  // the chart goes with its parent: the leak check would tell
}

TEST(QRDBChart, IsBornHiddenOnePixelLargeJustOutsideWithoutParent) {
  TQRDBChart Chart(nullptr);
  EXPECT_EQ(Chart.Color(), clWhite);
  EXPECT_EQ(Chart.BevelOuter(), bvNone);
  EXPECT_FALSE(Chart.BufferedDisplay());
  // Bounds takes left, top, width and height, so the chart covers -1 to 0 both ways and ends
  // exactly at its parent's origin.
  EXPECT_EQ(Chart.BoundsRect(), Bounds(-1, -1, 1, 1));
  EXPECT_FALSE(Chart.Visible());
  EXPECT_EQ(Chart.Parent(), nullptr);
}

TEST(QRDBChart, WithoutParentKeepsToItselfAndLeavesTheSwitchAlone) {
  TQRDBChart Chart(nullptr);
  // The rectangle starts at 0, 0 whatever the chart's position: only its 1 by 1 size counts, not
  // its place at -1, -1.
  EXPECT_EQ(Chart.GetRectangle(), Rect(0, 0, 1, 1));
  // Both values are tried because a method that forced the switch one way would pass unnoticed
  // with the other.
  for (bool Allowed : {false, true}) {
    Chart.SetRepaintAllowed(Allowed);
    Chart.Paint();
    EXPECT_EQ(Chart.RepaintAllowed(), Allowed);
    Chart.Invalidate();
    EXPECT_EQ(Chart.RepaintAllowed(), Allowed);
  }
}

TEST_F(HostFixture, AChartOnAControlThatIsNoHostKeepsToItself) {
  // A form file can put the chart anywhere; it is then no host's chart.
  auto Root = MakeOwned<TForm>(nullptr);
  ReadComponentBytes(
      "object Stray: TForm\n"
      "  object Report: TQuickRep\n"
      "    object Band: TQRBand\n"
      "      object Loose: TQRDBChart\n"
      "        Width = 40\n"
      "        Height = 30\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n",
      Root.get(), "stray.dfm");
  auto* Chart = As<TQRDBChart>(Root->FindComponent("Loose"));
  ASSERT_TRUE(Is<TQRBand>(Chart->Parent()));
  // With no host to ask, the chart's own 40 by 30 size is the answer, although it lies on a
  // report.
  EXPECT_EQ(Chart->GetRectangle(), Rect(0, 0, 40, 30));
  Chart->SetRepaintAllowed(true);
  Chart->Paint();
  EXPECT_TRUE(Chart->RepaintAllowed());
  Root->Snapshot();  // the band paints around it
}

// ---------------------------------------------------------------------------
// The rendering rectangle

struct TRectangleCase {
  const char* Name;
  std::int32_t Zoom;  // 0: the host lies on no report
  int ClientWidth;
  int ClientHeight;
  TRect Expected;
};

class Rectangle : public HostFixture, public testing::WithParamInterface<TRectangleCase> {};

// Each side is the client size times 100 divided by the zoom: at zoom 200 a client of 300 by 150
// gives 150 by 75, and at zoom 300 a side of 100 gives 33.3, rounded to 33.
TEST_P(Rectangle, IsTheClientSizeScaledBackToZoom100) {
  const TRectangleCase& C = GetParam();
  TQRChart* Host;
  if (C.Zoom == 0) {
    Host = new TQRChart(Form.get());
    Host->SetParent(Form.get());
    Host->SetBounds(10, 10, C.ClientWidth, C.ClientHeight);
  } else {
    Report->SetZoom(C.Zoom);
    Host = AddHost(C.ClientWidth, C.ClientHeight);
  }
  // The expected rectangles hold only for exactly this client size, so a host that came out at
  // another size stops the test here instead of showing up as a wrong rectangle.
  ASSERT_EQ(Host->ClientWidth(), C.ClientWidth);
  ASSERT_EQ(Host->ClientHeight(), C.ClientHeight);
  EXPECT_EQ(Host->Chart()->GetRectangle(), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rectangle,
    testing::Values(TRectangleCase{"NoReport", 0, 300, 150, Rect(0, 0, 300, 150)},
                    TRectangleCase{"Zoom100", 100, 300, 150, Rect(0, 0, 300, 150)},
                    TRectangleCase{"Zoom200", 200, 300, 150, Rect(0, 0, 150, 75)},
                    TRectangleCase{"Zoom50", 50, 300, 150, Rect(0, 0, 600, 300)},
                    TRectangleCase{"Zoom300", 300, 100, 100, Rect(0, 0, 33, 33)},
                    // 2.5 goes to 2 and 3.5 to 4: halves round to even
                    TRectangleCase{"ExactHalves", 200, 5, 7, Rect(0, 0, 2, 4)}),
    [](const testing::TestParamInfo<TRectangleCase>& I) { return std::string(I.param.Name); });

TEST_F(HostFixture, RectangleFallsBackToTheOuterSizeWhenTheClientSizeCannotBeRead) {
  Report->SetZoom(200);
  // Null until the host exists, so the seam lets every other control through. The lambda captures
  // it by reference and sees the later assignment.
  const TWinControl* Refused = nullptr;
  HandleSeamGuard Seam([&Refused](const TWinControl* Control) { return Control != Refused; });
  auto* Host = new TQRChart(Form.get());
  Refused = Host;
  Host->SetParent(Band);
  Host->SetBounds(0, 0, 400, 200);
  // Proves that the seam really makes the client size unreadable; without this the next check
  // could pass by the normal way. The outer 400 by 200 at zoom 200 then gives 200 by 100.
  ASSERT_THROW(Host->ClientWidth(), EOSError);
  EXPECT_EQ(Host->Chart()->GetRectangle(), Rect(0, 0, 200, 100));
}

// Only the EOSError of an unreadable client size is answered with the outer size. An error of
// another class, here thrown by the seam itself, has to reach the caller.
TEST_F(HostFixture, RectanglePassesOnEveryOtherFailure) {
  const TWinControl* Failing = nullptr;
  HandleSeamGuard Seam([&Failing](const TWinControl* Control) -> bool {
    if (Control == Failing) throw EOutOfMemory("no memory for a window");
    return true;
  });
  auto* Host = new TQRChart(Form.get());
  Failing = Host;
  Host->SetParent(Band);
  EXPECT_THROW(Host->Chart()->GetRectangle(), EOutOfMemory);
}

// The zoom is the divisor of the rectangle, so zero has to be stopped at the report. The last
// check shows that the refused value left the old zoom in force.
TEST_F(HostFixture, AReportRefusesZoomZeroSoNoRectangleIsEverInfinite) {
  TQRChart* Host = AddHost(300, 150);
  try {
    Report->SetZoom(0);
    FAIL() << "zoom 0 was accepted";
  } catch (const EInvalidOperation& E) {
    EXPECT_NE(std::string(E.what()).find("Report"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Host->Chart()->GetRectangle(), Rect(0, 0, 300, 150));
}

// ---------------------------------------------------------------------------
// Painting and invalidation

TEST_F(HostFixture, PaintingLeavesTheSwitchOnWhateverItWasBefore) {
  TQRChart* Host = AddHost();
  for (bool Before : {false, true}) {
    Host->Chart()->SetRepaintAllowed(Before);
    Host->Repaint();
    EXPECT_TRUE(Host->Chart()->RepaintAllowed());
  }
}

TEST_F(HostFixture, TheInnerPaintRestoresTheSwitchAndHandsNoInvalidationUp) {
  auto* Host = AddHost<TCountingHost>();
  TQRDBChart* Inner = Host->Chart();
  // Invalidates the chart in the middle of its own drawing. If that reached the host, each
  // painting would ask for the next one.
  Inner->OnBeforeDrawChart = TNotifyEvent([Inner](TObject*) { Inner->Invalidate(); });
  for (bool Before : {false, true}) {
    Host->Invalidations = 0;
    Inner->SetRepaintAllowed(Before);
    Inner->Paint();
    // Restored, not simply turned on: a switch that was off stays off, unlike after a painting of
    // the host, which leaves it on.
    EXPECT_EQ(Inner->RepaintAllowed(), Before);
    EXPECT_EQ(Host->Invalidations, 0) << "an invalidation while drawing reached the host";
  }
}

// The chart turns its switch off, calls the host, and the host calls back; that second call finds
// the switch off and stops, so the count is 1. Afterwards the switch is on again, ready for the
// next invalidation.
TEST_F(HostFixture, AnInvalidationReachesTheHostOnceWithoutRecursion) {
  auto* Host = AddHost<TCountingHost>();
  TQRDBChart* Inner = Host->Chart();
  Host->Reenter = true;
  Host->Invalidations = 0;
  Inner->Invalidate();
  EXPECT_EQ(Host->Invalidations, 1);
  EXPECT_TRUE(Inner->RepaintAllowed());

  Inner->SetRepaintAllowed(false);
  Inner->Invalidate();
  EXPECT_EQ(Host->Invalidations, 1) << "switched off, nothing is handed on";
}

TEST_F(HostFixture, AFailingHostInvalidationStillTurnsTheSwitchBackOn) {
  auto* Host = AddHost<TCountingHost>();
  TQRDBChart* Inner = Host->Chart();
  // The exception leaves through the chart's Invalidate while the switch is off. Were it left off,
  // no later invalidation would reach the host.
  Host->FailInvalidate = true;
  EXPECT_THROW(Inner->Invalidate(), EInvalidOperation);
  EXPECT_TRUE(Inner->RepaintAllowed());
}

TEST_F(HostFixture, ChangingThePrintMethodRepaintsOnceAndOnlyOnAChange) {
  auto* Host = AddHost<TCountingHost>();
  // Gets any painting still due out of the way, so that the count from zero holds only what the
  // property causes.
  Host->Repaint();
  Host->Paints = 0;
  // This is the default value, so setting it is no change and must not paint.
  SetEnumProp(Host, "VynPrintMethod", "qtmMetafile");
  EXPECT_EQ(Host->Paints, 0);
  SetEnumProp(Host, "VynPrintMethod", "qtmBitmap");
  // Read with no Repaint in between: the setter itself has the host painted before it returns.
  EXPECT_EQ(Host->Paints, 1);
  EXPECT_EQ(Host->VynPrintMethod(), qtmBitmap);
  SetEnumProp(Host, "VynPrintMethod", "qtmBitmap");
  EXPECT_EQ(Host->Paints, 1);
}

// ---------------------------------------------------------------------------
// Copying another chart

class SetChart : public HostFixture {
 protected:
  // The source gets two series and two tools of different classes, so a wrong order shows. The
  // host's chart starts with one series, which the copy must replace, and one tool, which it must
  // keep. The form owns them all.
  SetChart() {
    Source = new TVynChart(Form.get());
    Source->SetName("SourceChart");
    Source->Title()->Lines()->SetText("Sales by quarter");
    Source->SetChart3DPercent(40);
    auto* Bars = new TVynBarSeries(Form.get());
    Bars->SetTitle("Sales");
    for (double V : {3.0, 5.0, 4.0}) Bars->Add(V);
    Bars->AttachToChart(Source);
    auto* Line = new TVynLineSeries(Form.get());
    Line->SetTitle("Target");
    Line->AttachToChart(Source);
    auto* Mark = new TVynColorLineTool(Form.get());
    Mark->SetValue(4.5);
    Mark->AttachToChart(Source);
    auto* Note = new TVynAnnotationTool(Form.get());
    Note->SetText("Record quarter");
    Note->AttachToChart(Source);

    Host = AddHost();
    auto* Old = new TVynPointSeries(Form.get());
    Old->AttachToChart(Host->Chart());
    auto* Kept = new TVynAnnotationTool(Form.get());
    Kept->SetText("kept");
    Kept->AttachToChart(Host->Chart());
    OldTool = Kept;
  }
  TVynChart* Source;
  TQRChart* Host;
  TVynCustomTool* OldTool;
};

TEST_F(SetChart, CopiesSettingsThenSeriesAndToolsInTheSourcesOrder) {
  Host->SetChart(Source);
  TQRDBChart* Inner = Host->Chart();

  EXPECT_EQ(Inner->Title()->Lines()->Text(), "Sales by quarter\n");
  EXPECT_EQ(Inner->Chart3DPercent(), 40);

  // Two, not three: the point series the host's chart had before is gone.
  ASSERT_EQ(Inner->SeriesCount(), 2);
  for (int I = 0; I < 2; ++I) {
    EXPECT_NE(Inner->GetSeries(I), Source->GetSeries(I)) << "a copy, not the source's series";
    EXPECT_EQ(Inner->GetSeries(I)->ClassType(), Source->GetSeries(I)->ClassType());
    EXPECT_EQ(Inner->GetSeries(I)->Title(), Source->GetSeries(I)->Title());
  }
  EXPECT_EQ(Inner->GetSeries(0)->Count(), 3);
  EXPECT_EQ(Inner->GetSeries(0)->YValue(1), 5.0);

  // The chart keeps the tools it had; the copies follow, in order, owned by
  // the host's owner.
  ASSERT_EQ(Inner->Tools()->Count(), 3);
  EXPECT_EQ(Inner->Tools()->Get(0), OldTool);
  EXPECT_TRUE(Is<TVynColorLineTool>(Inner->Tools()->Get(1)));
  EXPECT_TRUE(Is<TVynAnnotationTool>(Inner->Tools()->Get(2)));
  EXPECT_EQ(static_cast<TVynAnnotationTool*>(Inner->Tools()->Get(2))->Text(), "Record quarter");
  for (int I = 1; I < 3; ++I) {
    EXPECT_EQ(Inner->Tools()->Get(I)->Owner(), Form.get());
    EXPECT_NE(Inner->Tools()->Get(I), Source->Tools()->Get(I - 1));
  }

  EXPECT_EQ(Source->SeriesCount(), 2) << "the source keeps its series";
  EXPECT_EQ(Source->Tools()->Count(), 2);
}

TEST_F(SetChart, WithoutASourceRaisesAndChangesNothing) {
  EXPECT_THROW(Host->SetChart(nullptr), EInvalidOperation);
  // Still the old series: the missing source is noticed before anything is cleared.
  EXPECT_EQ(Host->Chart()->SeriesCount(), 1);
  EXPECT_EQ(Host->Chart()->Tools()->Count(), 1);
}

TEST(QRChartSetChart, GivesAHostWithoutChartOneFirst) {
  TForm Form(nullptr);
  auto* Source = new TVynChart(&Form);
  (new TVynBarSeries(&Form))->AttachToChart(Source);
  auto* Host = new TQRChart(&Form);
  ASSERT_EQ(Host->ControlCount(), 0);
  Host->SetChart(Source);
  // Checked before Chart() is called below, so the one control can only come from SetChart.
  EXPECT_EQ(Host->ControlCount(), 1);
  EXPECT_EQ(Host->Chart()->SeriesCount(), 1);
}

// ---------------------------------------------------------------------------
// Unit initialisation

TEST(QrVynUnit, RegistersTheChartOncePerLoadAndNeverUnregistersIt) {
  // The package's own initialisation has run once already.
  ASSERT_EQ(GetClass("TQRDBChart"), TQRDBChart::ClassInfo());

  // Takes the class out by hand while the unit's load count stays at 1, so a second registration
  // would become visible.
  UnRegisterClass(TQRDBChart::ClassInfo());
  QrVyn::Initialization();  // a second initialisation without finalisation
  EXPECT_EQ(GetClass("TQRDBChart"), nullptr) << "registered twice in one load";
  QrVyn::Finalization();

  // Puts the class back, so that the coming finalisation would be seen if it removed it.
  RegisterClass(TQRDBChart::ClassInfo());
  QrVyn::Finalization();  // counts back to zero, unregisters nothing
  EXPECT_EQ(GetClass("TQRDBChart"), TQRDBChart::ClassInfo());
  UnRegisterClass(TQRDBChart::ClassInfo());
  // The count goes from 0 to 1, which registers the class. The test thus ends as it began, with
  // one load counted and the class registered, as later tests need.
  QrVyn::Initialization();  // the first of a new load registers again
  EXPECT_EQ(GetClass("TQRDBChart"), TQRDBChart::ClassInfo());
}
