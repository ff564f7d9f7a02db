// JPEG decoding with libjpeg(-turbo), for TBitmap. Input is outside data:
// every failure of the decoder, its warnings (a file cut short) included,
// is an EInvalidGraphic, and the image's size is checked before pixel
// memory is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace vcl_jpeg {

bool IsJpeg(std::span<const std::uint8_t> Data);

// Where decoded rows go: Height rows of Width pixels, each a 32-bit word
// 0xFFRRGGBB in the machine's byte order (cairo's RGB24), Stride bytes apart.
struct TRows {
  std::uint8_t* First = nullptr;
  std::size_t Stride = 0;
};

// Target(Width, Height) runs once the header is read and hands out the rows;
// it may throw to refuse the size. Nothing is allocated for pixels before it.
void DecodeJpeg(std::span<const std::uint8_t> Data, const std::function<TRows(int, int)>& Target);

}  // namespace vcl_jpeg
