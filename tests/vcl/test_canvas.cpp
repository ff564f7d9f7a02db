// Canvas drawing lands on the expected pixels, drawn directly on a bitmap and
// recorded into a metafile that is replayed into a bitmap.
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "GraphicsTestUtil.h"
#include "vcl/Graphics.h"

using graphics_test::InkBox;
using graphics_test::Near;

namespace {

constexpr int W = 64, H = 48;

// An expected colour at a pixel; "Ink" rows instead say that everything
// drawn lies inside a rectangle (with one pixel to spare) and some does.
struct TPixel {
  int X, Y;
  TColor Color;
};
struct TInkWithin {
  // Right and bottom are exclusive, like those of the box that InkBox returns.
  TRect Box;
};
using TExpect = std::variant<TPixel, TInkWithin>;

// One drawing with its expectations, run once for each target. Draw sees a plain TCanvas, so the
// same code serves the bitmap's canvas and the metafile recorder.
struct TCanvasCase {
  const char* Name;
  std::function<void(TCanvas&)> Draw;
  std::vector<TExpect> Expect;
};

enum class TTarget { Bitmap, MetafileReplay };

TOwned<TBitmap> Render(const TCanvasCase& Case, TTarget Target) {
  auto B = MakeOwned<TBitmap>(W, H);
  if (Target == TTarget::Bitmap) {
    Case.Draw(*B->Canvas());
    return B;
  }
  TMetafile M;
  // The same size as the rectangle it is replayed into, so nothing is scaled and one set of
  // expected pixels fits both targets.
  M.SetWidth(W);
  M.SetHeight(H);
  {
    // Must be destroyed before M is drawn, as that completes the recording; hence the inner scope.
    TMetafileCanvas Recorder(&M);
    Case.Draw(Recorder);
  }
  B->Canvas()->StretchDraw(Rect(0, 0, W, H), &M);
  return B;
}

const TCanvasCase Cases[] = {
    {"FilledRectangle",
     [](TCanvas& C) {
       C.Brush()->SetColor(clRed);
       C.Pen()->SetColor(clBlack);
       // Right and bottom are exclusive: the black outline runs along columns 10 and 29 and rows
       // 10 and 19, with the red fill between them.
       C.Rectangle(10, 10, 30, 20);
     },
     {TPixel{10, 10, clBlack}, TPixel{29, 19, clBlack}, TPixel{20, 10, clBlack},
      TPixel{11, 11, clRed}, TPixel{28, 18, clRed}, TPixel{30, 15, clWhite}, TPixel{20, 20, clWhite},
      TPixel{9, 15, clWhite}}},
    {"FillRectRightAndBottomExclusive",
     [](TCanvas& C) {
       C.Brush()->SetColor(clBlue);
       C.FillRect(Rect(5, 5, 15, 15));
     },
     {TPixel{5, 5, clBlue}, TPixel{14, 14, clBlue}, TPixel{15, 14, clWhite}, TPixel{14, 15, clWhite},
      TPixel{4, 5, clWhite}}},
    {"HorizontalLineIsCrispAndLeavesOutItsEnd",
     [](TCanvas& C) {
       C.Pen()->SetColor(clGreen);
       C.MoveTo(2, 5);
       // The line covers columns 2 to 19. White pixels in rows 4 and 6 show that it is not smeared
       // over its neighbours.
       C.LineTo(20, 5);
     },
     {TPixel{2, 5, clGreen}, TPixel{19, 5, clGreen}, TPixel{20, 5, clWhite}, TPixel{10, 4, clWhite},
      TPixel{10, 6, clWhite}, TPixel{1, 5, clWhite}}},
    {"WidePenCentredOnVerticalLine",
     [](TCanvas& C) {
       C.Pen()->SetColor(clNavy);
       C.Pen()->SetWidth(3);
       C.MoveTo(10, 2);
       // Three pixels centred on column 10 are columns 9 to 11.
       C.LineTo(10, 40);
     },
     {TPixel{9, 20, clNavy}, TPixel{10, 20, clNavy}, TPixel{11, 20, clNavy}, TPixel{8, 20, clWhite},
      TPixel{12, 20, clWhite}}},
    {"PieSliceUpperRightQuadrant",
     [](TCanvas& C) {
       C.Brush()->SetColor(clYellow);
       // No outline, so the pixels tested near the edges of the slice show the fill alone.
       C.Pen()->SetStyle(psClear);
       // The centre is (20, 20). The arc runs counterclockwise from the direction of (40, 20),
       // right, to that of (20, 0), up. The pixel at (38, 2) is in that quadrant but about 25 from
       // the centre, outside the radius of 20.
       C.Pie(0, 0, 40, 40, 40, 20, 20, 0);
     },
     {TPixel{28, 12, clYellow}, TPixel{35, 18, clYellow}, TPixel{22, 4, clYellow},
      TPixel{12, 12, clWhite}, TPixel{28, 28, clWhite}, TPixel{12, 28, clWhite},
      TPixel{38, 2, clWhite}}},
    {"PieSliceOutlinedLowerLeft",
     [](TCanvas& C) {
       C.Brush()->SetColor(clLime);
       C.Pen()->SetColor(clBlack);
       // Counterclockwise from the left (0, 20) to the bottom (20, 40), which is the lower left
       // quarter.
       C.Pie(0, 0, 40, 40, 0, 20, 20, 40);
     },
     {TPixel{12, 28, clLime}, TPixel{28, 28, clWhite}, TPixel{28, 12, clWhite},
      TPixel{12, 12, clWhite}}},
    {"EllipseInsideItsBounds",
     [](TCanvas& C) {
       C.Brush()->SetColor(clRed);
       C.Pen()->SetColor(clRed);
       C.Ellipse(10, 10, 50, 30);
     },
     {TPixel{30, 20, clRed}, TPixel{11, 20, clRed}, TPixel{48, 20, clRed}, TPixel{30, 11, clRed},
      TPixel{11, 11, clWhite}, TPixel{50, 20, clWhite}, TInkWithin{Rect(10, 10, 50, 30)}}},
    {"PolygonFilled",
     [](TCanvas& C) {
       C.Brush()->SetColor(clPurple);
       C.Pen()->SetColor(clPurple);
       const TPoint Triangle[] = {{10, 40}, {30, 5}, {50, 40}};
       // The pen also draws the corner points, so ink may reach column 50 and row 40. As exclusive
       // bounds those are the 51 and 41 of the expected box.
       C.Polygon(Triangle);
     },
     {TPixel{30, 30, clPurple}, TPixel{12, 10, clWhite}, TPixel{48, 10, clWhite},
      TInkWithin{Rect(10, 5, 51, 41)}}},
    {"TextRunInItsCell",
     [](TCanvas& C) {
       C.Font()->SetColor(clBlack);
       C.Font()->SetHeight(-16);
       // Keeps the text background unpainted, so the ink found is that of the letters.
       C.Brush()->SetStyle(bsClear);
       C.TextOut(6, 8, "Sales");
     },
     {TInkWithin{Rect(6, 8, 60, 30)}}},
    {"OpaqueTextFillsItsCell",
     [](TCanvas& C) {
       C.Font()->SetColor(clBlack);
       C.Font()->SetHeight(-16);
       C.Brush()->SetColor(clAqua);
       // The brush fills the whole text cell from (6, 8), so a pixel just inside that corner is
       // aqua and those just left of it and above it stay white.
       C.TextOut(6, 8, "Sales");
     },
     {TPixel{7, 9, clAqua}, TPixel{5, 9, clWhite}, TPixel{7, 7, clWhite}}},
    {"ClipRectLimitsDrawing",
     [](TCanvas& C) {
       C.IntersectClipRect(Rect(0, 0, 10, 10));
       C.Brush()->SetColor(clMaroon);
       C.FillRect(Rect(0, 0, 30, 30));
     },
     {TPixel{5, 5, clMaroon}, TPixel{9, 9, clMaroon}, TPixel{10, 5, clWhite},
      TPixel{15, 15, clWhite}}},
    {"RestoreStateLiftsTheClip",
     [](TCanvas& C) {
       C.SaveState();
       C.IntersectClipRect(Rect(0, 0, 10, 10));
       // Set after SaveState, so RestoreState undoes it together with the clip. The fill then uses
       // the initial white brush, and even (5, 5), inside the former clip, is not red.
       C.Brush()->SetColor(clRed);
       C.RestoreState();
       C.FillRect(Rect(0, 0, 30, 30));
     },
     {TPixel{20, 20, clWhite}, TPixel{5, 5, clWhite}}},
    {"HorizontalGradient",
     [](TCanvas& C) { C.GradientFill(Rect(0, 0, 64, 10), clBlack, clWhite, gdHorizontal); },
     {TPixel{0, 5, clBlack}, TPixel{63, 5, clWhite}, TPixel{32, 5, RGB(128, 128, 128)}}},
    {"FrameRectUsesTheBrush",
     [](TCanvas& C) {
       C.Brush()->SetColor(clTeal);
       // The frame is one pixel wide and lies inside the rectangle, so its last column and row are
       // 19.
       C.FrameRect(Rect(4, 4, 20, 20));
     },
     {TPixel{4, 4, clTeal}, TPixel{19, 19, clTeal}, TPixel{10, 10, clWhite},
      TPixel{20, 20, clWhite}}},
    {"NopPenModeDrawsNothing",
     [](TCanvas& C) {
       C.Pen()->SetMode(pmNop);
       C.Brush()->SetColor(clRed);
       // The pen mode governs the fill as well: (10, 10) stays white in spite of the red brush.
       C.Rectangle(0, 0, 30, 30);
     },
     {TPixel{10, 10, clWhite}, TPixel{0, 0, clWhite}}},
    {"SystemColourIsFixed",
     [](TCanvas& C) {
       C.Brush()->SetColor(clBtnFace);
       C.FillRect(Rect(0, 0, 8, 8));
     },
     {TPixel{4, 4, RGB(0xF0, 0xF0, 0xF0)}}},
};

class CanvasPixels : public testing::TestWithParam<std::tuple<TCanvasCase, TTarget>> {};

TEST_P(CanvasPixels, LandWhereExpected) {
  const auto& [Case, Target] = GetParam();
  TOwned<TBitmap> B = Render(Case, Target);
  for (const TExpect& E : Case.Expect) {
    if (const auto* P = std::get_if<TPixel>(&E)) {
      const TColor Got = B->Canvas()->Pixels(P->X, P->Y);
      EXPECT_TRUE(Near(Got, P->Color, 12))
          << "at (" << P->X << ", " << P->Y << "): " << ColorToString(Got) << ", expected "
          << ColorToString(P->Color);
    } else {
      const TRect Want = std::get<TInkWithin>(E).Box;
      // With InkBox's default tolerance of 40, faint edge pixels do not count as ink.
      const std::optional<TRect> Ink = InkBox(*B);
      // Ends the test here when there is no box, since the lines below dereference it.
      ASSERT_TRUE(Ink) << "nothing was drawn";
      EXPECT_GE(Ink->Left, Want.Left - 1) << ToString(*Ink);
      EXPECT_GE(Ink->Top, Want.Top - 1) << ToString(*Ink);
      EXPECT_LE(Ink->Right, Want.Right + 1) << ToString(*Ink);
      EXPECT_LE(Ink->Bottom, Want.Bottom + 1) << ToString(*Ink);
    }
  }
  // Keeps the picture of a failed case for inspection. The suffix stops the two targets of a case
  // from overwriting each other's file.
  if (testing::Test::HasFailure())
    B->SaveToFile(
        graphics_test::OutputDir() /
        (std::string(Case.Name) + (Target == TTarget::Bitmap ? "-bitmap" : "-replay") + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, CanvasPixels,
                         testing::Combine(testing::ValuesIn(Cases),
                                          testing::Values(TTarget::Bitmap, TTarget::MetafileReplay)),
                         [](const testing::TestParamInfo<CanvasPixels::ParamType>& Info) {
                           // Each case runs twice, so its name needs the target as a suffix:
                           // GoogleTest requires unique names within a suite.
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == TTarget::Bitmap ? "_Bitmap"
                                                                              : "_MetafileReplay");
                         });

// ---------------------------------------------------------------------------

TEST(CanvasText, MetricsComeFromTheFontAndGrowWithIt) {
  TBitmap B(10, 10);
  TCanvas& C = *B.Canvas();
  C.Font()->SetHeight(-10);
  const TPoint Small = C.TextExtent("Revenue");
  C.Font()->SetHeight(-20);
  const TPoint Large = C.TextExtent("Revenue");
  EXPECT_GT(Small.X, 20);
  EXPECT_GT(Small.Y, 9);
  // Twice the height gives twice the extent; the 2 pixels allow for rounding to whole units.
  EXPECT_NEAR(Large.X, 2 * Small.X, 2);
  EXPECT_NEAR(Large.Y, 2 * Small.Y, 2);
  EXPECT_EQ(C.TextWidth(""), 0);
  // Empty text has no width but still the full line height of the current font, here the larger
  // one.
  EXPECT_EQ(C.TextHeight(""), Large.Y);
  C.Font()->SetStyle({fsBold});
  EXPECT_GT(C.TextWidth("Revenue"), Large.X);
}

TEST(CanvasText, RightAlignmentEndsAtTheReferencePoint) {
  TBitmap B(100, 30);
  TCanvas& C = *B.Canvas();
  C.Font()->SetHeight(-14);
  C.Font()->SetColor(clBlack);
  C.Brush()->SetStyle(bsClear);
  C.SetTextAlign(TA_RIGHT | TA_TOP);
  C.TextOut(90, 5, "Total");
  const std::optional<TRect> Ink = InkBox(B);
  ASSERT_TRUE(Ink);
  // Ink's right edge is exclusive, so 91 allows column 90 itself. The lower limit of 85 leaves
  // room for blank space after the last letter.
  EXPECT_LE(Ink->Right, 91);
  EXPECT_GE(Ink->Right, 85);
  EXPECT_NEAR(Ink->Left, 90 - C.TextWidth("Total"), 3);
}

TEST(CanvasText, PointSizeFollowsTheResolution) {
  TFont Screen;
  Screen.SetSize(10);
  TFont Printer;
  Printer.SetPixelsPerInch(300);
  // Assign carries over the size in points and leaves the printer's resolution alone. 10 points
  // are 10 * 96 / 72 = 13.3 units on the screen and 10 * 300 / 72 = 41.7 on the printer, rounded
  // to 13 and 42.
  Printer.Assign(&Screen);
  EXPECT_EQ(Screen.Height(), -13);
  EXPECT_EQ(Printer.Size(), 10);
  EXPECT_EQ(Printer.Height(), -42);
}

TEST(CanvasText, AFontGivenInPointsKeepsThemExactlyAndStoresSize) {
  // Tells whether a property would be written to a form file. Size and Height describe the same
  // thing, so just the one that was set last is stored.
  auto Stored = [](const TFont& F, const char* Name) {
    return IsStoredProp(&F, GetPropInfo(&F, Name));
  };
  TFont F;
  F.SetSize(7);
  EXPECT_TRUE(Stored(F, "Size"));
  EXPECT_FALSE(Stored(F, "Height"));
  F.SetPixelsPerInch(600);
  // 7 * 600 / 72 = 58.33. Height rounds it, while PixelHeight keeps the fraction.
  EXPECT_EQ(F.Height(), -58);  // the nearest whole unit
  EXPECT_DOUBLE_EQ(F.PixelHeight(), 7 * 600 / 72.0);
  TFont Copy;
  // The copy takes the 7 points but stays at 96 units per inch, so its height is 9.33 and not
  // 58.33.
  Copy.Assign(&F);
  EXPECT_DOUBLE_EQ(Copy.PixelHeight(), 7 * 96 / 72.0) << "7 pt at 96 per inch";
  F.SetHeight(-9);
  EXPECT_FALSE(F.SizeInPoints());
  EXPECT_TRUE(Stored(F, "Height"));
  EXPECT_FALSE(Stored(F, "Size"));
  EXPECT_DOUBLE_EQ(F.PixelHeight(), 9);
}

TEST(GraphicObjects, APenGivenInPointsIsThatWideAtEveryResolution) {
  TPen Pen;
  EXPECT_FALSE(IsStoredProp(&Pen, GetPropInfo(&Pen, "Weight")));
  Pen.SetWeight(0.5);
  EXPECT_TRUE(IsStoredProp(&Pen, GetPropInfo(&Pen, "Weight")));
  // Half a point is 0.5 * 14400 / 72 = 100 units. At 96 per inch it would be 0.67, which is raised
  // to 1.
  EXPECT_EQ(Pen.DeviceWidth(14400), 100);
  EXPECT_EQ(Pen.DeviceWidth(96), 1) << "at least one unit";
  TPen Copy;
  Copy.Assign(&Pen);
  EXPECT_EQ(Copy.Weight(), 0.5);
  Pen.SetWidth(2);
  EXPECT_EQ(Pen.Weight(), 0) << "a width in device units replaces the weight";
  EXPECT_EQ(Pen.DeviceWidth(14400), 2);
  EXPECT_THROW(Pen.SetWeight(-1), EInvalidOperation);
}

TEST(CanvasState, ClipRectReportsTheClip) {
  TBitmap B(50, 40);
  EXPECT_EQ(B.Canvas()->ClipRect(), Rect(0, 0, 50, 40));
  B.Canvas()->IntersectClipRect(Rect(5, 6, 20, 30));
  EXPECT_EQ(B.Canvas()->ClipRect(), Rect(5, 6, 20, 30));
}

TEST(CanvasState, RestoreStateBringsBackPenBrushAndFont) {
  TBitmap B(4, 4);
  TCanvas& C = *B.Canvas();
  C.Pen()->SetColor(clRed);
  C.Pen()->SetWeight(0.5);
  C.Brush()->SetStyle(bsClear);
  C.Font()->SetName("DejaVu Serif");
  C.SaveState();
  // Setting a width clears the weight, so getting 0.5 back below shows that the weight is saved
  // too.
  C.Pen()->SetWidth(3);
  C.Pen()->SetColor(clBlue);
  C.Brush()->SetColor(clGreen);
  C.Font()->SetName("DejaVu Sans");
  C.RestoreState();
  EXPECT_EQ(C.Pen()->Color(), clRed);
  EXPECT_EQ(C.Pen()->Weight(), 0.5);
  EXPECT_EQ(C.Brush()->Style(), bsClear);
  EXPECT_EQ(C.Font()->Name(), "DejaVu Serif");
  C.RestoreState();  // unbalanced: ignored
}

TEST(Colours, IdentifiersRoundTripAndSystemColoursAreFixed) {
  EXPECT_EQ(ColorToString(clWhite), "clWhite");
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(0x00123456), "$00123456");
  EXPECT_EQ(StringToColor("clNavy"), clNavy);
  EXPECT_EQ(StringToColor("$00FF8000"), 0x00FF8000);
  // A TColor has red in its lowest byte, so decimal 255 is pure red.
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  // ColorToString keeps the name of a system colour, whereas ColorToRGB replaces it with its fixed
  // value.
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(TColorTypeInfo()->Name, "TColor");
  std::string Ident;
  EXPECT_TRUE(TColorTypeInfo()->IntToIdent(clSilver, Ident));
  EXPECT_EQ(Ident, "clSilver");
}

TEST(GraphicObjects, OnChangeFiresOncePerChange) {
  TPen Pen;
  int Changes = 0;
  Pen.OnChange = TNotifyEvent([&](TObject*) { ++Changes; });
  Pen.SetColor(clRed);
  Pen.SetColor(clRed);
  Pen.SetWidth(0);  // below one counts as one, which it already is
  Pen.SetWidth(3);
  // The first red and the width of 3 count; the repeated red and the width of 0, taken as 1,
  // change nothing.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Pen.Width(), 3);
}

}  // namespace
