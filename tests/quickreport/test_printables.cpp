// What each printable puts on paper, checked on PNG pages: shapes, pictures
// and frames land inside their Size at the band's offsets, and they stream.
#include <gtest/gtest.h>

#include "PdfText.h"
#include "ReportFixture.h"
#include "vcl/Filer.h"

namespace {

constexpr int Dpi = 100;  // PNG pages at 100 dots per inch: 1 mm = 3.937 dots

// The colour printed at (X, Y) millimetres from the paper's corner.
TColor PrintedAt(const std::filesystem::path& Png, double XMM, double YMM) {
  TBitmap Page;
  Page.LoadFromFile(Png);
  return Page.Canvas()->Pixels(static_cast<int>(XMM / 25.4 * Dpi),
                               static_cast<int>(YMM / 25.4 * Dpi));
}

class Printables : public ReportFixture {
 protected:
  Printables() {
    Band = AddBand("Detail", rbDetail, 40);
    FeedRecords(2);  // two detail bands: at 0 and 40 mm below the top margin
  }
  std::filesystem::path PrintPage() {
    auto Files = Report->ExportPages(Dir / "page", Dpi);
    EXPECT_EQ(Files.size(), 1u);
    return Files.empty() ? std::filesystem::path() : Files[0];
  }
  TQRShape* AddShape(TQRShapeType Type, long double Left, long double Top, long double Width,
                     long double Height) {
    auto* S = new TQRShape(Form.get());
    S->SetName("Shape" + std::to_string(++Count));
    S->SetParent(Band);
    S->SetShape(Type);
    S->Size()->SetLeft(Left);
    S->Size()->SetTop(Top);
    S->Size()->SetWidth(Width);
    S->Size()->SetHeight(Height);
    return S;
  }
  TQRBand* Band;
  int Count = 0;
};

TEST_F(Printables, AFilledRectangleLandsInsideItsSizeOnEveryBand) {
  TQRShape* S = AddShape(qrsRectangle, 20, 10, 30, 10);
  S->Brush()->SetColor(clRed);
  S->Pen()->SetColor(clBlue);
  const auto Page = PrintPage();
  // Margins are 10 mm: the first band's shape spans 30..60 x 20..30 mm.
  EXPECT_EQ(PrintedAt(Page, 45, 25), clRed);
  EXPECT_EQ(PrintedAt(Page, 45, 65), clRed);  // the second band, 40 mm lower
  EXPECT_EQ(PrintedAt(Page, 28, 25), clWhite);
  EXPECT_EQ(PrintedAt(Page, 62, 25), clWhite);
  EXPECT_EQ(PrintedAt(Page, 45, 18), clWhite);
  EXPECT_EQ(PrintedAt(Page, 30.2, 25), clBlue);  // the outline
}

TEST_F(Printables, AnEllipseLeavesItsCornersEmpty) {
  AddShape(qrsCircle, 20, 5, 30, 30)->Brush()->SetColor(clLime);
  const auto Page = PrintPage();
  EXPECT_EQ(PrintedAt(Page, 45, 30), clLime);   // the centre
  EXPECT_EQ(PrintedAt(Page, 31, 16), clWhite);  // the top left corner of its box
}

TEST_F(Printables, AHorizontalLineRunsThroughTheMiddle) {
  TQRShape* S = AddShape(qrsHorLine, 20, 10, 60, 10);
  S->Pen()->SetWidth(3);
  const auto Page = PrintPage();
  EXPECT_EQ(PrintedAt(Page, 50, 25), clBlack);
  EXPECT_EQ(PrintedAt(Page, 50, 21), clWhite);
}

TEST_F(Printables, AStretchedPictureFillsItsSize) {
  auto* Image = new TQRImage(Form.get());
  Image->SetParent(Band);
  TBitmap Blue(4, 4);
  Blue.Canvas()->Brush()->SetColor(clBlue);
  Blue.Canvas()->FillRect(Rect(0, 0, 4, 4));
  Image->Picture()->SetGraphic(&Blue);
  Image->Size()->SetLeft(20);
  Image->Size()->SetTop(5);
  Image->Size()->SetWidth(20);
  Image->Size()->SetHeight(20);
  Image->SetStretch(true);
  auto Page = PrintPage();
  EXPECT_EQ(PrintedAt(Page, 48, 33), clBlue);
  // Unstretched, 4 screen pixels stay about a millimetre.
  Image->SetStretch(false);
  Page = PrintPage();
  EXPECT_EQ(PrintedAt(Page, 30.5, 15.5), clBlue);
  EXPECT_EQ(PrintedAt(Page, 35, 20), clWhite);
}

TEST_F(Printables, BandAndPrintableFramesDrawTheirEdges) {
  Band->Frame()->SetDrawBottom(true);
  Band->Frame()->SetWidth(2);
  TQRShape* S = AddShape(qrsRectangle, 100, 10, 40, 10);
  S->Pen()->SetStyle(psClear);
  S->Frame()->SetDrawLeft(true);
  S->Frame()->SetColor(clRed);
  S->Frame()->SetWidth(3);
  const auto Page = PrintPage();
  EXPECT_EQ(PrintedAt(Page, 100, 49.7), clBlack);  // the band's bottom edge at 10 + 40 mm
  EXPECT_EQ(PrintedAt(Page, 100, 48), clWhite);
  EXPECT_EQ(PrintedAt(Page, 110.3, 25), clRed);  // the shape's left edge at 10 + 100 mm
  EXPECT_EQ(PrintedAt(Page, 112, 25), clWhite);
}

TEST_F(Printables, ShapesPicturesAndFramesStreamInFormFiles) {
  TQRShape* S = AddShape(qrsCircle, 20, 5, 30, 30);
  S->Brush()->SetColor(clLime);
  S->Frame()->SetDrawTop(true);
  auto* Image = new TQRImage(Form.get());
  Image->SetName("Logo");
  Image->SetParent(Band);
  TBitmap Blue(4, 4);
  Blue.Canvas()->Brush()->SetColor(clBlue);
  Blue.Canvas()->FillRect(Rect(0, 0, 4, 4));
  Image->Picture()->SetGraphic(&Blue);
  Image->Size()->SetLeft(100);
  Image->Size()->SetWidth(20);
  Image->Size()->SetHeight(20);
  Image->SetStretch(true);
  Report->SetZoom(150);
  Report->Page()->SetOrientation(poLandscape);

  const std::string Text = WriteComponentBytes(Form.get(), sofText);
  auto Copy = MakeOwned<TForm>(nullptr);
  ReadComponentBytes(Text, Copy.get(), "copy");
  auto* R = As<TQuickRep>(Copy->FindComponent("Report"));
  auto* S2 = As<TQRShape>(Copy->FindComponent(S->Name()));
  auto* Image2 = As<TQRImage>(Copy->FindComponent("Logo"));
  EXPECT_EQ(R->Zoom(), 150);
  EXPECT_EQ(R->Page()->Orientation(), poLandscape);
  EXPECT_EQ(S2->Shape(), qrsCircle);
  EXPECT_EQ(S2->Brush()->Color(), clLime);
  EXPECT_TRUE(S2->Frame()->DrawTop());
  EXPECT_EQ(S2->Size()->Width(), 30);
  EXPECT_TRUE(Image2->Stretch());
  EXPECT_EQ(Image2->Picture()->Width(), 4);
  EXPECT_EQ(Image2->BoundsRect(), Image->BoundsRect());
  EXPECT_EQ(WriteComponentBytes(Copy.get(), sofText), Text);
}

}  // namespace

namespace {

struct TSysDataCase {
  const char* Name;
  TQRSysDataType Data;
  const char* Text;
  const char* Expected;
};
void PrintTo(const TSysDataCase& C, std::ostream* Out) { *Out << C.Name; }

class SysData : public ReportFixture, public testing::WithParamInterface<TSysDataCase> {};

TEST_P(SysData, PrintsItsValueAfterItsText) {
  const TSysDataCase& C = GetParam();
  setenv("TZ", "UTC", 1);
  tzset();
  Report->SetReportTitle("Quarterly Figures");
  Report->SetPrintDateTime(
      std::chrono::system_clock::from_time_t(1735741800));  // 2025-01-01 14:30 UTC
  TQRBand* Detail = AddBand("Detail", rbDetail, 10);
  auto* S = new TQRSysData(Form.get());
  S->SetParent(Detail);
  S->SetData(C.Data);
  S->SetText(C.Text);
  S->Size()->SetWidth(80);
  S->Size()->SetHeight(6);
  FeedRecords(3);
  Report->Print(PdfPath());
  const auto Page = Lines(PdfPages(PdfPath()).at(0));
  ASSERT_EQ(Page.size(), 3u);
  EXPECT_EQ(Page[1], C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SysData,
    testing::Values(TSysDataCase{"Date", qrsDate, "Printed ", "Printed 2025-01-01"},
                    TSysDataCase{"Time", qrsTime, "", "14:30"},
                    TSysDataCase{"DateTime", qrsDateTime, "At ", "At 2025-01-01 14:30"},
                    TSysDataCase{"PageNumber", qrsPageNumber, "Page ", "Page 1"},
                    TSysDataCase{"PageCount", qrsPageCount, "of ", "of 1"},
                    TSysDataCase{"ReportTitle", qrsReportTitle, "", "Quarterly Figures"},
                    TSysDataCase{"DetailNumber", qrsDetailNo, "No. ", "No. 2"}),
    [](const testing::TestParamInfo<TSysDataCase>& I) { return std::string(I.param.Name); });

// A character that no installed font has (CJK on a machine without a CJK
// font) was drawn on a PDF page as a box many times the text's size, which
// pushed the whole line out of its label. With a font that has it, fontconfig's
// fallback draws the real glyph: either way the line stays as it was.
TEST_F(ReportFixture, ACharacterWithoutAFontIsABoxOfTheTextsSizeInItsLine) {
  TQRLabel* L = AddLabel(AddBand("Title", rbTitle, 20), "Label",
                         "Sales \xe6\x97\xa5\xe6\x9c\xac total after", 10, 2);
  L->Font()->SetName("DejaVu Sans");
  L->Font()->SetSize(12);
  L->Size()->SetWidth(150);
  L->Size()->SetHeight(8);
  Report->Print(PdfPath());
  const std::vector<TPdfWord> Words = PdfWords(PdfPath());
  auto Find = [&](const std::string& Text) {
    for (const TPdfWord& W : Words)
      if (W.Text == Text) return W;
    ADD_FAILURE() << "no word '" << Text << "' on the page";
    return TPdfWord{};
  };
  const TPdfWord Sales = Find("Sales"), Total = Find("total"), After = Find("after");
  const double LineHeight = Sales.YMax - Sales.YMin;
  ASSERT_GT(LineHeight, 10);
  EXPECT_NEAR(Total.YMin, Sales.YMin, 0.5);
  EXPECT_NEAR(After.YMin, Sales.YMin, 0.5);
  // Whatever stands for the two characters lies between the words, no higher
  // than the line, and takes at most about two ems.
  int Between = 0;
  for (const TPdfWord& W : Words) {
    if (W.XMin < Sales.XMax || W.XMax > Total.XMin) continue;
    ++Between;
    EXPECT_GE(W.YMin, Sales.YMin - 1) << W.Text;
    EXPECT_LE(W.YMax, Sales.YMax + 1) << W.Text;
  }
  EXPECT_GE(Between, 1);
  EXPECT_LT(Total.XMin - Sales.XMax, 3 * 12 + 2 * 3.5);
}

TEST_F(ReportFixture, AutoSizeFitsTheTextAndKeepsARightAlignedEdge) {
  TQRLabel* L = AddLabel(AddBand("Detail", rbDetail, 20), "Label", "Short", 10, 0);
  L->SetAlignment(taRightJustify);
  L->SetAutoSize(true);
  const long double Right = L->Size()->Left() + L->Size()->Width();
  const long double ShortWidth = L->Size()->Width();
  L->SetCaption("A much longer caption than before");
  EXPECT_GT(L->Size()->Width(), 3 * ShortWidth);
  EXPECT_NEAR(static_cast<double>(L->Size()->Left() + L->Size()->Width()), static_cast<double>(Right),
              1e-9);
  EXPECT_GT(L->Size()->Height(), 2);  // the default 8 pt font is about 3.4 mm high
  EXPECT_LT(L->Size()->Height(), 6);
}

// An auto-sized label is measured with the font it prints in and its size
// taken back to whole pixels at 96 per inch: the same size as measured there,
// whatever the printer's resolution, for a font given in points or in pixels.
TEST_F(ReportFixture, AutoSizeIsTheScreenSizeAtEveryPrinterResolution) {
  const std::string Caption = "Revenue by region and quarter, Müller & Söhne GmbH: 1,234,567.89";
  TQRLabel* L = AddLabel(AddBand("Detail", rbDetail, 20), "Label", "", 0, 0);
  L->SetAutoSize(true);
  TCanvas Screen;
  for (bool InPoints : {true, false}) {
    if (InPoints)
      L->Font()->SetSize(9);
    else
      L->Font()->SetHeight(-11);  // 8.25 pt: no whole pixel height at 300 dpi
    Screen.Font()->Assign(L->Font());
    const TPoint Want = Screen.TextExtent(Caption);
    for (int Resolution : {150, 300, 600}) {
      SCOPED_TRACE(std::to_string(Resolution) + (InPoints ? " dpi, points" : " dpi, pixels"));
      Report->QRPrinter()->SetResolution(Resolution);
      L->SetCaption("");
      L->SetCaption(Caption);
      EXPECT_NEAR(static_cast<double>(QRConvertUnits(L->Size()->Width(), MM, Pixels)), Want.X, 1e-6);
      EXPECT_NEAR(static_cast<double>(QRConvertUnits(L->Size()->Height(), MM, Pixels)), Want.Y, 1e-6);
    }
  }
}

}  // namespace
