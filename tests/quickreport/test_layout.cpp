// Band layout: title once, page header and footer on every page, details in
// record order with page breaks where a band does not fit, summary last.
#include <gtest/gtest.h>

#include "ReportFixture.h"
#include "StoredReport.h"

namespace {

struct TLayoutCase {
  const char* Name;
  int Records;
  // Band heights in millimetres; 0 leaves the band out.
  long double Header;
  long double Title;
  long double ColumnHeader;
  long double Detail;
  long double Summary;
  long double Footer;
  bool ForceNewPage;
  // Per page, each band's letter and offset: "H0 T10 D20 F70 | H0 D10 F70".
  const char* Expected;
};
// Rows print as their names in test listings.
void PrintTo(const TLayoutCase& C, std::ostream* Out) { *Out << C.Name; }

class BandLayout : public ReportFixture, public testing::WithParamInterface<TLayoutCase> {
 protected:
  // A page of 100 x 100 mm with 10 mm margins: 80 mm of bands per page.
  void SetUpPage() {
    Report->Page()->SetPaperSize(Custom);
    Report->Page()->SetWidth(100);
    Report->Page()->SetLength(100);
  }
  void Band(const char* Letter, TQRBandType Type, long double Height, bool Force = false) {
    if (Height <= 0) return;
    TQRBand* B = AddBand(Letter, Type, Height);
    B->SetForceNewPage(Force);
    AddRecorder(B, 1);
  }
  std::string Layout() const {
    std::string S;
    int Page = 0;
    for (const TPrintCall& C : Log) {
      if (C.Page != Page) {
        if (Page) S += " | ";
        Page = C.Page;
      } else {
        S += " ";
      }
      S += C.Band + std::to_string(C.OfsY);
    }
    return S;
  }
};

TEST_P(BandLayout, PlacesBandsPageByPage) {
  const TLayoutCase& C = GetParam();
  SetUpPage();
  // Created out of print order: the layout goes by band type, not by creation.
  Band("F", rbPageFooter, C.Footer);
  Band("S", rbSummary, C.Summary);
  Band("D", rbDetail, C.Detail, C.ForceNewPage);
  Band("C", rbColumnHeader, C.ColumnHeader);
  Band("T", rbTitle, C.Title);
  Band("H", rbPageHeader, C.Header);
  FeedRecords(C.Records);
  Report->Print(PdfPath());
  EXPECT_EQ(Layout(), C.Expected);
  EXPECT_EQ(Report->PageCount(), Log.empty() ? 0 : Log.back().Page);
  for (const TPrintCall& Call : Log) EXPECT_EQ(Call.OfsX, 0) << Call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BandLayout,
    testing::Values(
        TLayoutCase{"AllOnOnePage", 3, 10, 10, 0, 10, 10, 10, false, "H0 T10 D20 D30 D40 S50 F70"},
        TLayoutCase{"DetailThatEndsAtTheFooterStillFits", 5, 10, 10, 0, 10, 0, 10, false,
                    "H0 T10 D20 D30 D40 D50 D60 F70"},
        TLayoutCase{"DetailThatDoesNotFitStartsTheNextPage", 6, 10, 10, 0, 10, 10, 10, false,
                    "H0 T10 D20 D30 D40 D50 D60 F70 | H0 D10 S20 F70"},
        TLayoutCase{"SummaryThatDoesNotFitGoesToTheNextPage", 5, 10, 10, 0, 10, 10, 10, false,
                    "H0 T10 D20 D30 D40 D50 D60 F70 | H0 S10 F70"},
        TLayoutCase{"NoRecordsStillPrintTitleAndSummary", 0, 10, 10, 0, 10, 10, 10, false,
                    "H0 T10 S20 F70"},
        TLayoutCase{"ColumnHeaderBelowThePageHeaderOnEveryPage", 6, 10, 10, 5, 10, 0, 10, false,
                    "H0 T10 C20 D25 D35 D45 D55 F70 | H0 C10 D15 D25 F70"},
        TLayoutCase{"FractionalHeightsTakeWholeUnits", 4, 10, 0, 0, 7.2L, 0, 10, false,
                    "H0 D10 D18 D26 D34 F70"},
        TLayoutCase{"ForceNewPageBreaksBeforeEveryDetailButTheFirst", 3, 10, 10, 0, 10, 10, 10, true,
                    "H0 T10 D20 F70 | H0 D10 F70 | H0 D10 S20 F70"},
        TLayoutCase{"WithoutHeaderAndFooterTheWholePageHoldsBands", 3, 0, 0, 0, 30, 0, 0, false,
                    "D0 D30 | D0"},
        TLayoutCase{"FooterSitsAtTheBottomOfAShortLastPage", 1, 0, 0, 0, 10, 0, 15, false, "D0 F65"}),
    [](const testing::TestParamInfo<TLayoutCase>& I) { return std::string(I.param.Name); });

TEST_F(ReportFixture, LongReportHasHeaderAndFooterOnEveryPageAndDetailsInOrder) {
  Report->Page()->SetPaperSize(Custom);
  Report->Page()->SetLength(100);
  AddRecorder(AddBand("Header", rbPageHeader, 10), 1);
  AddRecorder(AddBand("Detail", rbDetail, 10), 1);
  AddRecorder(AddBand("Footer", rbPageFooter, 10), 1);
  FeedRecords(100);  // six details per page
  Report->Print(PdfPath());
  ASSERT_EQ(Report->PageCount(), 17);
  int Expected = 1;
  for (int Page = 1; Page <= 17; ++Page) {
    std::vector<TPrintCall> OnPage;
    for (const TPrintCall& C : Log)
      if (C.Page == Page) OnPage.push_back(C);
    ASSERT_GE(OnPage.size(), 3u) << "page " << Page;
    EXPECT_EQ(OnPage.front().Band, "Header");
    EXPECT_EQ(OnPage.front().OfsY, 0);
    EXPECT_EQ(OnPage.back().Band, "Footer");
    EXPECT_EQ(OnPage.back().OfsY, 70);
    for (std::size_t I = 1; I + 1 < OnPage.size(); ++I) EXPECT_EQ(OnPage[I].Record, Expected++);
  }
  EXPECT_EQ(Expected, 101);
}

TEST_F(ReportFixture, BandsInPixelsTakeWholePixelsAndPrintAtTheirPlace) {
  Report->SetUnits(Pixels);
  TQRBand* Detail = AddBand("Detail", rbDetail, 37.8L);
  TRecordingPrintable* P = AddRecorder(Detail, 10);
  P->Size()->SetLeft(96);
  FeedRecords(3);
  Report->Print(PdfPath());
  ASSERT_EQ(Log.size(), 3u);
  EXPECT_EQ(Log[0].OfsY, 0);
  EXPECT_EQ(Log[1].OfsY, 38);
  EXPECT_EQ(Log[2].OfsY, 76);
  // 96 pixels are an inch: 600 dots at the printer, after a 10 mm margin.
  EXPECT_EQ(Log[2].PaperRect.Left, 236 + 600);
  EXPECT_EQ(Log[2].PaperRect.Top, 236 + 475);  // 76 px = 475 dots
}

TEST_F(ReportFixture, PrepareCountsPagesWithoutPrinting) {
  Report->Page()->SetPaperSize(Custom);
  Report->Page()->SetLength(100);
  AddRecorder(AddBand("Detail", rbDetail, 20), 1);
  FeedRecords(9);
  Report->Prepare();
  EXPECT_EQ(Report->PageCount(), 3);
  EXPECT_TRUE(Log.empty());
}

TEST_F(ReportFixture, DisabledBandsAndPrintablesDoNotPrint) {
  TQRBand* Title = AddBand("Title", rbTitle, 10);
  AddRecorder(Title, 1);
  TQRBand* Detail = AddBand("Detail", rbDetail, 10);
  AddRecorder(Detail, 1)->SetEnabled(false);
  Title->SetEnabled(false);
  FeedRecords(2);
  Report->Print(PdfPath());
  EXPECT_TRUE(Log.empty());
}

TEST_F(ReportFixture, BeforePrintCanCancelAndNothingIsWritten) {
  AddRecorder(AddBand("Detail", rbDetail, 10), 1);
  bool After = false;
  Report->BeforePrint = TQRReportBeforePrintEvent([](TQuickRep*, bool& Go) { Go = false; });
  Report->AfterPrint = TNotifyEvent([&After](TObject*) { After = true; });
  Report->Print(PdfPath());
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
  EXPECT_FALSE(After);
}

TEST_F(ReportFixture, PrintablesHoldThePrinterOnlyWhileTheReportPrints) {
  TRecordingPrintable* P = AddRecorder(AddBand("Detail", rbDetail, 10), 1);
  EXPECT_EQ(P->QRPrinter(), nullptr);
  EXPECT_EQ(P->ParentReport(), Report);
  Report->Print(PdfPath());
  EXPECT_EQ(Log.size(), 1u);  // no data source: the detail prints once
  EXPECT_EQ(P->QRPrinter(), nullptr);
}

TEST_F(ReportFixture, PrinterRectIsTheSizeShiftedByTheOffsetsThroughXPosAndYPos) {
  TQRBand* Detail = AddBand("Detail", rbDetail, 10);
  TRecordingPrintable* P = AddRecorder(Detail, 5);
  P->Size()->SetLeft(12.5L);
  P->Size()->SetTop(2);
  P->Size()->SetWidth(30);
  FeedRecords(2);
  Report->Print(PdfPath());
  ASSERT_EQ(Log.size(), 2u);
  TQRPrinter* Q = Report->QRPrinter();
  EXPECT_EQ(Log[1].PaperRect,
            Rect(Q->XPos(12.5L), Q->YPos(2 + 10), Q->XPos(12.5L + 30), Q->YPos(2 + 10 + 5)));
}

// A summary on a page of its own whose label is still empty (left for the
// reader's remarks): its page has nothing drawn on it, and it is a page of
// the report all the same.
TEST_F(StoredReport, ALastPageWithNothingDrawnOnItIsAPageOfTheFileAsOfTheCount) {
  Load("CREATE TABLE items(name TEXT); INSERT INTO items VALUES ('Tent'), ('Stove');",
       R"(object Form1: TForm
  object Conn: TSQLiteConnection
    DatabaseName = '$DB'
  end
  object Items: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT name FROM items')
  end
  object Report: TQuickRep
    DataSet = Items
    object Title: TQRBand
      Size.Height = 10.0
      object PageText: TQRSysData
        Size.Height = 5.0
        Size.Width = 40.0
        Data = qrsPageNumberOfCount
        Text = 'Page '
      end
    end
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 6.0
      object Name: TQRDBText
        Size.Height = 5.0
        Size.Width = 40.0
        DataSet = Items
        DataField = 'name'
      end
    end
    object Remarks: TQRBand
      BandType = rbSummary
      ForceNewPage = True
      Size.Height = 30.0
      object RemarksText: TQRLabel
        Size.Height = 5.0
        Size.Width = 100.0
        AutoSize = False
      end
    end
  end
end
)");
  const auto Pages = PrintedPages();
  EXPECT_EQ(Report->PageCount(), 2);
  EXPECT_EQ(PdfPageCount(PdfPath()), 2);
  ASSERT_FALSE(Pages.empty());
  EXPECT_EQ(Pages[0], (std::vector<std::string>{"Page 1 of 2", "Tent", "Stove"}));
  EXPECT_EQ(Report->ExportPages(Dir / "page", 20).size(), 2u);
}

// A text field holding bytes that are not UTF-8 (Latin-1 from an old system)
// prints with replacement characters, and what follows it on the page still
// prints: such bytes once left the rest of the page blank.
TEST_F(StoredReport, TextThatIsNotUtf8PrintsAndSoDoesEverythingAfterIt) {
  Load(
      "CREATE TABLE items(id INTEGER, name TEXT);"
      "INSERT INTO items VALUES (1, CAST(X'4DFC6C6C6572' AS TEXT)), (2, 'Müller');",
      R"(object Form1: TForm
  object Conn: TSQLiteConnection
    DatabaseName = '$DB'
  end
  object Items: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT name FROM items ORDER BY id')
  end
  object Report: TQuickRep
    DataSet = Items
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 8.0
      object NameText: TQRDBText
        Size.Height = 5.0
        Size.Width = 40.0
        DataSet = Items
        DataField = 'name'
      end
    end
  end
end
)");
  const auto Pages = PrintedPages();
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_EQ(Pages[0], (std::vector<std::string>{"M\uFFFDller", "Müller"}));
}

}  // namespace
