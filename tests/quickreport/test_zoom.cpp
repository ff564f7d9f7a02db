// The report's Zoom: printables' pixel bounds follow Size at the zoom on
// screen (96 pixels per inch at Zoom 100); Size follows pixel changes; the
// printed result never depends on the zoom.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ReportFixture.h"

namespace {

std::vector<char> ReadAll(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

struct TZoomCase {
  const char* Name;
  std::int32_t Zoom;
  TRect Bounds;  // of a 50 x 10 mm printable at (25.4, 5) mm
};
// Rows print as their names in test listings.
void PrintTo(const TZoomCase& C, std::ostream* Out) { *Out << C.Name; }

class ZoomBounds : public ReportFixture, public testing::WithParamInterface<TZoomCase> {};

TEST_P(ZoomBounds, PixelBoundsFollowSizeAtTheZoom) {
  const TZoomCase& C = GetParam();
  TQRBand* Band = AddBand("Detail", rbDetail, 20);
  TQRLabel* L = AddLabel(Band, "Label", "Text", 25.4L, 5);
  L->Size()->SetWidth(50);
  L->Size()->SetHeight(10);
  Report->SetZoom(C.Zoom);
  EXPECT_EQ(L->BoundsRect(), C.Bounds);
  // The band spans the printable width (190 mm) and its own 20 mm.
  EXPECT_EQ(Band->Width(), Report->ToScreen(190));
  EXPECT_EQ(Band->Height(), Report->ToScreen(20));
  // Zooming never touches Size.
  EXPECT_EQ(L->Size()->Width(), 50);
  EXPECT_EQ(L->Size()->Left(), 25.4L);
}

INSTANTIATE_TEST_SUITE_P(Table, ZoomBounds,
                         testing::Values(TZoomCase{"Half", 50, Bounds(48, 9, 94, 19)},
                                         TZoomCase{"Full", 100, Bounds(96, 19, 189, 38)},
                                         TZoomCase{"Double", 200, Bounds(192, 38, 378, 76)}),
                         [](const testing::TestParamInfo<TZoomCase>& I) {
                           return std::string(I.param.Name);
                         });

TEST_F(ReportFixture, SizeFollowsAChangeOfPixelBoundsAtTheZoom) {
  TQRLabel* L = AddLabel(AddBand("Detail", rbDetail, 20), "Label", "Text", 0, 0);
  Report->SetZoom(200);
  L->SetBounds(192, 96, 384, 48);  // one inch, half an inch, two inches, a quarter
  EXPECT_NEAR(static_cast<double>(L->Size()->Left()), 25.4, 1e-9);
  EXPECT_NEAR(static_cast<double>(L->Size()->Top()), 12.7, 1e-9);
  EXPECT_NEAR(static_cast<double>(L->Size()->Width()), 50.8, 1e-9);
  EXPECT_NEAR(static_cast<double>(L->Size()->Height()), 6.35, 1e-9);
}

TEST_F(ReportFixture, APrintableSizedInPixelsBeforeItJoinsAReportKeepsItsPixels) {
  TQRBand* Band = AddBand("Detail", rbDetail, 60);
  Report->SetUnits(Inches);
  auto* L = new TQRLabel(Form.get());
  L->SetAutoSize(false);  // else it takes the size of its text with the band's font
  L->SetWidth(350);
  L->SetHeight(200);
  L->SetParent(Band);
  EXPECT_EQ(L->Width(), 350);
  EXPECT_EQ(L->Height(), 200);
  EXPECT_NEAR(static_cast<double>(L->Size()->Width()), 350.0 / 96, 1e-9);
}

TEST_F(ReportFixture, ChangingUnitsKeepsEverythingInPlace) {
  TQRBand* Band = AddBand("Detail", rbDetail, 25.4L);
  TQRLabel* L = AddLabel(Band, "Label", "Text", 50.8L, 12.7L);
  const TRect Before = L->BoundsRect();
  const int BandHeight = Band->Height();
  Report->SetUnits(Inches);
  EXPECT_NEAR(static_cast<double>(L->Size()->Left()), 2.0, 1e-9);
  EXPECT_NEAR(static_cast<double>(L->Size()->Top()), 0.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(Band->Size()->Height()), 1.0, 1e-9);
  EXPECT_EQ(L->BoundsRect(), Before);
  EXPECT_EQ(Band->Height(), BandHeight);
}

TEST_F(ReportFixture, ZoomNeverChangesThePrintedPages) {
  TQRBand* Band = AddBand("Detail", rbDetail, 12);
  AddLabel(Band, "Label", "Zoom does not print", 10, 2);
  auto* Shape = new TQRShape(Form.get());
  Shape->SetParent(Band);
  Shape->Size()->SetLeft(100);
  Shape->Size()->SetWidth(40);
  Shape->Size()->SetHeight(8);
  AddRecorder(Band, 3);
  FeedRecords(3);
  std::vector<std::vector<char>> Pages;
  std::vector<std::vector<TPrintCall>> Logs;
  for (std::int32_t Zoom : {50, 100, 200}) {
    Report->SetZoom(Zoom);
    Log.clear();
    auto Files = Report->ExportPages(Dir / ("zoom" + std::to_string(Zoom)), 72);
    ASSERT_EQ(Files.size(), 1u);
    Pages.push_back(ReadAll(Files[0]));
    Logs.push_back(Log);
  }
  EXPECT_EQ(Logs[0], Logs[1]);
  EXPECT_EQ(Logs[1], Logs[2]);
  EXPECT_TRUE(Pages[0] == Pages[1]) << "Zoom 50 and 100 print different pages";
  EXPECT_TRUE(Pages[1] == Pages[2]) << "Zoom 100 and 200 print different pages";
}

TEST_F(ReportFixture, ScreenPaintScalesWithTheZoom) {
  TQRBand* Band = AddBand("Detail", rbDetail, 20);
  TQRLabel* L = AddLabel(Band, "Label", "Zoomed", 10, 5);
  L->Size()->SetWidth(40);
  L->Size()->SetHeight(8);
  L->Frame()->SetDrawTop(true);
  L->Frame()->SetDrawBottom(true);
  L->Frame()->SetDrawLeft(true);
  L->Frame()->SetDrawRight(true);
  for (std::int32_t Zoom : {100, 200}) {
    Report->SetZoom(Zoom);
    auto Shot = Form->RenderBitmap();
    // The frame's left edge lies on the label's left pixel column, inside the band.
    const TPoint Origin = L->ClientOrigin();
    EXPECT_EQ(Shot->Canvas()->Pixels(Origin.X, Origin.Y + L->Height() / 2), clBlack)
        << "zoom " << Zoom;
    EXPECT_NE(Shot->Canvas()->Pixels(Origin.X - 2, Origin.Y + L->Height() / 2), clBlack)
        << "zoom " << Zoom;
  }
}

}  // namespace
