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
};

// Channel difference that anti-aliasing of a shape moved by a fraction of a
// pixel stays under, and what a thin light line gone missing exceeds.
constexpr int Tolerance = 24;
// Pixels a page may differ by beyond that: a few edge pixels of glyphs.
constexpr int MaxStrayPixels = 12;

int Difference(const TRgba& A, const TRgba& B) {
  return std::max({std::abs(A.R - B.R), std::abs(A.G - B.G), std::abs(A.B - B.B)});
}

// Pixels of A that no pixel of B within one pixel around matches: a shape
// may move by one pixel and soften, but not appear, vanish or change colour.
int Unmatched(const TPngFile& A, const TPngFile& B) {
  int Count = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      const TRgba P = A.Pixel(X, Y);
      bool Matched = false;
      for (int DY = -1; DY <= 1 && !Matched; ++DY)
        for (int DX = -1; DX <= 1 && !Matched; ++DX) {
          const int NX = X + DX, NY = Y + DY;
          if (NX >= 0 && NY >= 0 && NX < B.Width() && NY < B.Height())
            Matched = Difference(P, B.Pixel(NX, NY)) <= Tolerance;
        }
      Count += Matched ? 0 : 1;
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
  ASSERT_EQ(PdfPages(Pdf), R.Pages);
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
