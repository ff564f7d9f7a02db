// Text layouts are shared by all canvases: a text measures and draws the same
// on a fresh canvas, on a recording one, and after the cache is cleared.
#include <gtest/gtest.h>

#include "vcl/Graphics.h"

namespace {

TPoint Measure(TCanvas& Canvas) {
  Canvas.Font()->SetName("DejaVu Sans");
  Canvas.Font()->SetSize(11);
  return Canvas.TextExtent("Revenue by month, thousand EUR");
}

}  // namespace

TEST(SharedTextLayouts, MeasureAlikeOnEveryCanvasAndAfterClearing) {
  TBitmap First(200, 50);
  const TPoint Expected = Measure(*First.Canvas());
  ASSERT_GT(Expected.X, 100);

  TBitmap Second(400, 100);
  EXPECT_EQ(Measure(*Second.Canvas()), Expected);

  TMetafile Picture;
  {
    TMetafileCanvas Recording(&Picture);
    EXPECT_EQ(Measure(Recording), Expected);
  }

  ClearTextLayoutCache();
  TBitmap Third(200, 50);
  EXPECT_EQ(Measure(*Third.Canvas()), Expected);
}

TEST(SharedTextLayouts, DrawTheSamePixelsAfterClearing) {
  auto Draw = [] {
    auto B = MakeOwned<TBitmap>(160, 30);
    B->Canvas()->Font()->SetName("DejaVu Sans");
    B->Canvas()->TextOut(4, 4, "Jan Feb Mar");
    return B;
  };
  TOwned<TBitmap> Before = Draw();
  ClearTextLayoutCache();
  TOwned<TBitmap> After = Draw();
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 160; ++X)
      ASSERT_EQ(Before->Canvas()->Pixels(X, Y), After->Canvas()->Pixels(X, Y)) << X << "," << Y;
}
