// The bundled order list: its orders with their lines and its totals are
// SQL's own over the example data, every page says "Page N of M", and dates
// and amounts read as the report's locale writes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PdfDocument.h"
#include "ScratchDir.h"
#include "ToolRun.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ElementsAreArray;

namespace {

const fs::path OrdersForm = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/sales_orders.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// How a locale writes the report's values, spelt out here rather than asked
// of the formatter under test.
struct TLocaleCase {
  const char* Name;
  char Thousands;
  char Decimal;
  std::vector<std::string> Months;  // short names, January first
};

// Cents as '#,##0.00 €' writes them in the locale.
std::string Euros(double Amount, const TLocaleCase& L) {
  const long long Cents = std::llround(Amount * 100);
  std::string Whole = std::to_string(Cents / 100);
  for (int At = static_cast<int>(Whole.size()) - 3; At > 0; At -= 3)
    Whole.insert(static_cast<std::size_t>(At), 1, L.Thousands);
  const long long Rest = Cents % 100;
  return Whole + L.Decimal + (Rest < 10 ? "0" : "") + std::to_string(Rest) + " \u20ac";
}

// An ISO date as 'dd mmm yyyy' writes it in the locale.
std::string DayMonthYear(const std::string& Iso, const TLocaleCase& L) {
  return Iso.substr(8, 2) + " " + L.Months[std::stoul(Iso.substr(5, 2)) - 1] + " " + Iso.substr(0, 4);
}

// The lines of each page as pdftotext -layout reads them, each trimmed and
// with its runs of spaces squeezed to one; blank lines left out.
std::vector<std::vector<std::string>> PageLines(const fs::path& Pdf) {
  std::vector<std::vector<std::string>> Pages(1);
  std::istringstream In(PdfText(Pdf));
  std::string Line;
  while (std::getline(In, Line)) {
    for (std::size_t FormFeed; (FormFeed = Line.find('\f')) != std::string::npos;) {
      Pages.emplace_back();
      Line.erase(0, FormFeed + 1);
    }
    std::string Squeezed;
    for (char C : Line)
      if (C != ' ' || (!Squeezed.empty() && Squeezed.back() != ' ')) Squeezed += C;
    while (!Squeezed.empty() && Squeezed.back() == ' ') Squeezed.pop_back();
    if (!Squeezed.empty()) Pages.back().push_back(Squeezed);
  }
  if (Pages.back().empty()) Pages.pop_back();
  return Pages;
}

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

class ExampleOrders : public testing::TestWithParam<TLocaleCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
    RegisterClass(TQRChart::ClassInfo());
    Root = ReadComponentFileAs(OrdersForm, TForm::ClassInfo(), nullptr, TReadOptions{});
    Connection = dynamic_cast<TSQLiteConnection*>(Root->FindComponent("Connection"));
    ASSERT_NE(Connection, nullptr);
    Connection->SetDatabaseName(SalesDb.string());
    Report = dynamic_cast<TQuickRep*>(Root->FindComponent("OrdersReport"));
    ASSERT_NE(Report, nullptr);
    Report->SetLocale(GetParam().Name);
    // Opened as the tools open a form's queries: the chart's too.
    for (const char* Query : {"OrderQuery", "WeekQuery"})
      dynamic_cast<TSQLiteQuery*>(Root->FindComponent(Query))->Open();
  }
  void TearDown() override { Root.reset(); }

  // Every row of SQL, each value as its text.
  std::vector<std::vector<std::string>> Sql(const std::string& Text) {
    TSQLiteQuery Query(nullptr);
    Query.SetConnection(Connection);
    Query.SQL()->SetText(Text);
    Query.Open();
    std::vector<std::vector<std::string>> Rows;
    for (; !Query.Eof(); Query.Next()) {
      auto& Row = Rows.emplace_back();
      for (int I = 0; I < Query.FieldCount(); ++I)
        Row.push_back(Query.Fields()->Fields(I)->AsString());
    }
    return Rows;
  }

  // The lines of every page of the printed report.
  std::vector<std::vector<std::string>> PrintedPages() {
    Report->Print(Dir / "orders.pdf");
    return PageLines(Dir / "orders.pdf");
  }

  TOwned<TComponent> Root;
  TSQLiteConnection* Connection = nullptr;
  TQuickRep* Report = nullptr;
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_P(ExampleOrders, TotalsAreSqlsOwnSumsAndEveryOrderPrintsFormatted) {
  const TLocaleCase& L = GetParam();
  // What SQL says, in the order the report prints it: each order, then its
  // lines (product, quantity, unit price and amount).
  std::vector<std::string> Orders;
  std::string Order;
  for (const auto& Row :
       Sql("SELECT o.order_date, o.order_id, o.customer, o.amount, p.product, l.quantity, "
           "l.unit_price, round(l.quantity * l.unit_price, 2) FROM order_totals o "
           "JOIN order_lines l ON l.order_id = o.order_id "
           "JOIN products p ON p.product_id = l.product_id "
           "ORDER BY o.region_id, o.order_date, o.order_id, l.line_no")) {
    if (Row[1] != Order)
      Orders.push_back(DayMonthYear(Row[0], L) + " " + Row[1] + " " + Row[2] + " " +
                       Euros(std::stod(Row[3]), L));
    Order = Row[1];
    Orders.push_back(Row[4] + " " + Row[5] + "\u00d7 " + Euros(std::stod(Row[6]), L) + " " +
                     Euros(std::stod(Row[7]), L));
  }
  std::vector<std::string> Totals;
  for (const auto& Row : Sql("SELECT region, count(*), SUM(amount) FROM order_totals "
                             "GROUP BY region_id ORDER BY region_id"))
    Totals.push_back("Total " + Row[0] + " " + Row[1] + " orders " + Euros(std::stod(Row[2]), L));
  const auto All = Sql("SELECT count(*), SUM(amount) FROM order_totals");
  ASSERT_EQ(Totals.size(), 5u);
  ASSERT_EQ(All[0][0], "480");

  const auto Pages = PrintedPages();
  ASSERT_GE(Pages.size(), 5u);
  const std::string Of = " of " + std::to_string(Pages.size());
  std::vector<std::string> PrintedOrders;
  std::vector<std::string> PrintedTotals;
  std::vector<std::string> Summary;
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    const auto& Page = Pages[P];
    ASSERT_GE(Page.size(), 3u);
    EXPECT_EQ(Page.front(), "Northwind Outdoor Supply Orders 2024") << "page " << P + 1;
    EXPECT_EQ(Page.back(), "Confidential - for internal use only Page " + std::to_string(P + 1) + Of);
    for (const std::string& Line : Page) {
      if (Line.rfind("Total 2024 ", 0) == 0)
        Summary.push_back(Line);
      else if (Line.rfind("Total ", 0) == 0)
        PrintedTotals.push_back(Line);
      else if (EndsWith(Line, " \u20ac"))
        // pdftotext sets a space before the quantity's sign or not, as the gap falls.
        PrintedOrders.push_back(std::regex_replace(Line, std::regex(" \u00d7"), "\u00d7"));
    }
  }
  EXPECT_THAT(PrintedOrders, ElementsAreArray(Orders));
  EXPECT_THAT(PrintedTotals, ElementsAreArray(Totals));
  EXPECT_THAT(Summary, ElementsAre("Total 2024 480 orders " + Euros(std::stod(All[0][1]), L)));
  // The weekly revenue's time axis steps by two months and its value axis is
  // grouped, both in the report's locale.
  std::string Months;
  for (std::size_t M = 0; M < 12; M += 2) Months += (M ? " " : "") + L.Months[M] + " 2024";
  EXPECT_THAT(Pages.back(), Contains(HasSubstr(Months)));
  EXPECT_THAT(Pages.back(), Contains(std::string("100") + L.Thousands + "000"));
}

const TLocaleCase C{"C",
                    ',',
                    '.',
                    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                     "Dec"}};

// A bookmark per region where its header prints, the document's
// information, and the summary's contents linking each region's line there.
// They do not depend on the locale: one print shows them.
class ExampleOrdersDocument : public ExampleOrders {};

TEST_P(ExampleOrdersDocument, HasItsInformationABookmarkPerRegionAndLinkedContents) {
  const auto Pages = PrintedPages();
  const fs::path Pdf = Dir / "orders.pdf";
  const auto Info = repchart_test::PdfInfo(Pdf);
  EXPECT_EQ(Info.at("Title"), "Orders 2024");
  EXPECT_EQ(Info.at("Author"), "Northwind Outdoor Supply, Sales");
  EXPECT_EQ(Info.at("Subject"), "Every order of 2024 by region and date");

  const repchart_test::TPdfStructure Structure(Pdf);
  ASSERT_TRUE(Structure.Read());
  std::vector<std::string> Regions;
  for (const auto& Row : Sql("SELECT region FROM order_totals GROUP BY region_id ORDER BY region_id"))
    Regions.push_back(Row[0]);
  ASSERT_EQ(Structure.Outline.size(), Regions.size());
  ASSERT_EQ(Structure.Links.size(), Regions.size());
  for (std::size_t R = 0; R < Regions.size(); ++R) {
    const auto& Mark = Structure.Outline[R];
    EXPECT_EQ(Mark.Title, Regions[R]);
    // The region's name is the first line below the column header on its page.
    EXPECT_THAT(Pages.at(Mark.Target.Page - 1), Contains(Regions[R])) << Regions[R];
    EXPECT_EQ(Structure.Links[R].Page, static_cast<int>(Pages.size()));
    EXPECT_EQ(Structure.Links[R].Target.Page, Mark.Target.Page) << Regions[R];
    EXPECT_NEAR(Structure.Links[R].Target.Top, Mark.Target.Top, 0.01) << Regions[R];
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, ExampleOrdersDocument, testing::Values(C),
                         [](const auto& Info) { return std::string(Info.param.Name); });

INSTANTIATE_TEST_SUITE_P(Locales, ExampleOrders,
                         testing::Values(C,
                                         TLocaleCase{"de_DE",
                                                     '.',
                                                     ',',
                                                     {"Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun",
                                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The order lines' product descriptions wrap in their column and grow the
// line's band; the longest (the mountain bike's) goes on after a page break
// at least once, its rest right below the next page's column header.
class ExampleDescriptions : public ExampleOrders {};

TEST_P(ExampleDescriptions, WrapInTheirColumnAndGoOnAfterAPageBreak) {
  const std::string Bike = Sql("SELECT description FROM product_details WHERE product_id = 1")[0][0];
  const std::string Start = Bike.substr(0, Bike.find(','));
  const auto Pages = PrintedPages();
  int Printed = 0, Split = 0;
  for (std::size_t P = 0; P < Pages.size(); ++P)
    for (std::size_t L = 0; L < Pages[P].size(); ++L) {
      if (Pages[P][L].rfind(Start, 0) != 0) continue;
      std::string Text;
      bool Crossed = false;
      for (std::size_t Page = P, Line = L; Text.size() < Bike.size();) {
        if (Line + 1 >= Pages[Page].size()) {  // the last line is the page footer
          ASSERT_LT(++Page, Pages.size()) << Text;
          ASSERT_GE(Pages[Page].size(), 3u);
          EXPECT_EQ(Pages[Page][1], "Date Order Customer Amount");
          Line = 2;
          Crossed = true;
        }
        // A line broken after a hyphen joins without a space.
        Text += (Text.empty() || Text.back() == '-' ? "" : " ") + Pages[Page][Line++];
      }
      EXPECT_EQ(Text, Bike);
      ++Printed;
      Split += Crossed;
    }
  EXPECT_GT(Printed, 10);
  EXPECT_GE(Split, 1);
}

INSTANTIATE_TEST_SUITE_P(Locales, ExampleDescriptions, testing::Values(C),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
