// Pages of the bundled chart reports look to a reader as they did when the
// reference images in pages/ were made: the same pixels within
// anti-aliasing, the same words on each page, and the metafile charts still
// vectors. Drawing may get faster, but not different.
//
// A change that means to alter the pages (a thinner grid, say) regenerates
// the references with REPCHART_UPDATE_PAGES=1 set while this test runs, in a
// commit of its own after looking at the new pictures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PngFile.h"
#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using repchart_test::TPngFile;
using repchart_test::TRgba;

namespace {

const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path References = Source / "tests/examples/pages";
constexpr int Resolution = 60;  // dots per inch of the compared pictures

struct TReport {
  const char* Name;       // of the reference files, NAME-PAGE.png and .txt
  const char* Form;       // in examples/reports
  const char* Database;   // in the build's examples folder
  const char* Parameter;  // a --param, or empty
  int Pages;
  int Images;  // raster images the PDF holds (charts printed as bitmaps)
  friend void PrintTo(const TReport& R, std::ostream* Out) { *Out << R.Name; }
};

// How far a channel may lie outside what the other picture has around the
// pixel: more than anti-aliasing changes, less than a light grid line
// (#C8C8C8) gone missing.
constexpr int Tolerance = 24;
// Pixels a page may differ by beyond that: edge pixels of a few glyphs that
// moved by a hundredth of a point and so fall on another sub-pixel position.
constexpr int MaxStrayPixels = 24;
const TRgba Paper{255, 255, 255, 255};

// Pixels of A whose colour is no blend of the colours of B within one pixel
// around (each channel inside their range, give or take the tolerance; where
// B has an edge there, the paper counts among them, as a viewer may put the
// edge of a shape on whole pixels or blend it): an edge may move by a pixel
// and soften, but nothing may appear, vanish or change colour.
int Unmatched(const TPngFile& A, const TPngFile& B) {
  int Count = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      TRgba Low{255, 255, 255, 255}, High{0, 0, 0, 0};
      for (int NY = std::max(Y - 1, 0); NY <= std::min(Y + 1, B.Height() - 1); ++NY)
        for (int NX = std::max(X - 1, 0); NX <= std::min(X + 1, B.Width() - 1); ++NX) {
          const TRgba Q = B.Pixel(NX, NY);
          Low = {std::min(Low.R, Q.R), std::min(Low.G, Q.G), std::min(Low.B, Q.B), 0};
          High = {std::max(High.R, Q.R), std::max(High.G, Q.G), std::max(High.B, Q.B), 0};
        }
      if (std::max({High.R - Low.R, High.G - Low.G, High.B - Low.B}) > Tolerance)
        High = {std::max(High.R, Paper.R), std::max(High.G, Paper.G), std::max(High.B, Paper.B), 0};
      const TRgba P = A.Pixel(X, Y);
      auto Outside = [](int V, int L, int H) { return V < L - Tolerance || V > H + Tolerance; };
      if (Outside(P.R, Low.R, High.R) || Outside(P.G, Low.G, High.G) || Outside(P.B, Low.B, High.B))
        ++Count;
    }
  return Count;
}

// The words of a page, sorted (the pixels hold where they are), one a line.
std::string PageWords(const fs::path& Pdf, int Page) {
  const std::string N = std::to_string(Page);
  std::istringstream Text(
      RunShell("pdftotext -f " + N + " -l " + N + " " + ShellQuote(Pdf.string()) + " -").Output);
  std::vector<std::string> Words;
  for (std::string Word; Text >> Word;) Words.push_back(Word);
  std::sort(Words.begin(), Words.end());
  std::string Lines;
  for (const std::string& W : Words) Lines += W + "\n";
  return Lines;
}

std::string ReadFile(const fs::path& File) {
  std::ifstream In(File);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class RenderedPages : public testing::TestWithParam<TReport> {};

TEST_P(RenderedPages, MatchTheReferences) {
  const TReport& R = GetParam();
  const repchart_test::TScratchDir Scratch;
  const fs::path Pdf = Scratch / "report.pdf";
  std::vector<std::string> Args = {"print",
                                   (Source / "examples/reports" / R.Form).string(),
                                   "--db",
                                   (fs::path(REPCHART_BINARY_DIR) / "examples" / R.Database).string(),
                                   "-q",
                                   "-o",
                                   Pdf.string()};
  if (*R.Parameter) Args.insert(Args.end(), {"--param", R.Parameter});
  const TToolResult Run = RunTool("vynreport", Args);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  ASSERT_EQ(PdfPageCount(Pdf), R.Pages);
  EXPECT_EQ(PdfImages(Pdf).size(), static_cast<std::size_t>(R.Images))
      << "charts printed as metafiles stay vectors";

  const TToolResult Raster =
      RunShell("pdftoppm -png -r " + std::to_string(Resolution) + " " + ShellQuote(Pdf.string()) +
               " " + ShellQuote((Scratch / "page").string()));
  ASSERT_EQ(Raster.ExitCode, 0) << Raster.Output;
  const bool Update = std::getenv("REPCHART_UPDATE_PAGES") != nullptr;
  for (int Page = 1; Page <= R.Pages; ++Page) {
    SCOPED_TRACE(std::string(R.Name) + " page " + std::to_string(Page));
    const std::string Stem = std::string(R.Name) + "-" + std::to_string(Page);
    // pdftoppm numbers pages with as many digits as the last one has.
    const fs::path Picture = Scratch / ("page-" + std::to_string(Page) + ".png");
    ASSERT_TRUE(fs::exists(Picture)) << Raster.Output;
    const std::string Words = PageWords(Pdf, Page);
    if (Update) {
      fs::copy_file(Picture, References / (Stem + ".png"), fs::copy_options::overwrite_existing);
      std::ofstream(References / (Stem + ".txt")) << Words;
      continue;
    }
    EXPECT_EQ(Words, ReadFile(References / (Stem + ".txt")));
    const TPngFile Now(Picture), Before(References / (Stem + ".png"));
    ASSERT_EQ(Now.Width(), Before.Width());
    ASSERT_EQ(Now.Height(), Before.Height());
    EXPECT_LE(Unmatched(Now, Before), MaxStrayPixels) << "something new or changed on the page";
    EXPECT_LE(Unmatched(Before, Now), MaxStrayPixels) << "something gone from the page";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RenderedPages,
    testing::Values(TReport{"w1", "w1.dfm", "w1.db", "pages=2", 2, 0},
                    TReport{"sales_charts", "sales_charts.dfm", "sales.db", "", 3, 1}),
    [](const testing::TestParamInfo<TReport>& Info) { return std::string(Info.param.Name); });

}  // namespace
