// The four-charts-a-page example (the benchmark's report) prints what it
// promises on every page: each chart's title, its twelve month labels lying
// flat in a row, its value axis and its legend, all drawn as vectors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

const fs::path Form = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/w1.dfm";
const fs::path Database = fs::path(REPCHART_BINARY_DIR) / "examples/w1.db";

int Count(const std::string& Text, const std::string& Word) {
  const std::regex Pattern("\\b" + Word + "\\b");
  return static_cast<int>(
      std::distance(std::sregex_iterator(Text.begin(), Text.end(), Pattern), std::sregex_iterator()));
}

std::string PageText(const fs::path& Pdf, int Page) {
  const std::string N = std::to_string(Page);
  return RunShell("pdftotext -layout -f " + N + " -l " + N + " " + ShellQuote(Pdf.string()) + " -")
      .Output;
}

TEST(W1Example, PrintsFourChartsOnEveryPage) {
  const repchart_test::TScratchDir Scratch;
  const fs::path Pdf = Scratch / "w1.pdf";
  const TToolResult R = RunTool("vynreport", {"print", Form.string(), "--db", Database.string(),
                                              "--param", "pages=3", "-q", "-o", Pdf.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  ASSERT_EQ(PdfPageCount(Pdf), 3);
  EXPECT_THAT(PdfImages(Pdf), testing::IsEmpty()) << "the charts print as vectors";

  const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Two charts side by side: their labels make one line of 24 flat words.
  std::string Row;
  for (int Chart = 0; Chart < 2; ++Chart)
    for (const char* Month : Months) Row += std::string(Row.empty() ? "" : "\\s+") + Month;
  const std::regex FlatRow(Row);
  for (int Page = 1; Page <= 3; ++Page) {
    SCOPED_TRACE("page " + std::to_string(Page));
    const std::string Text = PageText(Pdf, Page);
    for (int K = 1; K <= 4; ++K) {
      const int Chart = 4 * (Page - 1) + K;
      EXPECT_EQ(Count(Text, "Region " + std::to_string(Chart)), 1) << Text;
    }
    EXPECT_EQ(Count(Text, "Region"), 4);
    for (const char* Month : Months) EXPECT_EQ(Count(Text, Month), 4) << Month;
    EXPECT_EQ(Count(Text, "Sales"), 4);
    // The value axis, 0 to 60 by 10; "Region 10" is a title, not a value.
    const std::string Axes = std::regex_replace(Text, std::regex("Region \\d+"), "");
    for (const char* Value : {"0", "10", "20", "30", "40", "50", "60"})
      EXPECT_EQ(Count(Axes, Value), 4) << Value;
    EXPECT_EQ(Count(Axes, "70"), 0) << "the value axis ends at 60";
    EXPECT_EQ(std::distance(std::sregex_iterator(Text.begin(), Text.end(), FlatRow),
                            std::sregex_iterator()),
              2)
        << Text;
  }

  // A wide label is wider than tall: it was not turned.
  const std::string Boxes =
      RunShell("pdftotext -bbox -f 1 -l 1 " + ShellQuote(Pdf.string()) + " -").Output;
  const std::regex Word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(Mar|May|Dec)</word>)re");
  int Wide = 0;
  for (auto It = std::sregex_iterator(Boxes.begin(), Boxes.end(), Word); It != std::sregex_iterator();
       ++It, ++Wide)
    EXPECT_GT(std::stod((*It)[3]) - std::stod((*It)[1]), std::stod((*It)[4]) - std::stod((*It)[2]))
        << (*It)[0];
  EXPECT_EQ(Wide, 12);
}

TEST(W1Example, PrintsTwoPagesByDefault) {
  const repchart_test::TScratchDir Scratch;
  const fs::path Pdf = Scratch / "w1.pdf";
  const TToolResult R = RunTool("vynreport", {"print", Form.string(), "--db", Database.string(), "-q",
                                              "-o", Pdf.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(PdfPageCount(Pdf), 2);
}

}  // namespace
