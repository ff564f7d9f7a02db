// A master-detail report whose detail query has no rows for one master
// record, and NULLs for another: every record still prints its band with
// its chart (empty where there is no data), on every page.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ScratchDir.h"
#include "ToolRun.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;

namespace {

// Regions 1 and 3 have sales; region 2 has none, region 4 only NULL amounts.
constexpr const char* Data =
    "CREATE TABLE regions(region_id INTEGER, region TEXT);"
    "INSERT INTO regions VALUES (1, 'North'), (2, 'Harbour'), (3, 'South'), (4, 'Hills');"
    "CREATE TABLE sales(region_id INTEGER, month INTEGER, amount REAL);"
    "INSERT INTO sales VALUES (1, 1, 10), (1, 2, 12), (1, 3, 9), (3, 1, 7), (3, 2, NULL), (3, 3, 8),"
    " (4, 1, NULL), (4, 2, NULL);";

// Each region's band holds a line chart with its legend shown (the case
// that once stopped the report at the first empty region) and a bar chart.
constexpr const char* Form = R"(object EdgeForm: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'edges.db'
  end
  object RegionQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT region_id, region FROM regions ORDER BY region_id')
  end
  object RegionSource: TDataSource
    DataSet = RegionQuery
  end
  object MonthQuery: TSQLiteQuery
    Connection = Connection
    DataSource = RegionSource
    SQL.Strings = (
      'SELECT month, amount FROM sales WHERE region_id = :region_id ORDER BY month')
  end
  object Report: TQuickRep
    DataSet = RegionQuery
    object RegionBand: TQRBand
      BandType = rbDetail
      Size.Height = 80
      object RegionText: TQRDBText
        Size.Height = 7
        Size.Left = 0
        Size.Top = 0
        Size.Width = 60
        DataSet = RegionQuery
        DataField = 'region'
      end
      object LineHost: TQRChart
        Size.Height = 70
        Size.Left = 0
        Size.Top = 8
        Size.Width = 90
        object LineChart: TQRDBChart
          Title.Lines.Strings = (
            'Trend')
          object LineSeries: TVynLineSeries
            DataSource = MonthQuery
            Title = 'Amount'
            XLabelsSource = 'month'
            YValues.ValueSource = 'amount'
          end
          object PointSeries: TVynPointSeries
            DataSource = MonthQuery
            Title = 'Points'
            YValues.ValueSource = 'amount'
          end
        end
      end
      object BarHost: TQRChart
        Size.Height = 70
        Size.Left = 92
        Size.Top = 8
        Size.Width = 88
        VynPrintMethod = qtmBitmap
        object BarChart: TQRDBChart
          Title.Lines.Strings = (
            'Months')
          object BarSeries: TVynBarSeries
            DataSource = MonthQuery
            Title = 'Amount'
            XLabelsSource = 'month'
            YValues.ValueSource = 'amount'
          end
          object AreaSeries: TVynAreaSeries
            DataSource = MonthQuery
            Title = 'Area'
            YValues.ValueSource = 'amount'
          end
        end
      end
    end
  end
end
)";

class ReportDataEdges : public testing::Test {
 protected:
  void SetUp() override {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open((Dir / "edges.db").c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, Data, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Db);
    std::ofstream(Dir / "edges.dfm") << Form;
    RegisterClass(TQRChart::ClassInfo());
  }
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_F(ReportDataEdges, AMasterRecordWithoutDetailRowsPrintsItsBandAndTheReportGoesOn) {
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  TOwned<TComponent> Root =
      ReadComponentFileAs(Dir / "edges.dfm", TForm::ClassInfo(), nullptr, Options);
  dynamic_cast<TSQLiteConnection*>(Root->FindComponent("Connection"))
      ->SetDatabaseName((Dir / "edges.db").string());
  for (const char* Query : {"RegionQuery", "MonthQuery"})
    dynamic_cast<TSQLiteQuery*>(Root->FindComponent(Query))->Open();
  auto* Report = dynamic_cast<TQuickRep*>(Root->FindComponent("Report"));
  ASSERT_NO_THROW(Report->Print(Dir / "edges.pdf"));

  // Four bands of 80 mm: three on the first A4 page, one on the second.
  EXPECT_EQ(PdfPageCount(Dir / "edges.pdf"), 2);
  const std::string Text = PdfText(Dir / "edges.pdf");
  for (const char* Region : {"North", "Harbour", "South", "Hills"})
    EXPECT_NE(Text.find(Region), std::string::npos) << Region << " is missing from\n" << Text;
  // The empty region's line chart still has its title and legend.
  const std::size_t Harbour = Text.find("Harbour");
  ASSERT_NE(Harbour, std::string::npos);
  EXPECT_NE(Text.find("Trend", Harbour), std::string::npos);
  EXPECT_NE(Text.find("Amount", Harbour), std::string::npos);
  // Kept for people to look at.
  if (const char* Keep = std::getenv("REPCHART_KEEP_PDF"))
    fs::copy_file(Dir / "edges.pdf", Keep, fs::copy_options::overwrite_existing);
}

}  // namespace
