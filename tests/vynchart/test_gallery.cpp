// A page of example charts of every series type, in 2D and 3D, saved as PNG
// for people to look at; the test itself checks the page was drawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ChartTestUtil.h"
#include "vynchart/VynTools.h"

namespace {

// Draws sample charts and pastes them into two PNG pages for viewing. The first test takes title
// and fill pairs from Examples and renders each twice, flat on the left and in 3D on the right.
// The second sets up four differently styled charts, then draws them in a two-by-two grid. The
// checks are coarse, covering picture sizes, text box counts and one file size, so the looks are
// left to the eye.
const std::initializer_list<const char*> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};

// Fill runs once per view on a different chart, so it must create new series and tools on each
// call.
struct TExample {
  const char* Title;
  std::function<void(TVynChart*)> Fill;
};

// The 2025 bars are added first and so become series 0, which the stacked example relies on.
void Sales(TVynChart* C, bool TwoSeries) {
  auto* A = AddSeries<TVynBarSeries>(C, {120, 145, 98, 170, 160, 190}, Months);
  A->SetTitle("2025");
  if (TwoSeries)
    AddSeries<TVynBarSeries>(C, {100, 130, 110, 150, 175, 165}, Months)->SetTitle("2026");
}

// The order of this list is the order of the rows on the page, and its length sets the page
// height.
std::vector<TExample> Examples() {
  return {
      {"Revenue by month", [](TVynChart* C) { Sales(C, true); }},
      {"Stacked revenue",
       [](TVynChart* C) {
         Sales(C, true);
         // The cast holds because Sales adds nothing but bar series.
         static_cast<TVynBarSeries*>(C->GetSeries(0))->SetMultiBar(mbStacked);
       }},
      {"Horizontal bars",
       [](TVynChart* C) {
         auto* B = AddSeries<TVynBarSeries>(C, {42, 35, 28, 19, 12},
                                            {"North", "South", "East", "West", "Central"});
         B->SetHorizontal(true);
         B->SetTitle("Stores");
         B->Marks()->SetVisible(true);
       }},
      {"Orders per week",
       [](TVynChart* C) {
         AddSeries<TVynLineSeries>(C, {12, 18, 15, 22, 28, 26}, Months)->SetTitle("Web");
         auto* L = AddSeries<TVynLineSeries>(C, {8, 9, 14, 12, 16, 21}, Months);
         L->SetTitle("Shop");
         L->Pointer()->SetVisible(true);
         auto* Target = new TVynColorLineTool(C->Owner());
         // The value 20 lies inside the range of the two lines, 8 to 28, so the target line
         // crosses the plot.
         Target->SetValue(20);
         Target->AttachToChart(C);
       }},
      {"Market share over time",
       [](TVynChart* C) {
         AddSeries<TVynAreaSeries>(C, {30, 34, 33, 38, 41, 45}, Months)->SetTitle("Ours");
         AddSeries<TVynAreaSeries>(C, {22, 20, 24, 21, 19, 18}, Months)->SetTitle("Rival");
       }},
      {"Price vs. volume",
       [](TVynChart* C) {
         auto* P = new TVynPointSeries(C->Owner());
         const double Pts[][2] = {{1.2, 30}, {2.5, 42}, {3.1, 38}, {4.8, 55},
                                  {5.5, 61}, {6.9, 58}, {7.4, 72}};
         // These X values are unevenly spaced, so each point is added with its own X instead of a
         // label.
         for (auto& Pt : Pts) P->AddXY(Pt[0], Pt[1]);
         P->SetTitle("Products");
         P->AttachToChart(C);
         C->BottomAxis()->Title()->SetCaption("Price");
         C->LeftAxis()->Title()->SetCaption("Volume");
         auto* Note = new TVynAnnotationTool(C->Owner());
         // The value 7.4 is the X of the last point, which has the highest volume, 72.
         Note->SetText("Best seller: 7.4");
         Note->AttachToChart(C);
       }},
      {"Sales by region",
       [](TVynChart* C) {
         AddSeries<TVynPieSeries>(C, {42, 35, 28, 19, 12},
                                  {"North", "South", "East", "West", "Central"});
       }},
  };
}

TEST(Gallery, EverySeriesTypeIn2DAnd3DOnOnePage) {
  const int W = 420, H = 290;
  const std::vector<TExample> List = Examples();
  TBitmap Page;
  // There are two columns for the views and one row per example: seven examples give 840 by 2030
  // pixels.
  Page.SetSize(W * 2, H * static_cast<int>(List.size()));
  Page.Canvas()->Brush()->SetColor(RGB(0xE8, 0xEA, 0xEC));
  // The fill comes before the pictures, which leave gaps between them where this colour stays
  // visible.
  Page.Canvas()->FillRect(Rect(0, 0, Page.Width(), Page.Height()));
  TTestOwner Owner;
  int Row = 0;
  for (const TExample& E : List) {
    for (int Col = 0; Col < 2; ++Col) {
      auto* Chart = new TVynChart(&Owner);
      Chart->Title()->Lines()->SetText(E.Title);
      Chart->SubTitle()->Lines()->SetText(Col == 0 ? "2D" : "3D");
      Chart->SetView3D(Col == 1);
      E.Fill(Chart);
      TOwned<TBitmap> Picture(Chart->VynCreateBitmap(clWhite, Rect(0, 0, W - 8, H - 8), pfDevice));
      ASSERT_EQ(Picture->Width(), W - 8);
      ASSERT_EQ(Picture->Height(), H - 8);
      // Pictures are 8 pixels smaller than their cell and offset by 4, which leaves an even
      // margin. Row 2, column 1 lands at (424, 584) and ends at x 836 of 840.
      Page.Canvas()->Draw(Col * W + 4, Row * H + 4, Picture.get());
      // Every chart drew its title and some text besides.
      EXPECT_GT(Chart->LastTextBoxes().size(), 3u) << E.Title;
    }
    ++Row;
  }
  const auto File = ChartOutputDir() / "gallery.png";
  Page.SaveToFile(File);
  // A page of one flat colour compresses to very little, so a file this large indicates that
  // something was drawn.
  EXPECT_GT(std::filesystem::file_size(File), 10000u);
}

}  // namespace

namespace {

// The panel's dress: gradient, rounded border, shadow, legend below, a back
// image inside the plot, marks on lines, a right axis and logarithmic values.
TEST(Gallery, PanelStylesOnOnePage) {
  const int W = 420, H = 290;
  TBitmap Page;
  Page.SetSize(W * 2, H * 2);
  Page.Canvas()->Brush()->SetColor(RGB(0xE8, 0xEA, 0xEC));
  Page.Canvas()->FillRect(Rect(0, 0, Page.Width(), Page.Height()));
  TTestOwner Owner;
  std::vector<TVynChart*> Charts;
  for (int I = 0; I < 4; ++I) Charts.push_back(new TVynChart(&Owner));

  TVynChart* A = Charts[0];
  A->Title()->Lines()->SetText("Gradient, rounded border, shadow");
  A->Gradient()->SetVisible(true);
  A->Border()->SetVisible(true);
  A->SetBorderRound(12);
  A->Shadow()->SetHorizSize(4);
  A->Shadow()->SetVertSize(4);
  A->Legend()->SetAlignment(laBottom);
  // A transparent wall lets the panel's gradient show behind the bars.
  A->BackWall()->SetTransparent(true);
  AddSeries<TVynBarSeries>(A, {4, 7, 5, 8}, {"Q1", "Q2", "Q3", "Q4"})->SetTitle("Hardware");
  AddSeries<TVynBarSeries>(A, {3, 5, 6, 9}, {"Q1", "Q2", "Q3", "Q4"})->SetTitle("Services");

  TVynChart* B = Charts[1];
  B->Title()->Lines()->SetText("Back image inside the plot");
  TBitmap Stripes(16, 16);
  // This paints diagonal stripes 4 pixels wide with a period of 8. As 16 is a multiple of 8, tiles
  // join without a seam: x 15 in row 0 is white, and the next tile starts tinted, just as x 16
  // would.
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      Stripes.Canvas()->SetPixels(X, Y, (X + Y) % 8 < 4 ? RGB(0xF4, 0xF6, 0xFA) : clWhite);
  B->BackImage()->SetGraphic(&Stripes);
  B->SetBackImageInside(true);
  B->SetBackImageMode(pbmTile);
  B->SetView3D(false);
  auto* L = AddSeries<TVynLineSeries>(B, {12, 19, 15, 24, 22}, {"Mon", "Tue", "Wed", "Thu", "Fri"});
  L->SetTitle("Visits");
  L->Marks()->SetVisible(true);
  L->Pointer()->SetVisible(true);

  TVynChart* C = Charts[2];
  C->Title()->Lines()->SetText("Two value axes");
  C->SetView3D(false);
  C->Legend()->SetAlignment(laTop);
  AddSeries<TVynBarSeries>(C, {120, 140, 135, 160}, {"2023", "2024", "2025", "2026"})
      ->SetTitle("Units");
  auto* Margin =
      AddSeries<TVynLineSeries>(C, {12.5, 14, 13.2, 15.8}, {"2023", "2024", "2025", "2026"});
  Margin->SetTitle("Margin %");
  // Margins run from 12.5 to 15.8 and units from 120 to 160; on a shared axis the margin line
  // would lie almost flat near the bottom.
  Margin->SetVertAxis(aRightAxis);
  C->LeftAxis()->Title()->SetCaption("Units");
  C->RightAxis()->Title()->SetCaption("Margin %");

  TVynChart* D = Charts[3];
  D->Title()->Lines()->SetText("Logarithmic growth");
  D->SubTitle()->Lines()->SetText("Users, 2016 to 2026");
  D->SetView3D(false);
  // A logarithmic axis needs positive values. These start at 40 and grow by a constant factor, so
  // they rise in equal steps.
  D->LeftAxis()->SetLogarithmic(true);
  D->Legend()->SetVisible(false);
  auto* Growth = new TVynAreaSeries(&Owner);
  double V = 40;
  // V is multiplied after each point is added: 2016 gets 40, 2017 gets 84, and 2026, the eleventh
  // point, about 66,700.
  for (int Year = 2016; Year <= 2026; ++Year, V *= 2.1) Growth->AddXY(Year, V);
  Growth->AttachToChart(D);

  for (int I = 0; I < 4; ++I) {
    TOwned<TBitmap> Picture(
        Charts[static_cast<std::size_t>(I)]->VynCreateBitmap(RGB(0xE8, 0xEA, 0xEC),
                                                             Rect(0, 0, W - 8, H - 8), pfDevice));
    // The remainder gives the column and the quotient the row: chart 3 goes to column 1, row 1, at
    // (424, 294).
    Page.Canvas()->Draw((I % 2) * W + 4, (I / 2) * H + 4, Picture.get());
    EXPECT_GE(Charts[static_cast<std::size_t>(I)]->LastTextBoxes().size(), 3u);
  }
  Page.SaveToFile(ChartOutputDir() / "gallery_styles.png");
}

}  // namespace
