// Export of a chart as PNG, SVG and PDF files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "ChartTestUtil.h"
#include "vynchartui/VynExport.h"

namespace {

// Exports charts to real files and checks the results from outside the exporter. The fixture
// builds a titled chart with one bar series, and the test parameter becomes the file extension,
// which selects the format. PNG files are loaded back for their size, SVG files are searched for
// their tag, and PDF files go through PdfText. The error tests expect an exception and no file
// left behind.
std::string ReadText(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The text poppler finds on the PDF's page.
std::string PdfText(const std::filesystem::path& P) {
  const std::string Command = "pdftotext '" + P.string() + "' - 2>/dev/null";
  // The deleter closes the pipe on return. If popen fails, the pointer is null, the loop is
  // skipped and the result is empty, so the callers' text searches fail.
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
  std::string Out;
  char Buffer[512];
  while (Pipe && fgets(Buffer, sizeof Buffer, Pipe.get())) Out += Buffer;
  return Out;
}

class ChartExport : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Chart = new TVynChart(&Owner);
    Chart->Title()->Lines()->SetText("Exported revenue");
    AddSeries<TVynBarSeries>(Chart, {3, 5, 4}, {"North", "South", "East"})->SetTitle("2026");
  }
  TTestOwner Owner;
  TVynChart* Chart = nullptr;
};

TEST_P(ChartExport, WritesAFileOfTheFormatItsNameSays) {
  const auto File = ChartOutputDir() / (std::string("export.") + GetParam());
  // A file left from an earlier run would satisfy the existence check even if the export wrote
  // nothing.
  std::filesystem::remove(File);
  VynExportChart(Chart, File, 480, 320);
  ASSERT_TRUE(std::filesystem::exists(File));
  const std::string Bytes = ReadText(File);
  const std::string Ext = GetParam();
  if (Ext == "png") {
    // The PNG signature begins with a non-letter byte, so its letters sit at positions 1 to 3.
    EXPECT_EQ(Bytes.substr(1, 3), "PNG");
    TBitmap B;
    B.LoadFromFile(File);
    EXPECT_EQ(B.Width(), 480);
    EXPECT_EQ(B.Height(), 320);
  } else if (Ext == "svg") {
    EXPECT_NE(Bytes.find("<svg"), std::string::npos);
  } else {
    EXPECT_EQ(Bytes.substr(0, 5), "%PDF-");
    const std::string Text = PdfText(File);
    // pdftotext extracts only real text, so finding the title and a label shows they were not
    // exported as a picture.
    EXPECT_NE(Text.find("Exported revenue"), std::string::npos) << Text;
    EXPECT_NE(Text.find("South"), std::string::npos) << Text;
  }
}

// This covers both TEST_P bodies, including the one below: two tests times three formats.
INSTANTIATE_TEST_SUITE_P(Formats, ChartExport, ::testing::Values("png", "svg", "pdf"));

// The designer's Export of a chart whose query has no rows: an empty chart,
// for a series that has no colour of its own (as a form file leaves it).
TEST_P(ChartExport, WritesAnEmptyChartForASeriesWithoutPoints) {
  // With the fixture's bars gone, "Trend" in the PDF can only come from the empty line series.
  Chart->FreeAllSeries();
  auto* Line = AddSeries<TVynLineSeries>(Chart, {});
  Line->SetTitle("Trend");
  Line->SetSeriesColor(clTeeColor);
  const auto File = ChartOutputDir() / (std::string("export_empty.") + GetParam());
  std::filesystem::remove(File);
  ASSERT_NO_THROW(VynExportChart(Chart, File, 480, 320));
  ASSERT_TRUE(std::filesystem::exists(File));
  if (std::string(GetParam()) == "pdf") {
    const std::string Text = PdfText(File);
    EXPECT_NE(Text.find("Exported revenue"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Trend"), std::string::npos) << Text;
  }
}

TEST(ChartExportErrors, RefusesUnknownFormatsAndEmptySizesWithoutWriting) {
  TVynChart Chart(nullptr);
  const auto Gif = ChartOutputDir() / "export.gif";
  try {
    VynExportChart(&Chart, Gif, 100, 100);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot export a chart as 'export.gif': use .png, .svg or .pdf");
  }
  EXPECT_FALSE(std::filesystem::exists(Gif));
  const auto Png = ChartOutputDir() / "empty.png";
  // The extension is valid here, so the zero width alone causes the error.
  EXPECT_THROW(VynExportChart(&Chart, Png, 0, 100), EInvalidOperation);
  EXPECT_FALSE(std::filesystem::exists(Png));
  // An explicit format does not override the name: PDF under a .png name is refused.
  EXPECT_THROW(VynExportChart(&Chart, Png, 100, 100, efPDF), EConvertError);
}

TEST(ChartExportErrors, AnUnwritableFolderIsReportedAndLeavesNothing) {
  TVynChart Chart(nullptr);
  // Format and size are both valid, so only creating the file can fail.
  const auto File = ChartOutputDir() / "no-such-folder" / "chart.pdf";
  EXPECT_THROW(VynExportChart(&Chart, File, 100, 100), EStreamError);
  EXPECT_FALSE(std::filesystem::exists(File));
}

}  // namespace
