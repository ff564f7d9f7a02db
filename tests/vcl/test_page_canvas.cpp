// Page canvases for printing: PDF documents written whole or not at all,
// pages sized by their resolution, and page images.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "GraphicsTestUtil.h"
#include "ScratchDir.h"
#include "vcl/Graphics.h"

namespace {

std::string RunTool(const std::string& Command) {
  std::string Out;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) return Out;
  std::array<char, 512> Buffer;
  while (std::fgets(Buffer.data(), Buffer.size(), Pipe)) Out += Buffer.data();
  pclose(Pipe);
  return Out;
}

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
  const std::string Info = RunTool("pdfinfo " + (Dir / "a4.pdf").string());
  EXPECT_NE(Info.find("Pages:           2"), std::string::npos) << Info;
  EXPECT_NE(Info.find("595.2 x 841.92 pts"), std::string::npos) << Info;
  const std::string Text = RunTool("pdftotext " + (Dir / "a4.pdf").string() + " -");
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

TEST(ImageCanvas, PointSizesPrintTrueAtTheResolution) {
  TImageCanvas Screen(400, 100, 96);
  TImageCanvas Print(400, 100, 300);
  Screen.Font()->SetSize(10);
  Print.Font()->SetSize(10);
  EXPECT_EQ(Screen.Font()->Height(), -13);  // whole units of each resolution
  EXPECT_EQ(Print.Font()->Height(), -42);
  const double Ratio =
      static_cast<double>(Print.TextWidth("Invoice total")) / Screen.TextWidth("Invoice total");
  EXPECT_NEAR(Ratio, 42.0 / 13.0, 0.05) << "text scales with the font's height";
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
