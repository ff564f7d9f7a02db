// Parameter names in SQL text, and master-detail queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDatabase.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

using namespace vcldb_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// A statement and the names ParseSQLParams must find in it, in order. Name ends up in the test's
// name, so GoogleTest needs it to be unique and free of spaces and punctuation.
struct TParseCase {
  const char* Name;
  const char* SQL;
  std::vector<std::string> Params;
};

// A name is reported once, where it is first used and as it is spelled there: ':b, :a, :b, :A'
// gives b and a. A colon counts only outside strings, quoted identifiers and comments, and only
// with a name right behind it. A string or comment that is not closed reaches to the end of the
// text, so a colon in it is skipped too.
const TParseCase ParseCases[] = {
    {"None", "SELECT * FROM t", {}},
    {"One", "SELECT * FROM t WHERE a = :a", {"a"}},
    {"InOrderOfFirstUse", "SELECT :b, :a, :b, :A", {"b", "a"}},
    {"NoSpaceAroundIt", "SELECT * FROM t WHERE a=:x AND b>:y_2", {"x", "y_2"}},
    {"DigitsAndDollar", "SELECT :1, :p$q", {"1", "p$q"}},
    {"InsideAStringLiteral", "SELECT ':no', 'it''s :no', :yes", {"yes"}},
    {"InsideAQuotedIdentifier", "SELECT \":no\", [:no], `:no`, :yes", {"yes"}},
    {"InsideALineComment", "SELECT 1 -- :no\n, :yes", {"yes"}},
    {"InsideABlockComment", "SELECT /* :no \n :no */ :yes", {"yes"}},
    {"UnterminatedComment", "SELECT :yes /* :no", {"yes"}},
    {"UnterminatedString", "SELECT :yes, ':no", {"yes"}},
    {"TimeLiteral", "SELECT '12:30', :yes", {"yes"}},
    {"LoneColon", "SELECT a : b", {}},
    {"ColonAtTheEnd", "SELECT :", {}},
    {"Utf8Name", "SELECT :r\xC3\xA9gion", {"r\xC3\xA9gion"}},
    {"BlobLiteral", "SELECT x':00', :yes", {"yes"}},
};

class ParseParamsTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseParamsTest, FindsTheParameters) {
  // Compares number and order as well, so a name too many fails just like a missing one.
  EXPECT_THAT(ParseSQLParams(GetParam().SQL), ElementsAreArray(GetParam().Params));
}

INSTANTIATE_TEST_SUITE_P(SQL, ParseParamsTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- master-detail ---------------------------------------------------------------------

const char* const SalesScript =
    "CREATE TABLE regions(region_id INTEGER PRIMARY KEY, region TEXT);"
    "INSERT INTO regions VALUES (1, 'North'), (2, 'South'), (3, 'East'), (4, 'Empty');"
    "CREATE TABLE sales(region_id INTEGER, month INTEGER, amount REAL);"
    "INSERT INTO sales VALUES (1, 1, 10), (1, 2, 20), (2, 1, 5), (2, 2, 6), (2, 3, 7),"
    " (3, 1, 100);";

// Counts what a chart-like user of the detail hears.
class TCountingLink : public TDataLink {
 public:
  int Changes = 0;

 protected:
  // Counts re-queries but not moves within the detail, as DataSetScrolled is overridden to do
  // nothing.
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(std::int64_t) override {}
};

// Detail takes region_id from Master through Source. Both queries are left closed, so each test
// chooses the order in which they open.
class MasterDetailTest : public TDatabaseFixture {
 protected:
  void SetUp() override {
    Build(SalesScript);
    Master = Query;
    Master->SQL()->SetText("SELECT region_id, region FROM regions ORDER BY region_id");
    Source = new TDataSource(Owner.get());
    Source->SetName("MasterSource");
    Source->SetDataSet(Master);
    Detail = NewQuery("Detail",
                      "SELECT month, amount FROM sales WHERE region_id = :region_id ORDER BY month");
    Detail->SetDataSource(Source);
  }
  // The detail's amounts for the master's current record.
  std::vector<double> Amounts() {
    std::vector<double> Result;
    // First makes the result independent of where the detail stood. The loop leaves it at its end,
    // so a test that needs a current record must move it again.
    for (Detail->First(); !Detail->Eof(); Detail->Next())
      Result.push_back(Detail->FieldByName("amount")->AsFloat());
    return Result;
  }

  // The same object as the fixture's Query, which is why error messages call the master Query1.
  TSQLiteQuery* Master = nullptr;
  TSQLiteQuery* Detail = nullptr;
  TDataSource* Source = nullptr;
};

TEST_F(MasterDetailTest, TheDetailRunsAgainForEveryMasterRecord) {
  Master->Open();
  Detail->Open();
  std::vector<std::vector<double>> PerRegion;
  // The detail is read right after each move without a Refresh. Region 4 has no sales and must
  // give an empty list, not an error.
  for (Master->First(); !Master->Eof(); Master->Next()) PerRegion.push_back(Amounts());
  EXPECT_THAT(PerRegion, ElementsAre(ElementsAre(10, 20), ElementsAre(5, 6, 7), ElementsAre(100),
                                     ElementsAre()));
  // Backwards too.
  Master->Prior();
  // At its end the master still stands on the last record, region 4, so the first Prior leads to
  // region 3 and this one to region 2.
  Master->Prior();
  EXPECT_THAT(Amounts(), ElementsAre(5, 6, 7));
}

// Disabled controls quiet the master's own users, but a detail must still be told, or each region
// would show the two rows of region 1.
TEST_F(MasterDetailTest, TheDetailFollowsWhileTheMastersControlsAreDisabled) {
  Master->Open();
  Detail->Open();
  TCountingLink Chart;
  Chart.SetDataSet(Detail);
  Master->DisableControls();
  std::vector<std::size_t> Counts;
  // Four records mean three changes of record. First stays on region 1 and the last Next only
  // finds the end, so neither runs the detail again.
  for (Master->First(); !Master->Eof(); Master->Next()) Counts.push_back(Amounts().size());
  Master->EnableControls();
  EXPECT_THAT(Counts, ElementsAre(2u, 3u, 1u, 0u));
  // The detail's own users heard each re-query, and no extra one at the end.
  EXPECT_EQ(Chart.Changes, 3);
}

// A closed master gives an open but empty detail, whereas an open master that lacks the field
// makes Open throw.
TEST_F(MasterDetailTest, ADetailOpenedBeforeItsMasterFollowsWhenTheMasterOpens) {
  Detail->Open();  // the master is closed: no current record, no details
  EXPECT_TRUE(Detail->IsEmpty());
  Master->Open();
  EXPECT_THAT(Amounts(), ElementsAre(10, 20));
  Master->Close();  // the detail keeps what it has
  EXPECT_TRUE(Detail->Active());
  EXPECT_THAT(Amounts(), ElementsAre(10, 20));
}

TEST_F(MasterDetailTest, AParameterWithAValueOfItsOwnKeepsIt) {
  Detail->SQL()->SetText(
      "SELECT amount FROM sales WHERE region_id = :region_id AND month >= :from_month");
  // The master has no from_month field, so this parameter works only because it has a value of its
  // own.
  Detail->ParamByName("from_month")->SetAsInteger(2);
  Master->Open();
  Detail->Open();
  EXPECT_THAT(Amounts(), ElementsAre(20));
  Master->Next();
  EXPECT_THAT(Amounts(), ElementsAre(6, 7));
  // Its own value wins over the master's field of the same name.
  Detail->ParamByName("region_id")->SetAsInteger(3);
  Detail->Refresh();
  // Region 3 has sales in month 1 only. With from_month still at 2 the Refresh above finds no
  // rows; lowering it to 1 brings in the 100.
  Detail->ParamByName("from_month")->SetAsInteger(1);
  Detail->Refresh();
  EXPECT_THAT(Amounts(), ElementsAre(100));
  // Region 1 would give 10 and 20 here if the master's field took the place of the bound value.
  Master->First();
  EXPECT_THAT(Amounts(), ElementsAre(100));
}

// The parameter regionid lacks the underscore of the field region_id, so the open master cannot
// supply it. The message must name the detail, the parameter and the master.
TEST_F(MasterDetailTest, AMasterWithoutTheFieldIsNamedInTheError) {
  Detail->SQL()->SetText("SELECT amount FROM sales WHERE region_id = :regionid");
  Master->Open();
  try {
    Detail->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_THAT(E.what(), HasSubstr("Detail: no value for parameter 'regionid'"));
    EXPECT_THAT(E.what(), HasSubstr("the master Query1 has no field"));
  }
  EXPECT_FALSE(Detail->Active());
}

TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  auto* DetailSource = new TDataSource(Owner.get());
  DetailSource->SetDataSet(Detail);
  // Detail already follows Master, so this link would make each of them wait for the other.
  EXPECT_THROW(Master->SetDataSource(DetailSource), EDatabaseError);
  auto* Own = new TDataSource(Owner.get());
  Own->SetDataSet(Detail);
  EXPECT_THROW(Detail->SetDataSource(Own), EDatabaseError);
  // A refused link changes nothing: Master still has no source and Detail keeps the one from
  // SetUp.
  EXPECT_EQ(Master->DataSource(), nullptr);
  EXPECT_EQ(Detail->DataSource(), Source);
}

TEST_F(MasterDetailTest, ADetailOfADetailFollowsBoth) {
  auto* DetailSource = new TDataSource(Owner.get());
  DetailSource->SetDataSet(Detail);
  // Counts the sales rows of a month over all regions: month 1 occurs in regions 1, 2 and 3, month
  // 2 in regions 1 and 2.
  auto* Month = NewQuery("Month", "SELECT count(*) AS regions FROM sales WHERE month = :month");
  // Month is linked to Detail alone, so a move of Master reaches it by way of the detail's new
  // run.
  Month->SetDataSource(DetailSource);
  Master->Open();
  Detail->Open();
  Month->Open();
  EXPECT_EQ(Month->FieldByName("regions")->AsInteger(), 3);  // month 1 of region 1
  Detail->Next();
  EXPECT_EQ(Month->FieldByName("regions")->AsInteger(), 2);  // month 2
  Master->Next();  // region 2: its detail starts at month 1 again
  EXPECT_EQ(Month->FieldByName("regions")->AsInteger(), 3);
}

TEST_F(MasterDetailTest, RemovingTheDataSourceStopsFollowing) {
  Master->Open();
  // With its own value the detail has rows that do not depend on the master, so it can go on
  // without a source.
  Detail->ParamByName("region_id")->SetAsInteger(2);
  Detail->Open();
  Detail->SetDataSource(nullptr);
  Master->Next();
  EXPECT_THAT(Amounts(), ElementsAre(5, 6, 7));
  Source->Free();  // and freeing a source the detail no longer uses is harmless
}

TEST_F(MasterDetailTest, FreeingTheMastersSourceLeavesTheDetailWithoutMaster) {
  Master->Open();
  Detail->Open();
  // The detail must let go of its pointer when the source is freed, or DataSource would return an
  // object that is gone. The rows already open stay; the next run is what needs region_id and
  // fails, and that failure closes the query.
  Source->Free();
  EXPECT_EQ(Detail->DataSource(), nullptr);
  EXPECT_TRUE(Detail->Active());
  EXPECT_THROW(Detail->Refresh(), EDatabaseError);  // no master: the parameter has no value
  EXPECT_FALSE(Detail->Active());
}

}  // namespace
