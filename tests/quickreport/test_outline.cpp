// The PDF as a document: its information (title, author, subject, keywords,
// creation date), its outline of groups and records, and a contents whose
// lines link to the groups, each read back as a reader's tools show them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "PdfDocument.h"
#include "PdfText.h"
#include "ReportFixture.h"
#include "StoredReport.h"
#include "vcl/Filer.h"
#include "vcldb/SQLite.h"

namespace {

using repchart_test::TPdfBookmark;
using repchart_test::TPdfStructure;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// Sets an environment variable for the length of a scope.
class TEnvironment {
 public:
  // The old value is copied into a string before setenv runs, because setenv may overwrite or free
  // the storage that getenv's pointer refers to.
  TEnvironment(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    setenv(Name, Value, 1);
  }
  // A variable that was not set before is removed again instead of being left empty: code that
  // calls getenv can tell the two apart.
  ~TEnvironment() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* FName;
  // Without a value, the variable did not exist when the scope began; a variable set to the empty
  // string is held as an empty string.
  std::optional<std::string> FOld;
};

// Reads in binary so that every byte counts in a comparison. A file that cannot be opened gives an
// empty string, not an error.
std::string FileBytes(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

// 23 items in three groups of up to ten, each group in parts of five.
class OutlineReport : public ReportFixture {
 protected:
  // Fills a database file through the plain SQLite API, then points the report at it through the
  // components. Integer division forms the groups: items 1 to 10 are Group 0, 11 to 20 Group 1 and
  // 21 to 23 Group 2. Parts 0 and 1 fall in Group 0, 2 and 3 in Group 1, and 4 in Group 2, so
  // there are three groups and five parts.
  OutlineReport() {
    const auto Db = Dir / "items.db";
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    sqlite3_exec(H,
                 "CREATE TABLE items(n INTEGER, name TEXT, grp TEXT, part TEXT);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 23) "
                 "INSERT INTO items SELECT i, printf('Item %02d', i), printf('Group %d', (i - 1) / "
                 "10), printf('Part %d', (i - 1) / 5) FROM c;",
                 nullptr, nullptr, nullptr);
    // The rows are committed by now, so the connection below can read them from the file through a
    // handle of its own.
    sqlite3_close(H);
    auto* Conn = new TSQLiteConnection(Form.get());
    Conn->SetDatabaseName(Db.string());
    Query = new TSQLiteQuery(Form.get());
    Query->SetName("Items");
    Query->SetConnection(Conn);
    // Sorting by n keeps the rows of a group and of a part next to each other; unsorted rows could
    // start the same group more than once.
    Query->SQL()->SetText("SELECT n, name, grp, part FROM items ORDER BY n");
    Report->SetDataSet(Query);
    // 60 mm of bands a page, 50 mm above the footer.
    Report->Page()->SetPaperSize(Custom);
    Report->Page()->SetWidth(120);
    Report->Page()->SetLength(80);
    // Only a label, no recorder, goes on the footer, so its prints stay out of Log and the tests
    // can take the Log entries for headers and details alone.
    AddLabel(AddBand("Footer", rbPageFooter, 10), "FooterText", "Stock list", 0, 2);
  }

  // A group header with a bookmark per group, titled with its value.
  TQRBand* AddGroupHeader(const std::string& Name, const std::string& Field) {
    // At 8 mm a band, six fit in the 50 mm above the footer (48 mm) and a seventh does not.
    TQRBand* Band = AddBand(Name, rbGroupHeader, 8);
    Band->SetGroupDataField(Field);
    // Grouping and bookmark title use the same field by default; tests that need another title, or
    // no bookmark, set OutlineField again on the returned band.
    Band->SetOutlineField(Field);
    AddRecorder(Band);
    return Band;
  }
  // With the default empty field the records get no bookmarks.
  TQRBand* AddDetail(const std::string& OutlineField = {}) {
    TQRBand* Band = AddBand("Detail", rbDetail, 8);
    Band->SetOutlineField(OutlineField);
    AddRecorder(Band);
    return Band;
  }
  // Expects Width and Height in millimetres. The height decides how many lines the contents has
  // room for, which the tests vary from 2 to 50.
  TQRContents* AddContents(TQRBand* Band, long double Height) {
    auto* C = new TQRContents(Form.get());
    C->SetName("Contents");
    C->SetParent(Band);
    C->Size()->SetWidth(100);
    C->Size()->SetHeight(Height);
    return C;
  }

  // Where a band's print went, as the PDF says it: its page and top in points.
  static repchart_test::TPdfPlace PlaceOf(const TPrintCall& Call) {
    // PaperRect is in printer dots and PDF places are in points, 72 to the inch: at 600 dots per
    // inch a top of 236 dots becomes 28.32 points. The factor 72.0 keeps the fraction that integer
    // arithmetic would drop.
    return {Call.Page, Call.PaperRect.Top * 72.0 / QRDefaultPrinterResolution};
  }

  TSQLiteQuery* Query;
};

// Walks both trees in step and calls itself for the children. Path grows by one title a level, as
// in '/Group 0/Part 1', so that a failure names the entry it is about.
void ExpectSameTree(const std::vector<TPdfBookmark>& Actual,
                    const std::vector<TPdfBookmark>& Expected, const std::string& Path = "") {
  // Guards the indexing below. A fatal assertion returns from this call only, so the caller still
  // goes on to compare the siblings.
  ASSERT_EQ(Actual.size(), Expected.size()) << "below '" << Path << "'";
  for (std::size_t I = 0; I < Actual.size(); ++I) {
    const std::string Here = Path + "/" + Expected[I].Title;
    EXPECT_EQ(Actual[I].Title, Expected[I].Title) << Here;
    EXPECT_EQ(Actual[I].Target.Page, Expected[I].Target.Page) << Here;
    EXPECT_NEAR(Actual[I].Target.Top, Expected[I].Target.Top, 0.01) << Here;
    // Open is checked only where there are children to show or hide; the Open value in the
    // expected tree is not compared.
    if (!Expected[I].Kids.empty()) {
      EXPECT_FALSE(Actual[I].Open) << Here << " starts closed";
    }
    ExpectSameTree(Actual[I].Kids, Expected[I].Kids, Here);
  }
}

// Builds the expected tree from the recorders' Log, not from fixed page numbers, so the test holds
// when the layout changes as long as bookmarks and bands agree.
TEST_F(OutlineReport, GroupsNestAndRecordsWithAnOutlineFieldLieBelowTheirGroupAtTheirPlace) {
  AddGroupHeader("GroupHeader", "grp");
  AddGroupHeader("PartHeader", "part");
  AddDetail("name");
  Report->Print(PdfPath());

  // The bookmarks the report should have made, from where its bands printed.
  std::vector<TPdfBookmark> Expected;
  char Title[32];
  // Relies on print order: a group header comes before its part headers, and those before their
  // details. Each back() below therefore finds the parent that was added last.
  for (const TPrintCall& Call : Log) {
    // Log counts records from 1, the SQL divides from 0. A header carries the first record of its
    // group, so record 11 gives 10: Group 1, Part 2 and Item 11.
    const int Record = Call.Record - 1;
    if (Call.Band == "GroupHeader") {
      std::snprintf(Title, sizeof Title, "Group %d", Record / 10);
      Expected.push_back({Title, PlaceOf(Call), false, {}});
    } else if (Call.Band == "PartHeader") {
      std::snprintf(Title, sizeof Title, "Part %d", Record / 5);
      Expected.back().Kids.push_back({Title, PlaceOf(Call), false, {}});
    } else {
      // What remains are details, since these three bands are the only ones with a recorder.
      std::snprintf(Title, sizeof Title, "Item %02d", Record + 1);
      Expected.back().Kids.back().Kids.push_back({Title, PlaceOf(Call), false, {}});
    }
  }
  ASSERT_EQ(Expected.size(), 3u);
  // 3 group headers, 5 part headers and 23 details make 31 bands, and six go on a page, so the
  // entries spread over at least six pages.
  ASSERT_GE(Report->PageCount(), 5);  // entries on many pages, not only the first

  const TPdfStructure Pdf(PdfPath());
  ASSERT_TRUE(Pdf.Read());
  ExpectSameTree(Pdf.Outline, Expected);
  EXPECT_EQ(repchart_test::QpdfCheck(PdfPath()).ExitCode, 0);
}

TEST_F(OutlineReport, OnlyBandsWithAnOutlineFieldHaveBookmarksTitledByThatField) {
  // A group header without a group field never changes its value, so it stands above the entire
  // run.
  AddGroupHeader("AllHeader", "")->SetOutlineField("");  // the whole run, no bookmark
  // Grouping and titling are separate here: the break comes from grp, the title from the name in
  // the group's first record, which is item 1, 11 or 21.
  AddGroupHeader("GroupHeader", "grp")->SetOutlineField("name");
  AddGroupHeader("PartHeader", "part")->SetOutlineField("");
  AddDetail();
  Report->Print(PdfPath());

  std::vector<std::string> Titles;
  // The loop binds to a member of the temporary, which keeps the whole temporary alive until the
  // loop ends.
  for (const TPdfBookmark& B : TPdfStructure(PdfPath()).Outline) {
    Titles.push_back(B.Title);
    EXPECT_TRUE(B.Kids.empty()) << "neither the parts nor the records have bookmarks";
  }
  EXPECT_THAT(Titles, ElementsAre("Item 01", "Item 11", "Item 21"));
}

// The author holds letters outside ASCII and a comma, and the keywords hold commas, so the test
// also shows that each comes back as one unchanged string.
TEST_F(OutlineReport, DocumentInformationComesFromTheReport) {
  Report->SetReportTitle("Stock 2025");
  Report->SetAuthor("J\u00fcrgen Wei\u00df, Stores");
  Report->SetSubject("Items by group");
  Report->SetKeywords("stock, items, 2025");
  // These seconds are noon UTC on 1 January 2025, the instant expected below whatever the
  // machine's time zone.
  Report->SetPrintDateTime(std::chrono::system_clock::from_time_t(1735732800));
  AddDetail();
  Report->Print(PdfPath());

  const auto Info = repchart_test::PdfInfo(PdfPath());
  EXPECT_EQ(Info.at("Title"), "Stock 2025");
  EXPECT_EQ(Info.at("Author"), "J\u00fcrgen Wei\u00df, Stores");
  EXPECT_EQ(Info.at("Subject"), "Items by group");
  EXPECT_EQ(Info.at("Keywords"), "stock, items, 2025");
  EXPECT_EQ(Info.at("CreationDate"), "2025-01-01T12:00:00Z");
}

TEST_F(OutlineReport, SourceDateEpochFixesTheClockSoTwoPrintsAreTheSameFile) {
  auto* When = new TQRSysData(Form.get());
  When->SetParent(AddBand("Title", rbTitle, 8));
  When->SetData(qrsDateTime);
  // In this mask mm is the month and nn the minutes.
  When->SetMask("yyyy-mm-dd hh:nn:ss");
  When->Size()->SetWidth(60);
  When->Size()->SetHeight(5);
  AddGroupHeader("GroupHeader", "grp");
  AddDetail("name");
  // Must be set before the first print and live through the second, so that both take the same
  // instant; the destructor restores the variable even if an assertion ends the test early.
  const TEnvironment Epoch("SOURCE_DATE_EPOCH", "1700000000");
  Report->Print(Dir / "first.pdf");
  Report->Print(Dir / "second.pdf");

  EXPECT_EQ(repchart_test::PdfInfo(Dir / "first.pdf").at("CreationDate"), "2023-11-14T22:13:20Z");
  // The page shows local time while the PDF's information is compared in UTC. The expected text is
  // therefore worked out in the machine's own zone from the same seconds.
  const std::time_t T = 1700000000;
  std::tm Local{};
  localtime_r(&T, &Local);
  char Printed[32];
  std::strftime(Printed, sizeof Printed, "%Y-%m-%d %H:%M:%S", &Local);
  EXPECT_THAT(PdfPages(Dir / "first.pdf").at(0), HasSubstr(Printed));
  // Equal bytes are a stronger demand than equal dates: any identifier or date that varied from
  // print to print would show here.
  EXPECT_EQ(FileBytes(Dir / "first.pdf"), FileBytes(Dir / "second.pdf"));
}

TEST_F(OutlineReport, ASourceDateEpochThatIsNoNumberIsAnErrorAndWritesNothing) {
  AddDetail();
  // Each value is wrong in its own way: no digits at all, digits followed by something else, which
  // a lenient parser would read as 17, and a whole number below zero.
  for (const char* Bad : {"yesterday", "17e8", "-5"}) {
    // Declared inside the loop so that each value is undone before the next one is set.
    const TEnvironment Epoch("SOURCE_DATE_EPOCH", Bad);
    try {
      Report->Print(PdfPath());
      // Reached only if nothing was thrown; the failure is not fatal, so the remaining values are
      // still tried.
      ADD_FAILURE() << Bad << " printed";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(E.Message(), "SOURCE_DATE_EPOCH is '" + std::string(Bad) +
                                 "', not a number of seconds since 1970-01-01 00:00 UTC");
    }
    EXPECT_FALSE(std::filesystem::exists(PdfPath()));
  }
}

TEST_F(OutlineReport, TheContentsListsEachGroupWithItsPageAndLinksToIt) {
  AddGroupHeader("GroupHeader", "grp");
  AddGroupHeader("PartHeader", "part");
  AddDetail();
  // 50 mm is all the room above the footer, so the summary cannot share a page with other body
  // bands and the contents stands alone on the last page.
  TQRBand* Summary = AddBand("Summary", rbSummary, 50);
  AddContents(Summary, 50);
  Report->Print(PdfPath());

  const TPdfStructure Pdf(PdfPath());
  ASSERT_TRUE(Pdf.Read());
  ASSERT_EQ(Pdf.Outline.size(), 3u);
  // Each line: the title, dot leaders, the page; parts indented below their group.
  std::vector<std::string> Expected;
  std::vector<repchart_test::TPdfPlace> Targets;
  // Takes titles and pages from the outline, group first and then its parts, which is the order
  // the contents must list them in.
  for (const TPdfBookmark& Group : Pdf.Outline) {
    Expected.push_back(Group.Title + "( \\.)+ " + std::to_string(Group.Target.Page));
    Targets.push_back(Group.Target);
    for (const TPdfBookmark& Part : Group.Kids) {
      Expected.push_back(Part.Title + "( \\.)+ " + std::to_string(Part.Target.Page));
      Targets.push_back(Part.Target);
    }
  }
  // Three groups and five parts.
  ASSERT_EQ(Expected.size(), 8u);
  const auto Last = Lines(PdfPages(PdfPath()).back());
  // The slice below reaches back nine lines from the end, so with fewer lines its start would lie
  // before the beginning.
  ASSERT_GE(Last.size(), Expected.size() + 1);
  EXPECT_EQ(Last.back(), "Stock list");
  // The eight lines just above the footer's: the last line, "Stock list", is left out.
  const std::vector<std::string> Contents(Last.end() - static_cast<long>(Expected.size()) - 1,
                                          Last.end() - 1);
  for (std::size_t I = 0; I < Expected.size(); ++I)
    EXPECT_THAT(Contents[I], MatchesRegex(Expected[I]));
  const auto Words = PdfWords(PdfPath());
  // Words are split at spaces, so a title such as "Part 0" is looked up by its first word, and the
  // first match in the document counts.
  auto LeftOf = [&Words](const std::string& Text) {
    for (const auto& W : Words)
      if (W.Text == Text) return W.XMin;
    return -1.0;
  };
  EXPECT_GT(LeftOf("Part"), LeftOf("Group") + 1) << "a part stands indented below its group";

  // One link a line, top to bottom, on the last page, to where its group starts.
  ASSERT_EQ(Pdf.Links.size(), Expected.size());
  for (std::size_t I = 0; I < Pdf.Links.size(); ++I) {
    const auto& L = Pdf.Links[I];
    EXPECT_EQ(L.Page, Report->PageCount());
    // cairo widens a link's area to whole points.
    if (I > 0) {
      // Each link begins within a point of where the one above ends, so the lines neither leave
      // gaps nor overlap noticeably.
      EXPECT_NEAR(L.Top, Pdf.Links[I - 1].Bottom, 1.0) << "line " << I;
    }
    EXPECT_EQ(L.Target.Page, Targets[I].Page) << "line " << I;
    EXPECT_NEAR(L.Target.Top, Targets[I].Top, 0.01) << "line " << I;
  }
  EXPECT_EQ(repchart_test::QpdfCheck(PdfPath()).ExitCode, 0)
      << repchart_test::QpdfCheck(PdfPath()).Output;
}

TEST_F(OutlineReport, APageRangeBookmarksAndLinksOnlyItsOwnPagesAndItsContentsListsAll) {
  AddGroupHeader("GroupHeader", "grp");
  AddGroupHeader("PartHeader", "part");
  AddDetail();
  AddContents(AddBand("Summary", rbSummary, 50), 50);
  // The full print comes first because it supplies both the page count for the range and the
  // places that the expected bookmarks are derived from.
  Report->Print(Dir / "whole.pdf");
  const TPdfStructure Whole(Dir / "whole.pdf");
  const int Pages = Report->PageCount();
  Report->SetPageRange(TQuickRep::TPageRange{4, Pages});
  Report->Print(PdfPath());

  // The bookmarks of groups starting before page 4 are left out; a part on
  // page 4 whose group started earlier stands at the top level.
  std::vector<TPdfBookmark> Expected;
  for (const TPdfBookmark& Group : Whole.Outline) {
    // Page 4 of the report is page 1 of the new file, hence the 3 taken off; the height on the
    // page stays the same.
    if (Group.Target.Page >= 4)
      Expected.push_back({Group.Title, {Group.Target.Page - 3, Group.Target.Top}, false, {}});
    for (const TPdfBookmark& Part : Group.Kids) {
      if (Part.Target.Page < 4) continue;
      const TPdfBookmark Moved{Part.Title, {Part.Target.Page - 3, Part.Target.Top}, false, {}};
      // If the group is within the range it was pushed just above, so back() is this part's own
      // group. Otherwise back() would be an unrelated entry, or there would be none.
      if (Group.Target.Page >= 4)
        Expected.back().Kids.push_back(Moved);
      else
        Expected.push_back(Moved);
    }
  }
  const TPdfStructure Range(PdfPath());
  ExpectSameTree(Range.Outline, Expected);
  // The contents still lists every group with its page in the whole report,
  // and links those in this document.
  const auto Last = Lines(PdfPages(PdfPath()).back());
  // Group 0 starts on page 1, outside the range: its line keeps the number from the whole report
  // but has no link.
  EXPECT_THAT(Last, testing::Contains(MatchesRegex("Group 0( \\.)+ 1")));
  std::size_t InRange = 0;
  for (const TPdfBookmark& Group : Whole.Outline) {
    // The comparison adds 1 or 0. Groups and parts are counted separately, since a part can be in
    // the range while its group is not.
    InRange += Group.Target.Page >= 4;
    for (const TPdfBookmark& Part : Group.Kids) InRange += Part.Target.Page >= 4;
  }
  ASSERT_EQ(Range.Links.size(), InRange);
  for (const auto& L : Range.Links) EXPECT_GE(L.Target.Page, 1);
  EXPECT_EQ(repchart_test::QpdfCheck(PdfPath()).ExitCode, 0);
}

// A band that frames the page keeps its height: a contents on it cannot
// grow it (on a body band it does, see StoredContents).
TEST_F(OutlineReport, ContentsTooSmallOnABandThatKeepsItsHeightIsAnErrorNamingIt) {
  AddGroupHeader("GroupHeader", "grp");
  AddDetail();
  // Looks up the footer by the name the fixture's constructor gave it. At 2 mm the contents is
  // lower than a single line of text.
  AddContents(static_cast<TQRBand*>(Form->FindComponent("Footer")), 2);
  try {
    Report->Print(PdfPath());
    ADD_FAILURE() << "printed";
  } catch (const EInvalidOperation& E) {
    // The message counts 1 group although the data has three: the first page is full after one
    // group header and five records, so only Group 0 has begun when its footer prints.
    EXPECT_EQ(E.Message(),
              "Report: Contents on Footer has room for 0 lines, not for the 1 group the report "
              "printed: make it higher");
  }
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

// 30 groups of one item each, a bookmark per group, and a contents on the
// summary designed for a few lines, under a footer that counts the pages.
class StoredContents : public StoredReport {
 protected:
  void SetUp() override {
    Load(
        "CREATE TABLE items(grp TEXT);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 30) "
        "INSERT INTO items SELECT printf('Group %02d', i) FROM c;",
        FormText);
  }
  // Kept apart from the data so that a test can load the same form with other rows. The 80 mm
  // between the margins leave 72 mm above the footer, room for 18 group headers of 4 mm; the other
  // 12 take 48 mm of page two. The summary's designed 20 mm fit in the 24 mm left there, but 30
  // lines of contents do not. EndLabel, at 14 mm, lies below the 12 mm contents and so shows
  // whether it moves down as the contents grows.
  static constexpr const char* FormText = R"(object Form1: TForm
  object Conn: TSQLiteConnection
    DatabaseName = '$DB'
  end
  object Items: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT grp FROM items ORDER BY grp')
  end
  object Report: TQuickRep
    DataSet = Items
    Page.PaperSize = Custom
    Page.Width = 120.0
    Page.Length = 100.0
    object GroupHeader: TQRBand
      BandType = rbGroupHeader
      GroupDataField = 'grp'
      OutlineField = 'grp'
      Size.Height = 4.0
    end
    object Summary: TQRBand
      BandType = rbSummary
      Frame.DrawLeft = True
      Size.Height = 20.0
      object Contents: TQRContents
        Size.Height = 12.0
        Size.Left = 2.0
        Size.Width = 90.0
      end
      object EndLabel: TQRLabel
        Size.Height = 5.0
        Size.Left = 2.0
        Size.Top = 14.0
        Size.Width = 40.0
        Caption = 'End of contents'
      end
    end
    object PageFooter: TQRBand
      BandType = rbPageFooter
      Size.Height = 8.0
      object PageText: TQRSysData
        Size.Height = 5.0
        Size.Top = 2.0
        Size.Width = 40.0
        Data = qrsPageNumberOfCount
        Text = 'Page '
      end
    end
  end
end
)";
};

TEST_F(StoredContents, LongerThanItsBandTheContentsGrowsItAndGoesOnOnTheNextPages) {
  const auto Pages = PrintedPages();
  const int Count = static_cast<int>(Pages.size());
  // The group headers alone need two pages, so a third shows that the contents ran on.
  ASSERT_GE(Count, 3);
  EXPECT_EQ(Report->PageCount(), Count);
  std::vector<std::string> Listed;
  std::vector<int> ListedOn;
  for (int P = 0; P < Count; ++P) {
    // The footer is the lowest band, so its text is the last line of each page; the total must
    // already be right on page one.
    EXPECT_EQ(Pages[P].back(), "Page " + std::to_string(P + 1) + " of " + std::to_string(Count));
    // The dot leaders mark a line of the contents; the title alone would not be enough.
    for (const std::string& Line : Pages[P])
      if (Line.rfind("Group", 0) == 0 && Line.find(". .") != std::string::npos) {
        Listed.push_back(Line);
        // Remembers the page of each line, counted from 1, for the check of the links further
        // down.
        ListedOn.push_back(P + 1);
      }
  }
  EXPECT_LT(ListedOn.front(), ListedOn.back()) << "the contents goes on past its first page";
  // Every group once, in order, with the page it starts on; what lies below
  // the contents follows its last line.
  ASSERT_EQ(Listed.size(), 30u);
  const repchart_test::TPdfStructure Pdf(PdfPath());
  ASSERT_EQ(Pdf.Outline.size(), 30u);
  for (std::size_t I = 0; I < Listed.size(); ++I)
    EXPECT_THAT(Listed[I], MatchesRegex(Pdf.Outline[I].Title + "( \\.)+ " +
                                        std::to_string(Pdf.Outline[I].Target.Page)));
  EXPECT_THAT(Pages.back(), testing::Contains("End of contents"));
  const auto& Last = Pages.back();
  // If Group 30 is not on the last page the first search returns end(), which is not less than
  // anything here, so the check fails as it should.
  EXPECT_LT(std::find_if(Last.begin(), Last.end(),
                         [](const std::string& L) { return L.rfind("Group 30", 0) == 0; }),
            std::find(Last.begin(), Last.end(), "End of contents"));
  // A link per line, on the page the line is on.
  ASSERT_EQ(Pdf.Links.size(), 30u);
  // Links, listed lines and bookmarks share one order, so a single index pairs the three.
  for (std::size_t I = 0; I < Pdf.Links.size(); ++I) {
    EXPECT_EQ(Pdf.Links[I].Page, ListedOn[I]) << "line " << I;
    EXPECT_EQ(Pdf.Links[I].Target.Page, Pdf.Outline[I].Target.Page) << "line " << I;
  }
}

// A group title wider than the contents ends in an ellipsis before its page
// number, not cut mid-letter with the rest of it hidden in the PDF's text.
TEST_F(StoredContents, ATitleLongerThanItsLineEndsInAnEllipsisBeforeItsPage) {
  // SetUp has already loaded the 30 groups; this load takes their place, leaving one group and a
  // single page.
  Load(
      "CREATE TABLE items(grp TEXT);"
      "INSERT INTO items VALUES ('A group whose title runs on well past the width of the "
      "contents, word after word, to its hidden end');",
      FormText);
  const auto Pages = PrintedPages();
  ASSERT_EQ(Pages.size(), 1u);
  // The ellipsis stands where the dot leaders would be, and the page number still follows it.
  EXPECT_THAT(Pages[0], testing::Contains(MatchesRegex("A group whose title .*… 1")));
  for (const std::string& Line : Pages[0]) EXPECT_EQ(Line.find("hidden end"), std::string::npos);
}

TEST_F(OutlineReport, PngPagesPrintTheContentsWithoutOutlineOrLinks) {
  AddGroupHeader("GroupHeader", "grp");
  AddDetail("name");
  AddContents(AddBand("Summary", rbSummary, 20), 20);
  const auto Files = Report->ExportPages(Dir / "page", 50);
  EXPECT_EQ(static_cast<int>(Files.size()), Report->PageCount());
  std::vector<std::string> Groups;
  // The printer gathers outline entries for PNG pages too. Detail entries, one for each of the 23
  // items, are skipped to leave the groups.
  for (const TQROutlineEntry& E : Report->QRPrinter()->Outline())
    if (!E.Detail) Groups.push_back(E.Title);
  EXPECT_THAT(Groups, ElementsAre("Group 0", "Group 1", "Group 2"));
}

// One faulty band for each row. Message is the complete expected text, so the wording is checked
// as well as the failure.
struct TOutlineErrorCase {
  const char* Name;
  TQRBandType BandType;
  const char* Field;
  bool WithDataSet;
  const char* Message;
};

// The fixture is already a gtest test class, so only the parameter interface is added; deriving
// from TestWithParam would bring in a second test base.
class OutlineErrors : public OutlineReport, public testing::WithParamInterface<TOutlineErrorCase> {};

TEST_P(OutlineErrors, NameTheBandAndTheField) {
  const TOutlineErrorCase& C = GetParam();
  AddDetail();
  TQRBand* Band = AddBand("Faulty", C.BandType, 8);
  Band->SetOutlineField(C.Field);
  // The fixture's constructor has set the data set, so this case has to take it away again.
  if (!C.WithDataSet) Report->SetDataSet(nullptr);
  try {
    Report->Print(PdfPath());
    ADD_FAILURE() << "printed";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), C.Message);
  }
  // The field must be checked before the file is created, or a failed print would leave one
  // behind.
  EXPECT_FALSE(std::filesystem::exists(PdfPath()));
}

// 'nmae' must not match any column of the fixture's query, and "Items" in the message is that
// query's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineErrors,
    testing::Values(TOutlineErrorCase{"NotAField", rbDetail, "nmae", true,
                                      "Faulty: OutlineField 'nmae' is not a field of Items"},
                    TOutlineErrorCase{"NoDataSet", rbGroupHeader, "name", false,
                                      "Faulty: OutlineField 'name' needs a DataSet on Report"},
                    TOutlineErrorCase{"NotAnEntryBand", rbPageFooter, "name", true,
                                      "Faulty: OutlineField 'name' titles outline entries of detail, "
                                      "sub-detail and group header bands only"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Needs no printing: the form is read from text, checked through its properties and written back
// as text.
TEST(OutlineForms, DocumentInformationOutlineFieldAndContentsAreStoredInForms) {
  const std::string Text =
      "object Form1: TForm\n"
      "  object Report: TQuickRep\n"
      "    Author = 'Stores'\n"
      "    Keywords = 'stock'\n"
      "    ReportTitle = 'Stock'\n"
      "    Subject = 'Items'\n"
      "    object Detail: TQRBand\n"
      "      BandType = rbDetail\n"
      "      OutlineField = 'name'\n"
      "    end\n"
      "    object Summary: TQRBand\n"
      "      BandType = rbSummary\n"
      "      Size.Height = 30.0\n"
      "      object Contents: TQRContents\n"
      "        Size.Height = 30.0\n"
      "        Size.Width = 100.0\n"
      "        Font.Height = -15\n"
      "        ParentFont = False\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  auto Root = MakeOwned<TForm>(nullptr);
  ReadComponentBytes(Text, Root.get(), "stock.dfm");
  auto* Report = dynamic_cast<TQuickRep*>(Root->FindComponent("Report"));
  // Stops here on a missing report, before the pointer is used.
  ASSERT_NE(Report, nullptr);
  EXPECT_EQ(Report->Author(), "Stores");
  EXPECT_EQ(Report->Keywords(), "stock");
  EXPECT_EQ(Report->Subject(), "Items");
  EXPECT_EQ(dynamic_cast<TQRBand*>(Root->FindComponent("Detail"))->OutlineField(), "name");
  auto* Contents = dynamic_cast<TQRContents*>(Root->FindComponent("Contents"));
  ASSERT_NE(Contents, nullptr);
  EXPECT_EQ(Contents->Font()->Height(), -15);
  // Only chosen lines are looked for, so the writer may order or add other properties freely. The
  // leading spaces belong to the match: a property written at a shallower level would not be
  // found.
  const std::string Written = WriteComponentBytes(Root.get(), sofText, "TForm");
  for (const char* Line : {"    Author = 'Stores'\n", "    Keywords = 'stock'\n",
                           "    Subject = 'Items'\n", "      OutlineField = 'name'\n",
                           "      object Contents: TQRContents\n", "        Font.Height = -15\n"})
    EXPECT_THAT(Written, HasSubstr(Line));
}

}  // namespace
