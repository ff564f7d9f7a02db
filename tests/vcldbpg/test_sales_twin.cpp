// examples/sales.pg.sql yields the rows of examples/sales.sql: the two
// databases compared table by table and view by view, value by value as the
// reports print them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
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
  // Every table and view of the SQLite database, so that one added there
  // without its twin fails here.
  auto* Schema = new TSQLiteQuery(&Owner);
  Schema->SetConnection(Lite);
  Schema->SQL()->SetText(
      "SELECT name, (SELECT count(*) FROM pragma_table_info(s.name)) FROM sqlite_schema s "
      "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::pair<std::string, int>> Tables;
  for (Schema->Open(); !Schema->Eof(); Schema->Next())
    Tables.emplace_back(Schema->Fields()->Fields(0)->AsString(),
                        Schema->Fields()->Fields(1)->AsInteger());
  delete Schema;
  for (const char* Expected :
       {"regions", "products", "months", "sales", "sales_report", "region_months", "customers",
        "orders", "order_lines", "product_details", "order_totals"}) {
    bool Found = false;
    for (const auto& Table : Tables) Found = Found || Table.first == Expected;
    EXPECT_TRUE(Found) << Expected;
  }
  for (const auto& [Table, Columns] : Tables) {
    // Ordered by every column in turn: each starts with its key.
    std::string SQL = "SELECT * FROM " + Table + " ORDER BY ";
    for (int C = 1; C <= Columns; ++C) SQL += (C > 1 ? ", " : "") + std::to_string(C);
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
