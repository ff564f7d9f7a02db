// Bands tied to other bands: child bands after their parent, sub-details
// that print a second detail level (orders, then their lines) with a header
// and footer per list, across page breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "PdfDocument.h"
#include "PdfText.h"
#include "ReportFixture.h"
#include "StoredReport.h"
#include "vcl/Filer.h"
#include "vcldb/SQLite.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Orders 1 to 4 with 2, 0, 12 and 1 lines; line N has quantity N. A line
// may have marks (line 1 of order 1 two, line 1 of order 4 one).
class SubDetailReport : public ReportFixture {
 protected:
  // Builds an order report with a sub-detail on a form made in code, so a test only changes the
  // one property it is about. The page is 100 mm long; margins, page header and page footer of 10
  // mm each leave 60 mm, and the page breaks the tests expect follow from the band heights set
  // here. Changing a height moves those breaks.
  SubDetailReport() {
    const auto Db = Dir / "orders.db";
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    sqlite3_exec(H,
                 "CREATE TABLE orders(id INTEGER);"
                 "INSERT INTO orders VALUES (1), (2), (3), (4);"
                 "CREATE TABLE lines(order_id INTEGER, n INTEGER);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 12) "
                 "INSERT INTO lines SELECT o.id, c.i FROM orders o JOIN c "
                 "ON c.i <= CASE o.id WHEN 1 THEN 2 WHEN 2 THEN 0 WHEN 3 THEN 12 ELSE 1 END;"
                 "CREATE TABLE marks(order_id INTEGER, n INTEGER, mark TEXT);"
                 "INSERT INTO marks VALUES (1, 1, 'a'), (1, 1, 'b'), (4, 1, 'c');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(H);
    // Objects made with Form.get() as their owner belong to the form, so the fixture holds plain
    // pointers to them and deletes none.
    Conn = new TSQLiteConnection(Form.get());
    Conn->SetName("Conn");
    Conn->SetDatabaseName(Db.string());
    Orders = Query("Orders", "SELECT id FROM orders ORDER BY id", nullptr);
    // The parameter :id takes its value from the current record of Orders, through the data source
    // that Query makes for the master. Moving to another order therefore gives another list. The
    // column qty repeats n, so the sum for an order of 12 lines is 1 + 2 + ... + 12 = 78.
    Lines = Query("Lines", "SELECT order_id, n, n AS qty FROM lines WHERE order_id = :id ORDER BY n",
                  Orders);
    Report->SetDataSet(Orders);
    // 60 mm between page header and footer.
    Report->Page()->SetPaperSize(Custom);
    Report->Page()->SetWidth(120);
    Report->Page()->SetLength(100);

    AddExpr(AddBand("PageHeader", rbPageHeader, 10), "'Head'");
    AddExpr(AddBand("Detail", rbDetail, 8), "'Order ' + id");
    Header = AddBand("LinesHeader", rbGroupHeader, 6);
    // The field is qualified with its data set's name because the header belongs to a band that
    // runs through Lines, while id is a column of Orders; Lines has only order_id.
    AddExpr(Header, "'Lines of ' + Orders.id");
    Sub = new TQRSubDetail(Form.get());
    Sub->SetName("LineBand");
    Sub->Size()->SetHeight(5);
    Sub->SetParent(Report);
    // No Master is set, so the band prints its list under the records of the report itself.
    Sub->SetDataSet(Lines);
    AddExpr(Sub, "'Line ' + order_id + '.' + n");
    Footer = AddBand("LinesFooter", rbGroupFooter, 6);
    // The same count() stands in the summary band, yet gives another number there: in this footer
    // it covers the lines of one list, in the summary the four orders.
    AddExpr(Footer, "count() + ' lines'");
    AddExpr(Footer, "sum(qty) + ' units'", 50);
    Sub->SetHeaderBand(Header);
    Sub->SetFooterBand(Footer);
    AddExpr(AddBand("Summary", rbSummary, 8), "count() + ' orders'");
    auto* Page = new TQRSysData(Form.get());
    Page->SetParent(AddBand("PageFooter", rbPageFooter, 10));
    Page->SetData(qrsPageNumberOfCount);
    Page->SetText("Page ");
  }

  // With a Master the query also gets a data source on it, which is how its SQL parameters follow
  // the master's current record. With nullptr the query stands alone, as Orders does.
  TSQLiteQuery* Query(const std::string& Name, const std::string& Sql, TDataSet* Master) {
    auto* Q = new TSQLiteQuery(Form.get());
    Q->SetName(Name);
    Q->SetConnection(Conn);
    Q->SQL()->SetText(Sql);
    if (Master) {
      auto* Source = new TDataSource(Form.get());
      Source->SetName(Name + "Source");
      Source->SetDataSet(Master);
      Q->SetDataSource(Source);
    }
    return Q;
  }

  TQRExpr* AddExpr(TQRBand* Band, const std::string& Expression, long double Left = 0) {
    auto* E = new TQRExpr(Form.get());
    E->SetParent(Band);
    E->SetExpression(Expression);
    E->Size()->SetLeft(Left);
    E->Size()->SetWidth(45);
    // The height is capped at that of the band, so set the band's height before calling this. All
    // bands of these tests are at least 5 mm high and get the full 4.5 mm.
    E->Size()->SetHeight(std::min<long double>(4.5L, Band->Size()->Height()));
    return E;
  }

  // The lines of every page as printed.
  std::vector<std::vector<std::string>> PrintedPages() {
    // Prints anew on each call and to the same path, so a test can change the report and call
    // again; what an earlier call returned is a copy and stays as it was.
    Report->Print(PdfPath());
    std::vector<std::vector<std::string>> Result;
    // The leading :: is needed because the member Lines, a query, hides the helper function of
    // that name inside this class.
    for (const std::string& Page : PdfPages(PdfPath())) Result.push_back(::Lines(Page));
    return Result;
  }

  TSQLiteConnection* Conn;
  TSQLiteQuery* Orders;
  TSQLiteQuery* Lines;
  TQRBand* Header;
  TQRSubDetail* Sub;
  TQRBand* Footer;
};

TEST_F(SubDetailReport, EachListPrintsUnderItsOrderAndGoesOnOnTheNextPagesBelowItsHeader) {
  const auto Pages = PrintedPages();
  // Order 2 has no lines: neither header nor footer. Order 3's header keeps
  // with its first line at the foot of page 1, and prints again above the
  // lines that go on. Footers total their own list, the summary the orders.
  std::vector<std::string> Page2 = {"Head", "Lines of 3"};
  for (int N = 2; N <= 11; ++N) Page2.push_back("Line 3." + std::to_string(N));
  Page2.push_back("Page 2 of 3");
  // On page 1 order 1 takes 8 + 6 + 5 + 5 + 6 = 30 mm and order 2 another 8. Order 3 with its
  // header and first line brings that to 57, so a second line, ending at 62, no longer fits. Page
  // 3 holds 50 mm including the summary.
  EXPECT_THAT(Pages, ElementsAre(ElementsAre("Head", "Order 1", "Lines of 1", "Line 1.1", "Line 1.2",
                                             "2 lines 3 units", "Order 2", "Order 3", "Lines of 3",
                                             "Line 3.1", "Page 1 of 3"),
                                 Page2,
                                 ElementsAre("Head", "Lines of 3", "Line 3.12", "12 lines 78 units",
                                             "Order 4", "Lines of 4", "Line 4.1", "1 lines 1 units",
                                             "4 orders", "Page 3 of 3")));
  // The repeated header sits right below the page header: 10 mm margin + 10 mm.
  const std::vector<TPdfWord> Words = PdfWords(PdfPath());
  // Headers are found by the capitalized word "Lines"; footers say "lines" and do not count. The
  // first two are those of orders 1 and 3 on page 1, so the third is the repeated one on page 2.
  int Seen = 0;
  for (const TPdfWord& W : Words)
    if (W.Text == "Lines" && ++Seen == 3) {
      // PDF positions are in points, 72 to the inch: 20 mm is about 56.7 points. The tolerance of
      // 3 points, about 1 mm, leaves room for the gap between the band's top and the top of its
      // text.
      EXPECT_NEAR(W.YMin, 20 * 72 / 25.4, 3.0);
    }
  // One header for order 1, three for order 3, which spans three pages, and one for order 4.
  EXPECT_EQ(Seen, 5);
}

TEST_F(SubDetailReport, APageRangePrintsItsPagesAsTheWholePrintDoes) {
  const auto Whole = PrintedPages();
  // Stops the test here if the layout changed, since Whole[2] is read below.
  ASSERT_EQ(Whole.size(), 3u);
  // The last page's footer totals a list that began two pages earlier.
  Report->SetPageRange(TQuickRep::TPageRange{3, 3});
  EXPECT_THAT(PrintedPages(), ElementsAre(Whole[2]));
}

TEST_F(SubDetailReport, PrintIfEmptyPrintsTheHeaderAndFooterOfAnEmptyList) {
  Sub->SetPrintIfEmpty(true);
  const auto Pages = PrintedPages();
  ASSERT_GE(Pages.size(), 2u);
  // Order 2 now takes 8 + 6 + 6 = 20 mm instead of 8, so page 1 is filled to 50 mm. Order 3 itself
  // would end at 58, but its header would end at 64.
  EXPECT_THAT(std::vector<std::string>(Pages[0].end() - 4, Pages[0].end()),
              ElementsAre("Order 2", "Lines of 2", "0 lines 0 units", "Page 1 of 3"));
  // Order 3 would end the page without its lines: it goes on to the next with them.
  EXPECT_THAT(std::vector<std::string>(Pages[1].begin(), Pages[1].begin() + 4),
              ElementsAre("Head", "Order 3", "Lines of 3", "Line 3.1"));
}

TEST_F(SubDetailReport, ASubDetailOfASubDetailPrintsUnderEachOfItsMastersRecords) {
  // The master here is Lines, not Orders: :order_id and :n both come from the current line, so the
  // list of marks changes from line to line.
  TSQLiteQuery* Marks =
      Query("Marks", "SELECT mark FROM marks WHERE order_id = :order_id AND n = :n ORDER BY mark",
            Lines);
  auto* MarkBand = new TQRSubDetail(Form.get());
  MarkBand->SetName("MarkBand");
  MarkBand->Size()->SetHeight(5);
  MarkBand->SetParent(Report);
  MarkBand->SetDataSet(Marks);
  MarkBand->SetMaster(Sub);
  AddExpr(MarkBand, "'Mark ' + mark");
  // Long enough for the whole report on one page, so the order of the bands can be checked without
  // page breaks in between.
  Report->Page()->SetLength(300);
  const auto Pages = PrintedPages();
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(std::vector<std::string>(Pages[0].begin(), Pages[0].begin() + 7),
              ElementsAre("Head", "Order 1", "Lines of 1", "Line 1.1", "Mark a", "Mark b",
                          "Line 1.2"));
  EXPECT_THAT(std::vector<std::string>(Pages[0].end() - 6, Pages[0].end()),
              ElementsAre("Lines of 4", "Line 4.1", "Mark c", "1 lines 1 units", "4 orders",
                          "Page 1 of 1"));
}

TEST_F(SubDetailReport, AGroupHeaderKeepsWithItsFirstRecordTogetherWithItsChildBands) {
  Sub->SetEnabled(false);  // its header and footer print for none but it
  auto* Group = AddBand("Group", rbGroupHeader, 8);
  // The ids differ from order to order, so each order starts a group of its own.
  Group->SetGroupDataField("id");
  AddExpr(Group, "'Group ' + id");
  auto* Child = new TQRChildBand(Form.get());
  Child->SetName("GroupChild");
  Child->Size()->SetHeight(6);
  Child->SetParent(Report);
  // A child band prints after the band named here. Header, child and record take 8 + 6 + 8 = 22
  // mm, so two groups use 44 of the 60 mm and a third would need 66. On page 2 the summary follows
  // at 44 and ends at 52.
  Child->SetParentBand(Group);
  AddExpr(Child, "'Child ' + id");
  // Group 3 at 54 mm with its child and record ends at 76, past the foot at 70.
  EXPECT_THAT(PrintedPages(),
              ElementsAre(ElementsAre("Head", "Group 1", "Child 1", "Order 1", "Group 2", "Child 2",
                                      "Order 2", "Page 1 of 2"),
                          ElementsAre("Head", "Group 3", "Child 3", "Order 3", "Group 4", "Child 4",
                                      "Order 4", "4 orders", "Page 2 of 2")));
}

TEST_F(SubDetailReport, StreamsInFormFilesWithItsLinksAndWithoutItsOwnBandType) {
  auto* Child = new TQRChildBand(Form.get());
  Child->SetName("LineNote");
  Child->SetParent(Report);
  Child->SetParentBand(Sub);
  Sub->SetPrintIfEmpty(true);
  const std::string Text = WriteComponentBytes(Form.get(), sofText);
  // A sub-detail and a child band have their type from their class, so the text leaves it out. The
  // checks of BandType on the copy show that reading restores it without help from the file.
  EXPECT_THAT(Text, Not(HasSubstr("rbSubDetail")));
  EXPECT_THAT(Text, Not(HasSubstr("rbChild")));
  auto Copy = MakeOwned<TForm>(nullptr);
  // The copy is a separate form, so its links have to be found by name among its own components.
  // The checks below compare with what Copy->FindComponent returns, and a link back into the first
  // form would fail them.
  ReadComponentBytes(Text, Copy.get(), "copy");
  auto* Sub2 = dynamic_cast<TQRSubDetail*>(Copy->FindComponent("LineBand"));
  auto* Child2 = dynamic_cast<TQRChildBand*>(Copy->FindComponent("LineNote"));
  ASSERT_NE(Sub2, nullptr);
  ASSERT_NE(Child2, nullptr);
  EXPECT_EQ(Sub2->BandType(), rbSubDetail);
  EXPECT_EQ(Sub2->DataSet(), Copy->FindComponent("Lines"));
  EXPECT_EQ(Sub2->HeaderBand(), Copy->FindComponent("LinesHeader"));
  EXPECT_EQ(Sub2->FooterBand(), Copy->FindComponent("LinesFooter"));
  EXPECT_EQ(Sub2->Master(), nullptr);
  EXPECT_TRUE(Sub2->PrintIfEmpty());
  EXPECT_EQ(Child2->BandType(), rbChild);
  EXPECT_EQ(Child2->ParentBand(), Sub2);
  // Writing the copy must give the same text again, which also covers properties not checked one
  // by one above.
  EXPECT_EQ(WriteComponentBytes(Copy.get(), sofText), Text);
  // The design surface shows each list between its header and footer, the
  // child below its parent.
  auto TopOf = [&](const char* Name) {
    return dynamic_cast<TControl*>(Copy->FindComponent(Name))->Top();
  };
  EXPECT_LT(TopOf("Detail"), TopOf("LinesHeader"));
  EXPECT_LT(TopOf("LinesHeader"), TopOf("LineBand"));
  // LineNote was created last, after the summary and the page footer, and still has to lie between
  // the line band and its footer. The place on the surface comes from the links, not from the
  // order of creation.
  EXPECT_LT(TopOf("LineBand"), TopOf("LineNote"));
  EXPECT_LT(TopOf("LineNote"), TopOf("LinesFooter"));
  EXPECT_LT(TopOf("LinesFooter"), TopOf("Summary"));
}

}  // namespace

// --- Child bands ---------------------------------------------------------------

namespace {

// Child bands without a database: recorders log where the bands land, and the tests compare page,
// record and offset. Body bands have names starting with D, page bands with P, and the tests sort
// the log by that letter.
class ChildBands : public ReportFixture {
 protected:
  ChildBands() {
    // 40 mm of body per page; page header and footer 10 mm each with their children.
    Report->Page()->SetPaperSize(Custom);
    Report->Page()->SetWidth(120);
    Report->Page()->SetLength(60);
    AddRecorder(AddBand("PH", rbPageHeader, 5));
    AddRecorder(AddChild("PHChild", "PH", 5));
    AddRecorder(AddBand("D", rbDetail, 12));
    AddRecorder(AddChild("DChild", "D", 6));
    AddRecorder(AddChild("DGrandchild", "DChild", 4), 4);
    AddRecorder(AddBand("PF", rbPageFooter, 5));
    AddRecorder(AddChild("PFChild", "PF", 5));
    // Three records with 12 + 6 + 4 = 22 mm of bands each, against 20 mm between page header and
    // footer, so no record fits on a page with all its children.
    FeedRecords(3);
  }

  TQRChildBand* AddChild(const std::string& Name, const std::string& Parent, long double Height) {
    auto* Band = new TQRChildBand(Form.get());
    Band->SetName(Name);
    Band->Size()->SetHeight(Height);
    Band->SetParent(Report);
    // The parent is looked up by name and must have been added before. An unknown name gives a
    // null ParentBand, which is an error when the report prints.
    Band->SetParentBand(dynamic_cast<TQRBand*>(Form->FindComponent(Parent)));
    return Band;
  }

  // Page, band and offset of every body band printed.
  std::vector<std::string> Body() const {
    std::vector<std::string> Result;
    for (const TPrintCall& C : Log)
      if (C.Band[0] == 'D')
        Result.push_back(std::to_string(C.Page) + " " + C.Band + " " + std::to_string(C.Record) +
                         " @" + std::to_string(C.OfsY));
    return Result;
  }
};

TEST_F(ChildBands, FollowTheirParentEachTimeAndGoToTheNextPageWhereTheyDoNotFit) {
  Report->Print(PdfPath());
  // Body bands run from 10 to 30. Record 1 puts D at 10 and DChild at 22, ending at 28;
  // DGrandchild would end at 32 and opens page 2. D of record 2 follows it at 14 and ends at 26,
  // so its child goes to page 3. Unlike a group header, a detail band does not wait for its
  // children to fit.
  EXPECT_THAT(Body(), ElementsAre("1 D 1 @10", "1 DChild 1 @22", "2 DGrandchild 1 @10", "2 D 2 @14",
                                  "3 DChild 2 @10", "3 DGrandchild 2 @16", "4 D 3 @10",
                                  "4 DChild 3 @22", "5 DGrandchild 3 @10"));
  // The children of the page header and footer come with them on every page.
  for (int Page = 1; Page <= 5; ++Page) {
    std::vector<std::string> Fixed;
    for (const TPrintCall& C : Log)
      if (C.Page == Page && C.Band[0] == 'P') Fixed.push_back(C.Band + " @" + std::to_string(C.OfsY));
    // The footer counts with its child when its place is set: together they take 10 mm, so PF
    // starts at 30 rather than 35 and PFChild ends at the bottom margin at 40.
    EXPECT_THAT(Fixed, ElementsAre("PH @0", "PHChild @5", "PF @30", "PFChild @35")) << Page;
  }
}

TEST_F(ChildBands, ADisabledParentTakesItsChildrenAlong) {
  dynamic_cast<TQRBand*>(Form->FindComponent("DChild"))->SetEnabled(false);
  Report->Print(PdfPath());
  // Disabling DChild also drops DGrandchild, which hangs on it. What is left is D with 12 mm; a
  // second one would end at 34, past 30, so each page holds one record.
  EXPECT_THAT(Body(), ElementsAre("1 D 1 @10", "2 D 2 @10", "3 D 3 @10"));
}

// --- Errors ---------------------------------------------------------------------

enum class TBrokenLink : std::uint8_t {
  NoDataSet,
  MastersDataSet,
  HeaderOfAnotherType,
  NoParentBand
};

struct TBrokenLinkCase {
  // Used as the test's name suffix and in failure listings, so it has to be unique and made of
  // letters and digits.
  const char* Name;
  TBrokenLink Link;
  const char* Message;
};
// Makes GoogleTest print the case's name; without it a failure would show the struct as raw bytes.
void PrintTo(const TBrokenLinkCase& C, std::ostream* Out) { *Out << C.Name; }

// Each case gets a freshly built order report that prints correctly, and then breaks a single link
// in it.
class BrokenLinks : public SubDetailReport, public testing::WithParamInterface<TBrokenLinkCase> {};

TEST_P(BrokenLinks, AreErrorsNamingTheBandBeforeAnythingIsWritten) {
  switch (GetParam().Link) {
    case TBrokenLink::NoDataSet: Sub->SetDataSet(nullptr); break;
    case TBrokenLink::MastersDataSet: Sub->SetDataSet(Orders); break;
    // The sub-detail still points to the band when its type changes, so the mismatch can only come
    // to light when the report prints.
    case TBrokenLink::HeaderOfAnotherType: Header->SetBandType(rbDetail); break;
    // The child band is put on the report but given no ParentBand.
    case TBrokenLink::NoParentBand: {
      auto* Child = new TQRChildBand(Form.get());
      Child->SetName("Orphan");
      Child->SetParent(Report);
      break;
    }
  }
  EXPECT_THAT(MessageOf([&] { Report->Print(PdfPath()); }), HasSubstr(GetParam().Message));
  // No file may be left behind, so the links have to be checked before the output is created.
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLinks,
    testing::Values(
        TBrokenLinkCase{
            "NoDataSet", TBrokenLink::NoDataSet,
            "LineBand has no DataSet: a sub-detail prints once per record of its DataSet"},
        TBrokenLinkCase{"MastersDataSet", TBrokenLink::MastersDataSet,
                        "LineBand: its DataSet Orders is also that of its master Report"},
        TBrokenLinkCase{"HeaderOfAnotherType", TBrokenLink::HeaderOfAnotherType,
                        "LineBand: its HeaderBand LinesHeader is an rbDetail band; a HeaderBand is "
                        "an rbGroupHeader band"},
        TBrokenLinkCase{"NoParentBand", TBrokenLink::NoParentBand,
                        "Orphan has no ParentBand: a child band prints after the band that "
                        "ParentBand names"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ReportFixture, LinksThatLeadBackToTheBandAreRefusedWhenSet) {
  auto* A = new TQRChildBand(Form.get());
  A->SetName("A");
  auto* B = new TQRChildBand(Form.get());
  B->SetName("B");
  // B already follows A, and T below already has S as its master, so the reverse links tried next
  // would each close a loop.
  B->SetParentBand(A);
  auto* S = new TQRSubDetail(Form.get());
  S->SetName("S");
  auto* T = new TQRSubDetail(Form.get());
  T->SetName("T");
  T->SetMaster(S);
  EXPECT_EQ(MessageOf([&] { A->SetParentBand(A); }), "A cannot be its own ParentBand");
  EXPECT_EQ(MessageOf([&] { A->SetParentBand(B); }),
            "ParentBand of A cannot be B: B prints after A (through its ParentBand)");
  EXPECT_EQ(MessageOf([&] { S->SetMaster(S); }), "S cannot be its own Master");
  EXPECT_EQ(MessageOf([&] { S->SetMaster(T); }),
            "Master of S cannot be T: T is driven by S (through its Master)");
  // A is a band of the wrong kind rather than part of a loop, so the message names its class.
  EXPECT_EQ(MessageOf([&] { S->SetMaster(A); }),
            "Master of S must be a report or a sub-detail, not A (TQRChildBand)");
  EXPECT_EQ(MessageOf([&] { A->SetBandType(rbDetail); }),
            "BandType of A is rbChild, as for every TQRChildBand; it cannot be rbDetail");
  auto* Plain = AddBand("Plain", rbDetail, 10);
  // The rule holds both ways: a child band cannot give up its type, and a plain band cannot take
  // that of a sub-detail.
  EXPECT_EQ(MessageOf([&] { Plain->SetBandType(rbSubDetail); }),
            "BandType of Plain cannot be rbSubDetail: that is the type of a TQRSubDetail");
  // A refused assignment leaves the property as it was, here still unset.
  EXPECT_EQ(A->ParentBand(), nullptr);
  EXPECT_EQ(S->Master(), nullptr);
}

// Three orders with 3, 0 and 2 lines, as a form file keeps the report: each
// order's lines as a sub-detail, each line's marks as a sub-detail of it, every
// band numbering its records with qrsDetailNo (the lines also "of" their count).
class StoredOrders : public StoredReport {
 protected:
  static constexpr const char* Data =
      "CREATE TABLE orders(id INTEGER, customer TEXT);"
      "INSERT INTO orders VALUES (1, 'Alder'), (2, 'Birch'), (3, 'Cedar');"
      "CREATE TABLE lines(order_id INTEGER, n INTEGER, product TEXT);"
      "INSERT INTO lines VALUES (1, 1, 'Tent'), (1, 2, 'Stove'), (1, 3, 'Lamp'),"
      "  (3, 1, 'Rope'), (3, 2, 'Map');"
      "CREATE TABLE marks(order_id INTEGER, n INTEGER, mark TEXT);"
      "INSERT INTO marks VALUES (1, 2, 'gas'), (1, 2, 'valve'), (3, 1, 'red');";

  // The form, with Extra's lines ("Band: Property = Value") added to its bands.
  static std::string FormText(const std::vector<std::string>& Extra = {}) {
    // LineBand names no Master and so follows the report's orders; MarkBand names LineBand and
    // follows the lines. LinesHeader holds no printables, so it takes up space but adds no text to
    // the expected pages.
    std::string Text = R"(object Form1: TForm
  object Conn: TSQLiteConnection
    DatabaseName = '$DB'
  end
  object Orders: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT id, customer FROM orders ORDER BY id')
  end
  object OrderSource: TDataSource
    DataSet = Orders
  end
  object Lines: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT order_id, n, product FROM lines WHERE order_id = :id ORDER BY n')
    DataSource = OrderSource
  end
  object LineSource: TDataSource
    DataSet = Lines
  end
  object Marks: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT mark FROM marks WHERE order_id = :order_id AND n = :n ORDER BY mark')
    DataSource = LineSource
  end
  object Report: TQuickRep
    DataSet = Orders
    Page.PaperSize = Custom
    Page.Width = 120.0
    Page.Length = 200.0
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 6.0
      object OrderNo: TQRSysData
        Size.Height = 5.0
        Size.Width = 25.0
        Data = qrsDetailNo
        Text = 'Order '
      end
      object Customer: TQRDBText
        Size.Height = 5.0
        Size.Left = 40.0
        Size.Width = 40.0
        DataSet = Orders
        DataField = 'customer'
      end
    end
    object LinesHeader: TQRBand
      BandType = rbGroupHeader
      Size.Height = 6.0
    end
    object LineBand: TQRSubDetail
      Size.Height = 6.0
      DataSet = Lines
      HeaderBand = LinesHeader
      object LineNo: TQRSysData
        Size.Height = 5.0
        Size.Left = 10.0
        Size.Width = 25.0
        Data = qrsDetailNo
        Text = 'Line '
      end
      object LineCount: TQRSysData
        Size.Height = 5.0
        Size.Left = 25.0
        Size.Width = 15.0
        Data = qrsDetailCount
        Text = 'of '
      end
      object Product: TQRDBText
        Size.Height = 5.0
        Size.Left = 40.0
        Size.Width = 40.0
        DataSet = Lines
        DataField = 'product'
      end
    end
    object MarkBand: TQRSubDetail
      Size.Height = 6.0
      DataSet = Marks
      Master = LineBand
      object MarkNo: TQRSysData
        Size.Height = 5.0
        Size.Left = 20.0
        Size.Width = 25.0
        Data = qrsDetailNo
        Text = 'Mark '
      end
      object Mark: TQRDBText
        Size.Height = 5.0
        Size.Left = 40.0
        Size.Width = 40.0
        DataSet = Marks
        DataField = 'mark'
      end
    end
  end
end
)";
    for (const std::string& Line : Extra) {
      const std::size_t Colon = Line.find(':');
      // The colon belongs to the search text, so that "object Mark:" does not find "object
      // MarkBand:". The object has to be in the form text.
      const std::string Object = "object " + Line.substr(0, Colon) + ":";
      const std::size_t At = Text.find('\n', Text.find(Object)) + 1;
      const std::size_t Indent = Text.find(Object) - Text.rfind('\n', Text.find(Object)) - 1;
      // The property goes right below the object's opening line, because in a form file properties
      // come before nested objects. For "LineBand: OutlineField = 'product'" the object is
      // indented by 4, so the new line gets 6 spaces, and Colon + 2 skips the colon and the blank.
      Text.insert(At, std::string(Indent + 2, ' ') + Line.substr(Colon + 2) + "\n");
    }
    return Text;
  }
};

TEST_F(StoredOrders, EachBandNumbersItsOwnRecordsAndASubDetailStartsAgainForEachMasterRecord) {
  Load(Data, FormText());
  EXPECT_THAT(PrintedPages(),
              ElementsAre(ElementsAre("Order 1 Alder", "Line 1 of 3 Tent", "Line 2 of 3 Stove",
                                      "Mark 1 gas", "Mark 2 valve", "Line 3 of 3 Lamp",
                                      "Order 2 Birch", "Order 3 Cedar", "Line 1 of 2 Rope",
                                      "Mark 1 red", "Line 2 of 2 Map")));
}

TEST_F(StoredOrders, ASubDetailsOutlineFieldBookmarksEachOfItsRecordsBelowItsMastersRecord) {
  // Marks have no bookmarks of their own; the lines of an order lie below
  // its bookmark, and without one at the level above them.
  Load(Data, FormText({"LineBand: OutlineField = 'product'", "Detail: OutlineField = 'customer'"}));
  Report->Print(PdfPath());
  const repchart_test::TPdfStructure Pdf(PdfPath());
  // Turns one outline level into "title/number of entries below it", so "Alder/3" checks the
  // nesting along with the title.
  auto Titles = [](const std::vector<repchart_test::TPdfBookmark>& Level) {
    std::vector<std::string> Result;
    for (const auto& B : Level) Result.push_back(B.Title + "/" + std::to_string(B.Kids.size()));
    return Result;
  };
  // Has to hold before Outline[0] and Outline[2] are read. Birch has no lines and therefore no
  // entries below it.
  ASSERT_THAT(Titles(Pdf.Outline), ElementsAre("Alder/3", "Birch/0", "Cedar/2"));
  EXPECT_THAT(Titles(Pdf.Outline[0].Kids), ElementsAre("Tent/0", "Stove/0", "Lamp/0"));
  EXPECT_THAT(Titles(Pdf.Outline[2].Kids), ElementsAre("Rope/0", "Map/0"));
  // Each goes to its line: the words' tops as pdftotext places them.
  const std::vector<TPdfWord> Words = PdfWords(PdfPath());
  for (const auto& Line : Pdf.Outline[2].Kids) {
    // Works because the product names looked up, Rope and Map, are single words that occur once in
    // the printed text.
    auto Word = std::find_if(Words.begin(), Words.end(),
                             [&](const TPdfWord& W) { return W.Text == Line.Title; });
    ASSERT_NE(Word, Words.end());
    EXPECT_EQ(Line.Target.Page, 1);
    EXPECT_NEAR(Line.Target.Top, Word->YMin, 3.0) << Line.Title;
  }

  // Now the orders have no bookmarks, so the lines of all orders move up to the top level, in the
  // order they print.
  Load(Data, FormText({"LineBand: OutlineField = 'product'"}));
  Report->Print(PdfPath());
  EXPECT_THAT(Titles(repchart_test::TPdfStructure(PdfPath()).Outline),
              ElementsAre("Tent/0", "Stove/0", "Lamp/0", "Rope/0", "Map/0"));
}

TEST_F(StoredOrders, AnOutlineFieldThatCannotTitleEntriesStopsThePrintNamingBandAndField) {
  // The first field exists, but in Orders and not in the band's own data set. The second is a
  // field of Lines, but stands on a header band, which makes no entries.
  const std::pair<const char*, const char*> Cases[] = {
      {"LineBand: OutlineField = 'customer'",
       "LineBand: OutlineField 'customer' is not a field of Lines"},
      {"LinesHeader: OutlineField = 'product'",
       "LinesHeader: OutlineField 'product': the header of LineBand's lists makes no "
       "outline entries (set OutlineField on LineBand for one per record)"},
  };
  for (const auto& [Line, Message] : Cases) {
    Load(Data, FormText({Line}));
    EXPECT_EQ(MessageOf([&] { Report->Print(PdfPath()); }), Message) << Line;
    EXPECT_FALSE(std::filesystem::exists(PdfPath()));
  }
}

}  // namespace
