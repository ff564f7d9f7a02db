// A chart with non-default values in every group of its properties, with
// series and tools, survives a trip through a form file (text and binary).
#include <gtest/gtest.h>

#include <memory>

#include "ChartTestUtil.h"
#include "vcl/Filer.h"
#include "vynchart/VynTools.h"
#include "vynchartdb/DBChart.h"

namespace {

// A form-like root: its children are the components it owns that have no
// parent component; it publishes handlers for the chart's events.
class TStreamRoot : public TComponent {
  VCL_DECLARE_CLASS(TStreamRoot, TComponent)
 public:
  explicit TStreamRoot(TComponent* AOwner) : TComponent(AOwner) {}
  // Series and tools have the same owner as the chart but belong to it as children. Without the
  // parent test they would be listed here as well as under the chart.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (Components(I)->Owner() == Root && !Components(I)->GetParentComponent()) Proc(Components(I));
  }
  TComponent* GetChildParent() override { return nullptr; }
  // The handlers stay empty because the tests never need them to act; what matters is that their
  // signatures fit the events and that their names can be written and found again.
  void ChartProcessRecord(TCustomDBChart*, TDataSet*) {}
  void ChartAfterDraw(TObject*) {}
  void ChartAxisLabel(TChartAxis*, TChartSeries*, int, std::string&) {}
};

// These names must match the strings given to Bind in BuildChart, since a form file refers to a
// handler by its name.
VCL_IMPLEMENT_CLASS(TStreamRoot) {
  Published.Method("ChartProcessRecord", &TStreamRoot::ChartProcessRecord);
  Published.Method("ChartAfterDraw", &TStreamRoot::ChartAfterDraw);
  Published.Method("ChartAxisLabel", &TStreamRoot::ChartAxisLabel);
}

// Builds the chart with something other than the default in every group.
TVynDBChart* BuildChart(TStreamRoot* Root) {
  // The menu needs a name because the chart's PopupMenu is a reference to another component, which
  // the form file can express by name alone. Root owns the menu, the chart, the series and the
  // tools, so the caller must not delete the returned chart.
  auto* Menu = new TPopupMenu(Root);
  Menu->SetName("ChartMenu");
  auto* C = new TVynDBChart(Root);
  C->SetName("Chart1");
  C->SetBounds(10, 20, 400, 300);
  // Data-aware chart
  C->SetShowGlassCursor(false);
  C->OnProcessRecord.Bind(Root, &TStreamRoot::ChartProcessRecord, "ChartProcessRecord");
  // Panel appearance, walls and titles
  TBitmap Image(4, 3);
  Image.Canvas()->Brush()->SetColor(clRed);
  Image.Canvas()->FillRect(Rect(0, 0, 4, 3));
  // Image is a local that ends with this function, while the chart is written afterwards, so the
  // picture has to hold its own copy.
  C->BackImage()->SetGraphic(&Image);
  C->SetBackImageInside(true);
  C->SetBackImageMode(pbmTile);
  C->SetBackImageTransp(true);
  C->BackWall()->SetColor(clCream);
  C->Border()->SetVisible(true);
  C->SetBorderRound(8);
  C->BottomWall()->SetSize(4);
  C->Foot()->Lines()->SetText("Source: sales database");
  C->Gradient()->SetVisible(true);
  C->Gradient()->SetDirection(gdLeftRight);
  C->LeftWall()->SetColor(clMoneyGreen);
  // Gives 10, 11, 12 and 13 to left, top, right and bottom. Four different values make swapped
  // sides show up.
  for (int I = 0; I < 4; ++I) C->SetMargin(I, 10 + I);
  C->SetMarginUnits(muPixels);
  C->RightWall()->SetTransparent(true);
  C->SubFoot()->Lines()->SetText("Confidential");
  C->SubTitle()->Lines()->SetText("Second half");
  // The quotes need escaping in the text format, and the line break has to come back as two
  // separate lines.
  C->Title()->Lines()->SetText("Quarterly 'sales'\nby region");
  C->Title()->Font()->SetSize(16);
  C->Title()->SetAlignment(taLeftJustify);
  // Axes, legend, pages, series, tools, 3D
  C->SetAxisBehind(false);
  C->BottomAxis()->Title()->SetCaption("Month");
  C->SetChart3DPercent(30);
  C->SetClipPoints(false);
  TChartCustomAxis* Extra = C->CustomAxes()->AddAxis();
  Extra->SetPositionPercent(50);
  Extra->Axis()->SetMinMax(-5, 5);
  C->DepthAxis()->SetVisible(true);
  C->Frame()->SetColor(clNavy);
  // The round trip also expects Automatic() to be false for this axis, and fixing its range is
  // what brings that about.
  C->LeftAxis()->SetMinMax(0, 250);
  C->LeftAxis()->SetIncrement(50);
  C->LeftAxis()->Grid()->SetStyle(psDot);
  C->Legend()->SetAlignment(laBottom);
  C->Legend()->Font()->SetColor(clMaroon);
  C->Pages()->SetMaxPointsPerPage(5);
  C->RightAxis()->SetInverted(true);
  TSeriesGroup* Group = C->SeriesGroups()->AddGroup();
  Group->SetName("Actuals");
  // The group refers to its series by name, as text, so it can be filled before the series called
  // Bars exists.
  Group->Series()->SetText("Bars");
  C->Shadow()->SetHorizSize(3);
  C->Shadow()->SetVertSize(4);
  C->TopAxis()->SetLogarithmic(true);
  C->SetView3D(false);
  C->View3DOptions()->SetOrthoAngle(30);
  C->SetView3DWalls(false);
  // Chart events
  C->OnAfterDraw.Bind(Root, &TStreamRoot::ChartAfterDraw, "ChartAfterDraw");
  C->OnGetAxisLabel.Bind(Root, &TStreamRoot::ChartAxisLabel, "ChartAxisLabel");
  // Panel and control properties
  C->SetBevelInner(bvRaised);
  C->SetBevelWidth(2);
  C->SetBevelOuter(bvLowered);
  C->SetBorderWidth(3);
  C->SetColor(clCream);
  // ShowHint is stored once the parent's setting no longer applies, so both values are set to get
  // it into the file.
  C->SetParentShowHint(false);
  C->SetShowHint(true);
  C->SetPopupMenu(Menu);
  // The palette is not in the published property list, so it is written as extra data of the
  // chart.
  C->SetColorPalette({clRed, clGreen, clBlue});
  // Series and tools, owned by the root.
  auto* Bars = new TVynBarSeries(Root);
  Bars->SetName("Bars");
  Bars->SetTitle("Revenue");
  Bars->SetMultiBar(mbStacked);
  Bars->Add(120, "Jan");
  Bars->Add(-35.5, "Feb 'x'");
  // The order of attaching fixes the indexes the round trip test uses: Bars 0, Trend 1, Share 2.
  Bars->AttachToChart(C);
  auto* Line = new TVynLineSeries(Root);
  Line->SetName("Trend");
  // Explicit X values, unlike the Add calls for Bars, so HasXValues() must be true again after
  // reading.
  Line->AddXY(0.5, 100);
  Line->AddXY(1.5, 80);
  Line->Pointer()->SetVisible(true);
  Line->LinePen()->SetColor(clPurple);
  Line->YValues()->SetValueSource("Amount");
  Line->AttachToChart(C);
  auto* Pie = new TVynPieSeries(Root);
  Pie->SetName("Share");
  Pie->Add(3, "A");
  // An inactive series must still be written, and it counts towards the three series expected.
  Pie->SetActive(false);
  Pie->AttachToChart(C);
  auto* Target = new TVynColorLineTool(Root);
  Target->SetName("Target");
  Target->SetValue(150);
  Target->AttachToChart(C);
  auto* Note = new TVynAnnotationTool(Root);
  Note->SetName("Note");
  Note->SetText("Best month");
  Note->SetPosition(ppRightBottom);
  Note->AttachToChart(C);
  return C;
}

class ChartStreaming : public ::testing::TestWithParam<TStreamOriginalFormat> {
 protected:
  // Reading creates objects from the class names in the stream, so the root and menu classes have
  // to be registered first. The chart, series and tool classes are registered by their own units.
  void SetUp() override { RegisterClasses({TStreamRoot::ClassInfo(), TPopupMenu::ClassInfo()}); }
};

TEST_P(ChartStreaming, EveryGroupRoundTrips) {
  TStreamRoot Source(nullptr);
  Source.SetName("Form1");
  BuildChart(&Source);
  // The reference is text whichever format is tested, so a binary trip is also judged by comparing
  // readable forms.
  const std::string First = WriteComponentBytes(&Source, sofText);
  const std::string Bytes = WriteComponentBytes(&Source, GetParam());

  TOwned<TComponent> Read = ReadComponentBytes(Bytes, "chart form");
  auto* C = dynamic_cast<TVynDBChart*>(Read->FindComponent("Chart1"));
  ASSERT_NE(C, nullptr);
  // Written again, the form is the same text.
  EXPECT_EQ(WriteComponentBytes(Read.get(), sofText), First);

  // Equal texts cannot reveal a property that both writings leave out or a value lost before the
  // first one, so the values set in BuildChart are checked directly too.
  EXPECT_FALSE(C->ShowGlassCursor());
  EXPECT_EQ(C->OnProcessRecord.MethodName(), "ChartProcessRecord");
  EXPECT_EQ(C->BackImage()->Width(), 4);
  EXPECT_EQ(C->BackImageMode(), pbmTile);
  EXPECT_EQ(C->GetMargin(3), 13);
  EXPECT_EQ(C->MarginUnits(), muPixels);
  EXPECT_EQ(C->Title()->Lines()->Count(), 2);
  EXPECT_EQ(C->Title()->Lines()->Get(0), "Quarterly 'sales'");
  EXPECT_EQ(C->Title()->Font()->Size(), 16);
  EXPECT_EQ(C->CustomAxes()->Count(), 1);
  EXPECT_EQ(C->CustomAxes()->Get(0)->Axis()->Maximum(), 5);
  EXPECT_FALSE(C->LeftAxis()->Automatic());
  EXPECT_EQ(C->LeftAxis()->Maximum(), 250);
  EXPECT_EQ(C->SeriesGroups()->Get(0)->Name(), "Actuals");
  EXPECT_EQ(C->Legend()->Alignment(), laBottom);
  EXPECT_FALSE(C->View3D());
  EXPECT_EQ(C->BevelOuter(), bvLowered);
  EXPECT_EQ(C->Color(), clCream);
  // The reference must lead to the menu in the newly read tree, not to the one Source still owns.
  EXPECT_EQ(C->PopupMenu(), Read->FindComponent("ChartMenu"));
  EXPECT_EQ(C->ColorPalette(), (std::vector<TColor>{clRed, clGreen, clBlue}));

  // Series and tools come back as children of the chart, owned by the root.
  ASSERT_EQ(C->SeriesCount(), 3);
  EXPECT_EQ(C->GetSeries(0)->Name(), "Bars");
  EXPECT_EQ(C->GetSeries(0)->Owner(), Read.get());
  EXPECT_EQ(C->GetSeries(0)->ParentChart(), C);
  EXPECT_EQ(C->GetSeries(0)->Label(1), "Feb 'x'");
  EXPECT_DOUBLE_EQ(C->GetSeries(0)->YValue(1), -35.5);
  EXPECT_TRUE(C->GetSeries(1)->HasXValues());
  EXPECT_DOUBLE_EQ(C->GetSeries(1)->XValue(1), 1.5);
  EXPECT_EQ(C->GetSeries(1)->YValues()->ValueSource(), "Amount");
  EXPECT_FALSE(C->GetSeries(2)->Active());
  ASSERT_EQ(C->Tools()->Count(), 2);
  EXPECT_EQ(C->Tools()->Get(0)->Name(), "Target");
  EXPECT_EQ(C->Tools()->Get(1)->ParentChart(), C);
  // The cast is unchecked and rests on the attach order in BuildChart, where Note follows Target.
  EXPECT_EQ(static_cast<TVynAnnotationTool*>(C->Tools()->Get(1))->Text(), "Best month");
}

INSTANTIATE_TEST_SUITE_P(Formats, ChartStreaming, ::testing::Values(sofText, sofBinary),
                         [](const auto& Info) { return Info.param == sofText ? "Text" : "Binary"; });

TEST(ChartStreamingText, StoresThePaletteAndPointsItDefines) {
  TStreamRoot Source(nullptr);
  Source.SetName("Form1");
  BuildChart(&Source);
  const std::string Text = WriteComponentBytes(&Source, sofText);
  // Looks at the text itself, because a name changed in both writer and reader would still survive
  // the round trip, yet existing form files would no longer match it.
  EXPECT_NE(Text.find("ColorPalette = ("), std::string::npos) << Text;
  EXPECT_NE(Text.find("Points = ("), std::string::npos) << Text;
  EXPECT_NE(Text.find("object Bars: TVynBarSeries"), std::string::npos) << Text;
}

}  // namespace
