// Writing JPEG files with libjpeg for tests: the project itself only reads
// them. The inputs here are always valid, so libjpeg's own error handling
// (which ends the program) never runs.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace repchart_test {

struct TJpegOptions {
  bool Progressive = false;
  bool Gray = false;
  int Quality = 95;
};

// A Width x Height picture whose pixel (X, Y) is Color(X, Y) as 0xRRGGBB.
inline std::vector<std::uint8_t> JpegBytes(int Width, int Height,
                                           const std::function<std::uint32_t(int, int)>& Color,
                                           TJpegOptions Options = {}) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Errors{};
  Info.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = Options.Gray ? 1 : 3;
  Info.in_color_space = Options.Gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Options.Quality, TRUE);
  if (Options.Progressive) jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  std::vector<std::uint8_t> Row(static_cast<std::size_t>(Width) * Info.input_components);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const std::uint32_t C = Color(X, Y);
      if (Options.Gray) {
        Row[X] = static_cast<std::uint8_t>(C & 0xFF);
      } else {
        Row[X * 3] = static_cast<std::uint8_t>(C >> 16);
        Row[X * 3 + 1] = static_cast<std::uint8_t>(C >> 8);
        Row[X * 3 + 2] = static_cast<std::uint8_t>(C);
      }
    }
    JSAMPROW Line = Row.data();
    jpeg_write_scanlines(&Info, &Line, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<std::uint8_t> Bytes(Buffer, Buffer + Size);
  std::free(Buffer);
  return Bytes;
}

}  // namespace repchart_test
