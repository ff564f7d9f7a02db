// The C++ example application: its report prints, and what its OnPrint
// handler does to the paper rectangle shows in the PDF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

TEST(SalesByRegionExample, CentresEveryChartOnThePage) {
  const repchart_test::TScratchDir Scratch;
  const fs::path Pdf = Scratch / "sales_by_region.pdf";
  TToolResult R =
      RunTool("sales_by_region",
              {(fs::path(REPCHART_BINARY_DIR) / "examples/sales.db").string(), Pdf.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, testing::HasSubstr("2 pages"));

  // Every chart title's words, as pdftotext places them: the line runs from
  // the first word's left to the last word's right.
  const std::string Boxes = RunShell("pdftotext -bbox " + ShellQuote(Pdf.string()) + " -").Output;
  const std::regex Word(
      R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<double> Centres;
  double LineLeft = 0;
  for (auto It = std::sregex_iterator(Boxes.begin(), Boxes.end(), Word); It != std::sregex_iterator();
       ++It) {
    const std::string Text = (*It)[3];
    if (Text == "Monthly") LineLeft = std::stod((*It)[1]);
    if (Text == "EUR") Centres.push_back((LineLeft + std::stod((*It)[2])) / 2);
  }
  ASSERT_EQ(Centres.size(), 5u) << "one chart per region";
  const double PageCentre = 105 / 25.4 * 72;  // A4, in points
  for (double Centre : Centres) EXPECT_NEAR(Centre, PageCentre, 6.0);
}
