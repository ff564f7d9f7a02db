// Page canvases for printing: PDF documents written whole or not at all,
// pages sized by their resolution, and page images.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "Command.h"
#include "GraphicsTestUtil.h"
#include "ScratchDir.h"
#include "vcl/Graphics.h"

namespace {

TEST(PdfCanvas, PagesAreSizedByTheirResolution) {
  const repchart_test::TScratchDir Dir;
  {
    TPdfCanvas Pdf(Dir / "a4.pdf", 2480, 3508, 300);  // A4 at 300 dpi
    EXPECT_EQ(Pdf.Font()->PixelsPerInch(), 300);
    Pdf.TextOut(300, 300, "Page one");
    Pdf.NewPage();
    Pdf.TextOut(300, 300, "Page two");
    EXPECT_EQ(Pdf.PageCount(), 2);
    Pdf.Finish();
  }
  const std::string Info = RunCommand("pdfinfo " + (Dir / "a4.pdf").string()).Output;
  EXPECT_NE(Info.find("Pages:           2"), std::string::npos) << Info;
  EXPECT_NE(Info.find("595.2 x 841.92 pts"), std::string::npos) << Info;
  const std::string Text = RunCommand("pdftotext " + (Dir / "a4.pdf").string() + " -").Output;
  EXPECT_NE(Text.find("Page one"), std::string::npos);
  EXPECT_NE(Text.find("Page two"), std::string::npos);
}

TEST(PdfCanvas, UnfinishedDocumentLeavesNoFile) {
  const repchart_test::TScratchDir Dir;
  {
    TPdfCanvas Pdf(Dir / "report.pdf", 800, 600, 96);
    Pdf.Rectangle(10, 10, 100, 100);
  }
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  EXPECT_THROW(TPdfCanvas(Dir / "bad.pdf", 0, 600, 96), EInvalidOperation);
}

// cairo stops drawing on a context once a call on it has failed; the page
// and the document fail then, instead of being written with what followed
// left blank.
TEST(PageCanvas, DrawingThatFailedFailsThePageAndLeavesNoFile) {
  const repchart_test::TScratchDir Dir;
  {
    TPdfCanvas Pdf(Dir / "report.pdf", 800, 600, 96);
    Pdf.TextOut(10, 10, "Page one");
    cairo_show_text(Pdf.Handle(), "\xff");  // not UTF-8
    try {
      Pdf.NewPage();
      ADD_FAILURE() << "a failed page was written";
    } catch (const EInvalidOperation& E) {
      EXPECT_STREQ(E.what(), ("Drawing page 1 of \"" + (Dir / "report.pdf").string() +
                              "\" failed: input string not valid UTF-8")
                                 .c_str());
    }
    EXPECT_THROW(Pdf.Finish(), EInvalidOperation);
  }
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  TImageCanvas Image(100, 100, 96);
  cairo_show_text(Image.Handle(), "\xff");
  EXPECT_THROW(Image.SaveToPngBytes(), EInvalidOperation);
  EXPECT_THROW(Image.SaveToPng(Dir / "page.png"), EInvalidOperation);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

// A PDF page canvas hands its drawing to cairo grouped (strokes of one pen,
// fills and texts of one colour together) and leaves out fills of paper
// white on blank paper; what lies on top must stay on top all the same.
TEST(PdfCanvas, GroupedDrawingKeepsWhatLiesOnTop) {
  const repchart_test::TScratchDir Dir;
  {
    TPdfCanvas Pdf(Dir / "page.pdf", 200, 100, 96);
    Pdf.Pen()->SetStyle(psClear);
    Pdf.Brush()->SetColor(clRed);
    Pdf.Rectangle(10, 10, 60, 60);
    Pdf.Brush()->SetColor(clWhite);
    Pdf.Rectangle(20, 20, 30, 30);  // white over red: it shows
    Pdf.Pen()->SetStyle(psSolid);
    Pdf.Pen()->SetColor(clBlack);
    Pdf.Pen()->SetWidth(3);
    Pdf.MoveTo(5, 45);
    Pdf.LineTo(195, 45);  // over the first red square
    Pdf.Pen()->SetStyle(psClear);
    Pdf.Brush()->SetColor(clRed);
    Pdf.Rectangle(100, 10, 150, 60);  // over the line: not grouped with the first square
    Pdf.Brush()->SetStyle(bsClear);
    Pdf.Font()->SetColor(clBlue);
    Pdf.Font()->SetHeight(-40);
    Pdf.TextOut(160, 10, "M");
    Pdf.Brush()->SetStyle(bsSolid);
    Pdf.Brush()->SetColor(clLime);
    Pdf.Rectangle(160, 30, 200, 40);  // over the letter
    Pdf.SaveState();
    Pdf.IntersectClipRect(Rect(0, 70, 40, 100));
    Pdf.Rectangle(20, 75, 60, 95);  // partly clipped
    Pdf.RestoreState();
    // A stroke goes before the texts it does not touch, a fill over it after it.
    Pdf.Brush()->SetStyle(bsClear);
    Pdf.TextOut(105, 60, "M");
    Pdf.Pen()->SetStyle(psSolid);
    Pdf.MoveTo(170, 60);
    Pdf.LineTo(170, 98);
    Pdf.Pen()->SetStyle(psClear);
    Pdf.Brush()->SetStyle(bsSolid);
    Pdf.Rectangle(160, 70, 190, 80);
    Pdf.NewPage();
    Pdf.Brush()->SetColor(clWhite);
    Pdf.Rectangle(0, 0, 200, 100);
    Pdf.Finish();
  }
  RunCommand("pdftoppm -png -r 96 " + (Dir / "page.pdf").string() + " " + (Dir / "page").string());
  TBitmap Page;
  Page.LoadFromFile(Dir / "page-1.png");
  const struct {
    int X, Y;
    TColor Color;
    const char* What;
  } Points[] = {
      {15, 15, clRed, "the first square"},
      {25, 25, clWhite, "the white square over it"},
      {35, 45, clBlack, "the line over the first square"},
      {125, 45, clRed, "the second square over the line"},
      {80, 45, clBlack, "the line between"},
      {180, 35, clLime, "the green bar over the letter"},
      {30, 85, clLime, "the clipped bar inside the clip"},
      {50, 85, clWhite, "the clipped bar outside the clip"},
      {170, 75, clLime, "the bar over the line after the letter"},
      {170, 90, clBlack, "that line below the bar"},
  };
  for (const auto& P : Points)
    EXPECT_TRUE(graphics_test::Near(Page.Canvas()->Pixels(P.X, P.Y), P.Color, 40))
        << P.What << ": " << graphics_test::Hex(Page.Canvas()->Pixels(P.X, P.Y));
  bool Letter = false;
  for (int Y = 12; Y < 28; ++Y)
    for (int X = 160; X < 200; ++X)
      Letter |= graphics_test::Near(Page.Canvas()->Pixels(X, Y), clBlue, 40);
  EXPECT_TRUE(Letter) << "the letter above the bar";
  TBitmap Second;
  Second.LoadFromFile(Dir / "page-2.png");
  EXPECT_FALSE(graphics_test::InkBox(Second).has_value()) << "nothing of page 1 on page 2";
}

// A page hands cairo the glyphs of plain one-line texts itself; what pango
// must draw (lines, underlines, right to left) goes through pango. Either
// way the words read back, each once, and show.
TEST(PdfCanvas, TextsOfEveryKindReadBack) {
  const struct {
    const char* Text;
    const char* Words;  // as pdftotext gives them
    TFontStyles Style;
  } Cases[] = {
      {"Plain text", "Plain text", {}},
      {"Fine (Affix) office", "Fine (Affix) office", {}},  // ligatures and kerning
      {"Underlined", "Underlined", TFontStyles{fsUnderline}},
      {"First\nSecond", "First\nSecond", {}},
      {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd", {}},  // Hebrew, right to left
  };
  const repchart_test::TScratchDir Dir;
  {
    TPdfCanvas Pdf(Dir / "texts.pdf", 800, 200 * static_cast<int>(std::size(Cases)), 96);
    Pdf.Brush()->SetStyle(bsClear);
    Pdf.Font()->SetHeight(-20);
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
      Pdf.Font()->SetStyle(Cases[I].Style);
      Pdf.TextOut(20, 20 + 200 * static_cast<int>(I), Cases[I].Text);
      Pdf.TextOut(420, 20 + 200 * static_cast<int>(I), Cases[I].Text);  // a layout drawn again
    }
    Pdf.Finish();
  }
  const std::string Text =
      RunCommand("pdftotext -layout " + (Dir / "texts.pdf").string() + " -").Output;
  for (const auto& C : Cases) {
    std::istringstream Each(C.Words);  // words across its lines too
    for (std::string W; Each >> W;) {
      std::size_t Count = 0;
      for (std::size_t At = 0; (At = Text.find(W, At)) != std::string::npos; At += W.size()) ++Count;
      EXPECT_EQ(Count, 2u) << W << " in:\n" << Text;
    }
  }
  RunCommand("pdftoppm -png -r 96 " + (Dir / "texts.pdf").string() + " " + (Dir / "texts").string());
  TBitmap Page;
  Page.LoadFromFile(Dir / "texts-1.png");
  for (std::size_t I = 0; I < std::size(Cases); ++I)
    for (int Left : {20, 420}) {
      bool Ink = false;
      for (int Y = 20 + 200 * static_cast<int>(I); Y < 70 + 200 * static_cast<int>(I); ++Y)
        for (int X = Left; X < Left + 300 && !Ink; ++X)
          Ink = !graphics_test::Near(Page.Canvas()->Pixels(X, Y), clWhite, 40);
      EXPECT_TRUE(Ink) << Cases[I].Text << " at " << Left;
    }
}

// Texts of one colour go to cairo together, gathered by font: a text in
// another size between two of one size keeps its own size, and the one after
// it goes back to the first.
TEST(PdfCanvas, TextsOfOneColourKeepTheirFonts) {
  const repchart_test::TScratchDir Dir;
  const int Heights[] = {20, 40, 20};
  {
    TPdfCanvas Pdf(Dir / "fonts.pdf", 400, 300, 96);
    Pdf.Brush()->SetStyle(bsClear);
    for (int I = 0; I < 3; ++I) {
      Pdf.Font()->SetHeight(-Heights[I]);
      Pdf.TextOut(20, 20 + 100 * I, "Alpha");
    }
    Pdf.Finish();
  }
  const std::string Text = RunCommand("pdftotext " + (Dir / "fonts.pdf").string() + " -").Output;
  std::size_t Count = 0;
  for (std::size_t At = 0; (At = Text.find("Alpha", At)) != std::string::npos; At += 5) ++Count;
  EXPECT_EQ(Count, 3u) << Text;
  RunCommand("pdftoppm -png -r 96 " + (Dir / "fonts.pdf").string() + " " + (Dir / "fonts").string());
  TBitmap Page;
  Page.LoadFromFile(Dir / "fonts-1.png");
  int Widths[3] = {};
  for (int I = 0; I < 3; ++I) {
    int Left = Page.Width(), Right = 0;
    for (int Y = 100 * I; Y < 100 * I + 100; ++Y)
      for (int X = 0; X < Page.Width(); ++X)
        if (!graphics_test::Near(Page.Canvas()->Pixels(X, Y), clWhite, 40))
          Left = std::min(Left, X), Right = std::max(Right, X + 1);
    Widths[I] = Right - Left;
  }
  EXPECT_NEAR(Widths[1], 2 * Widths[0], 4) << "the larger text at its size";
  EXPECT_NEAR(Widths[2], Widths[0], 2) << "the last text back at the first size";
}

TEST(ImageCanvas, PointSizesPrintTrueAtTheResolution) {
  TImageCanvas Screen(400, 100, 96);
  TImageCanvas Print(400, 100, 300);
  Screen.Font()->SetSize(10);
  Print.Font()->SetSize(10);
  EXPECT_EQ(Screen.Font()->Height(), -13);  // whole units of each resolution
  EXPECT_EQ(Print.Font()->Height(), -42);
  const double Ratio =
      static_cast<double>(Print.TextWidth("Invoice total")) / Screen.TextWidth("Invoice total");
  // A font given in points keeps them exactly, not its whole-unit Height.
  EXPECT_NEAR(Ratio, 300.0 / 96.0, 0.05) << "text scales with the point size";
  Print.TextOut(10, 10, "Invoice total");
  const std::filesystem::path Png = graphics_test::OutputDir() / "image-canvas.png";
  Print.SaveToPng(Png);
  TBitmap Back;
  Back.LoadFromFile(Png);
  EXPECT_EQ(Back.Width(), 400);
  EXPECT_TRUE(graphics_test::InkBox(Back).has_value());
}

TEST(MetafileCanvas, ClipRectStartsAsTheFrame) {
  TMetafile M;
  M.SetWidth(120);
  M.SetHeight(80);
  TMetafileCanvas C(&M);
  EXPECT_EQ(C.ClipRect(), Rect(0, 0, 120, 80));
  C.IntersectClipRect(Rect(10, 10, 50, 50));
  EXPECT_EQ(C.ClipRect(), Rect(10, 10, 50, 50));
  EXPECT_EQ(C.Handle(), nullptr) << "a recording canvas draws nowhere";
  EXPECT_GT(C.TextWidth("Legend"), 0) << "but it measures text";
}

}  // namespace
