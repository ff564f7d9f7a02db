// What a user sees of a host on a report form: the chart, laid out at the
// unzoomed size and stretched over the host, drawn once, inside the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "HostFixture.h"

namespace {

// Where pictures of these tests are kept for a person to look at.
std::filesystem::path PictureDir() {
  std::filesystem::path Dir =
      std::filesystem::path(REPCHART_BINARY_DIR) / "test-pictures" / "runtime";
  std::filesystem::create_directories(Dir);
  return Dir;
}

// The pixels of R on the form as a bitmap of R's size.
TOwned<TBitmap> Crop(TBitmap& Screen, const TRect& R) {
  auto Part = MakeOwned<TBitmap>(R.Width(), R.Height());
  Part->Canvas()->Draw(-R.Left, -R.Top, &Screen);
  return Part;
}

// Mean absolute difference per channel, 0..255, of two equal-sized bitmaps,
// the second one taken at Scale times the size of the first (box-averaged).
double MeanDifference(TBitmap& A, TBitmap& B, int Scale) {
  double Sum = 0;
  int Count = 0;
  for (int Y = 0; Y < A.Height(); ++Y) {
    for (int X = 0; X < A.Width(); ++X) {
      double Avg[3] = {0, 0, 0};
      for (int DY = 0; DY < Scale; ++DY)
        for (int DX = 0; DX < Scale; ++DX) {
          TColor C = B.Canvas()->Pixels(X * Scale + DX, Y * Scale + DY);
          Avg[0] += GetRValue(C);
          Avg[1] += GetGValue(C);
          Avg[2] += GetBValue(C);
        }
      TColor P = A.Canvas()->Pixels(X, Y);
      Sum += std::abs(Avg[0] / (Scale * Scale) - GetRValue(P)) +
             std::abs(Avg[1] / (Scale * Scale) - GetGValue(P)) +
             std::abs(Avg[2] / (Scale * Scale) - GetBValue(P));
      Count += 3;
    }
  }
  return Sum / Count;
}

// Pixels whose colours differ by more than Tolerance in a channel; the
// tolerance absorbs the rounding of the stretch filter at other offsets.
int CountDifferentPixels(TBitmap& A, TBitmap& B, int Tolerance = 8) {
  int Different = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      const TColor P = A.Canvas()->Pixels(X, Y);
      const TColor Q = B.Canvas()->Pixels(X, Y);
      const bool Differs = std::abs(GetRValue(P) - GetRValue(Q)) > Tolerance ||
                           std::abs(GetGValue(P) - GetGValue(Q)) > Tolerance ||
                           std::abs(GetBValue(P) - GetBValue(Q)) > Tolerance;
      Different += Differs ? 1 : 0;
    }
  return Different;
}

}  // namespace

class HostPaint : public HostFixture {
 protected:
  // A host of 90 x 50 mm with a small bar chart, on a form of its own.
  TQRChart* AddSalesHost() {
    TQRChart* Host = AddHost();
    Host->Size()->SetLeft(10);
    Host->Size()->SetTop(5);
    Host->Size()->SetWidth(90);
    Host->Size()->SetHeight(50);
    TQRDBChart* Inner = Host->Chart();
    Inner->Title()->Lines()->SetText("Sales 2026");
    auto* Bars = new TVynBarSeries(Form.get());
    Bars->SetTitle("North");
    const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    double Values[] = {120, 135, 160, 150, 180, 210};
    for (int I = 0; I < 6; ++I) Bars->Add(Values[I], Months[I]);
    Bars->AttachToChart(Inner);
    return Host;
  }

  // The host's client area as the form shows it.
  TOwned<TBitmap> HostPicture(TQRChart* Host) {
    TOwned<TBitmap> Screen = Form->Snapshot();
    TPoint Origin;
    TRect Clip;
    TCustomForm::ControlPlacement(Host, Origin, Clip);
    return Crop(*Screen, Bounds(Origin.X, Origin.Y, Host->ClientWidth(), Host->ClientHeight()));
  }
};

TEST_F(HostPaint, ThePictureIsStretchedOnePixelBeyondTheClientArea) {
  for (TVynQuickMethod Method : {qtmBitmap, qtmMetafile}) {
    SCOPED_TRACE(GetEnumName(TypeInfoOf<TVynQuickMethod>(), static_cast<int>(Method)));
    TQRChart* Host = AddSalesHost();
    SetOrdProp(Host, "VynPrintMethod", static_cast<int>(Method));
    Host->Repaint();
    TOwned<TBitmap> Shown = HostPicture(Host);

    // The same picture drawn by hand into the client area grown by one pixel
    // right and bottom, and into the client area itself.
    const TRect R = Host->Chart()->GetRectangle();
    TOwned<TGraphic> Picture;
    if (Method == qtmBitmap)
      Picture = Host->Chart()->VynCreateBitmap(clWhite, R, pfDevice);
    else
      Picture = Host->Chart()->VynCreateMetafile(true, R);
    TBitmap Grown(Shown->Width(), Shown->Height());
    Grown.Canvas()->StretchDraw(Rect(0, 0, Shown->Width() + 1, Shown->Height() + 1), Picture.get());
    TBitmap Exact(Shown->Width(), Shown->Height());
    Exact.Canvas()->StretchDraw(Rect(0, 0, Shown->Width(), Shown->Height()), Picture.get());

    EXPECT_EQ(CountDifferentPixels(*Shown, Grown), 0);
    EXPECT_GT(CountDifferentPixels(*Shown, Exact), 500) << "the target was not grown";
    Host->Free();
  }
}

TEST_F(HostPaint, AtZoom200TheSameChartIsStretchedToTwiceTheSize) {
  TQRChart* Host = AddSalesHost();
  Report->SetZoom(100);
  Host->Repaint();
  TOwned<TBitmap> At100 = HostPicture(Host);
  At100->SaveToFile(PictureDir() / "host-zoom-100.png");
  const TRect Laid100 = Host->Chart()->GetRectangle();

  Report->SetZoom(200);
  Host->Repaint();
  TOwned<TBitmap> At200 = HostPicture(Host);
  At200->SaveToFile(PictureDir() / "host-zoom-200.png");
  Form->SaveToPng(PictureDir() / "report-form-zoom-200.png");

  // Laid out at the unzoomed size either way, only stretched differently.
  EXPECT_EQ(Host->Chart()->GetRectangle(), Laid100);
  ASSERT_NEAR(At200->Width(), 2 * At100->Width(), 1);
  ASSERT_NEAR(At200->Height(), 2 * At100->Height(), 1);
  // Scaled down, the zoomed picture is the same chart (antialiasing and the
  // stretch filter make up the rest).
  EXPECT_LT(MeanDifference(*At100, *At200, 2), 12.0);
}

TEST_F(HostPaint, TheHiddenChartNeverDrawsItself) {
  TQRChart* Host = AddSalesHost();
  Host->Repaint();
  TOwned<TBitmap> WithHost = Form->Snapshot();

  // Outside the host's bounds the form is what it is without any host.
  TPoint Origin;
  TRect Clip;
  TCustomForm::ControlPlacement(Host, Origin, Clip);
  const TRect HostArea = Bounds(Origin.X, Origin.Y, Host->Width(), Host->Height());
  Host->Hide();
  Form->Invalidate();
  TOwned<TBitmap> Without = Form->Snapshot();
  int Different = 0;
  for (int Y = 0; Y < WithHost->Height(); ++Y)
    for (int X = 0; X < WithHost->Width(); ++X) {
      const bool Inside =
          X >= HostArea.Left && X < HostArea.Right && Y >= HostArea.Top && Y < HostArea.Bottom;
      if (!Inside && WithHost->Canvas()->Pixels(X, Y) != Without->Canvas()->Pixels(X, Y)) ++Different;
    }
  EXPECT_EQ(Different, 0);
  EXPECT_FALSE(Host->Chart()->Visible());
}

TEST_F(HostPaint, AnUnknownPrintMethodDrawsNoChart) {
  TQRChart* Host = AddSalesHost();
  SetOrdProp(Host, "VynPrintMethod", 2);
  Host->Chart()->SetRepaintAllowed(true);
  Host->Repaint();
  TOwned<TBitmap> Shown = HostPicture(Host);
  SetOrdProp(Host, "VynPrintMethod", static_cast<int>(qtmBitmap));
  TOwned<TBitmap> Chart = HostPicture(Host);
  EXPECT_GT(CountDifferentPixels(*Shown, *Chart), 100) << "the chart was drawn anyway";
  EXPECT_TRUE(Host->Chart()->RepaintAllowed());
}
