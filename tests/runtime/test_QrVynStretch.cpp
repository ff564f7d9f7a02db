// A chart on a band that grows with its text never splits: pushed past the
// page's bottom by the text above it, it prints whole on the next page.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "PdfText.h"
#include "ScratchDir.h"
#include "quickreport/QRCtrls.h"

TEST_F(HostFixture, AChartBelowAGrowingTextMovesToTheNextPageWhole) {
  Report->Font()->SetName("DejaVu Sans");
  Report->Font()->SetSize(10);
  Band->Size()->SetHeight(60);
  auto* Memo = new TQRMemo(Form.get());
  Memo->SetName("Notes");
  Memo->SetParent(Band);
  Memo->Size()->SetWidth(180);
  Memo->Size()->SetHeight(5);
  Memo->SetAutoStretch(true);
  std::string Text;
  for (int I = 1; I <= 60; ++I) Text += "note" + std::to_string(I) + "\n";
  Memo->Lines()->SetText(Text);
  // 60 lines of 4.1 mm push the chart (6 mm below the memo) to 252 mm: it
  // does not fit the 277 mm of an A4 page between its margins.
  TQRChart* Host = AddHost();
  Host->SetName("SalesChart");
  Host->Size()->SetTop(6);
  Host->Size()->SetWidth(120);
  Host->Size()->SetHeight(50);
  Host->Chart()->Title()->Lines()->SetText("Revenue");
  auto* Bars = new TVynBarSeries(Form.get());
  for (double V : {4.0, 7.0, 5.0, 9.0}) Bars->Add(V);
  Bars->AttachToChart(Host->Chart());

  const repchart_test::TScratchDir Scratch;
  Report->Print(Scratch.Path() / "out.pdf");
  ASSERT_EQ(Report->PageCount(), 2);
  constexpr double PointsPerMM = 72 / 25.4;
  int Notes = 0, ChartWords = 0;
  for (const TPdfWord& W : PdfWords(Scratch.Path() / "out.pdf")) {
    if (W.Text.rfind("note", 0) == 0) {
      ++Notes;
      EXPECT_EQ(W.Page, 1) << W.Text;
      continue;
    }
    // The title and the axis labels: all on the second page, inside the
    // chart's 50 mm from the top of the band area.
    ++ChartWords;
    EXPECT_EQ(W.Page, 2) << W.Text;
    EXPECT_GE(W.YMin, 10 * PointsPerMM) << W.Text;
    EXPECT_LE(W.YMax, 60 * PointsPerMM) << W.Text;
  }
  EXPECT_EQ(Notes, 60);
  EXPECT_GE(ChartWords, 4);
}
