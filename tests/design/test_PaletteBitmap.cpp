// The palette image TQRCHART that repchartide carries for the host's button.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vcl/Packages.h"

namespace {

// Reads a bitmap resource byte by byte and checks its header, its colour table and chosen pixels.
// SetUp finds the resource before each test and keeps it in Resource, which the reading helpers
// index directly; if an assertion fails there, GoogleTest does not run the test body.
// PalettePicture inherits all this and runs one test for each listed pixel.
class PaletteBitmap : public ::testing::Test {
 protected:
  void SetUp() override {
    TModuleHandle Package = FindPackage("repchartide");
    ASSERT_NE(Package, nullptr);
    Resource = FindResource(Package, RT_BITMAP, "TQRCHART", 1033);
    ASSERT_NE(Resource, nullptr);
  }

  std::uint32_t U32(std::size_t At) const {
    const std::uint8_t* D = Resource->Data;
    // Puts the little-endian bytes together one at a time, so the host's byte order and alignment
    // do not matter: 20 01 00 00 in hex gives 32 + 256 = 288. The top byte is made unsigned first,
    // since shifting a value of 128 or more by 24 would not fit an int.
    return D[At] | D[At + 1] << 8 | D[At + 2] << 16 | static_cast<std::uint32_t>(D[At + 3]) << 24;
  }
  std::uint16_t U16(std::size_t At) const {
    return static_cast<std::uint16_t>(Resource->Data[At] | Resource->Data[At + 1] << 8);
  }
  // The palette index of the pixel at X, Y counted from the top left; rows
  // are stored bottom-up, the left pixel of a byte in its high half.
  int Pixel(int X, int Y) const {
    // Skips the 40-byte header and 16 palette entries of 4 bytes. A row of 24 pixels at half a
    // byte each takes 12 bytes, already a multiple of 4, so it has no padding. X 17, Y 13 is at
    // 104 + 10 * 12 + 8 = 232, in the low half because 17 is odd.
    std::uint8_t Byte = Resource->Data[40 + 64 + (23 - Y) * 12 + X / 2];
    return X % 2 == 0 ? Byte >> 4 : Byte & 0x0F;
  }
  std::uint32_t PaletteRgb(int Index) const {
    // An entry is stored as blue, green, red and a spare byte, and is returned as 0xRRGGBB: 00 00
    // 80 00 in hex gives 0x800000.
    const std::uint8_t* E = Resource->Data + 40 + 4 * Index;
    return static_cast<std::uint32_t>(E[2]) << 16 | E[1] << 8 | E[0];
  }

  const TPackageResource* Resource = nullptr;
};

TEST_F(PaletteBitmap, IsA392ByteFourBitDibInEnglish) {
  EXPECT_EQ(Resource->Type, 2);
  EXPECT_EQ(Resource->Language, 1033);
  // Header 40, palette 64 and pixels 24 * 12 = 288 make 392. It is an ASSERT because the reads
  // below need those bytes to be there.
  ASSERT_EQ(Resource->Size, 392U);
  EXPECT_EQ(U32(0), 40U);    // header size
  EXPECT_EQ(U32(4), 24U);    // width
  EXPECT_EQ(U32(8), 24U);    // height, positive: bottom-up
  EXPECT_EQ(U16(12), 1);     // planes
  EXPECT_EQ(U16(14), 4);     // bits per pixel
  EXPECT_EQ(U32(16), 0U);    // BI_RGB
  EXPECT_EQ(U32(20), 288U);  // image size
  EXPECT_EQ(U32(24), 0U);    // resolution
  EXPECT_EQ(U32(28), 0U);
  EXPECT_EQ(U32(32), 0U);  // colours used: all 16
  EXPECT_EQ(U32(36), 0U);  // colours important
}

TEST_F(PaletteBitmap, CarriesTheVgaPaletteInItsOrder) {
  const std::uint32_t Vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int I = 0; I < 16; ++I) {
    EXPECT_EQ(PaletteRgb(I), Vga[I]) << "entry " << I;
    // The fourth byte of an entry is reserved and must be zero.
    EXPECT_EQ(Resource->Data[40 + 4 * I + 3], 0) << "entry " << I;
  }
}

struct TPixelCase {
  std::string Name;
  int X, Y;  // from the top left
  int Index;
};

// Positions in the Vga table above, not colours: Red is 9, whose entry is 0xFF0000.
constexpr int Black = 0, Olive = 3, Navy = 4, Grey = 7, Red = 9, Lime = 10, Yellow = 11, Blue = 12,
              White = 15;

class PalettePicture : public PaletteBitmap, public ::testing::WithParamInterface<TPixelCase> {};

TEST_P(PalettePicture, HasThePageAndPieWhereTheMotifPutsThem) {
  EXPECT_EQ(Pixel(GetParam().X, GetParam().Y), GetParam().Index);
}

// The four corners also prove the row order: X 0, Y 23 is the first pixel stored, at byte 104,
// while Y 0 is in the last row.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PalettePicture,
    ::testing::Values(
        TPixelCase{"LowerLeftIsOliveForTransparency", 0, 23, Olive},
        TPixelCase{"UpperLeftBackground", 0, 0, Olive},
        TPixelCase{"UpperRightBackground", 23, 0, Olive},
        TPixelCase{"LowerRightBackground", 23, 23, Olive}, TPixelCase{"PageIsWhite", 6, 8, White},
        TPixelCase{"TitleBulletIsNavy", 3, 3, Navy}, TPixelCase{"TitleLineIsNavy", 9, 3, Navy},
        TPixelCase{"FullLineIsBlack", 3, 5, Black}, TPixelCase{"BulletedLineBullet", 3, 9, Black},
        TPixelCase{"BulletedLineText", 8, 9, Black}, TPixelCase{"GapAfterBullet", 4, 9, White},
        TPixelCase{"RightShadow", 15, 6, Black}, TPixelCase{"LowerShadow", 6, 18, Black},
        TPixelCase{"PieTopIsBlue", 17, 13, Blue}, TPixelCase{"PieRightIsLime", 21, 16, Lime},
        TPixelCase{"PieBottomIsRed", 17, 21, Red}, TPixelCase{"PieLowerLeftIsYellow", 13, 17, Yellow},
        TPixelCase{"PieOutlineGrey", 12, 15, Grey}, TPixelCase{"PieOutlineBlack", 14, 12, Black}),
    [](const auto& Info) { return Info.param.Name; });

}  // namespace
