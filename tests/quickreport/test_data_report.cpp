// A report over a known dataset: one detail band per record, in order,
// pages that a reader's tools read back as printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "PdfText.h"
#include "ReportFixture.h"
#include "vcldb/SQLite.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Runs whole reports over a SQLite table of 23 records and checks the printed PDF's text, page by
// page. The fixture writes the table, then hangs a connection and a query on the form and gives
// the report a small page, so that page breaks can be worked out by hand. A test adds its bands
// and fields, calls Print and compares the lines read back with the records it expects. Later
// tests cover page ranges, error messages, and how the print treats datasets that others watch or
// free.
class DataReport : public ReportFixture {
 protected:
  DataReport() {
    const auto Db = Dir / "items.db";
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    // The recursive query counts i from 1 to 23. The price is i * 1.25, and the integer division
    // (i - 1) / 10 puts items 1 to 10 in Group 0, 11 to 20 in Group 1 and 21 to 23 in Group 2.
    // Expected values in the tests are computed from these rules, so a change here changes them
    // too.
    sqlite3_exec(H,
                 "CREATE TABLE items(n INTEGER, name TEXT, price REAL, grp TEXT);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 23) "
                 "INSERT INTO items SELECT i, printf('Item %02d', i), i * 1.25, "
                 "printf('Group %d', (i - 1) / 10) FROM c;",
                 nullptr, nullptr, nullptr);
    // This handle only builds the file; the report reads it through Conn.
    sqlite3_close(H);
    Conn = new TSQLiteConnection(Form.get());
    Conn->SetName("Conn");
    Conn->SetDatabaseName(Db.string());
    Query = new TSQLiteQuery(Form.get());
    Query->SetName("Items");
    Query->SetConnection(Conn);
    Query->SQL()->SetText("SELECT n, name, price, grp FROM items ORDER BY n");
    Report->SetDataSet(Query);
    // 60 mm of bands per page: header 10, footer 10, details of 8 -> 5 per page.
    Report->Page()->SetPaperSize(Custom);
    // Of the 80 mm length, 20 mm go to the margins, which leaves the 60 mm. A test that needs
    // other breaks sets the length again before it prints.
    Report->Page()->SetWidth(120);
    Report->Page()->SetLength(80);
  }

  // Places a text on Band that shows Field of the current record. It is 40 mm wide and 6 mm high,
  // so it fits the 8 mm bands, and two of them on one band need Left values at least 40 apart. The
  // text is returned so that a test can change its alignment, width or dataset afterwards.
  TQRDBText* AddField(TQRBand* Band, const std::string& Name, const std::string& Field,
                      long double Left) {
    auto* T = new TQRDBText(Form.get());
    T->SetName(Name);
    T->SetParent(Band);
    T->SetDataSet(Query);
    T->SetDataField(Field);
    T->Size()->SetLeft(Left);
    T->Size()->SetWidth(40);
    T->Size()->SetHeight(6);
    return T;
  }

  // Both are owned by Form, which was given as their owner; these are plain pointers and must not
  // be freed by the fixture.
  TSQLiteConnection* Conn;
  TSQLiteQuery* Query;
};

TEST_F(DataReport, PrintsOneDetailPerRecordInOrderWithHeadersAndFootersOnEveryPage) {
  TQRBand* Header = AddBand("Header", rbPageHeader, 10);
  // The label and the page number share the header's height, so the PDF reader returns them as one
  // line, "Inventory Page 1".
  AddLabel(Header, "HeaderText", "Inventory", 0, 0);
  auto* Page = new TQRSysData(Form.get());
  Page->SetParent(Header);
  Page->SetData(qrsPageNumber);
  Page->SetText("Page ");
  Page->Size()->SetLeft(70);
  Page->Size()->SetWidth(30);
  Page->Size()->SetHeight(6);
  TQRBand* Detail = AddBand("Detail", rbDetail, 8);
  AddField(Detail, "NameText", "name", 0);
  TQRBand* Summary = AddBand("Summary", rbSummary, 8);
  AddLabel(Summary, "EndText", "End of list", 0, 0);
  TQRBand* Footer = AddBand("Footer", rbPageFooter, 10);
  AddLabel(Footer, "FooterText", "Confidential", 0, 2);

  Report->Print(PdfPath());

  const auto Pages = PdfPages(PdfPath());
  ASSERT_EQ(Pages.size(), 5u);  // 23 records, 5 per page, summary beside the last 3
  EXPECT_EQ(Report->PageCount(), 5);
  // Item runs on across the pages, so a record that is lost, repeated or out of order at a page
  // break shows up as a mismatch on the next line.
  int Item = 1;
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    const auto L = Lines(Pages[P]);
    ASSERT_GE(L.size(), 3u);
    EXPECT_EQ(L.front(), "Inventory Page " + std::to_string(P + 1));
    EXPECT_EQ(L.back(), "Confidential");
    // The first and last lines are the header and footer checked above; what lies between must be
    // details, or the summary, which may stand on the last page alone.
    for (std::size_t I = 1; I + 1 < L.size(); ++I) {
      if (L[I] == "End of list") {
        EXPECT_EQ(P, Pages.size() - 1);
        continue;
      }
      char Expected[32];
      std::snprintf(Expected, sizeof Expected, "Item %02d", Item++);
      EXPECT_EQ(L[I], Expected) << "page " << P + 1;
    }
  }
  // One past the last record: all 23 were seen. Without this a print that stopped early could pass
  // the loop.
  EXPECT_EQ(Item, 24);
}

// The first page can say "of 5" only if the total is known before its text is final, so this
// covers the count being worked out ahead of the output. 23 records at 5 a page give 4 full pages
// and one with 3.
TEST_F(DataReport, PageCountIsKnownOnTheFirstPage) {
  TQRBand* Header = AddBand("Header", rbPageHeader, 10);
  auto* Number = new TQRSysData(Form.get());
  Number->SetParent(Header);
  Number->SetData(qrsPageNumber);
  Number->SetText("Page ");
  Number->Size()->SetWidth(25);
  Number->Size()->SetHeight(6);
  auto* Count = new TQRSysData(Form.get());
  Count->SetParent(Header);
  Count->SetData(qrsPageCount);
  Count->SetText("of ");
  Count->Size()->SetLeft(30);
  Count->Size()->SetWidth(25);
  Count->Size()->SetHeight(6);
  AddField(AddBand("Detail", rbDetail, 10), "NameText", "name", 0);
  Report->Print(PdfPath());
  const auto Pages = PdfPages(PdfPath());
  ASSERT_EQ(Pages.size(), 5u);  // 50 mm below the header: 5 details a page
  EXPECT_EQ(Lines(Pages[0]).front(), "Page 1 of 5");
  EXPECT_EQ(Lines(Pages[4]).front(), "Page 5 of 5");
}

TEST_F(DataReport, RightAlignedAmountsEndAtTheirRightEdge) {
  TQRBand* Detail = AddBand("Detail", rbDetail, 8);
  AddField(Detail, "NameText", "name", 0);
  AddField(Detail, "PriceText", "price", 60)->SetAlignment(taRightJustify);
  Report->Print(PdfPath());
  const auto First = Lines(PdfPages(PdfPath()).at(0));
  // Name and price stand on the same band and come back as one line; the first record's price is 1
  // * 1.25.
  EXPECT_EQ(First.at(0), "Item 01 1.25");
}

TEST_F(DataReport, ADataFieldThatDoesNotExistIsAnErrorNamingTheComponent) {
  // The query selects n, name, price and grp, so "cost" matches no field. The message has to lead
  // to the component, the wrong field and the dataset, and the print must fail before it creates a
  // file.
  AddField(AddBand("Detail", rbDetail, 8), "PriceText", "cost", 0);
  try {
    Report->Print(PdfPath());
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr("PriceText"));
    EXPECT_THAT(E.Message(), HasSubstr("'cost'"));
    EXPECT_THAT(E.Message(), HasSubstr("Items"));
  }
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

TEST_F(DataReport, GroupBandsOpenAndCloseEachGroupWithItsOwnRecords) {
  // Everything has to fit on one page, as only the first is compared: 2 bands for the whole list,
  // 3 group headers, 3 group footers and 23 details make 31 bands of 8 mm, or 248 mm.
  Report->Page()->SetLength(400);
  // This header has no GroupDataField, so no value change ends its group: it opens once before the
  // first record, and its footer closes once after the last.
  TQRBand* All = AddBand("AllHeader", rbGroupHeader, 8);
  AddLabel(All, "AllText", "Items by group", 0, 0);
  TQRBand* Header = AddBand("GroupHeader", rbGroupHeader, 8);
  Header->SetGroupDataField("grp");
  AddField(Header, "GroupText", "grp", 0);
  AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  TQRBand* Footer = AddBand("GroupFooter", rbGroupFooter, 8);
  // The other case is deliberate: the footer must still pair with the header on "grp", as field
  // names are matched without regard to case.
  Footer->SetGroupDataField("GRP");
  AddLabel(Footer, "EndsText", "Ends with", 0, 0)->Size()->SetWidth(25);
  // A group's footer must show the last record of the group it closes, not the first of the next
  // one, though the change of group is seen only from that next record. For Group 0 it reads "Ends
  // with Item 10".
  AddField(Footer, "LastText", "name", 30);
  TQRBand* AllFooter = AddBand("AllFooter", rbGroupFooter, 8);
  AddLabel(AllFooter, "AllEnd", "All 23 items", 0, 0);
  Report->Print(PdfPath());

  std::vector<std::string> Expected = {"Items by group"};
  for (int Item = 1; Item <= 23; ++Item) {
    // A group starts at items 1, 11 and 21, where Item / 10 gives its number 0, 1 or 2. The last
    // group ends at item 23 with the data, not at a multiple of ten.
    if (Item % 10 == 1) Expected.push_back("Group " + std::to_string(Item / 10));
    char Name[32];
    std::snprintf(Name, sizeof Name, "Item %02d", Item);
    Expected.push_back(Name);
    if (Item % 10 == 0 || Item == 23) Expected.push_back(std::string("Ends with ") + Name);
  }
  Expected.push_back("All 23 items");
  EXPECT_EQ(Lines(PdfPages(PdfPath()).at(0)), Expected);
}

TEST_F(DataReport, AGroupHeaderMovesToTheNextPageWithItsFirstRecord) {
  // Groups of five: items 1 to 5 are "Group 0", 6 to 10 "Group 1". One header and five details
  // take 48 mm; a second header would end at 56, but the record after it at 64, past the 60 mm.
  Query->SQL()->SetText("SELECT name, 'Group ' || ((n - 1) / 5) AS g5 FROM items ORDER BY n");
  TQRBand* Header = AddBand("GroupHeader", rbGroupHeader, 8);
  Header->SetGroupDataField("g5");
  AddField(Header, "GroupText", "g5", 0);
  AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  Report->Print(PdfPath());
  // 60 mm a page: the second group's header would fit below five records at
  // 48 mm, its first record would not.
  const auto Pages = PdfPages(PdfPath());
  ASSERT_GE(Pages.size(), 2u);
  EXPECT_EQ(Lines(Pages[0]).back(), "Item 05");
  EXPECT_EQ(Lines(Pages[1]).front(), "Group 1");
}

TEST_F(DataReport, AGroupFieldThatDoesNotExistIsAnErrorNamingTheBand) {
  TQRBand* Header = AddBand("RegionHeader", rbGroupHeader, 8);
  // The query has no column "region". The message names the band and its property, since the
  // band's own fields are all valid here.
  Header->SetGroupDataField("region");
  AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  try {
    Report->Print(PdfPath());
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(),
                HasSubstr("RegionHeader: GroupDataField 'region' is not a field of Items"));
  }
}

// A page range given the records that its first page and the page after it
// start with lays out only its own pages, and they are the whole print's:
// the records its headers and footers see, page and detail numbers. Where a
// group carries over from the records before, no page is such a start.
TEST_F(DataReport, APageRangeGivenItsRecordsPrintsThePagesOfTheWholePrint) {
  // Header and footer show a field as well, so a range that began with the wrong current record
  // would differ there even if its details were right.
  TQRBand* Header = AddBand("Header", rbPageHeader, 10);
  AddField(Header, "HeaderName", "name", 0);
  auto* Page = new TQRSysData(Form.get());
  Page->SetParent(Header);
  Page->SetData(qrsPageNumber);
  Page->Size()->SetLeft(70);
  Page->Size()->SetWidth(30);
  Page->Size()->SetHeight(6);
  TQRBand* Detail = AddBand("Detail", rbDetail, 8);
  AddField(Detail, "NameText", "name", 0);
  auto* Number = new TQRSysData(Form.get());
  Number->SetParent(Detail);
  Number->SetData(qrsDetailNo);
  Number->Size()->SetLeft(70);
  Number->Size()->SetWidth(30);
  Number->Size()->SetHeight(6);
  AddLabel(AddBand("Summary", rbSummary, 8), "EndText", "End of list", 0, 0);
  AddField(AddBand("Footer", rbPageFooter, 10), "FooterName", "name", 0);

  Report->Prepare();
  // Entry P holds the number, from 1, of the record that page P + 1 starts with. With 5 details a
  // page these are 1, 6, 11, 16 and 21.
  const std::vector<int> Starts = Report->PageStarts();
  EXPECT_EQ(Starts, (std::vector<int>{1, 6, 11, 16, 21}));
  Report->Print(PdfPath());
  EXPECT_EQ(Report->PageStarts(), std::vector<int>{}) << "a print keeps no page starts";
  const auto Whole = PdfPages(PdfPath());
  ASSERT_EQ(Whole.size(), 5u);
  const auto RangePdf = Dir / "range.pdf";
  for (const auto& [First, Last] : {std::pair{2, 3}, {5, 5}, {1, 2}}) {
    // Starts counts from 0, so Starts[Last] belongs to the page after the range. For pages 2 to 3
    // the range starts with record 6 and the next page with 16; after page 5 there is no page,
    // which 0 stands for.
    const int Next = Last < 5 ? Starts[static_cast<std::size_t>(Last)] : 0;
    Report->SetPageRange(
        TQuickRep::TPageRange{First, Last, 5, Starts[static_cast<std::size_t>(First - 1)], Next});
    Report->Print(RangePdf);
    EXPECT_EQ(PdfPages(RangePdf),
              std::vector<std::string>(Whole.begin() + First - 1, Whole.begin() + Last))
        << First << "-" << Last;
  }
  // The data changed since: the page after the range starts elsewhere, or
  // the record to start with is gone.
  std::filesystem::remove(RangePdf);
  for (const auto& [Range, Message] :
       {std::pair{TQuickRep::TPageRange{2, 3, 5, 6, 15},
                  "page 4 does not start with record 15 as its page range was given for"},
        {TQuickRep::TPageRange{5, 5, 5, 30, 0},
         "the print has no record 30, which its page range was given to start with"}}) {
    // Page 4 really starts with record 16, not 15, and the table ends at 23, well before 30. Both
    // ranges must be refused without leaving a file.
    Report->SetPageRange(Range);
    EXPECT_EQ(MessageOf([&] { Report->Print(RangePdf); }), std::string("Report: ") + Message);
    EXPECT_FALSE(std::filesystem::exists(RangePdf));
  }

  AddBand("GroupHeader", rbGroupHeader, 8)->SetGroupDataField("grp");
  // The failed range from the loop is still set; it has to be cleared to get the whole grouped
  // print to compare with.
  Report->SetPageRange(std::nullopt);
  Report->Print(PdfPath());
  const auto Grouped = PdfPages(PdfPath());
  EXPECT_EQ(Report->PageStarts(), std::vector<int>{});
  ASSERT_GE(Grouped.size(), 3u);
  // A range given records all the same lays out from the first record.
  Report->SetPageRange(TQuickRep::TPageRange{3, 3, static_cast<int>(Grouped.size()), 11, 16});
  Report->Print(RangePdf);
  EXPECT_EQ(PdfPages(RangePdf), std::vector<std::string>{Grouped[2]});
}

TEST_F(DataReport, ADBTextWithoutDataSetIsAnErrorNamingIt) {
  AddField(AddBand("Detail", rbDetail, 8), "Orphan", "name", 0)->SetDataSet(nullptr);
  try {
    Report->Print(PdfPath());
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr("Orphan has no DataSet"));
  }
}

// What shows a dataset's data (a grid, a chart) does not follow the print
// record by record; it hears once the print ends, whether it ended well.
TEST_F(DataReport, WhatShowsTheDataHearsOfThePrintOnceItEnds) {
  AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  auto* Source = new TDataSource(Form.get());
  Source->SetDataSet(Query);
  int Heard = 0;
  // The handler counts what a grid would be told. Opening the query may count too, so Heard is set
  // back to 0 before each print.
  Source->OnDataChange = TDataChangeEvent([&Heard](TObject*, TField*) { ++Heard; });
  Query->Open();
  // 0 sets no limit. At 7 details a page the 23 records need 4 pages, so a limit of 2 makes the
  // print throw at page 3, and the dataset must be released on that path as well.
  for (const int MaxPages : {0, 2}) {
    SCOPED_TRACE(MaxPages == 0 ? "whole print" : "print stopped at page 3");
    Report->SetMaxPages(MaxPages);
    Heard = 0;
    if (MaxPages == 0)
      Report->Print(PdfPath());
    else
      EXPECT_THROW(Report->Print(PdfPath()), EInvalidOperation);
    EXPECT_EQ(Heard, 1);
    EXPECT_FALSE(Query->ControlsDisabled());
    // Moving the query must be heard again at once, which shows that the print left its
    // notifications switched on.
    Query->First();
    EXPECT_EQ(Heard, 2);
  }
}

TEST_F(DataReport, ADataSetFreedWhileTheReportPrintsIsLeftAlone) {
  AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  // This query sits on the same form, but the report does not print from it. If the print held on
  // to it across BeforePrint and touched it at the end, it would use freed memory.
  auto* Other = new TSQLiteQuery(Form.get());
  Other->SetConnection(Conn);
  Other->SQL()->SetText("SELECT n FROM items");
  Report->BeforePrint = TQRReportBeforePrintEvent([&Other](TQuickRep*, bool&) {
    delete Other;
    Other = nullptr;
  });
  Report->Print(PdfPath());
  // Null shows that the event ran and the query was freed during the print.
  EXPECT_EQ(Other, nullptr);
  EXPECT_FALSE(Query->ControlsDisabled());
}

TEST_F(DataReport, AFreedDataSetLeavesNoDanglingReference) {
  TQRDBText* T = AddField(AddBand("Detail", rbDetail, 8), "NameText", "name", 0);
  // Report and text both refer to the query and must drop it when it goes. The fixture's own Query
  // pointer is stale from here on.
  delete Query;
  EXPECT_EQ(Report->DataSet(), nullptr);
  EXPECT_EQ(T->DataSet(), nullptr);
}

}  // namespace
