// A chart printed as a metafile keeps the pens and fonts a stored form gives
// it: asked in points (a pen's Weight, a font's Size) it gets exactly those
// on the PDF page and in a PNG page; asked in pixels, 96 to the inch, as
// forms always have.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
#include "vcl/Graphics.h"
#include "vynchart/VynSeries.h"

namespace fs = std::filesystem;

namespace {

// One chart of three low bars on a 90 x 60 mm host, its left axis fixed at
// 0..10 with a black grid line at 5; Pens and Fonts hold the inner chart's
// lines that give its grid pen and its axis label fonts.
std::string Form(const std::string& Pens, const std::string& Fonts) {
  return R"(object Sizes: TForm
  object Report: TQuickRep
    Page.LeftMargin = 10.0
    Page.TopMargin = 10.0
    object Band: TQRBand
      BandType = rbTitle
      Size.Height = 70.0
      object Host: TQRChart
        Size.Height = 60.0
        Size.Left = 0.0
        Size.Top = 0.0
        Size.Width = 90.0
        object Inner: TQRDBChart
          Title.Visible = False
          Frame.Visible = False
          Legend.Visible = False
          View3D = False
          LeftAxis.Automatic = False
          LeftAxis.Minimum = 0.0
          LeftAxis.Maximum = 10.0
          LeftAxis.Increment = 5.0
          LeftAxis.Grid.Color = clBlack
          BottomAxis.Grid.Visible = False
)" + Pens +
         Fonts +
         R"(          object Bars: TVynBarSeries
            BarPen.Visible = False
          end
        end
      end
    end
  end
end
)";
}

struct TSizeCase {
  const char* Name;
  std::string Pens, Fonts;
  double Grid;    // the grid's width on the page, points
  double Labels;  // the axis labels' size, points
  friend void PrintTo(const TSizeCase& C, std::ostream* Out) { *Out << C.Name; }
};

class PointSizes : public ::testing::TestWithParam<TSizeCase> {
 protected:
  // Reads the form from its file, fills the bars and prints the report.
  TOwned<TComponent> Load(const fs::path& File) {
    RegisterClass(TQRChart::ClassInfo());
    RegisterClass(TVynBarSeries::ClassInfo());
    std::ofstream(File) << Form(GetParam().Pens, GetParam().Fonts);
    TOwned<TComponent> Root = ReadComponentFileAs(File, TForm::ClassInfo(), nullptr, TReadOptions{});
    auto* Bars = dynamic_cast<TVynBarSeries*>(Root->FindComponent("Bars"));
    for (const char* Month : {"Jan", "Feb", "Mar"}) Bars->Add(1, Month);
    return Root;
  }
  static TQuickRep* Report(TComponent* Root) {
    return dynamic_cast<TQuickRep*>(Root->FindComponent("Report"));
  }
  const repchart_test::TScratchDir Scratch;
};

// The numbers of a content stream's operators: "0.5 w" line widths, and the
// sizes of "7 0 0 -7 x y Tm" text matrices (upright text, as the chart's
// labels are).
struct TContent {
  std::set<double> Widths, TextSizes;
};
TContent ReadContent(const fs::path& Pdf) {
  const fs::path Plain = Pdf.string() + ".qdf";
  RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(Pdf.string()) + " " +
             ShellQuote(Plain.string()));
  std::ifstream In(Plain, std::ios::binary);
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  TContent C;
  const std::regex Width(R"((?:^|\s)([0-9.]+) w\b)"),
      Matrix(R"(([0-9.]+) 0 0 -([0-9.]+) \S+ \S+ Tm)");
  for (std::sregex_iterator I(Text.begin(), Text.end(), Width), End; I != End; ++I)
    C.Widths.insert(std::stod((*I)[1]));
  for (std::sregex_iterator I(Text.begin(), Text.end(), Matrix), End; I != End; ++I) {
    EXPECT_EQ((*I)[1], (*I)[2]) << "text is not stretched one way more than the other";
    C.TextSizes.insert(std::stod((*I)[1]));
  }
  return C;
}

TEST_P(PointSizes, ReachThePdfPageExactly) {
  const TSizeCase& Case = GetParam();
  TOwned<TComponent> Root = Load(Scratch / "sizes.dfm");
  const fs::path Pdf = Scratch / "sizes.pdf";
  Report(Root.get())->Print(Pdf);
  const TContent C = ReadContent(Pdf);
  // The grid and the axes: the only pens of the chart.
  EXPECT_TRUE(C.Widths.count(Case.Grid)) << ::testing::PrintToString(C.Widths);
  EXPECT_TRUE(C.Widths.count(0.75)) << "the axis lines keep one pixel, 0.75 pt";
  EXPECT_TRUE(C.TextSizes.count(Case.Labels)) << ::testing::PrintToString(C.TextSizes);
}

TEST_P(PointSizes, ReachAPngPageAtItsResolution) {
  const TSizeCase& Case = GetParam();
  TOwned<TComponent> Root = Load(Scratch / "sizes.dfm");
  // 288 dots per inch: four dots to the point.
  constexpr int Resolution = 288;
  const std::vector<fs::path> Pages = Report(Root.get())->ExportPages(Scratch / "page", Resolution);
  ASSERT_EQ(Pages.size(), 1u);
  TBitmap Page;
  Page.LoadFromFile(Pages[0]);
  // Down a column between the first two bars: the grid line at 5 is the
  // only ink between the plot's top and its bottom axis. Its ink summed
  // across the line is its width in dots, whatever the anti-aliasing.
  const int Column = static_cast<int>((10 + 45) / 25.4 * Resolution);
  const int Top = static_cast<int>((10 + 10) / 25.4 * Resolution);
  const int Bottom = static_cast<int>((10 + 45) / 25.4 * Resolution);
  double Ink = 0;
  for (int Y = Top; Y < Bottom; ++Y)
    Ink += (255 - GetGValue(Page.Canvas()->Pixels(Column, Y))) / 255.0;
  EXPECT_NEAR(Ink, Case.Grid * Resolution / 72, 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PointSizes,
    ::testing::Values(TSizeCase{"AskedInPoints", "          LeftAxis.Grid.Weight = 0.5\n",
                                "          LeftAxis.LabelsFont.Size = 7\n"
                                "          BottomAxis.LabelsFont.Size = 7\n",
                                0.5, 7},
                      TSizeCase{"AskedInPixels", "", "          LeftAxis.LabelsFont.Height = -9\n",
                                0.75, 6.75}),
    [](const ::testing::TestParamInfo<TSizeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
