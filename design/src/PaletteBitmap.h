// The palette image of TQRCHART: a report page with a pie chart on olive.
//
// The picture is kept as 24 rows of 24 palette indices (one hex digit per
// pixel, top row first) and turned at compile time into the platform's
// device-independent bitmap: a 40-byte BITMAPINFOHEADER, the 16-colour VGA
// palette, and 24 rows of 12 bytes stored bottom-up, the left pixel of each
// byte in its high half. The host takes the lower-left pixel's colour
// (olive) as transparent.
//
//   0 black   1 maroon  2 green   3 olive   4 navy  5 purple  6 teal  7 grey
//   8 silver  9 red     A lime    B yellow  C blue  D fuchsia E aqua  F white
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace PaletteBitmap {

inline constexpr int Side = 24;

inline constexpr const char* Rows[Side] = {
    "333333333333333333333333", "3FFFFFFFFFFFFFF333333333", "3FFFFFFFFFFFFFF033333333",
    "3FF4F44444444FF033333333", "3FFFFFFFFFFFFFF033333333", "3FF0000000000FF033333333",
    "3FFFFFFFFFFFFFF033333333", "3FF0F00000000FF033333333", "3FFFFFFFFFFFFFF033333333",
    "3FF0F00000000FF033333333", "3FFFFFFFFFFFFFF033333333", "3FF0F00000000FF070733333",
    "3FFFFFFFFFFFFF07CCC70333", "3FF0F000000000CCCCCCC033", "3FFFFFFFFFFF0BBCCCCCCA03",
    "3FFFFFFFFFFF7BBBCCCCAA73", "3FFFFFFFFFF7BBBBBCCAAAA7", "3FFFFFFFFFF0BBBBBAAAAAA0",
    "330000000007BBBB99AAAAA7", "3333333333337BB9999AAA73", "3333333333330B999999AA03",
    "333333333333309999999033", "333333333333330799970333", "333333333333333370733333",
};

inline constexpr std::size_t HeaderSize = 40;
inline constexpr std::size_t PaletteSize = 16 * 4;
inline constexpr std::size_t RowBytes = Side / 2;  // already a multiple of 4
inline constexpr std::size_t PixelBytes = RowBytes * Side;
inline constexpr std::size_t Size = HeaderSize + PaletteSize + PixelBytes;

// RGB of the VGA palette in its usual order; stored as blue, green, red, 0.
inline constexpr std::uint32_t Vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                          0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  throw "a palette index must be a hex digit";  // fails the constant evaluation
}

constexpr void Put32(std::array<std::uint8_t, Size>& B, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}
constexpr void Put16(std::array<std::uint8_t, Size>& B, std::size_t At, std::uint16_t V) {
  B[At] = static_cast<std::uint8_t>(V);
  B[At + 1] = static_cast<std::uint8_t>(V >> 8);
}

constexpr std::array<std::uint8_t, Size> Make() {
  std::array<std::uint8_t, Size> B{};
  Put32(B, 0, HeaderSize);   // biSize
  Put32(B, 4, Side);         // biWidth
  Put32(B, 8, Side);         // biHeight: positive, rows bottom-up
  Put16(B, 12, 1);           // biPlanes
  Put16(B, 14, 4);           // biBitCount
  Put32(B, 16, 0);           // biCompression: BI_RGB
  Put32(B, 20, PixelBytes);  // biSizeImage
  // biXPelsPerMeter, biYPelsPerMeter, biClrUsed (0: all 16), biClrImportant stay 0.
  for (int I = 0; I < 16; ++I) {
    std::size_t At = HeaderSize + 4 * I;
    B[At] = static_cast<std::uint8_t>(Vga[I]);            // blue
    B[At + 1] = static_cast<std::uint8_t>(Vga[I] >> 8);   // green
    B[At + 2] = static_cast<std::uint8_t>(Vga[I] >> 16);  // red
  }
  for (int Row = 0; Row < Side; ++Row) {
    const char* Text = Rows[Side - 1 - Row];  // the bottom row is stored first
    for (int X = 0; X < Side; X += 2) {
      if (Text[X] == 0 || Text[X + 1] == 0) throw "a palette row is shorter than 24 pixels";
      std::size_t At = HeaderSize + PaletteSize + Row * RowBytes + X / 2;
      B[At] = static_cast<std::uint8_t>(HexDigit(Text[X]) << 4 | HexDigit(Text[X + 1]));
    }
    if (Text[Side] != 0) throw "a palette row is longer than 24 pixels";
  }
  return B;
}

inline constexpr std::array<std::uint8_t, Size> Bytes = Make();
static_assert(Bytes.size() == 392);

}  // namespace PaletteBitmap
