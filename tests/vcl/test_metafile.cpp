// Metafiles record what is drawn, replay it under a scale, keep it vector on
// PDF pages and survive their own file format; bad files are refused.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "Command.h"
#include "GraphicsTestUtil.h"
#include "ScratchDir.h"
#include "vcl/Graphics.h"

using graphics_test::InkBox;
using graphics_test::Near;

namespace {

// Turns the records into text in recording order, so two recordings can be compared with EXPECT_EQ
// and a mismatch prints the operations that differ.
std::vector<std::string> Listing(const TMetafile& M) {
  std::vector<std::string> Out;
  for (const TMetafileRecord& R : M.Records()) Out.push_back(ToString(R));
  return Out;
}

// M replayed onto a PDF page of its own size at 96 dpi, and the page as
// pdftoppm renders it: what a reader of the file sees.
void RenderOnPdfPage(TMetafile& M, const repchart_test::TScratchDir& Dir, TBitmap& Out) {
  // The page gets the metafile's own width and height at 96 dpi and is rasterised at 96 dpi again,
  // so one recorded unit becomes one pixel of Out and the tests can sample the coordinates they
  // drew at.
  const auto Pdf = Dir / "page.pdf";
  {
    // The scope ends the canvas after Finish, so the file is complete before pdftoppm opens it.
    TPdfCanvas Page(Pdf, M.Width(), M.Height(), 96);
    Page.StretchDraw(Rect(0, 0, M.Width(), M.Height()), &M);
    Page.Finish();
  }
  // pdftoppm takes a file name root and adds the page number itself: the root "page" gives
  // "page-1.png" for a one-page document.
  RunCommand("pdftoppm -png -r 96 " + Pdf.string() + " " + (Dir / "page").string());
  Out.LoadFromFile(Dir / "page-1.png");
}

// A small chart-like picture: frame, bars, an axis and a title.
void DrawChart(TCanvas& C) {
  C.Brush()->SetColor(clWhite);
  C.Pen()->SetColor(clBlack);
  C.Rectangle(0, 0, 200, 120);
  const TColor Colours[] = {clRed, clGreen, clBlue};
  for (int I = 0; I < 3; ++I) {
    C.Brush()->SetColor(Colours[I]);
    // Each bar is 30 wide and starts 50 after the one before, all standing on y = 100. Red covers
    // x 30..60, y 75..100; green x 80..110, y 50..100; blue x 130..160, y 25..100. Several tests
    // sample these areas, so a change here moves their expected pixels too.
    C.Rectangle(30 + I * 50, 100 - 25 * (I + 1), 60 + I * 50, 100);
  }
  C.MoveTo(20, 100);
  C.LineTo(190, 100);
  C.Font()->SetHeight(-12);
  C.Font()->SetColor(clBlack);
  C.Brush()->SetStyle(bsClear);
  C.TextOut(70, 5, "Quarterly Sales");
}

// The size is set before recording, so the frame is 200 x 120 whatever the drawing covers. The
// canvas works on a raw pointer to the metafile; returning M hands over ownership without moving
// the object itself, so that pointer stays good until C is destroyed.
TOwned<TMetafile> RecordChart() {
  auto M = MakeOwned<TMetafile>();
  M->SetWidth(200);
  M->SetHeight(120);
  TMetafileCanvas C(M.get());
  DrawChart(C);
  return M;
}

// Reads in binary mode so the bytes arrive unchanged. A file that can't be opened gives an empty
// string and no error, so a check that something is absent needs a check for emptiness first.
std::string FileText(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The expected list shows that setting a pen, brush or font property records nothing by itself.
// The selection is written when an operation needs it and differs from the last one written: the
// second Rectangle adds no selections, the Ellipse adds the brush alone, and the font first
// appears just before TextOut.
TEST(MetafileRecording, ListsOperationsAndSelectsOnlyOnChange) {
  TMetafile M;
  {
    // The canvas lives in its own scope, so recording has ended before M is read. The other tests
    // here keep to the same order.
    TMetafileCanvas C(&M);
    C.Pen()->SetColor(clRed);
    C.Rectangle(1, 2, 30, 40);
    C.Rectangle(5, 6, 7, 8);
    C.Brush()->SetStyle(bsClear);
    C.Ellipse(0, 0, 10, 10);
    C.MoveTo(3, 3);
    C.LineTo(9, 3);
    C.LineTo(9, 9);
    C.TextOut(4, 5, "Q1");
  }
  const std::vector<std::string> Expected = {
      "SelectPen(clRed, psSolid, pmCopy, 1)",
      "SelectBrush(clWhite, bsSolid)",
      "Rectangle(1, 2, 30, 40)",
      "Rectangle(5, 6, 7, 8)",
      "SelectBrush(clWhite, bsClear)",
      "Ellipse(0, 0, 10, 10)",
      "MoveTo(3, 3)",
      "LineTo(9, 3)",
      "LineTo(9, 9)",
      "SelectFont('Tahoma', 11, [], clWindowText, 0)",
      "TextOut(4, 5, 'Q1')",
  };
  EXPECT_EQ(Listing(M), Expected);
}

// No size is set, so the frame is taken from what was drawn. It reaches from the origin to the
// right and bottom edges, giving 150 x 90 and not the rectangle's own 140 x 80.
TEST(MetafileRecording, FrameDefaultsToTheDrawnBounds) {
  TMetafile M;
  {
    TMetafileCanvas C(&M);
    C.Rectangle(10, 10, 150, 90);
  }
  EXPECT_EQ(M.Width(), 150);
  EXPECT_EQ(M.Height(), 90);
  EXPECT_FALSE(M.Empty());
}

// Each temporary canvas lasts to the end of its statement, so the first recording is finished
// before the second canvas opens the same metafile.
TEST(MetafileRecording, NewCanvasStartsAFreshRecording) {
  TMetafile M;
  { TMetafileCanvas(&M).Rectangle(0, 0, 5, 5); }
  { TMetafileCanvas(&M).FillRect(Rect(0, 0, 5, 5)); }
  const std::vector<std::string> L = Listing(M);
  // Two records are a brush selection and the fill; records kept from the first canvas would raise
  // the count. The ASSERT also guards the access to L[1] below.
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(L[1], "FillRect(0, 0, 5, 5)");
}

TEST(MetafileRecording, PicturesDrawnOnItAreKept) {
  TBitmap Tile(4, 4);
  Tile.Canvas()->Brush()->SetColor(clRed);
  Tile.Canvas()->FillRect(Rect(0, 0, 4, 4));
  TMetafile M;
  M.SetWidth(20);
  M.SetHeight(20);
  {
    TMetafileCanvas C(&M);
    C.StretchDraw(Rect(0, 0, 10, 10), &Tile);
  }
  Tile.Canvas()->Brush()->SetColor(clBlue);  // a later change does not reach the record
  Tile.Canvas()->FillRect(Rect(0, 0, 4, 4));
  TBitmap Out(20, 20);
  Out.Canvas()->Draw(0, 0, &M);
  // The tile was stretched over (0, 0, 10, 10) of a 20 x 20 frame, so (5, 5) lies on it and (15,
  // 15) lies beside it, where the bitmap keeps its white background.
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(5, 5), clRed));
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(15, 15), clWhite));
}

TEST(MetafileReplay, StretchScalesEveryRecord) {
  TOwned<TMetafile> M = RecordChart();
  TBitmap Out(400, 240);
  Out.Canvas()->StretchDraw(Rect(0, 0, 400, 240), M.get());
  // The green bar spans x 80..110, y 50..100 in the picture: twice that here.
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(190, 150), clGreen));
  // Halved, these two points are (75, 75) and (115, 75) in the picture: the gaps between red and
  // green, and between green and blue. Bars that were moved but not scaled, or scaled by another
  // factor, would show up here.
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(150, 150), clWhite));
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(230, 150), clWhite));
  Out.SaveToFile(graphics_test::OutputDir() / "metafile-stretched.png");
}

// Lines one and two pixels wide, a polygon without outline and a frame:
// what the pixel rules of a canvas decide (pixel middles, the last pixel
// of a thin line left out, one-pixel frames).
void DrawPixelRules(TCanvas& C) {
  C.Pen()->SetColor(clBlack);
  C.MoveTo(2, 3);
  C.LineTo(30, 3);
  C.LineTo(30, 20);
  C.Pen()->SetWidth(2);
  C.MoveTo(2, 10);
  C.LineTo(25, 10);
  C.Pen()->SetWidth(1);
  const TPoint Points[] = {{3, 6}, {20, 12}, {3, 16}};
  C.Polyline(Points);
  // From here on there is no outline, so the triangle's edge pixels depend on the fill rule alone.
  C.Pen()->SetStyle(psClear);
  C.Brush()->SetColor(clRed);
  const TPoint Triangle[] = {{33, 3}, {39, 3}, {33, 9}};
  C.Polygon(Triangle);
  C.Brush()->SetColor(clBlue);
  C.FrameRect(Rect(32, 12, 39, 19));
  // A single pixel inside the blue frame, clear of its edges. It shows whether one recorded pixel
  // still covers one whole pixel when the recording uses finer units.
  C.SetPixels(35, 15, clGreen);
}

// Compares a recording at one unit per pixel with one at 150 units per pixel, both replayed into
// 40 x 22 pixels. The drawing calls are the same for both; the Scale given to the canvas turns
// their coordinates into the finer units.
TEST(MetafileReplay, RecordedFinerItDrawsAsRecordedInItsOwnUnits) {
  auto Replayed = [](int Scale) {
    TMetafile M;
    // The frame is given in recorded units, so it has to grow with Scale. At 150 it is 6000 x 3300
    // units at 14400 per inch, which is the same physical size as 40 x 22 at 96.
    M.SetWidth(40 * Scale);
    M.SetHeight(22 * Scale);
    {
      TMetafileCanvas C(&M, nullptr, Scale);
      DrawPixelRules(C);
    }
    EXPECT_EQ(M.PixelsPerInch(), 96 * Scale);
    auto Out = std::make_unique<TBitmap>(40, 22);
    Out->Canvas()->StretchDraw(Rect(0, 0, 40, 22), &M);
    return Out;
  };
  const auto Plain = Replayed(1), Fine = Replayed(150);
  int Different = 0;
  // Counts pixels that differ by more than the tolerance of 60, which lets slight differences in
  // edge shading pass. At most 4 of the 880 pixels may differ.
  for (int Y = 0; Y < 22; ++Y)
    for (int X = 0; X < 40; ++X)
      Different += !Near(Plain->Canvas()->Pixels(X, Y), Fine->Canvas()->Pixels(X, Y), 60);
  Fine->SaveToFile(graphics_test::OutputDir() / "metafile-fine.png");
  EXPECT_LE(Different, 4) << "ends of lines may round differently, nothing more";
}

TEST(MetafileReplay, StaysInsideTheTargetRectangle) {
  TMetafile M;
  M.SetWidth(10);
  M.SetHeight(10);
  {
    TMetafileCanvas C(&M);
    C.Brush()->SetColor(clRed);
    // Replayed at 1:1 with its origin at (20, 20), this fill would cover (0, 0) to (60, 60), the
    // whole output bitmap. An ink box of exactly the target rectangle therefore proves that the
    // replay clips to it.
    C.FillRect(Rect(-20, -20, 40, 40));  // beyond the frame
  }
  TBitmap Out(60, 60);
  Out.Canvas()->StretchDraw(Rect(20, 20, 30, 30), &M);
  EXPECT_EQ(InkBox(Out), Rect(20, 20, 30, 30));
}

TEST(MetafilePdf, StretchedIntoAPageStaysVectorAndTextStaysText) {
  const repchart_test::TScratchDir Dir;
  TOwned<TMetafile> M = RecordChart();
  const std::filesystem::path Vector = Dir / "vector.pdf";
  {
    TPdfCanvas Page(Vector, 2480, 1754, 300);  // A5 landscape at 300 dpi
    Page.StretchDraw(Rect(200, 200, 2200, 1400), M.get());
    Page.Finish();
  }
  const std::string Pdf = FileText(Vector);
  // Without this check an empty or unreadable file would pass the two searches for absent objects
  // below.
  ASSERT_FALSE(Pdf.empty());
  EXPECT_EQ(Pdf.find("/Subtype /Image"), std::string::npos) << "an image was embedded";
  EXPECT_EQ(Pdf.find("/Subtype /Form"), std::string::npos) << "a form object was embedded";
  EXPECT_NE(RunCommand("pdftotext " + Vector.string() + " -").Output.find("Quarterly Sales"),
            std::string::npos);
  // With no images pdfimages prints its two header lines, so two line ends are expected. Error
  // output is merged in, so a complaint about the file changes the count as well.
  const std::string Images = RunCommand("pdfimages -list " + Vector.string() + " 2>&1").Output;
  EXPECT_EQ(std::count(Images.begin(), Images.end(), '\n'), 2) << Images;  // the header only

  // The check does see images: a bitmap stretched the same way is one.
  TBitmap Raster(200, 120);
  // The same chart goes through the same StretchDraw call as a bitmap. If the search text did not
  // match how the canvas writes images, the earlier check would pass for nothing; this one would
  // then fail.
  DrawChart(*Raster.Canvas());
  const std::filesystem::path Bitmap = Dir / "bitmap.pdf";
  {
    TPdfCanvas Page(Bitmap, 2480, 1754, 300);
    Page.StretchDraw(Rect(200, 200, 2200, 1400), &Raster);
    Page.Finish();
  }
  EXPECT_NE(FileText(Bitmap).find("/Subtype /Image"), std::string::npos);
  // Leaves a picture of the page in the output folder for looking at; no check depends on it.
  RunCommand("pdftoppm -r 40 -png " + Vector.string() + " " +
             (graphics_test::OutputDir() / "metafile-page").string());
}

// A page holds drawing back while it checks each operation against the
// clip; a replay's own narrower clips still cut what it draws.
// A run of line records (an axis' ticks) goes to a page as one stroke: the
// lines stay apart, each leaves out its last pixel, and a pen the batch
// does not take (dashed) draws them one by one as before.
TEST(MetafilePdf, ARunOfLinesStaysSeparateLinesOnThePage) {
  TMetafile M;
  M.SetWidth(200);
  M.SetHeight(100);
  {
    TMetafileCanvas C(&M);
    for (int X = 20; X <= 80; X += 20) {  // ticks hanging from y = 20
      C.MoveTo(X, 20);
      C.LineTo(X, 40);
    }
    C.Pen()->SetStyle(psDash);
    for (int X = 120; X <= 180; X += 20) {
      C.MoveTo(X, 20);
      C.LineTo(X, 80);
    }
  }
  const repchart_test::TScratchDir Dir;
  TBitmap Out;
  RenderOnPdfPage(M, Dir, Out);
  // Ink is any pixel further than 60 from white, so faint smoothing at the edge of a line does not
  // count.
  const auto Ink = [&](int X, int Y) { return !Near(Out.Canvas()->Pixels(X, Y), clWhite, 60); };
  for (int X = 20; X <= 80; X += 20) {
    EXPECT_TRUE(Ink(X, 30)) << "the tick at " << X;
    // The column halfway between two ticks is checked from above them to below them. A stroke that
    // ran on from the end of one tick at (20, 40) to the start of the next at (40, 20) would cross
    // x = 30 at about y = 30 and be found.
    for (int Y = 15; Y < 45; ++Y)
      EXPECT_FALSE(Ink(X + 10, Y)) << "nothing joins the tick at " << X << " to the next, at " << Y;
    EXPECT_FALSE(Ink(X, 41)) << "the tick at " << X << " ends before its last pixel";
  }
  for (int X = 120; X <= 180; X += 20) {
    int Dark = 0;
    // Sixty rows are sampled. A solid line would darken nearly all of them and a lost line none,
    // so a count between 20 and 55 means dashes with gaps.
    for (int Y = 20; Y < 80; ++Y) Dark += Ink(X, Y);
    EXPECT_GT(Dark, 20) << "the dashed line at " << X;
    EXPECT_LT(Dark, 55) << "the dashed line at " << X << " has its gaps";
    EXPECT_FALSE(Ink(X + 10, 50)) << "nothing between the dashed lines";
  }
}

TEST(MetafilePdf, ClipsOfTheRecordingHoldOnThePage) {
  TMetafile M;
  M.SetWidth(200);
  M.SetHeight(100);
  {
    TMetafileCanvas C(&M);
    C.Brush()->SetColor(clLime);
    C.FillRect(Rect(0, 0, 20, 20));  // inside the frame, held back
    C.SaveState();
    C.IntersectClipRect(Rect(40, 0, 80, 100));
    C.Brush()->SetColor(clRed);
    // The fill spans x 30..90 but the clip lets x 40..80 through. The points at x = 35 and x = 85
    // lie inside the fill and outside the clip, so they turn red if the clip is lost.
    C.FillRect(Rect(30, 10, 90, 30));
    C.RestoreState();
    C.Brush()->SetColor(clLime);
    // This corner lies outside the red fill's clip, so it is painted only if RestoreState brought
    // the wider clip back.
    C.FillRect(Rect(0, 80, 20, 100));
    C.Font()->SetHeight(-20);
    C.Brush()->SetStyle(bsClear);
    // The rectangle is 10 wide while four capital Ms at height 20 need far more, so unclipped text
    // would run well past x = 110.
    C.TextRect(Rect(100, 40, 110, 70), 100, 40, "MMMM");
  }
  const repchart_test::TScratchDir Dir;
  TBitmap Out;
  RenderOnPdfPage(M, Dir, Out);
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(10, 10), clLime, 40));
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(10, 90), clLime, 40)) << "after the clip is restored";
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(60, 20), clRed, 40));
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(35, 20), clWhite, 40)) << "red left of the clip";
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(85, 20), clWhite, 40)) << "red right of the clip";
  // The starting values are reversed on purpose: if no ink is found InkFrom stays 200 and the
  // check below fails, so missing text can't pass as well clipped text.
  int InkFrom = 200, InkTo = 0;  // of the text, across
  for (int Y = 35; Y < 75; ++Y)
    for (int X = 95; X < 200; ++X)
      if (!Near(Out.Canvas()->Pixels(X, Y), clWhite, 40)) {
        InkFrom = std::min(InkFrom, X);
        InkTo = std::max(InkTo, X);
      }
  EXPECT_LT(InkFrom, 110) << "the text inside its rectangle";
  EXPECT_LE(InkTo, 110) << "text beyond its rectangle";
}

TEST(MetafileFiles, OwnFormatRoundTrips) {
  TOwned<TMetafile> M = RecordChart();
  TMetafile Copy;
  Copy.LoadFromBytes(M->SaveToBytes());
  EXPECT_EQ(Listing(Copy), Listing(*M));
  EXPECT_EQ(Copy.Width(), 200);
  EXPECT_EQ(Copy.Height(), 120);
}

// The metafile is 6000 units wide at 14400 units per inch, and the PNG is written at 96 per inch:
// 6000 * 96 / 14400 = 40 pixels. Losing the resolution in the byte format would give a far larger
// picture.
TEST(MetafileFiles, APictureRecordedFinerKeepsItsResolutionAndSize) {
  TMetafile M;
  M.SetWidth(40 * 150);
  M.SetHeight(30 * 150);
  { TMetafileCanvas(&M, nullptr, 150).Rectangle(0, 0, 40, 30); }
  TMetafile Copy;
  Copy.LoadFromBytes(M.SaveToBytes());
  EXPECT_EQ(Copy.PixelsPerInch(), 96 * 150);
  EXPECT_EQ(Listing(Copy), Listing(M));
  const repchart_test::TScratchDir Dir;
  Copy.SaveToFile(Dir / "fine.png");
  TBitmap Png;
  Png.LoadFromFile(Dir / "fine.png");
  EXPECT_EQ(Png.Width(), 40) << "at 96 pixels per inch";
}

TEST(MetafileFiles, SavesAsSvgPdfAndPng) {
  const repchart_test::TScratchDir Dir;
  TOwned<TMetafile> M = RecordChart();
  M->SaveToFile(Dir / "chart.svg");
  M->SaveToFile(Dir / "chart.pdf");
  M->SaveToFile(Dir / "chart.png");
  EXPECT_NE(FileText(Dir / "chart.svg").find("<svg"), std::string::npos);
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // file begins with the PDF signature.
  EXPECT_EQ(FileText(Dir / "chart.pdf").rfind("%PDF", 0), 0u);
  TBitmap Png;
  Png.LoadFromFile(Dir / "chart.png");
  EXPECT_EQ(Png.Width(), 200);
  EXPECT_TRUE(Near(Png.Canvas()->Pixels(45, 90), clRed));
}

// Three levels must load and draw, while twenty must be refused. The innermost picture sets no
// size and takes its 10 x 10 frame from the fill.
TEST(MetafileFiles, NestedPicturesLoadUpToALimit) {
  auto Nest = [](int Levels) {
    auto M = MakeOwned<TMetafile>();
    {
      TMetafileCanvas C(M.get());
      C.Brush()->SetColor(clRed);
      C.FillRect(Rect(0, 0, 10, 10));
    }
    for (int I = 0; I < Levels; ++I) {
      auto Outer = MakeOwned<TMetafile>();
      Outer->SetWidth(10);
      Outer->SetHeight(10);
      { TMetafileCanvas(Outer.get()).StretchDraw(Rect(0, 0, 10, 10), M.get()); }
      // This frees the inner metafile that Outer has just recorded. It works because a recorded
      // picture is kept by the record and does not depend on the caller's object.
      M = std::move(Outer);
    }
    return M->SaveToBytes();
  };
  TMetafile Shallow;
  Shallow.LoadFromBytes(Nest(3));
  TBitmap Out(10, 10);
  Out.Canvas()->Draw(0, 0, &Shallow);
  EXPECT_TRUE(Near(Out.Canvas()->Pixels(5, 5), clRed));
  TMetafile Deep;
  EXPECT_THROW(Deep.LoadFromBytes(Nest(20)), EInvalidGraphic);
}

// Damaged or hostile metafile bytes are refused with EInvalidGraphic.
struct TBadMetafile {
  // Becomes part of the test name, so it must be unique in the table and made of letters and
  // digits.
  const char* Name;
  // Damages the bytes; At is where the record stream starts.
  std::function<void(std::vector<std::uint8_t>&, std::size_t At)> Damage;
};

// Writes V over four existing bytes, lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F. It does
// not grow the vector, so At + 4 must not pass the end.
void PutWord(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}

// A record's first word holds its kind in the low byte and its argument count above that. The
// unknown kind 200 keeps the four arguments of the SelectPen it replaces, so its length still
// fits. The two words before the stream are the record count, at At - 8, and the word count, at At
// - 4. Each entry should spoil one thing, so that the refusal comes from the check it is named
// for.
const TBadMetafile BadMetafiles[] = {
    {"WrongMagic", [](auto& B, std::size_t) { B[0] = 'X'; }},
    {"CutShort", [](auto& B, std::size_t) { B.erase(B.end() - 3, B.end()); }},
    {"TrailingBytes", [](auto& B, std::size_t) { B.push_back(0); }},
    {"UnknownRecord", [](auto& B, std::size_t At) { PutWord(B, At, 0x400 | 200); }},
    {"WrongArgumentCount", [](auto& B, std::size_t At) { PutWord(B, At, (3u << 8) | 9u); }},
    {"RecordCountMismatch", [](auto& B, std::size_t At) { PutWord(B, At - 8, 7); }},
    {"HugeWordCount", [](auto& B, std::size_t At) { PutWord(B, At - 4, 0x7FFFFFFF); }},
    {"NegativeSize", [](auto& B, std::size_t) { PutWord(B, 8, 0xFFFFFFF0u); }},
    {"ZeroResolution",  // the form with a resolution, of 0 units per inch
     [](auto& B, std::size_t) {
       // The last byte of the eight-byte signature selects this form, and the four zero bytes put
       // in at offset 16 are its resolution. The insertion shifts the record stream, so At would
       // no longer be right after it.
       B[7] = '2';
       B.insert(B.begin() + 16, 4, 0);
     }},
    {"MissingFont",
     [](auto& B, std::size_t At) {
       PutWord(B, At, (1u << 8) | 2u);  // SelectFont(0) with no fonts
       PutWord(B, At + 4, 0);
       // Cuts the stream to this one record of two words, and the counts are then set to 1 and 2.
       // Everything else is consistent, which leaves the font index as the reason for refusal.
       B.resize(At + 8);
       PutWord(B, At - 8, 1);
       PutWord(B, At - 4, 2);
     }},
};

class MetafileBadBytes : public testing::TestWithParam<TBadMetafile> {};

TEST_P(MetafileBadBytes, AreRefused) {
  TMetafile M;
  { TMetafileCanvas(&M).Ellipse(1, 2, 3, 4); }
  std::vector<std::uint8_t> Bytes = M.SaveToBytes();
  // SelectPen (5 words), SelectBrush (3) and Ellipse (5) end the bytes.
  const std::size_t StreamAt = Bytes.size() - 13 * 4;
  GetParam().Damage(Bytes, StreamAt);
  TMetafile Target;
  EXPECT_THROW(Target.LoadFromBytes(Bytes), EInvalidGraphic);
  // A refused load must not leave some of the records behind in the target.
  EXPECT_TRUE(Target.Empty());
}

INSTANTIATE_TEST_SUITE_P(Damage, MetafileBadBytes, testing::ValuesIn(BadMetafiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
