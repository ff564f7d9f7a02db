// An application that builds a report with a chart per region in code and
// adjusts where each chart is printed in an OnPrint handler.
//
//   sales_by_region SALES.db OUT.pdf
//
// Each region gets a detail band with its name and a bar chart of its
// months. The handler centres every chart on the page at 80 % of the host's
// size, which shows in the PDF.
#include <cstdio>
#include <exception>

#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynSeries.h"

namespace {

// The application's report form; its handler is a method, as on any form.
class TSalesForm : public TForm {
 public:
  explicit TSalesForm(const char* Database) : TForm(nullptr) {
    auto* Connection = new TSQLiteConnection(this);
    Connection->SetDatabaseName(Database);

    auto* Regions = new TSQLiteQuery(this);
    Regions->SetConnection(Connection);
    Regions->SQL()->SetText("SELECT region_id, region FROM regions ORDER BY region_id");
    auto* RegionSource = new TDataSource(this);
    RegionSource->SetDataSet(Regions);

    // The detail query's :region_id comes from the master's current record.
    auto* Months = new TSQLiteQuery(this);
    Months->SetConnection(Connection);
    Months->SetDataSource(RegionSource);
    Months->SQL()->SetText(
        "SELECT m.short_name AS month, round(SUM(s.amount) / 1000.0, 1) AS revenue "
        "FROM sales s JOIN months m ON m.month = s.month "
        "WHERE s.year = 2024 AND s.region_id = :region_id "
        "GROUP BY s.month ORDER BY s.month");

    Report = new TQuickRep(this);
    Report->SetParent(this);
    Report->SetDataSet(Regions);
    Report->SetReportTitle("Sales by region");

    auto* Detail = new TQRBand(this);
    Detail->SetParent(Report);
    Detail->SetBandType(rbDetail);
    Detail->Size()->SetHeight(80);

    auto* Name = new TQRDBText(this);
    Name->SetParent(Detail);
    Name->SetDataSet(Regions);
    Name->SetDataField("region");
    Name->Size()->SetLeft(0);
    Name->Size()->SetTop(2);
    Name->Size()->SetWidth(80);
    Name->Size()->SetHeight(7);

    Chart = new TQRChart(this);
    Chart->SetParent(Detail);
    Chart->Size()->SetLeft(0);
    Chart->Size()->SetTop(10);
    Chart->Size()->SetWidth(150);
    Chart->Size()->SetHeight(65);
    Chart->Chart()->Title()->Lines()->SetText("Monthly revenue, thousand EUR");
    Chart->Chart()->Legend()->SetVisible(false);
    auto* Bars = new TVynBarSeries(this);
    Bars->SetDataSource(Months);
    Bars->SetXLabelsSource("month");
    Bars->YValues()->SetValueSource("revenue");
    Bars->AttachToChart(Chart->Chart());
    TPrintChartEvent Handler;
    Handler.Bind(this, &TSalesForm::CentreChart, "CentreChart");
    Chart->SetOnPrint(Handler);

    Regions->Open();
    Months->Open();
  }

  // Centres the chart on the page at 80 % of the host's size; the chart keeps
  // its layout (ChartRect) and is only drawn smaller.
  void CentreChart(TQRChart* Sender, TRect& PaperRect, TRect& ChartRect) {
    (void)ChartRect;
    TQRPrinter* Printer = Sender->ParentReport()->QRPrinter();
    const int Width = PaperRect.Width() * 8 / 10;
    const int Height = PaperRect.Height() * 8 / 10;
    const int Left = (Printer->PaperWidth() - Width) / 2;
    PaperRect = Bounds(Left, PaperRect.Top, Width, Height);
  }

  TQuickRep* Report;
  TQRChart* Chart;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sales_by_region SALES.db OUT.pdf\n");
    return 2;
  }
  try {
    TSalesForm Form(argv[1]);
    Form.Report->Print(argv[2]);
    std::printf("%s: %d pages\n", argv[2], Form.Report->PageCount());
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "sales_by_region: %s\n", E.what());
    return 1;
  }
}
