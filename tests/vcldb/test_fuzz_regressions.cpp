// Inputs that once crashed a tool, kept as cases of the database layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

namespace {

using testing::HasSubstr;

// A report form whose query reads its master through a source of its own
// (Query.DataSource = Source, Source.DataSet = Query) requeried itself until
// the stack ran out. A form resolves references in any order, so the loop can
// close from the source's side as well as from the query's.
TEST(CircularDataLinks, AreRefusedFromTheSourceSideToo) {
  auto Owner = MakeOwned<TComponent>(nullptr);
  auto* Master = new TSQLiteQuery(Owner.get());
  auto* Detail = new TSQLiteQuery(Owner.get());
  auto* MasterSource = new TDataSource(Owner.get());
  auto* DetailSource = new TDataSource(Owner.get());
  Master->SetName("Master");
  Detail->SetName("Detail");
  MasterSource->SetName("MasterSource");
  DetailSource->SetName("DetailSource");

  Master->SetDataSource(MasterSource);  // MasterSource has no dataset yet
  try {
    MasterSource->SetDataSet(Master);
    FAIL() << "a query became its own master";
  } catch (const EDatabaseError& E) {
    EXPECT_THAT(E.what(), HasSubstr("MasterSource: Circular data links are not allowed"));
  }
  EXPECT_EQ(MasterSource->DataSet(), nullptr);

  // A longer loop: Detail reads Master through MasterSource, Master reads
  // DetailSource, and DetailSource would read Detail.
  MasterSource->SetDataSet(nullptr);
  Master->SetDataSource(DetailSource);
  Detail->SetDataSource(MasterSource);
  MasterSource->SetDataSet(Master);
  EXPECT_THROW(DetailSource->SetDataSet(Detail), EDatabaseError);
  EXPECT_EQ(DetailSource->DataSet(), nullptr);

  // A chain without a loop is still taken.
  auto* Plain = new TSQLiteQuery(Owner.get());
  EXPECT_NO_THROW(DetailSource->SetDataSet(Plain));
}

}  // namespace
