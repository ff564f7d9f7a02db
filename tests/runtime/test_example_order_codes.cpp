// The bundled order list's pictures and codes: every order on a page carries
// a QR code that a scanner reads as its number, and every order line the
// picture of its product from the database, each product's stored once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Command.h"
#include "ScratchDir.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;

namespace {

TEST(ExampleOrderCodes, EachOrderHasItsQrCodeAndEachLineItsProductsPicture) {
  const fs::path Form = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/sales_orders.dfm";
  const fs::path Db = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";
  ASSERT_TRUE(fs::exists(Db)) << Db << " was not built";
  RegisterClass(TQRChart::ClassInfo());
  TOwned<TComponent> Root = ReadComponentFileAs(Form, TForm::ClassInfo(), nullptr, TReadOptions{});
  dynamic_cast<TSQLiteConnection*>(Root->FindComponent("Connection"))->SetDatabaseName(Db.string());
  auto* Report = dynamic_cast<TQuickRep*>(Root->FindComponent("OrdersReport"));
  ASSERT_NE(Report, nullptr);
  Report->SetLocale("C");
  Report->SetPageRange(TQuickRep::TPageRange{2, 2});  // a page of orders only
  const repchart_test::TScratchDir Scratch;
  const fs::path Pdf = Scratch.Path() / "orders.pdf";
  Report->Print(Pdf);

  // The order numbers and the count of order lines that the page's text shows.
  std::set<std::string> Orders;
  int Lines = 0;
  std::istringstream Text(RunCommand("pdftotext -layout '" + Pdf.string() + "' -").Output);
  const std::regex Order(R"(^\s*\d\d [A-Z][a-z]{2} 2024\s+(\d+)\s)"), Line("\u00d7");
  std::smatch M;
  for (std::string L; std::getline(Text, L);) {
    if (std::regex_search(L, M, Order)) Orders.insert("QR-Code:" + M[1].str());
    if (std::regex_search(L, Line)) ++Lines;
  }
  ASSERT_GT(Orders.size(), 2u);
  ASSERT_GT(Lines, static_cast<int>(Orders.size()));

  const fs::path Png = Scratch.Path() / "page";
  RunCommand("pdftoppm -r 150 -png -singlefile '" + Pdf.string() + "' '" + Png.string() + "' 2>&1");
  std::set<std::string> Scanned;
  std::istringstream Codes(
      RunCommand("zbarimg -q --nodbus '" + Png.string() + ".png' 2>/dev/null").Output);
  for (std::string L; std::getline(Codes, L);)
    if (!L.empty()) Scanned.insert(L);
  EXPECT_EQ(Scanned, Orders);

  // pdfimages -list: a row per picture drawn; its 11th column is the object.
  std::istringstream List(RunCommand("pdfimages -list '" + Pdf.string() + "'").Output);
  std::string Row;
  std::getline(List, Row);
  std::getline(List, Row);
  int Pictures = 0;
  std::set<std::string> Objects;
  while (std::getline(List, Row)) {
    std::istringstream Columns(Row);
    std::string Column;
    for (int C = 0; C < 11; ++C) Columns >> Column;
    ++Pictures;
    Objects.insert(Column);
  }
  EXPECT_EQ(Pictures, Lines);
  EXPECT_LE(Objects.size(), 6u);  // one per product
}

}  // namespace
