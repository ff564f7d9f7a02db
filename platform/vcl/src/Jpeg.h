// JPEG decoding with libjpeg(-turbo), for TBitmap. Input is outside data:
// every failure of the decoder, its warnings (a file cut short) included,
// is an EInvalidGraphic, and the image's size is checked before pixel
// memory is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vcl_jpeg {

bool IsJpeg(std::span<const std::uint8_t> Data);

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;  // rows of Width * 3 bytes, top down
};

// CheckSize(Width, Height) runs once the header is read and may throw to
// refuse the size; nothing else is allocated for pixels before it.
TRgbImage DecodeJpeg(std::span<const std::uint8_t> Data,
                     const std::function<void(int, int)>& CheckSize);

}  // namespace vcl_jpeg
