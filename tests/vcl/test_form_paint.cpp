// Painting a form onto its off-screen surface: parent before child, each
// clipped to its bounds, hidden controls left out, only what was invalidated
// painted again; the PNG shows what a user would see.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

using graphics_test::Near;

namespace {

// Floods far beyond its bounds, so that any missing clip shows.
class TFlood : public TCustomControl {
  VCL_DECLARE_CLASS(TFlood, TCustomControl)
 public:
  // Log is borrowed, not owned: it may be null, and otherwise has to outlive the control.
  TFlood(TComponent* AOwner, std::vector<std::string>* Log, TColor Fill)
      : TCustomControl(AOwner), FLog(Log), FFill(Fill) {}
  // For tests that look only at pixels: no log, and red as the fill.
  explicit TFlood(TComponent* AOwner) : TFlood(AOwner, nullptr, clRed) {}

 protected:
  // Logs the name first, so that the log shows the order of painting. The black diagonal runs from
  // corner to corner, and a test that probes for the fill colour has to pick a point away from it.
  void Paint() override {
    if (FLog) FLog->push_back(Name());
    Canvas()->Brush()->SetColor(FFill);
    Canvas()->FillRect(Rect(-1000, -1000, 1000, 1000));
    Canvas()->Pen()->SetColor(clBlack);
    Canvas()->MoveTo(0, 0);
    Canvas()->LineTo(Width(), Height());
  }

 private:
  std::vector<std::string>* FLog;
  TColor FFill;
};

}  // namespace

VCL_IMPLEMENT_CLASS(TFlood) {}

namespace {

// The expected background of a form and of the panels on it.
const TColor Face = RGB(0xF0, 0xF0, 0xF0);

// Log is declared before Form and so is destroyed after it, which keeps the controls' pointers to
// it valid. Form owns the three controls and frees them.
struct FormPaint : testing::Test {
  std::vector<std::string> Log;
  TForm Form{nullptr};
  TFlood* Outer = new TFlood(&Form, &Log, clYellow);
  TFlood* Inner = new TFlood(&Form, &Log, clBlue);
  TFlood* Hidden = new TFlood(&Form, &Log, clRed);
  // Bounds are relative to the parent. Inner starts at (120, 60) in the form and would end at
  // (220, 140), but Outer cuts it off at (180, 120). Hidden covers (25, 25)-(55, 55) in the form.
  void SetUp() override {
    Form.SetBounds(0, 0, 240, 160);
    Outer->SetName("Outer");
    Inner->SetName("Inner");
    Hidden->SetName("Hidden");
    Outer->SetParent(&Form);
    Outer->SetBounds(20, 20, 160, 100);  // form area (20, 20)-(180, 120)
    Inner->SetParent(Outer);
    Inner->SetBounds(100, 40, 100, 80);  // reaches (220, 140): beyond Outer
    Hidden->SetParent(Outer);
    Hidden->SetBounds(5, 5, 30, 30);
    Hidden->Hide();
  }
  TColor At(TBitmap& B, int X, int Y) { return B.Canvas()->Pixels(X, Y); }
};

// Reads the picture back from the PNG, so saving and loading are covered too. The point (200, 90)
// lies within Inner's own bounds but right of Outer's edge at 180, and (150, 130) lies below
// Outer's edge at 120, so both must show the form.
TEST_F(FormPaint, EachControlClippedToItsBoundsParentFirst) {
  const std::filesystem::path Png = graphics_test::OutputDir() / "form-nested.png";
  Form.SaveToPng(Png);
  TBitmap Shot;
  Shot.LoadFromFile(Png);
  EXPECT_EQ(Shot.Width(), 240);
  EXPECT_TRUE(Near(At(Shot, 10, 10), Face)) << "the form's own colour";
  EXPECT_TRUE(Near(At(Shot, 60, 100), clYellow)) << "the outer control";
  EXPECT_TRUE(Near(At(Shot, 150, 90), clBlue)) << "the inner one, painted over its parent";
  EXPECT_TRUE(Near(At(Shot, 200, 90), Face)) << "the inner one is clipped to its parent";
  EXPECT_TRUE(Near(At(Shot, 150, 130), Face));
  EXPECT_TRUE(Near(At(Shot, 45, 30), clYellow)) << "a hidden control is not painted";
  // Each visible control appears once, which also rules out a second paint during the save.
  EXPECT_EQ(Log, (std::vector<std::string>{"Outer", "Inner"}));
}

TEST_F(FormPaint, OnlyInvalidatedControlsPaintAgain) {
  // Uses up the paint that is pending for a new form, so that the log then records only what the
  // test causes.
  Form.PaintPending();
  Log.clear();
  Form.PaintPending();
  EXPECT_TRUE(Log.empty()) << "nothing was invalidated";
  // Repaint works at once and leaves the parent alone, unlike Invalidate, which waits for Update
  // or PaintPending.
  Inner->Repaint();
  EXPECT_EQ(Log, std::vector<std::string>{"Inner"});
  Log.clear();
  Outer->Invalidate();
  EXPECT_TRUE(Log.empty()) << "invalidating paints nothing by itself";
  Outer->Update();
  EXPECT_EQ(Log, (std::vector<std::string>{"Outer", "Inner"})) << "children come with the parent";
}

TEST_F(FormPaint, HidingAControlShowsItsParentThere) {
  Form.PaintPending();
  Inner->Hide();
  TOwned<TBitmap> Shot = Form.Snapshot();
  // The same point was blue while Inner was visible.
  EXPECT_TRUE(Near(At(*Shot, 150, 90), clYellow));
  Hidden->Show();
  Shot = Form.Snapshot();
  Shot->SaveToFile(graphics_test::OutputDir() / "form-shown.png");
  EXPECT_TRUE(Near(At(*Shot, 45, 30), clRed));
}

// The probes are the earlier points doubled: (300, 180) is (150, 90) in the form and (400, 180) is
// (200, 90), so the clipping has to scale as well.
TEST_F(FormPaint, RenderingAtAScaleDoublesEverything) {
  TOwned<TBitmap> Big = Form.RenderBitmap(2.0);
  EXPECT_EQ(Big->Width(), 480);
  EXPECT_TRUE(Near(At(*Big, 300, 180), clBlue));
  EXPECT_TRUE(Near(At(*Big, 400, 180), Face));
  // The render went through the same Paint methods and filled the log, so it is emptied before the
  // pending paint is counted.
  Log.clear();
  Form.PaintPending();
  EXPECT_EQ(Log, (std::vector<std::string>{"Outer", "Inner"}))
      << "an off-screen render leaves the screen's pending paint alone";
}

TEST(FormPanels, BevelsAndCaptionAsAUserSeesThem) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 260, 120);
  auto* Raised = new TPanel(&Form);
  Raised->SetParent(&Form);
  Raised->SetBounds(10, 10, 240, 100);
  Raised->SetCaption("Sales by region");
  auto* Lowered = new TPanel(&Form);
  Lowered->SetParent(Raised);
  // Relative to Raised, so it covers (20, 20)-(80, 50) in the form. With a bevel two units wide,
  // columns 78 and 79 and rows 48 and 49 are its light edge.
  Lowered->SetBounds(10, 10, 60, 30);
  Lowered->SetBevelOuter(bvLowered);
  Lowered->SetBevelWidth(2);
  Form.SaveToPng(graphics_test::OutputDir() / "form-panels.png");
  TOwned<TBitmap> Shot = Form.Snapshot();
  TCanvas& C = *Shot->Canvas();
  EXPECT_EQ(C.Pixels(10, 10), clWhite) << "raised: light top-left";
  EXPECT_EQ(C.Pixels(249, 109), RGB(0xA0, 0xA0, 0xA0)) << "raised: dark bottom-right";
  EXPECT_EQ(C.Pixels(20, 20), RGB(0xA0, 0xA0, 0xA0)) << "lowered: dark top-left";
  EXPECT_EQ(C.Pixels(21, 21), RGB(0xA0, 0xA0, 0xA0)) << "two units wide";
  EXPECT_EQ(C.Pixels(22, 22), Face) << "and no wider";
  EXPECT_EQ(C.Pixels(78, 48), clWhite) << "lowered: light bottom-right";
  const std::optional<TRect> Ink = graphics_test::InkBox(*Shot, Face, 60);
  ASSERT_TRUE(Ink);
  // Caption text sits in the middle of the raised panel.
  bool DarkInMiddle = false;
  // Searches around the centre of Raised, (130, 60). Row 50 is the first below Lowered, so its
  // bevel cannot be mistaken for text, and the tolerance of 90 allows for smoothed glyph edges.
  for (int X = 60; X < 200 && !DarkInMiddle; ++X)
    for (int Y = 50; Y < 72; ++Y)
      if (Near(C.Pixels(X, Y), clBlack, 90)) DarkInMiddle = true;
  EXPECT_TRUE(DarkInMiddle) << "the caption";
}

TEST(FormCanvas, ControlCanvasOutsidePaintDrawsAtItsPlace) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 100, 100);
  auto* Box = new TFlood(&Form);
  Box->SetParent(&Form);
  Box->SetBounds(50, 50, 20, 20);
  // Without this, the control's own red paint would still be pending and could cover the green.
  Form.PaintPending();
  Box->Canvas()->Brush()->SetColor(clGreen);
  Box->Canvas()->FillRect(Rect(0, 0, 200, 200));
  TOwned<TBitmap> Shot = Form.Snapshot();
  EXPECT_TRUE(Near(Shot->Canvas()->Pixels(55, 55), clGreen));
  EXPECT_TRUE(Near(Shot->Canvas()->Pixels(75, 75), Face)) << "clipped to the control";
  // The control now covers (10, 50)-(30, 70), so a fill of 5 by 5 at its origin reaches the point
  // (12, 52).
  Box->SetLeft(10);  // moved: the canvas follows
  Form.PaintPending();
  Box->Canvas()->Brush()->SetColor(clPurple);
  Box->Canvas()->FillRect(Rect(0, 0, 5, 5));
  Shot = Form.Snapshot();
  EXPECT_TRUE(Near(Shot->Canvas()->Pixels(12, 52), clPurple));
}

}  // namespace
