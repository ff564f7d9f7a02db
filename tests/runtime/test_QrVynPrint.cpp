// Printing a host: where the chart lands on the printer's page, what the
// OnPrint handler may change, what kind of picture is placed, and failures.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "HostFixture.h"
#include "ScratchDir.h"
#include "ToolRun.h"
#include "vcldb/SQLite.h"

namespace {

// A channel has to exceed 245, so near-white shades still count as paper and 245 itself counts as
// ink.
bool IsWhite(TColor C) { return GetRValue(C) > 245 && GetGValue(C) > 245 && GetBValue(C) > 245; }

// The share of non-white pixels of R on a page picture.
double InkIn(TBitmap& Page, const TRect& R) {
  // Right and Bottom are exclusive, and R must not be empty because its area is the divisor. For
  // Rect(450, 500, 750, 700) the area is 300 * 200 = 60000 pixels, so a share of 0.02 is 1200
  // pixels of ink.
  int Ink = 0;
  for (int Y = R.Top; Y < R.Bottom; ++Y)
    for (int X = R.Left; X < R.Right; ++X) Ink += IsWhite(Page.Canvas()->Pixels(X, Y)) ? 0 : 1;
  return static_cast<double>(Ink) / (R.Width() * R.Height());
}

// Opens and closes a connection of its own, so the statements are committed when it returns and a
// query on another connection can read them once it is reopened. The file is created if it does
// not exist yet.
void ExecSql(const std::filesystem::path& Db, const char* Sql) {
  sqlite3* Handle = nullptr;
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(sqlite3_open(Db.c_str(), &Handle), SQLITE_OK);
  char* Error = nullptr;
  EXPECT_EQ(sqlite3_exec(Handle, Sql, nullptr, nullptr, &Error), SQLITE_OK) << (Error ? Error : "");
  // Error is still null when the statements succeeded, and sqlite3_free accepts that.
  sqlite3_free(Error);
  sqlite3_close(Handle);
}

// Pixels as dark as text, which the chart's bars and grid are not.
int DarkPixelsIn(TBitmap& Page, const TRect& R) {
  // Unlike InkIn this returns a count, so two results compare fairly when they come from
  // rectangles of the same size.
  int Dark = 0;
  for (int Y = R.Top; Y < R.Bottom; ++Y)
    for (int X = R.Left; X < R.Right; ++X) {
      const TColor C = Page.Canvas()->Pixels(X, Y);
      Dark += GetRValue(C) < 80 && GetGValue(C) < 80 && GetBValue(C) < 80 ? 1 : 0;
    }
  return Dark;
}

// Filled by the handler that Record installs. The rectangles are copies of what the handler was
// given, before anything could change them.
struct TPrintLog {
  int Calls = 0;
  TRect PaperRect;
  TRect ChartRect;
};

}  // namespace

class HostPrint : public HostFixture {
 protected:
  // The sizes are millimetres, and the rectangles expected in the tests derive from them. With the
  // 10 mm margin the host spans 20 to 110 mm across and 15 to 65 mm down, which at 100 dpi is (79,
  // 59)-(433, 256).
  HostPrint() {
    Host = AddHost();
    Host->SetName("SalesChart");
    Host->Size()->SetLeft(10);
    Host->Size()->SetTop(5);
    Host->Size()->SetWidth(90);
    Host->Size()->SetHeight(50);
  }

 public:
  // Public because the Arrange functions of the failure table are plain lambdas, which cannot
  // reach the fixture's protected members.
  TForm* Owner() const { return Form.get(); }
  const std::filesystem::path& Folder() const { return Dir; }

 protected:
  // The handler keeps a reference to Log, so Log must outlive the prints that follow. It leaves
  // both rectangles as they are.
  void Record(TPrintLog& Log) {
    Host->SetOnPrint(TPrintChartEvent([&Log](TQRChart*, TRect& Paper, TRect& Chart) {
      ++Log.Calls;
      Log.PaperRect = Paper;
      Log.ChartRect = Chart;
    }));
  }

  // The form owns the series, so the tests never delete it. GetSeries(0) finds it afterwards where
  // no other series was attached first.
  void AddBars() {
    auto* Bars = new TVynBarSeries(Form.get());
    for (double V : {4.0, 7.0, 5.0, 9.0}) Bars->Add(V);
    Bars->AttachToChart(Host->Chart());
  }

  // Prints the host once at the offsets on a page of its own, as the report
  // does for a band: the host's printer reference is set while it prints.
  void PrintPage(int OfsX, int OfsY, bool Pdf = false) {
    TQRPrinter* Printer = Report->QRPrinter();
    if (Pdf) {
      Printer->BeginPdf(Dir / "page.pdf");
    } else {
      // At 100 dpi the page picture is small enough to scan pixel by pixel. The PDF branch leaves
      // the resolution alone, which the 600 dpi table relies on.
      Printer->SetResolution(100);
      Printer->BeginPng(Dir / "page");
    }
    Printer->NewPage();
    // Print throws EInvalidOperation without this reference, so it is set before the call and
    // cleared on both ways out.
    Host->SetQRPrinter(Printer);
    try {
      Host->Print(OfsX, OfsY);
    } catch (...) {
      // Clears the reference and drops the unfinished document before passing the exception on, so
      // that the test sees the original error and EndDoc is not reached.
      Host->SetQRPrinter(nullptr);
      Printer->Abort();
      throw;
    }
    Host->SetQRPrinter(nullptr);
    Printer->EndDoc();
  }

  // Reads the page of a PNG print. Each such print uses the same file name, so a test that
  // compares two prints must load the first picture before it makes the second.
  TOwned<TBitmap> PagePicture() {
    auto Page = MakeOwned<TBitmap>();
    Page->LoadFromFile(Dir / "page-1.png");
    return Page;
  }

  // Must stay declared before Dir, whose initializer reads it: members are initialized in the
  // order of their declaration.
  const repchart_test::TScratchDir Scratch;
  const std::filesystem::path Dir = Scratch.Path();
  TQRChart* Host;
};

// ---------------------------------------------------------------------------
// Where the chart lands

struct TPaperCase {
  const char* Name;
  int OfsX;
  int OfsY;
  TRect Expected;  // at 600 dpi with 10 mm margins, in millimetres
};

class PaperRect : public HostPrint, public testing::WithParamInterface<TPaperCase> {};

TEST_P(PaperRect, IsTheHostsSizeShiftedByTheOffsetsAndConvertedEdgeByEdge) {
  const TPaperCase& C = GetParam();
  TPrintLog Log;
  Record(Log);
  // The table's numbers hold for 600 dpi alone, so another default would make the comparisons
  // below meaningless.
  ASSERT_EQ(Report->QRPrinter()->Resolution(), 600);
  PrintPage(C.OfsX, C.OfsY, /*Pdf=*/true);
  ASSERT_EQ(Log.Calls, 1);
  // For BothOffsets the left edge is 10 + 10 + 7 = 27 mm, and 27 / 25.4 * 600 = 637.8 gives 638.
  // The right edge at 117 mm gives 2763.8, so 2764.
  EXPECT_EQ(Log.PaperRect, C.Expected);
  // The handler is offered the chart's own rectangle, which the offsets do not affect.
  EXPECT_EQ(Log.ChartRect, Host->Chart()->GetRectangle());
}

// XPos(v) = Round((10 + v) / 25.4 * 600); each edge is converted on its own.
INSTANTIATE_TEST_SUITE_P(Table, PaperRect,
                         testing::Values(
                             // left 10, top 5, width 90, height 50
                             TPaperCase{"NoOffsets", 0, 0, Rect(472, 354, 2598, 1535)},
                             // a band 40 mm down shifts top and bottom alike
                             TPaperCase{"BandBelow", 0, 40, Rect(472, 1299, 2598, 2480)},
                             TPaperCase{"BothOffsets", 7, 40, Rect(638, 1299, 2764, 2480)},
                             TPaperCase{"NegativeOffsets", -10, -5, Rect(236, 236, 2362, 1417)}),
                         [](const testing::TestParamInfo<TPaperCase>& I) {
                           return std::string(I.param.Name);
                         });

TEST_F(HostPrint, AHandlersPaperRectIsWhereTheChartLands) {
  AddBars();
  Host->SetOnPrint(TPrintChartEvent([](TQRChart*, TRect& Paper, TRect&) {
    // to the right half of the page, below the host's own place
    Paper = Rect(450, 500, 750, 700);
  }));
  PrintPage(0, 0);
  TOwned<TBitmap> Page = PagePicture();
  // At 100 dpi the host's own place would be (79, 59)-(433, 256).
  EXPECT_EQ(InkIn(*Page, Rect(79, 59, 433, 256)), 0.0);
  EXPECT_GT(InkIn(*Page, Rect(450, 500, 750, 700)), 0.02);
}

TEST_F(HostPrint, AHandlersChartRectIsTheLayoutThatIsStretchedIntoThePaper) {
  AddBars();
  Host->Chart()->Title()->Lines()->SetText("Quarterly sales");
  // The first print has no handler and serves as the measure for the second.
  PrintPage(0, 0);
  TOwned<TBitmap> AsLaid = PagePicture();

  // Laid out at a quarter of the size, the same chart fills the same paper
  // rectangle with everything drawn four times as large.
  TRect Laid;
  // Paper is left alone, so a change in the picture can come from the layout size alone.
  Host->SetOnPrint(TPrintChartEvent([&Laid](TQRChart*, TRect&, TRect& Chart) {
    Chart.Right /= 4;
    Chart.Bottom /= 4;
    Laid = Chart;
  }));
  PrintPage(0, 0);
  TOwned<TBitmap> Quarter = PagePicture();
  // Integer division on both sides, so a size that four does not divide is truncated alike.
  EXPECT_EQ(Laid, Rect(0, 0, Host->Chart()->GetRectangle().Right / 4,
                       Host->Chart()->GetRectangle().Bottom / 4));
  const TRect Paper = Rect(79, 59, 433, 256);
  // Strokes four times as wide and as tall would cover about sixteen times the area, so more than
  // four times the dark pixels is a loose lower bound.
  EXPECT_GT(DarkPixelsIn(*Quarter, Paper), 4 * DarkPixelsIn(*AsLaid, Paper))
      << "text laid out at a quarter of the size is stretched to four times its height";
  // Starts 7 pixels right of the paper's edge at 433.
  EXPECT_EQ(InkIn(*Quarter, Rect(440, 59, 800, 256)), 0.0) << "still within the paper rectangle";
}

// ---------------------------------------------------------------------------
// The picture

TEST_F(HostPrint, AMetafileChartStaysVectorAndItsTextStaysText) {
  AddBars();
  Host->Chart()->Title()->Lines()->SetText("Vector title");
  PrintPage(0, 0, /*Pdf=*/true);
  // The print method was not set, so this also pins the default: the chart must not reach the PDF
  // as a raster image.
  EXPECT_TRUE(PdfImages(Dir / "page.pdf").empty())
      << RunShell("pdfimages -list " + (Dir / "page.pdf").string()).Output;
  EXPECT_NE(PdfText(Dir / "page.pdf").find("Vector title"), std::string::npos);
}

TEST_F(HostPrint, ABitmapChartIsOneImageOfTheChartRectsSize) {
  AddBars();
  SetEnumProp(Host, "VynPrintMethod", "qtmBitmap");
  PrintPage(0, 0, /*Pdf=*/true);
  const std::vector<std::string> Images = PdfImages(Dir / "page.pdf");
  // Fatal, because Images[0] is read below.
  ASSERT_EQ(Images.size(), 1u);
  // The image is measured in the chart's own pixels, not in the printer's 600 dpi units of the
  // paper rectangle.
  const TRect R = Host->Chart()->GetRectangle();
  // "page num type width height ..."
  int Page = 0, Num = 0, Width = 0, Height = 0;
  char Type[32] = {};
  // The width of 31 leaves room in Type for the terminating zero. A row that does not match
  // converts fewer than five fields and stops the test.
  ASSERT_EQ(std::sscanf(Images[0].c_str(), "%d %d %31s %d %d", &Page, &Num, Type, &Width, &Height),
            5);
  EXPECT_EQ(Width, R.Width());
  EXPECT_EQ(Height, R.Height());
}

TEST_F(HostPrint, AHandlerThatSwitchesTheMethodIsObeyedInTheSamePrint) {
  AddBars();
  int Repaints = 0;
  // The method changes while Print is already running, so Print has to choose the kind of picture
  // after the handler returns.
  Host->SetOnPrint(TPrintChartEvent([&Repaints](TQRChart* Sender, TRect&, TRect&) {
    SetEnumProp(Sender, "VynPrintMethod", "qtmBitmap");
    ++Repaints;
  }));
  PrintPage(0, 0, /*Pdf=*/true);
  EXPECT_EQ(PdfImages(Dir / "page.pdf").size(), 1u);
  // The switch outlasts the print; the former method is not restored.
  EXPECT_EQ(Host->VynPrintMethod(), qtmBitmap);
}

TEST_F(HostPrint, AHandlerSwitchesTheMethodThroughThePublicSetter) {
  AddBars();
  Host->SetOnPrint(TPrintChartEvent(
      [](TQRChart* Sender, TRect&, TRect&) { Sender->SetVynPrintMethod(qtmBitmap); }));
  PrintPage(0, 0, /*Pdf=*/true);
  EXPECT_EQ(PdfImages(Dir / "page.pdf").size(), 1u);
  EXPECT_EQ(Host->VynPrintMethod(), qtmBitmap);
}

TEST_F(HostPrint, AnUnknownMethodPrintsNoChartButStillThePrintable) {
  AddBars();
  // SetOrdProp takes a raw number, where SetEnumProp needs the name of a value.
  SetOrdProp(Host, "VynPrintMethod", 2);
  Host->Frame()->SetDrawTop(true);
  Host->Frame()->SetColor(clRed);
  Host->Frame()->SetWidth(4);
  PrintPage(0, 0);
  TOwned<TBitmap> Page = PagePicture();
  // Begins at row 70, not at the host's top at 59, to keep the frame's line out of the
  // measurement.
  EXPECT_LT(InkIn(*Page, Rect(79, 70, 433, 256)), 0.001);
  // The six rows 57 to 62 lie around the top edge at 59, and more than half of their pixels must
  // be inked.
  EXPECT_GT(InkIn(*Page, Rect(79, 57, 433, 63)), 0.5) << "the frame of the printable is drawn";
}

TEST_F(HostPrint, ThePrintablesOwnPrintingComesAfterTheChart) {
  AddBars();
  Host->Chart()->SetColor(clYellow);  // the chart covers the whole host
  Host->Frame()->SetDrawTop(true);
  Host->Frame()->SetDrawLeft(true);
  Host->Frame()->SetColor(clRed);
  Host->Frame()->SetWidth(4);
  PrintPage(0, 0);
  TOwned<TBitmap> Page = PagePicture();
  // One pixel below the top edge, where chart and frame overlap. Yellow and red are both full in
  // the red channel, so the green one tells which was drawn last.
  const TColor OnTheEdge = Page->Canvas()->Pixels(200, 60);
  EXPECT_GT(GetRValue(OnTheEdge), 200);
  EXPECT_LT(GetGValue(OnTheEdge), 60) << "the frame lies over the chart";
}

TEST_F(HostPrint, AHostWithoutChartPrintsANewOneTitledWithItsClass) {
  auto* Bare = new TQRChart(Form.get());
  Bare->SetParent(Band);
  Bare->Size()->SetWidth(90);
  Bare->Size()->SetHeight(50);
  // The fixture's host goes first, so that the bare one is alone on the band. Host must then point
  // to it, since PrintPage prints Host.
  Host->Free();
  Host = Bare;
  ASSERT_EQ(Host->ControlCount(), 0);
  PrintPage(0, 0, /*Pdf=*/true);
  // Counted before Chart() is called, because that call would itself make a missing chart.
  EXPECT_EQ(Host->ControlCount(), 1);
  EXPECT_EQ(Host->Chart()->SeriesCount(), 0);
  EXPECT_NE(PdfText(Dir / "page.pdf").find("TQRChart"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Data and failures

TEST_F(HostPrint, EveryPrintReadsTheDataAfresh) {
  const std::filesystem::path Db = Dir / "sales.db";
  ExecSql(Db,
          "CREATE TABLE sales (month TEXT, amount REAL);"
          "INSERT INTO sales VALUES ('Jan', 10), ('Feb', 20)");
  auto* Conn = new TSQLiteConnection(Form.get());
  Conn->SetDatabaseName(Db.string());
  auto* Query = new TSQLiteQuery(Form.get());
  Query->SetConnection(Conn);
  Query->SQL()->SetText("SELECT month, amount FROM sales ORDER BY rowid");
  Query->Open();
  auto* Bars = new TVynBarSeries(Form.get());
  Bars->SetDataSource(Query);
  Bars->YValues()->SetValueSource("amount");
  Bars->SetXLabelsSource("month");
  Bars->AttachToChart(Host->Chart());

  PrintPage(0, 0, /*Pdf=*/true);
  EXPECT_EQ(Bars->Count(), 2);

  ExecSql(Db, "INSERT INTO sales VALUES ('Mar', 30)");
  // Reopening lets the query see the new row. The series is not told about it, so the count of 3
  // has to come from the print.
  Query->Close();
  Query->Open();
  PrintPage(0, 0, /*Pdf=*/true);
  EXPECT_EQ(Bars->Count(), 3);
  EXPECT_NE(PdfText(Dir / "page.pdf").find("Mar"), std::string::npos);
}

// Arrange runs after the bars are attached and before the print, and must not throw itself: the
// failure has to arise inside Print.
struct TFailureCase {
  const char* Name;
  std::function<void(HostPrint&, TQRChart*)> Arrange;
};

class PrintFailure : public HostPrint, public testing::WithParamInterface<TFailureCase> {};

TEST_P(PrintFailure, ReachesTheCallerAndSkipsThePrintablesOwnPrinting) {
  AddBars();
  Host->Frame()->SetDrawTop(true);
  GetParam().Arrange(*this, Host);
  // The causes throw different types, so any exception will do.
  EXPECT_ANY_THROW(PrintPage(0, 0));
  // PrintPage aborts the document on an exception, so no page file may be left.
  EXPECT_FALSE(std::filesystem::exists(Dir / "page-1.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintFailure,
    testing::Values(
        TFailureCase{"Handler",
                     [](HostPrint&, TQRChart* Host) {
                       Host->SetOnPrint(TPrintChartEvent(
                           [](TQRChart*, TRect&, TRect&) { throw EAbort("the handler gave up"); }));
                     }},
        TFailureCase{"Rendering",
                     [](HostPrint&, TQRChart* Host) {
                       // As a bitmap the chart needs memory for its pixels, here 10^18 of them.
                       SetEnumProp(Host, "VynPrintMethod", "qtmBitmap");
                       Host->SetOnPrint(TPrintChartEvent([](TQRChart*, TRect&, TRect& Chart) {
                         Chart = Rect(0, 0, 1000000000, 1000000000);  // no memory holds it
                       }));
                     }},
        TFailureCase{"DataRefresh",
                     [](HostPrint& Fixture, TQRChart* Host) {
                       ExecSql(Fixture.Folder() / "one.db", "CREATE TABLE t (one INTEGER)");
                       auto* Conn = new TSQLiteConnection(Fixture.Owner());
                       Conn->SetDatabaseName((Fixture.Folder() / "one.db").string());
                       auto* Query = new TSQLiteQuery(Fixture.Owner());
                       Query->SetConnection(Conn);
                       // Opens without error and yields one row with the single field "one". The
                       // value source "missing" therefore names no field, which comes to light
                       // when the print refreshes the data.
                       Query->SQL()->SetText("SELECT 1 AS one FROM (SELECT 1)");
                       Query->Open();
                       Host->Chart()->GetSeries(0)->SetDataSource(Query);
                       Host->Chart()->GetSeries(0)->YValues()->SetValueSource("missing");
                     }}),
    [](const testing::TestParamInfo<TFailureCase>& I) { return std::string(I.param.Name); });

TEST_F(HostPrint, AHostThatIsNotPrintingByItsReportSaysSo) {
  auto* Loose = new TQRChart(Form.get());
  Loose->SetName("LooseChart");
  try {
    Loose->Print(0, 0);
    // Reached if Print returns normally; it records the failure and leaves the test.
    FAIL() << "printed without a report";
  } catch (const EInvalidOperation& E) {
    EXPECT_NE(std::string(E.what()).find("LooseChart"), std::string::npos) << E.what();
  }
  // On a report, but outside its printing: no printer reference.
  EXPECT_THROW(Host->Print(0, 0), EInvalidOperation);
}
