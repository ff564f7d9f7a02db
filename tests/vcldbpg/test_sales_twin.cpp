// examples/sales.pg.sql yields the rows of examples/sales.sql: the two
// databases compared table by table and view by view, value by value as the
// reports print them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PgServer.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"
#include "vcldbpg/PostgreSQL.h"

using repchart_test::PgServer;

namespace {

// Every row as its values' display texts, column names first.
std::vector<std::vector<std::string>> Rows(TDataSet* Q) {
  std::vector<std::vector<std::string>> Out(1);
  Q->Open();
  for (int I = 0; I < Q->FieldCount(); ++I) Out[0].push_back(Q->Fields()->Fields(I)->FieldName());
  for (; !Q->Eof(); Q->Next()) {
    std::vector<std::string>& Row = Out.emplace_back();
    for (int I = 0; I < Q->FieldCount(); ++I) Row.push_back(Q->Fields()->Fields(I)->DisplayText());
  }
  return Out;
}

TEST(SalesTwin, BothDatabasesHoldTheSameRows) {
  TComponent Owner(nullptr);
  auto* Lite = new TSQLiteConnection(&Owner);
  Lite->SetDatabaseName(std::string(REPCHART_BINARY_DIR) + "/examples/sales.db");
  auto* Pg = new TPgConnection(&Owner);
  Pg->SetConnectionString(PgServer().ConnectionString());
  const char* const Tables[][2] = {
      {"regions", "region_id"},
      {"products", "product_id"},
      {"months", "month"},
      {"sales", "sale_id"},
      {"sales_report", "sale_id"},
      {"region_months", "region_id, year, month"},
  };
  for (const auto& [Table, Order] : Tables) {
    const std::string SQL = std::string("SELECT * FROM ") + Table + " ORDER BY " + Order;
    auto* A = new TSQLiteQuery(&Owner);
    A->SetConnection(Lite);
    A->SQL()->SetText(SQL);
    auto* B = new TPgQuery(&Owner);
    B->SetConnection(Pg);
    B->SQL()->SetText(SQL);
    const auto FromSQLite = Rows(A);
    const auto FromPg = Rows(B);
    ASSERT_EQ(FromSQLite.size(), FromPg.size()) << Table;
    EXPECT_GT(FromSQLite.size(), 1u) << Table;
    for (std::size_t R = 0; R < FromSQLite.size(); ++R)
      ASSERT_EQ(FromSQLite[R], FromPg[R]) << Table << ", row " << R;
    delete A;
    delete B;
  }
}

}  // namespace
