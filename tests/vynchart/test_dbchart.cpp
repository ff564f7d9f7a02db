// A data-aware series on an SQLite query: reads its values, and reads them
// again on RefreshData after the table changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include "ChartTestUtil.h"
#include "ScratchDir.h"
#include "vcldb/SQLite.h"
#include "vynchartdb/DBChart.h"

namespace {

// Runs a bar series on a query over a three-row SQLite table and checks when its points are read,
// read again or dropped. Two connections share the database file: Writer changes the table, while
// Reader serves Query, which feeds Series on Chart. SetUp leaves Query closed, so a test decides
// for itself when to open it and when to refresh. The components belong to Owner, and TearDown
// destroys them while the scratch directory object still exists.
class DBChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is made with SQLite itself; the connections only open files.
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((FDir / "sales.db").c_str(), &Db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // Mar has x 4, which is neither its index 2 nor its record number 3, so an X read from the
    // column can't be mistaken for a position.
    ASSERT_EQ(
        sqlite3_exec(Db,
                     "CREATE TABLE sales(month TEXT, amount REAL, x REAL);"
                     "INSERT INTO sales VALUES ('Jan', 120, 1), ('Feb', 80.5, 2), ('Mar', NULL, 4);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(Db);
    Writer = new TSQLiteConnection(&Owner);
    Writer->SetDatabaseName((FDir / "sales.db").string());
    Writer->SetReadOnly(false);
    Writer->Open();
    Reader = new TSQLiteConnection(&Owner);
    Reader->SetDatabaseName((FDir / "sales.db").string());
    Query = new TSQLiteQuery(&Owner);
    Query->SetConnection(Reader);
    // Ordering by rowid keeps insertion order: Jan is point 0, and a row inserted later comes
    // last, as point 3.
    Query->SQL()->SetText("SELECT month, amount, x FROM sales ORDER BY rowid");
    Chart = new TVynDBChart(&Owner);
    Series = new TVynBarSeries(&Owner);
    Series->SetDataSource(Query);
    Series->YValues()->SetValueSource("amount");
    Series->SetXLabelsSource("month");
    Series->AttachToChart(Chart);
  }
  void TearDown() override { Owner.DestroyComponents(); }

  // A null point shows up here as 0, just like a stored zero; only IsNull tells the two apart.
  std::vector<double> Values() const {
    std::vector<double> Out;
    for (int I = 0; I < Series->Count(); ++I) Out.push_back(Series->YValue(I));
    return Out;
  }

  // Members are built in this order and destroyed in reverse: FDir needs FScratch to exist first,
  // and FScratch outlives Owner.
  const repchart_test::TScratchDir FScratch;
  const std::filesystem::path FDir = FScratch.Path();
  TTestOwner Owner;
  TSQLiteConnection* Writer = nullptr;
  TSQLiteConnection* Reader = nullptr;
  TSQLiteQuery* Query = nullptr;
  TVynDBChart* Chart = nullptr;
  TVynBarSeries* Series = nullptr;
};

TEST_F(DBChartTest, ReadsOnePointPerRecordWithLabels) {
  Query->Open();
  Chart->RefreshData();
  EXPECT_EQ(Values(), (std::vector<double>{120, 80.5, 0}));
  // A NULL is a point without value, which the chart leaves out.
  EXPECT_FALSE(Series->IsNull(1));
  EXPECT_TRUE(Series->IsNull(2));
  EXPECT_EQ(Series->Label(0), "Jan");
  EXPECT_EQ(Series->Label(2), "Mar");
  // The table has an x column, but no value source was named for X, so the series must not pick it
  // up.
  EXPECT_FALSE(Series->HasXValues());
}

TEST_F(DBChartTest, ReadsAgainAfterTheTableChanged) {
  Query->Open();
  Chart->RefreshData();
  ASSERT_EQ(Series->Count(), 3);
  // The change goes through the other connection while Query stays open, so the refresh has to
  // fetch the rows again instead of replaying those it already read.
  Writer->ExecuteDirect(
      "UPDATE sales SET amount = 200 WHERE month = 'Jan';"
      "INSERT INTO sales VALUES ('Apr', 99, 5);");
  Chart->RefreshData();
  EXPECT_EQ(Values(), (std::vector<double>{200, 80.5, 0, 99}));
  EXPECT_EQ(Series->Label(3), "Apr");
}

TEST_F(DBChartTest, TakesXFromItsSourceAndKeepsTheCurrentRecord) {
  Series->XValues()->SetValueSource("x");
  Query->Open();
  // This moves to record 2 before the refresh reads through all three; RecNo must still be 2
  // afterwards.
  Query->Next();
  Chart->RefreshData();
  EXPECT_TRUE(Series->HasXValues());
  EXPECT_DOUBLE_EQ(Series->XValue(2), 4);
  EXPECT_EQ(Query->RecNo(), 2);
}

TEST_F(DBChartTest, AClosedDatasetLeavesTheSeriesEmpty) {
  // This point proves that refreshing from a closed dataset clears the series, rather than merely
  // adding nothing.
  Series->Add(5);
  Chart->RefreshData();
  EXPECT_EQ(Series->Count(), 0);
}

TEST_F(DBChartTest, OpeningTheDatasetFillsTheSeriesThroughItsLink) {
  Chart->RefreshData();  // links the chart to the query
  Query->Open();
  EXPECT_EQ(Series->Count(), 3);
  Query->Close();
  EXPECT_EQ(Series->Count(), 0);
}

TEST_F(DBChartTest, AnUnknownFieldNameIsReportedWithTheDataset) {
  Query->SetName("SalesQuery");
  Query->Open();
  Series->YValues()->SetValueSource("revenue");
  try {
    Chart->RefreshData();
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("revenue"), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find("SalesQuery"), std::string::npos) << E.what();
  }
}

TEST_F(DBChartTest, ProcessRecordFiresForEveryRecordRead) {
  int Calls = 0;
  Chart->OnProcessRecord = TProcessRecordEvent([&](TCustomDBChart* C, TDataSet* D) {
    EXPECT_EQ(C, Chart);
    EXPECT_EQ(D, Query);
    ++Calls;
  });
  Query->Open();  // the chart hears the opening and reads once
  EXPECT_EQ(Calls, 3);
  // Resetting makes the refresh count on its own: 3 again, not a running total of 6.
  Calls = 0;
  Chart->RefreshData();
  EXPECT_EQ(Calls, 3);
}

TEST_F(DBChartTest, AFreedDatasetIsForgottenWithItsPoints) {
  Query->Open();
  Chart->RefreshData();
  Query->Free();
  Query = nullptr;
  EXPECT_EQ(Series->DataSource(), nullptr);
  EXPECT_EQ(Series->Count(), 0);
  Chart->RefreshData();  // nothing to read, nothing dangling
  Series->Add(7);
  Chart->RefreshData();  // values added in code stay
  EXPECT_EQ(Series->Count(), 1);
}

TEST_F(DBChartTest, AWrongFieldDoesNotStopTheDatasetFromOpening) {
  Series->YValues()->SetValueSource("revenue");
  // With the dataset still closed, the wrong name raises nothing here. Opening then leaves the
  // series empty without an error, and only an explicit refresh on the open dataset throws.
  Chart->RefreshData();
  EXPECT_NO_THROW(Query->Open());
  EXPECT_EQ(Series->Count(), 0);
  EXPECT_THROW(Chart->RefreshData(), EDatabaseError);
}

TEST_F(DBChartTest, ReadsThroughADataSourceToo) {
  auto* Source = new TDataSource(&Owner);
  Source->SetDataSet(Query);
  // This replaces the direct link to Query made in SetUp, so the points now come by way of Source.
  Series->SetDataSource(Source);
  Query->Open();
  Chart->RefreshData();
  EXPECT_EQ(Series->Count(), 3);
}

}  // namespace
