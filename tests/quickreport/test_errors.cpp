// Failures name the component at fault and leave no output file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ReportFixture.h"
#include "vcl/Filer.h"

namespace {

using testing::HasSubstr;

// Fails when printed on the given page.
class TFailingPrintable : public TQRPrintable {
 public:
  TFailingPrintable(TComponent* AOwner, int FailOnPage) : TQRPrintable(AOwner), FPage(FailOnPage) {}
  void Print(int OfsX, int OfsY) override {
    // The page number is compared while the print runs, so earlier pages are drawn in full and the
    // error comes in the middle of a run. With FailOnPage 2, page 1 is already done when it is
    // thrown.
    if (QRPrinter()->PageNumber() == FPage) throw EInvalidOperation("ink ran out");
    TQRPrintable::Print(OfsX, OfsY);
  }

 private:
  int FPage;
};

// Three refusals in a row must leave the zoom at 100, so the setter has to check the value before
// it stores it.
TEST_F(ReportFixture, ZoomOfZeroOrLessIsAnErrorNamingTheReport) {
  for (std::int32_t Zoom : {0, -1, -100}) {
    EXPECT_THAT(MessageOf([&] { Report->SetZoom(Zoom); }),
                HasSubstr("Zoom of Report must be a positive percentage, not " +
                          std::to_string(Zoom)));
  }
  EXPECT_EQ(Report->Zoom(), 100);
}

TEST(ReportFormErrors, AZoomOfZeroInAFormFileNamesTheReportAndTheLine) {
  const std::string Form =
      "object Form1: TForm\n"
      "  object SalesReport: TQuickRep\n"
      "    Zoom = 0\n"
      "  end\n"
      "end\n";
  auto Root = MakeOwned<TForm>(nullptr);
  const std::string Message = MessageOf([&] { ReadComponentBytes(Form, Root.get(), "broken.dfm"); });
  EXPECT_THAT(Message, HasSubstr("broken.dfm"));
  EXPECT_THAT(Message, HasSubstr("Line 3"));
  EXPECT_THAT(Message, HasSubstr("Zoom of SalesReport must be a positive percentage, not 0"));
}

// Font sizes past 1000 points either way are refused where they are set.
struct TFontSizeCase {
  const char* Name;
  const char* Line;
  const char* Message;
};
class FontSizeInAForm : public testing::TestWithParam<TFontSizeCase> {};

TEST_P(FontSizeInAForm, IsRefusedNamingFileLineAndProperty) {
  const std::string Form = std::string("object Form1: TForm\n  object SalesReport: TQuickRep\n    ") +
                           GetParam().Line + "\n  end\nend\n";
  auto Root = MakeOwned<TForm>(nullptr);
  EXPECT_EQ(MessageOf([&] { ReadComponentBytes(Form, Root.get(), "broken.dfm"); }),
            GetParam().Message);
}

// The height limit follows from the size limit: 1000 points at 96 pixels per inch are 1000 * 96 /
// 72 = 1333.3 pixels, hence 1333, and 1334 is the first height refused. The smallest 32-bit
// integer is a case of its own because it has no positive counterpart, so a range check that
// negates it first would overflow.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontSizeInAForm,
    testing::Values(
        TFontSizeCase{"HeightOfIntMin", "Font.Height = -2147483648",
                      "broken.dfm: Line 3: property 'Font.Height': Height must lie in -1333..1333 "
                      "(1000 points at 96 pixels per inch), not -2147483648"},
        TFontSizeCase{"HeightJustPastTheLimit", "Font.Height = 1334",
                      "broken.dfm: Line 3: property 'Font.Height': Height must lie in -1333..1333 "
                      "(1000 points at 96 pixels per inch), not 1334"},
        TFontSizeCase{"SizeOfIntMin", "Font.Size = -2147483648",
                      "broken.dfm: Line 3: property 'Font.Size': Size must lie in -1000..1000 "
                      "points, not -2147483648"},
        TFontSizeCase{"SizeOfIntMax", "Font.Size = 2147483647",
                      "broken.dfm: Line 3: property 'Font.Size': Size must lie in -1000..1000 "
                      "points, not 2147483647"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Size and height have opposite signs and convert by pixels per inch / 72. Size 1000 gives height
// -1333, and height 1333 is 999.75 points, which rounds to size -1000. At 1200 pixels per inch the
// limit grows along: 1000 * 1200 / 72 rounds to 16667, so -16668 is one pixel too far.
TEST(FontSizes, TheLimitsThemselvesAreFontsThatDraw) {
  TFont Font;
  Font.SetSize(1000);
  EXPECT_EQ(Font.Height(), -1333);
  Font.SetHeight(1333);
  EXPECT_EQ(Font.Size(), -1000);
  Font.SetPixelsPerInch(1200);
  Font.SetSize(-1000);
  EXPECT_EQ(Font.Height(), 16667);
  EXPECT_THROW(Font.SetHeight(-16668), EInvalidOperation);
  EXPECT_EQ(Font.Height(), 16667) << "a refused value changes nothing";
}

// The label is also higher than its 10 mm band, yet the message speaks of the printable area: the
// comparison with the page takes precedence over the one with the band.
TEST_F(ReportFixture, APrintableLargerThanThePageIsAnErrorNamingIt) {
  TQRBand* Band = AddBand("DetailBand", rbDetail, 10);
  TQRLabel* L = AddLabel(Band, "HugeLabel", "x", 0, 0);
  L->Size()->SetHeight(300);  // A4 holds 277 mm inside its margins
  const std::string Message = MessageOf([&] { Report->Print(PdfPath()); });
  EXPECT_THAT(Message, HasSubstr("HugeLabel on DetailBand"));
  EXPECT_THAT(Message, HasSubstr("larger than the printable area"));
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

// A label of 60 x 6 mm on a detail band 20 mm high, A4 with 10 mm margins
// (190 mm of printable width): where it lies, and what the print says.
struct TFitCase {
  std::string Name;
  // Millimetres from the band's top left corner; negative values lie outside the band.
  long double Left, Top;
  std::string Message;  // empty: it fits and prints
};

class PrintableFit : public ReportFixture, public testing::WithParamInterface<TFitCase> {};

// CheckLayout, Print and ExportPages must all refuse a layout with the same words. The folder is
// checked for being empty at the end, so neither a PDF, a page image nor a temporary file may have
// been started by then.
TEST_P(PrintableFit, APrintableOutsideItsBandIsRefusedBeforeAnythingIsWritten) {
  const TFitCase& C = GetParam();
  TQRBand* Band = AddBand("DetailBand", rbDetail, 20);
  // A second band with a label that fits: the error has to single out Amount from among several
  // printables.
  AddLabel(AddBand("Footer", rbPageFooter, 10), "PageNote", "page", 0, 0);
  AddLabel(Band, "Amount", "123", C.Left, C.Top);
  if (C.Message.empty()) {
    EXPECT_NO_THROW(Report->CheckLayout());
    Report->Print(PdfPath());
    EXPECT_TRUE(std::filesystem::exists(PdfPath()));
    return;
  }
  EXPECT_EQ(MessageOf([&] { Report->CheckLayout(); }), C.Message);
  EXPECT_EQ(MessageOf([&] { Report->Print(PdfPath()); }), C.Message);
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
  EXPECT_EQ(MessageOf([&] { Report->ExportPages(Dir / "page"); }), C.Message);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

// The start shared by the four refusals below; each case adds the edge that is crossed and by
// which measure.
const std::string DoesNotFit = "Amount on DetailBand does not fit its band: ";

// Edges are inclusive: 130 + 60 = 190 mm and 14 + 6 = 20 mm touch the limits and still print. One
// edge is crossed in each refused case, for example 16 + 6 = 22 mm against a band of 20 mm, or 150
// + 60 = 210 mm against a width of 190 mm.
INSTANTIATE_TEST_SUITE_P(
    Bands, PrintableFit,
    testing::Values(
        TFitCase{"InsideTheBand", 10, 4, ""},
        TFitCase{"OnTheBandsBottomAndThePagesRightEdge", 130, 14, ""},
        TFitCase{"BottomBelowTheBand", 0, 16,
                 DoesNotFit + "its bottom is at 22 mm, below the band's height of 20 mm"},
        TFitCase{"RightEdgePastThePrintableWidth", 150, 0,
                 DoesNotFit +
                     "its right edge is at 210 mm, past the page's printable width of 190 mm"},
        TFitCase{"AboveTheBand", 0, -2, DoesNotFit + "its top is at -2 mm, above the band"},
        TFitCase{"LeftOfTheBand", -1, 0, DoesNotFit + "its left edge is at -1 mm, left of the band"}),
    [](const testing::TestParamInfo<TFitCase>& I) { return I.param.Name; });

// A disabled printable does not print, so where it lies does not matter.
TEST_F(ReportFixture, ADisabledPrintableOutsideItsBandPrints) {
  TQRBand* Band = AddBand("DetailBand", rbDetail, 20);
  // A top of 30 mm starts below the 20 mm band, so this label would be refused if it were enabled.
  AddLabel(Band, "Hidden", "x", 0, 30)->SetEnabled(false);
  Report->Print(PdfPath());
  EXPECT_TRUE(std::filesystem::exists(PdfPath()));
}

// The band alone would fit the 277 mm between the margins of an A4 page. The page header takes 20
// mm of them, and the 257 mm left are too few for 270, so the check has to count the header in.
TEST_F(ReportFixture, ABandHigherThanThePageIsAnErrorNamingIt) {
  AddBand("Header", rbPageHeader, 20);
  AddBand("TallDetail", rbDetail, 270);
  const std::string Message = MessageOf([&] { Report->Print(PdfPath()); });
  EXPECT_THAT(Message, HasSubstr("TallDetail is 270 mm high"));
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

TEST_F(ReportFixture, AnUnwritableOutputPathIsAnErrorNamingReportAndFile) {
  AddLabel(AddBand("Detail", rbDetail, 10), "Label", "x", 0, 0);
  // The parent folder does not exist, so the file cannot be created there.
  const auto Target = Dir / "missing-folder" / "out.pdf";
  const std::string Message = MessageOf([&] { Report->Print(Target); });
  EXPECT_THAT(Message, HasSubstr("Report: "));
  EXPECT_THAT(Message, HasSubstr(Target.string()));
  // A print that fails must also end the printing state, or the report would seem busy from then
  // on.
  EXPECT_FALSE(Report->Printing());
}

TEST_F(ReportFixture, AFailedPrintLeavesNoPdfAndKeepsAnEarlierOne) {
  TQRBand* Band = AddBand("Detail", rbDetail, 100);
  // The form is the owner and frees the printable; the band set below is only its parent.
  auto* P = new TFailingPrintable(Form.get(), 2);
  P->SetName("Fragile");
  P->SetParent(Band);
  P->Size()->SetHeight(5);
  // Bands of 100 mm go two to a page of 277 mm, so five records need three pages. The failure on
  // page 2 comes with one page finished and another begun.
  FeedRecords(5);
  {
    // The inner block closes the stream before the print starts, so the text is on disk by then.
    std::ofstream Earlier(PdfPath());
    Earlier << "earlier report";
  }
  EXPECT_THAT(MessageOf([&] { Report->Print(PdfPath()); }), HasSubstr("Report: ink ran out"));
  std::ifstream In(PdfPath());
  std::string Content((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The old content survives only if the print writes elsewhere and takes over the target name
  // once it has succeeded.
  EXPECT_EQ(Content, "earlier report");
  // Nothing else was left in the folder: no temporary file either.
  int Files = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir)) ++Files;
  EXPECT_EQ(Files, 1);
  // The printer is lent to a printable for the run; it must be taken back on failure too, so that
  // no pointer to it stays behind.
  EXPECT_EQ(P->QRPrinter(), nullptr);
  EXPECT_FALSE(Report->Printing());
}

TEST_F(ReportFixture, ADiskThatFillsUpMidPrintLeavesNoPdf) {
  TQRBand* Band = AddBand("Detail", rbDetail, 50);
  AddLabel(Band, "Label", "A line of text that takes some room in the file", 0, 0);
  FeedRecords(40);
  std::size_t Written = 0;
  // The replaced block writer applies beyond this report, so the previous one is kept and put
  // back.
  TFileBlockWriter Old =
      SetFileBlockWriter([&Written](std::FILE* File, const void* Data, std::size_t Size) {
        // The size is added before the test, so the block that is refused counts too and Written
        // ends above 2000 once the error has been thrown.
        Written += Size;
        if (Written > 2000) throw EWriteError("No space left on device");
        std::fwrite(Data, 1, Size, File);
      });
  const std::string Message = MessageOf([&] { Report->Print(PdfPath()); });
  // MessageOf turns the error into text, so this line is reached after the failed print as well.
  SetFileBlockWriter(Old);
  EXPECT_THAT(Message, HasSubstr("Report: "));
  EXPECT_THAT(Message, HasSubstr("No space left on device"));
  // Shows that the print did go through the replaced writer and hit the limit.
  EXPECT_GT(Written, 2000u);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

TEST_F(ReportFixture, AFailedExportRemovesThePagesItWrote) {
  TQRBand* Band = AddBand("Detail", rbDetail, 100);
  auto* P = new TFailingPrintable(Form.get(), 3);
  P->SetParent(Band);
  P->Size()->SetHeight(5);
  // Six records at two bands a page make three pages, so two pages are complete when the third
  // fails.
  FeedRecords(6);
  EXPECT_THROW(Report->ExportPages(Dir / "page", 30), EInvalidOperation);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  // The export ran at 30 dots per inch; the printer must be back at its own resolution even though
  // the export threw.
  EXPECT_EQ(Report->QRPrinter()->Resolution(), 600);
}

// Pages wait under temporary names until the last one is written: a run that
// fails on page 3 replaces none of the pages an earlier run left.
TEST_F(ReportFixture, AFailedExportKeepsTheEarlierPages) {
  TQRBand* Band = AddBand("Detail", rbDetail, 100);
  auto* P = new TFailingPrintable(Form.get(), 3);
  P->SetParent(Band);
  P->Size()->SetHeight(5);
  FeedRecords(6);
  // These are the names the export itself would give its first two pages.
  for (const char* Page : {"page-1.png", "page-2.png"})
    std::ofstream(Dir / Page) << "earlier " << Page;
  EXPECT_THROW(Report->ExportPages(Dir / "page", 30), EInvalidOperation);
  std::vector<std::string> Left;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::ifstream In(E.path());
    Left.push_back(E.path().filename().string() + ": " +
                   std::string(std::istreambuf_iterator<char>(In), {}));
  }
  // A directory iterator promises no order, so the names are sorted before they are compared.
  // ElementsAre also rules out a third entry such as a leftover temporary file.
  std::sort(Left.begin(), Left.end());
  EXPECT_THAT(Left, testing::ElementsAre("page-1.png: earlier page-1.png",
                                         "page-2.png: earlier page-2.png"));
}

TEST_F(ReportFixture, SizeRefusesNegativeExtentsNamingThePrintable) {
  TQRLabel* L = AddLabel(AddBand("Detail", rbDetail, 10), "Caption1", "x", 0, 0);
  EXPECT_THAT(MessageOf([&] { L->Size()->SetWidth(-1); }),
              HasSubstr("Size.Width of Caption1 cannot be -1"));
  // An index that GetValue refuses is reported with the printable's name too; the cast drops a
  // result that is never reached.
  EXPECT_THAT(MessageOf([&] { (void)L->Size()->GetValue(4); }), HasSubstr("Caption1"));
}

}  // namespace
