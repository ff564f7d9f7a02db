// Bitmaps: BMP and PNG files in every pixel format, JPEG files read, 4-bit DIBs with their
// colour table, refusal of bad files, allocation limits and safe saving.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "GraphicsTestUtil.h"
#include "JpegFile.h"
#include "ScratchDir.h"
#include "vcl/Graphics.h"
#include "vcl/Streams.h"

using graphics_test::Hex;
using graphics_test::Near;

namespace {

// The order matters: it is that of the 4-bit colour table, where the DIB test expects olive at
// entry 3 and navy at entry 4, the same indexes as here.
const TColor Vga[] = {clBlack,  clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clGray,
                      clSilver, clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};

// 16 vertical stripes of the VGA colours, 2 pixels wide, over 7 rows.
TOwned<TBitmap> Stripes() {
  auto B = MakeOwned<TBitmap>(32, 7);
  for (int I = 0; I < 16; ++I) {
    B->Canvas()->Brush()->SetColor(Vga[I]);
    B->Canvas()->FillRect(Rect(2 * I, 0, 2 * I + 2, 7));
  }
  return B;
}

struct TFormatCase {
  const char* Name;
  TPixelFormat Format;
  int BitsPerPixel;
  int Tolerance;  // what the depth loses
};

// The -1 of Mono is a marker, not a distance: it makes the test skip the stripes whose black or
// white result is not certain. The 15-bit format also takes 16 bits per pixel in the file, and the
// device format is written with 24, so it reads back as pf24bit.
const TFormatCase Formats[] = {
    {"Mono", pf1bit, 1, -1},      {"Vga16", pf4bit, 4, 0},     {"Indexed256", pf8bit, 8, 0},
    {"Rgb555", pf15bit, 16, 8},   {"Rgb565", pf16bit, 16, 8},  {"Rgb888", pf24bit, 24, 0},
    {"Argb8888", pf32bit, 32, 0}, {"Device", pfDevice, 24, 0},
};

class BitmapFormats : public testing::TestWithParam<TFormatCase> {};

TEST_P(BitmapFormats, BmpRoundTripKeepsFormatAndColours) {
  const TFormatCase& F = GetParam();
  TOwned<TBitmap> B = Stripes();
  B->SetPixelFormat(F.Format);
  const std::vector<std::uint8_t> Bytes = B->SaveToBytes();
  // 14 bytes of file header and 40 of info header. Stopping here on a shorter result keeps the
  // byte indexes below in range; the bit count starts at 28, which is 14 + 14.
  ASSERT_GE(Bytes.size(), 54u);
  EXPECT_EQ(Bytes[0], 'B');
  EXPECT_EQ(Bytes[28], F.BitsPerPixel);
  TBitmap Back;
  Back.LoadFromBytes(Bytes);
  EXPECT_EQ(Back.Width(), 32);
  EXPECT_EQ(Back.Height(), 7);
  EXPECT_EQ(Back.PixelFormat(), F.Format == pfDevice ? pf24bit : F.Format);
  for (int I = 0; I < 16; ++I) {
    // The right-hand column of stripe I, in the middle one of the 7 rows.
    const TColor Got = Back.Canvas()->Pixels(2 * I + 1, 3);
    TColor Want = Vga[I];
    if (F.Tolerance < 0) {  // two colours: only the clearly dark and light ones are certain
      if (Want == clBlack || Want == clNavy || Want == clMaroon)
        Want = clBlack;
      else if (Want == clWhite || Want == clSilver || Want == clYellow)
        Want = clWhite;
      else
        continue;
    }
    // Raises the -1 of the two-colour case to 0, so the stripes that are checked there must be
    // exactly black or white.
    EXPECT_TRUE(Near(Got, Want, std::max(F.Tolerance, 0)))
        << "stripe " << I << ": " << ColorToString(Got) << " for " << ColorToString(Vga[I]);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BitmapFormats, testing::ValuesIn(Formats),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BitmapDib, FourBitPaletteImageHasTheResourceLayout) {
  TBitmap B(24, 24);
  B.Canvas()->Brush()->SetColor(clOlive);
  B.Canvas()->FillRect(Rect(0, 0, 24, 24));
  B.Canvas()->Brush()->SetColor(clNavy);
  B.Canvas()->FillRect(Rect(2, 2, 10, 4));
  B.SetPixelFormat(pf4bit);
  const std::vector<std::uint8_t> Dib = B.SaveToDib();
  // 24 pixels of 4 bits are 12 bytes, already a multiple of four, so the rows need no padding: 40
  // + 64 + 288 = 392.
  ASSERT_EQ(Dib.size(), 392u);  // 40 header + 16 * 4 colours + 24 rows of 12 bytes
  // Reads a little-endian 32-bit field. The top byte is made unsigned before the shift, since a
  // value of 0x80 or more moved up 24 places would not fit in an int.
  auto U32 = [&](std::size_t At) {
    return Dib[At] | (Dib[At + 1] << 8) | (Dib[At + 2] << 16) | (std::uint32_t{Dib[At + 3]} << 24);
  };
  EXPECT_EQ(U32(0), 40u);
  EXPECT_EQ(U32(4), 24u);
  // A positive height means that the rows are stored from the bottom up, which the check of byte
  // 104 relies on.
  EXPECT_EQ(U32(8), 24u);
  EXPECT_EQ(Dib[14], 4);
  EXPECT_EQ(U32(16), 0u);                // no compression
  EXPECT_EQ(U32(20), 288u);              // image size
  EXPECT_EQ(U32(32), 0u);                // all 16 colours used
  EXPECT_EQ(Dib[40 + 3 * 4 + 0], 0x00);  // entry 3 is olive: B, G, R
  EXPECT_EQ(Dib[40 + 3 * 4 + 1], 0x80);
  EXPECT_EQ(Dib[40 + 3 * 4 + 2], 0x80);
  // The pixels start at 40 + 64 = 104, and the high half of a byte is the left one of its two
  // pixels.
  EXPECT_EQ(Dib[104] >> 4, 3);  // first stored row is the bottom one: olive

  TBitmap Back;
  Back.LoadFromDib(Dib);
  EXPECT_EQ(Back.PixelFormat(), pf4bit);
  ASSERT_EQ(Back.Palette().size(), 16u);
  EXPECT_EQ(Back.Palette()[4], clNavy);
  // Inside the navy rectangle, whose last row is 3 because its bottom edge, 4, is exclusive.
  EXPECT_EQ(Back.Canvas()->Pixels(5, 3), clNavy);
  EXPECT_EQ(Back.Canvas()->Pixels(0, 23), clOlive);
  EXPECT_EQ(Back.TransparentColor(), clOlive);  // the lower-left pixel
}

TEST(BitmapFiles, PngRoundTripAndContentDecidesTheFormat) {
  const repchart_test::TScratchDir Dir;
  TOwned<TBitmap> B = Stripes();
  B->SaveToFile(Dir / "stripes.png");
  B->SaveToFile(Dir / "stripes.bmp");
  // Named .dat: the bytes, not the name, say what it is.
  std::filesystem::copy_file(Dir / "stripes.png", Dir / "stripes.dat");
  TBitmap Png, Bmp, Dat;
  Png.LoadFromFile(Dir / "stripes.png");
  Bmp.LoadFromFile(Dir / "stripes.bmp");
  Dat.LoadFromFile(Dir / "stripes.dat");
  for (TBitmap* Read : {&Png, &Bmp, &Dat}) {
    EXPECT_EQ(Read->Width(), 32);
    // Column 19 lies in stripe 19 / 2 = 9, which is red.
    EXPECT_EQ(Read->Canvas()->Pixels(19, 2), clRed);
  }
}

TEST(BitmapFiles, TopDownBmpIsReadTheRightWayUp) {
  TBitmap B(2, 2);
  B.Canvas()->SetPixels(0, 0, clRed);
  B.SetPixelFormat(pf24bit);
  std::vector<std::uint8_t> Bytes = B.SaveToBytes();
  // Make it top-down: negative height, rows swapped (each 8 bytes).
  const std::int32_t MinusTwo = -2;
  // The height field is at 22: 14 bytes of file header, then 8 into the info header.
  std::memcpy(&Bytes[22], &MinusTwo, 4);
  // Two 3-byte pixels make 6 bytes, padded to 8, so the rows are bytes 54 to 61 and 62 to 69.
  std::swap_ranges(Bytes.begin() + 54, Bytes.begin() + 62, Bytes.begin() + 62);
  TBitmap Back;
  Back.LoadFromBytes(Bytes);
  EXPECT_EQ(Back.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(Back.Canvas()->Pixels(0, 1), clWhite);
}

// Bad files: each is refused with EInvalidGraphic and leaves the bitmap as it was.
struct TBadBitmap {
  const char* Name;
  // Edits the bytes of a valid 4-bit BMP file in place, and may also change their number.
  std::function<void(std::vector<std::uint8_t>&)> Damage;
};

// Writes V in little-endian order, as BMP fields are stored. The caller must make sure that At + 3
// is inside B, as nothing is checked here.
void Put32(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}

// Offsets count from the start of the file: pixel offset at 10, width at 18, planes at 26, bit
// count at 28, compression at 30 and number of colours at 46. 17 colours is one more than a 4-bit
// pixel can address.
const TBadBitmap BadBitmaps[] = {
    {"NotAPicture",
     [](auto& B) {
       B.assign({'G', 'I', 'F', '8', '9', 'a'});
     }},
    {"CutInTheHeader", [](auto& B) { B.resize(30); }},
    {"CutInThePixels", [](auto& B) { B.erase(B.end() - 10, B.end()); }},
    {"ZeroWidth", [](auto& B) { Put32(B, 18, 0); }},
    {"UnknownBitCount", [](auto& B) { B[28] = 7; }},
    {"RunLengthCompressed", [](auto& B) { Put32(B, 30, 2); }},
    {"TooManyColours", [](auto& B) { Put32(B, 46, 17); }},
    {"PixelOffsetInsideTheHeader", [](auto& B) { Put32(B, 10, 20); }},
    {"PixelOffsetBeyondTheFile", [](auto& B) { Put32(B, 10, 0x7FFFFFFF); }},
    {"TwoPlanes", [](auto& B) { B[26] = 2; }},
};

class BitmapBadFiles : public testing::TestWithParam<TBadBitmap> {};

TEST_P(BitmapBadFiles, AreRefused) {
  // Five 4-bit pixels take 3 bytes, padded to 4, so three rows are 12 bytes. CutInThePixels
  // removes 10 of them and leaves 2.
  TBitmap Source(5, 3);
  Source.SetPixelFormat(pf4bit);
  std::vector<std::uint8_t> Bytes = Source.SaveToBytes();
  GetParam().Damage(Bytes);
  // A different size from the source, so a width of 2 afterwards shows that the refused load did
  // not resize the target.
  TBitmap Target(2, 2);
  EXPECT_THROW(Target.LoadFromBytes(Bytes), EInvalidGraphic);
  EXPECT_EQ(Target.Width(), 2);
}

INSTANTIATE_TEST_SUITE_P(Damage, BitmapBadFiles, testing::ValuesIn(BadBitmaps),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BitmapLimits, HugeSizesFailCleanlyWithoutAllocating) {
  std::size_t Requested = 0;
  // Notes the size of each request before serving it, so that the test can tell a size refused up
  // front from one that was tried.
  const TPixelAllocator Old = SetPixelAllocator([&](std::size_t Bytes) {
    Requested = Bytes;
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[Bytes]);
  });
  // Both bitmaps are made before Requested is reset, so whatever their construction asks for does
  // not count. The negative width of the second is taken as 0.
  TBitmap B(10, 10);
  TBitmap Small(-1, 5);
  EXPECT_EQ(Small.Width(), 0);
  Requested = 0;
  // 31623 is the smallest side whose square exceeds 10^9: 31623 * 31623 = 1,000,014,129.
  EXPECT_THROW(B.SetSize(31623, 31623), EOutOfMemory);  // 10^9 pixels
  // Only 400,000 pixels, so here it is the length of one side that is refused, not the area. The
  // next line does the same with the height.
  EXPECT_THROW(B.SetSize(40000, 10), EOutOfMemory);
  EXPECT_THROW(Small.SetSize(5, 70000), EOutOfMemory);
  EXPECT_THROW(TBitmap(20000, 20000), EOutOfMemory);
  EXPECT_EQ(Requested, 0u) << "asked the allocator for " << Requested << " bytes";
  EXPECT_EQ(B.Width(), 10);
  // The installed allocator holds a reference to the local Requested, so it must be replaced
  // before the test returns.
  SetPixelAllocator(Old);
}

TEST(BitmapLimits, HostilePngHeaderIsCheckedBeforeDecoding) {
  // The checksum of the header chunk is not updated to match the new size, so the test expects the
  // size to be judged before the checksum.
  std::vector<std::uint8_t> Png = TBitmap(3, 3).SaveToPngBytes();
  // IHDR width and height (big-endian) claim 30000 x 30000.
  for (std::size_t At : {16u, 20u}) {
    Png[At] = 0;
    Png[At + 1] = 0;
    Png[At + 2] = 0x75;
    Png[At + 3] = 0x30;
  }
  TBitmap B;
  EXPECT_THROW(B.LoadFromBytes(Png), EOutOfMemory);
}

// A 32 x 16 picture, red on the left, blue on the right.
std::vector<std::uint8_t> RedBlueJpeg(repchart_test::TJpegOptions Options = {}) {
  // The callback gives colours as 0xRRGGBB, the reverse of TColor, where red is the low byte. The
  // colours meet at column 16, a multiple of the 8-pixel JPEG block, so no block mixes the two.
  return repchart_test::JpegBytes(
      32, 16, [](int X, int) { return X < 16 ? 0xFF0000u : 0x0000FFu; }, Options);
}

struct TJpegCase {
  const char* Name;
  repchart_test::TJpegOptions Options;
  TColor Left, Right;
};
// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the bytes of the struct.
void PrintTo(const TJpegCase& C, std::ostream* Out) { *Out << C.Name; }

class BitmapJpeg : public testing::TestWithParam<TJpegCase> {};

TEST_P(BitmapJpeg, ReadsItsPixelsThroughThePicture) {
  const TJpegCase& C = GetParam();
  TPicture P;
  P.LoadFromBytes(RedBlueJpeg(C.Options));
  // The picture picks the class of its graphic from the bytes; a JPEG is expected to arrive as a
  // plain bitmap.
  auto* B = dynamic_cast<TBitmap*>(P.Graphic());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Width(), 32);
  EXPECT_EQ(B->Height(), 16);
  // Columns 4 and 28 are well away from the colour edge at 16, and the tolerance of 12 allows for
  // lossy compression.
  EXPECT_TRUE(Near(B->Canvas()->Pixels(4, 8), C.Left, 12)) << Hex(B->Canvas()->Pixels(4, 8));
  EXPECT_TRUE(Near(B->Canvas()->Pixels(28, 8), C.Right, 12)) << Hex(B->Canvas()->Pixels(28, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BitmapJpeg,
    testing::Values(TJpegCase{"Baseline", {}, clRed, clBlue},
                    TJpegCase{"Progressive", {.Progressive = true}, clRed, clBlue},
                    // Grey takes the low byte: 0x00 on the left, 0xFF on the right.
                    TJpegCase{"Gray", {.Gray = true}, clBlack, clWhite}),
    [](const testing::TestParamInfo<TJpegCase>& I) { return I.param.Name; });

TEST(BitmapJpegErrors, DamageIsAnErrorAndAHugeSizeIsRefusedBeforeDecoding) {
  const std::vector<std::uint8_t> Good = RedBlueJpeg();
  TBitmap B(3, 3);
  // Returns the text of the refusal, or "(read)" if the load succeeds, which equals none of the
  // expected messages. An exception of another type passes through and fails the test.
  auto Message = [&B](const std::vector<std::uint8_t>& Bytes) {
    try {
      B.LoadFromBytes(Bytes);
    } catch (const EInvalidGraphic& E) {
      return std::string(E.what());
    }
    return std::string("(read)");
  };
  // Cut in the middle of the pixels: the decoder's warning is an error.
  EXPECT_EQ(Message({Good.begin(), Good.begin() + static_cast<long>(Good.size() / 2)}),
            "JPEG image is not valid: Premature end of JPEG file");
  // Three bytes are just the start marker, FF D8, and the first byte of the next marker. That is
  // still enough for the data to be taken as a JPEG, so the message comes from the decoder.
  EXPECT_EQ(Message({Good.begin(), Good.begin() + 3}),
            "JPEG image is not valid: Premature end of JPEG file");
  EXPECT_EQ(B.Width(), 3);  // a refused file leaves the picture as it was
  // The frame header (FF C0: length, precision, height, width) claims
  // 60000 x 60000 pixels.
  std::vector<std::uint8_t> Huge = Good;
  // The highest byte written is I + 8, which the loop condition keeps in range. From the marker at
  // I, the length is at I + 2, the precision at I + 4, the height at I + 5 and the width at I + 7.
  // 0xEA60 is 60000.
  for (std::size_t I = 0; I + 9 < Huge.size(); ++I)
    if (Huge[I] == 0xFF && Huge[I + 1] == 0xC0) {
      for (std::size_t At : {I + 5, I + 7}) {
        Huge[At] = 0xEA;
        Huge[At + 1] = 0x60;
      }
      break;
    }
  EXPECT_THROW(B.LoadFromBytes(Huge), EOutOfMemory);
}

TEST(BitmapLimits, FailedAllocationKeepsThePicture) {
  TBitmap B(8, 8);
  B.Canvas()->SetPixels(1, 1, clRed);
  // A null pointer is how an allocator reports that there is no memory.
  const TPixelAllocator Old =
      SetPixelAllocator([](std::size_t) { return std::unique_ptr<std::uint8_t[]>(); });
  EXPECT_THROW(B.SetSize(100, 100), EOutOfMemory);
  SetPixelAllocator(Old);
  EXPECT_EQ(B.Width(), 8);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clRed);
}

TEST(BitmapResize, KeepsPixelsThatStillFitAndCanvasFollows) {
  TBitmap B(4, 4);
  B.Canvas()->SetPixels(1, 1, clBlue);
  B.SetSize(10, 6);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clBlue);
  // Outside the old 4 x 4 area: pixels gained by growing are white.
  EXPECT_EQ(B.Canvas()->Pixels(8, 5), clWhite);
  B.Canvas()->SetPixels(9, 5, clRed);  // the canvas draws on the new pixels
  EXPECT_EQ(B.Canvas()->Pixels(9, 5), clRed);
}

TEST(BitmapDraw, TransparentColourIsLeftOut) {
  TBitmap Icon(10, 10);
  Icon.Canvas()->Brush()->SetColor(clOlive);
  Icon.Canvas()->FillRect(Rect(0, 0, 10, 10));
  Icon.Canvas()->Brush()->SetColor(clRed);
  Icon.Canvas()->FillRect(Rect(3, 3, 7, 7));
  Icon.SetTransparent(true);
  TBitmap Target(20, 20);
  // Drawn at (5, 5), the icon's pixel (1, 1) lands on (6, 6) and its (4, 4) on (9, 9). The first
  // is olive, the colour of the icon's lower-left pixel, and is left out; the second is red.
  Target.Canvas()->Draw(5, 5, &Icon);
  EXPECT_EQ(Target.Canvas()->Pixels(6, 6), clWhite);
  EXPECT_EQ(Target.Canvas()->Pixels(9, 9), clRed);
}

TEST(BitmapDraw, StretchDrawScales) {
  TBitmap Tile(2, 2);
  Tile.Canvas()->SetPixels(0, 0, clRed);
  TBitmap Target(20, 20);
  // Each tile pixel becomes a 10 x 10 block. The samples at 2 and 17 keep clear of the seam at 10,
  // where scaling may blend colours.
  Target.Canvas()->StretchDraw(Rect(0, 0, 20, 20), &Tile);
  EXPECT_TRUE(Near(Target.Canvas()->Pixels(2, 2), clRed));
  EXPECT_TRUE(Near(Target.Canvas()->Pixels(17, 17), clWhite));
}

TEST(SafeFiles, FailedWriteLeavesNoFileBehind) {
  const repchart_test::TScratchDir Dir;
  int Blocks = 0;
  const TFileBlockWriter Old =
      SetFileBlockWriter([&](std::FILE* File, const void* Data, std::size_t Size) {
        // Half of the first block reaches the disk, then the disk is full.
        if (++Blocks == 1) std::fwrite(Data, 1, Size / 2, File);
        // This text has no file name in it, so finding "picture.bmp" in the caught message shows
        // that the save added it.
        throw EFCreateError("no space left on device");
      });
  TBitmap B(50, 50);
  try {
    B.SaveToFile(Dir / "picture.bmp");
    ADD_FAILURE() << "the save did not fail";
  } catch (const EFCreateError& E) {
    EXPECT_NE(std::string(E.what()).find("picture.bmp"), std::string::npos) << E.what();
  }
  TMetafile M;
  { TMetafileCanvas(&M).Rectangle(0, 0, 10, 10); }
  // Blocks is past 1 once the first save has reached the writer, so this save fails without
  // writing a single byte.
  EXPECT_THROW(M.SaveToFile(Dir / "picture.pdf"), EFCreateError);
  SetFileBlockWriter(Old);
  // Empty means that neither the target nor a temporary file under another name is left.
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  B.SaveToFile(Dir / "picture.bmp");  // and with a working disk it is there
  EXPECT_TRUE(std::filesystem::exists(Dir / "picture.bmp"));
}

TEST(SafeFiles, OverwriteReplacesTheWholeFile) {
  const repchart_test::TScratchDir Dir;
  TBitmap(100, 100).SaveToFile(Dir / "a.bmp");
  TBitmap(2, 2).SaveToFile(Dir / "a.bmp");
  TBitmap Back;
  Back.LoadFromFile(Dir / "a.bmp");
  EXPECT_EQ(Back.Width(), 2);
}

TEST(BitmapErrors, MessagesNameTheFile) {
  const repchart_test::TScratchDir Dir;
  const std::vector<std::uint8_t> Junk = {'n', 'o', 'p', 'e'};
  WriteFileAtomically(Dir / "junk.bmp", Junk);
  TBitmap B;
  try {
    B.LoadFromFile(Dir / "junk.bmp");
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()).find("junk.bmp"), std::string::npos) << E.what();
  }
  // A file that cannot be opened has its own exception type, apart from one whose content is
  // refused.
  EXPECT_THROW(B.LoadFromFile(Dir / "missing.bmp"), EFOpenError);
}

}  // namespace

namespace {

// Random damage to real files: each load either reads a picture or refuses
// the bytes with an exception; it never reads outside them (the sanitizer
// build checks that).
TEST(PictureBytes, RandomDamageIsReadOrRefused) {
  // A fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 Random(20261222);
  TOwned<TBitmap> Source = Stripes();
  std::vector<std::vector<std::uint8_t>> Seeds;
  // The last format, 32-bit, stays set on Source and is the one used for the PNG seed and for the
  // picture drawn into the metafile.
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    Source->SetPixelFormat(F);
    Seeds.push_back(Source->SaveToBytes());
  }
  Seeds.push_back(Source->SaveToPngBytes());
  Seeds.push_back(RedBlueJpeg());
  Seeds.push_back(RedBlueJpeg({.Progressive = true}));
  TMetafile M;
  {
    // The canvas has a scope of its own, so the recording is complete before M is saved.
    TMetafileCanvas C(&M);
    C.Rectangle(0, 0, 20, 20);
    C.TextOut(2, 2, "Sales");
    const TPoint Line[] = {{0, 0}, {5, 9}, {12, 3}};
    C.Polyline(Line);
    C.Draw(1, 1, Source.get());
  }
  Seeds.push_back(M.SaveToBytes());
  int Read = 0, Refused = 0;
  for (int I = 0; I < 600; ++I) {
    // There are ten seeds, so each gets 60 of the 600 rounds. The copy keeps the damage of one
    // round out of the next.
    std::vector<std::uint8_t> Bytes = Seeds[I % Seeds.size()];
    const int Changes = 1 + static_cast<int>(Random() % 4);
    for (int K = 0; K < Changes; ++K) {
      const std::size_t At = Random() % Bytes.size();
      // Three kinds of damage: a byte replaced, one bit flipped, or everything from At onwards cut
      // off.
      switch (Random() % 3) {
        case 0: Bytes[At] = static_cast<std::uint8_t>(Random()); break;
        case 1: Bytes[At] ^= static_cast<std::uint8_t>(1u << (Random() % 8)); break;
        default: Bytes.erase(Bytes.begin() + static_cast<long>(At), Bytes.end()); break;
      }
      // A cut at 0 empties the data, and the next change would then take a remainder by zero.
      if (Bytes.empty()) Bytes.push_back(0);
    }
    TPicture P;
    try {
      P.LoadFromBytes(Bytes);
      TBitmap Target(30, 30);
      // Drawing belongs to the check: a graphic that loads but throws while being drawn counts as
      // refused.
      Target.Canvas()->StretchDraw(Rect(0, 0, 30, 30), P.Graphic());
      ++Read;
    } catch (const Exception&) {
      ++Refused;
    }
  }
  // Both counts must be above zero, or the rounds would have exercised just one of the two
  // outcomes.
  EXPECT_GT(Refused, 0);
  EXPECT_GT(Read, 0);
}

}  // namespace
