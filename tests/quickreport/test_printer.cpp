// Report units to printer coordinates: units, margins and resolution.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "quickreport/QRPrntr.h"
#include "quickreport/QuickRpt.h"

namespace {

// Margins are in millimetres in each row, whatever Units says; Value is in Units, and the same
// Value goes to both axes, so ExpectedX and ExpectedY differ only through the two margins.
struct TPosCase {
  const char* Name;
  TQRUnit Units;
  int Resolution;
  long double LeftMarginMM;
  long double TopMarginMM;
  long double Value;
  int ExpectedX;
  int ExpectedY;
};
// Rows print as their names in test listings.
void PrintTo(const TPosCase& C, std::ostream* Out) { *Out << C.Name; }

class XPosYPos : public testing::TestWithParam<TPosCase> {};

// Both axes come out as margin plus position, scaled to dots and rounded to an int. With the 10 mm
// left margin at 600 dots per inch, position 0 gives 10 / 25.4 * 600 = 236.2, so 236.
TEST_P(XPosYPos, ConvertsReportUnitsToPrinterDots) {
  const TPosCase& C = GetParam();
  TQRPrinter P;
  P.SetUnits(C.Units);
  P.SetResolution(C.Resolution);
  P.SetMargins(C.LeftMarginMM, C.TopMarginMM, 0, 0);
  EXPECT_EQ(P.XPos(C.Value), C.ExpectedX);
  EXPECT_EQ(P.YPos(C.Value), C.ExpectedY);
}

// The sum is rounded once, not its parts: in MarginPlusPosition, Y is 120 mm, 2834.6 dots, so
// 2835, while 472 and 2362 rounded apart would give 2834. The two HalfDot rows use one dot per
// inch so that 2.5 and 3.5 are exact halves, which go to the even neighbours 2 and 4. Row names
// become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, XPosYPos,
    testing::Values(TPosCase{"OriginWithoutMargins", MM, 600, 0, 0, 0, 0, 0},
                    TPosCase{"InchInMillimetres", MM, 600, 0, 0, 25.4L, 600, 600},
                    TPosCase{"LeftAndTopMarginsApartFromEachOther", MM, 600, 10, 20, 0, 236, 472},
                    TPosCase{"MarginPlusPosition", MM, 600, 10, 20, 100, 2598, 2835},
                    TPosCase{"Inches", Inches, 600, 0, 0, 1.5L, 900, 900},
                    TPosCase{"InchMarginOnInches", Inches, 600, 25.4L, 50.8L, 1, 1200, 1800},
                    TPosCase{"LowResolution", Inches, 300, 0, 0, 2.5L, 750, 750},
                    TPosCase{"PixelsAreScreenPixelsAtZoom100", Pixels, 600, 0, 0, 96, 600, 600},
                    TPosCase{"PixelsAtScreenResolution", Pixels, 96, 0, 0, 50, 50, 50},
                    TPosCase{"HalfDotRoundsToEvenBelow", Inches, 1, 0, 0, 2.5L, 2, 2},
                    TPosCase{"HalfDotRoundsToEvenAbove", Inches, 1, 0, 0, 3.5L, 4, 4},
                    TPosCase{"NegativePositionLeftOfTheMargin", MM, 600, 0, 0, -25.4L, -600, -600},
                    TPosCase{"FractionalMillimetre", MM, 600, 0, 0, 0.1L, 2, 2},
                    TPosCase{"PrintableWidthOfA4", MM, 600, 10, 10, 190, 4724, 4724}),
    [](const testing::TestParamInfo<TPosCase>& I) { return std::string(I.param.Name); });

// Paper sizes are whole dots at the current resolution: 210 mm is 4960.6 dots, rounded to 4961,
// and 297 mm is 7015.7, rounded to 7016.
TEST(QRPrinter, DefaultsToSixHundredDotsPerInchAndMillimetres) {
  TQRPrinter P;
  EXPECT_EQ(P.Resolution(), 600);
  EXPECT_EQ(P.Units(), MM);
  EXPECT_EQ(P.PaperWidth(), 4961);   // 210 mm
  EXPECT_EQ(P.PaperHeight(), 7016);  // 297 mm
}

// A refused value must leave the earlier resolution in place, hence the check for 600 after the
// three throws.
TEST(QRPrinter, RefusesResolutionsOutsideItsRange) {
  TQRPrinter P;
  EXPECT_THROW(P.SetResolution(0), EInvalidOperation);
  EXPECT_THROW(P.SetResolution(-600), EInvalidOperation);
  EXPECT_THROW(P.SetResolution(100000), EInvalidOperation);
  EXPECT_EQ(P.Resolution(), 600);
}

// Both calls need a document that has been begun, as PngPageNames does with BeginPng before its
// first NewPage.
TEST(QRPrinter, HasNoCanvasOutsideAPage) {
  TQRPrinter P;
  EXPECT_THROW(P.GetCanvas(), EInvalidOperation);
  EXPECT_THROW(P.NewPage(), EInvalidOperation);
}

// Value is measured in From and Expected in To.
struct TUnitCase {
  const char* Name;
  long double Value;
  TQRUnit From;
  TQRUnit To;
  long double Expected;
};
// Rows print as their names in test listings.
void PrintTo(const TUnitCase& C, std::ostream* Out) { *Out << C.Name; }

class UnitConversion : public testing::TestWithParam<TUnitCase> {};

// The cast is there because EXPECT_NEAR compares doubles, while the conversion works in long
// double. Pixels count 96 to the inch, so 2 inches make 192.
TEST_P(UnitConversion, KeepsTheLengthOnPaper) {
  const TUnitCase& C = GetParam();
  EXPECT_NEAR(static_cast<double>(QRConvertUnits(C.Value, C.From, C.To)),
              static_cast<double>(C.Expected), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, UnitConversion,
                         testing::Values(TUnitCase{"MillimetresToInches", 25.4L, MM, Inches, 1},
                                         TUnitCase{"InchesToPixels", 2, Inches, Pixels, 192},
                                         TUnitCase{"PixelsToMillimetres", 96, Pixels, MM, 25.4L},
                                         TUnitCase{"Same", 7, MM, MM, 7}),
                         [](const testing::TestParamInfo<TUnitCase>& I) {
                           return std::string(I.param.Name);
                         });

// Width and Length are the millimetres expected after the orientation is applied, so a landscape
// row lists them already swapped.
struct TPageCase {
  const char* Name;
  TQRPaperSize Paper;
  TPrinterOrientation Orientation;
  long double Width;
  long double Length;
};
// Rows print as their names in test listings.
void PrintTo(const TPageCase& C, std::ostream* Out) { *Out << C.Name; }

class PageGeometry : public testing::TestWithParam<TPageCase> {};

// Only the report's page is set here, and the sizes are read back from its printer, so the test
// fails if a page setting stops being passed on.
TEST_P(PageGeometry, ReachesThePrinter) {
  const TPageCase& C = GetParam();
  TQuickRep Report(nullptr);
  Report.Page()->SetPaperSize(C.Paper);
  // Only the Custom row gives its own sides. They are entered upright as 100 by 150, and the
  // landscape orientation set afterwards turns them into 150 by 100.
  if (C.Paper == Custom) {
    Report.Page()->SetWidth(100);
    Report.Page()->SetLength(150);
  }
  Report.Page()->SetOrientation(C.Orientation);
  EXPECT_NEAR(static_cast<double>(Report.QRPrinter()->PaperWidthMM()), static_cast<double>(C.Width),
              1e-9);
  EXPECT_NEAR(static_cast<double>(Report.QRPrinter()->PaperLengthMM()), static_cast<double>(C.Length),
              1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, PageGeometry,
                         testing::Values(TPageCase{"A4Portrait", A4, poPortrait, 210, 297},
                                         TPageCase{"A4Landscape", A4, poLandscape, 297, 210},
                                         TPageCase{"Letter", Letter, poPortrait, 215.9L, 279.4L},
                                         TPageCase{"CustomLandscape", Custom, poLandscape, 150, 100}),
                         [](const testing::TestParamInfo<TPageCase>& I) {
                           return std::string(I.param.Name);
                         });

// Index 0 is the left margin and 1 the top one: 25.4 mm is one inch, 600 dots, and 12.7 mm is 300.
// A negative margin throws.
TEST(QRPage, MarginsMoveThePrinterOrigin) {
  TQuickRep Report(nullptr);
  Report.Page()->SetMargin(0, 25.4L);
  Report.Page()->SetMargin(1, 12.7L);
  EXPECT_EQ(Report.QRPrinter()->XPos(0), 600);
  EXPECT_EQ(Report.QRPrinter()->YPos(0), 300);
  EXPECT_THROW(Report.Page()->SetMargin(2, -1), EInvalidOperation);
}

// PNG pages are named so that they sort: the page number has as many digits
// as the page count.
struct TPageNameCase {
  int Pages;
  std::vector<std::string> Expected;  // the first and the last name
};

void PrintTo(const TPageNameCase& C, std::ostream* Out) { *Out << C.Pages << " pages"; }

class PngPageNames : public testing::TestWithParam<TPageNameCase> {};

// Compares the names the printer reports with the files really in the directory, then checks the
// first and last name against the row.
TEST_P(PngPageNames, PadThePageNumberToTheDigitsOfTheCount) {
  // The directory must hold nothing but the pages, since every entry in it is listed and compared
  // below.
  const repchart_test::TScratchDir Scratch;
  const std::filesystem::path Dir = Scratch.Path();
  TQRPrinter P;
  // 10 mm at 10 dots per inch is about 4 dots a side, which keeps even the hundred-page row cheap.
  P.SetPaper(10, 10);
  P.SetMargins(0, 0, 0, 0);
  P.SetResolution(10);
  P.BeginPng(Dir / "name");
  for (int Page = 0; Page < GetParam().Pages; ++Page) P.NewPage();
  // The names are read only after the document ends, because their number of digits depends on the
  // final page count.
  P.EndDoc();
  std::vector<std::string> Written, Listed;
  for (const auto& File : P.WrittenFiles()) Written.push_back(File.filename().string());
  for (const auto& E : std::filesystem::directory_iterator(Dir))
    Listed.push_back(E.path().filename().string());
  // Directory iteration has no fixed order, so the list is sorted first. Without padding,
  // name-10.png would sort before name-2.png and differ from the page order.
  std::sort(Listed.begin(), Listed.end());
  EXPECT_EQ(Listed, Written) << "sorted by name, the pages are in page order";
  // This has to stop the test on a mismatch, as front and back on an empty vector are undefined.
  ASSERT_EQ(static_cast<int>(Written.size()), GetParam().Pages);
  EXPECT_EQ((std::vector<std::string>{Written.front(), Written.back()}), GetParam().Expected);
}

// The counts 9 and 10 sit on either side of the step to two digits, and 100 needs three. With one
// page, the first and last name are the same file.
INSTANTIATE_TEST_SUITE_P(Counts, PngPageNames,
                         testing::Values(TPageNameCase{1, {"name-1.png", "name-1.png"}},
                                         TPageNameCase{9, {"name-1.png", "name-9.png"}},
                                         TPageNameCase{10, {"name-01.png", "name-10.png"}},
                                         TPageNameCase{12, {"name-01.png", "name-12.png"}},
                                         TPageNameCase{100, {"name-001.png", "name-100.png"}}),
                         [](const testing::TestParamInfo<TPageNameCase>& I) {
                           // The count alone tells the rows apart, so a new row needs a page count
                           // not used yet.
                           return std::to_string(I.param.Pages) + "Pages";
                         });

}  // namespace
