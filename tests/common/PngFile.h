// Reading a PNG file's size and pixels with cairo, the project's own drawing
// library, so that tests need no image tool.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace repchart_test {

// Decodes a PNG once, in the constructor of TPngFile, into a vector of 32-bit ARGB words laid out
// row by row, so that no cairo surface outlives the construction. Pixel takes one of these words
// apart into a TRgba and undoes the premultiplication there, and ToString writes such a colour as
// text.
struct TRgba {
  int R = 0, G = 0, B = 0, A = 0;  // 0..255 each, not premultiplied
  bool operator==(const TRgba&) const = default;
};

inline std::string ToString(const TRgba& C) {
  return "rgba(" + std::to_string(C.R) + "," + std::to_string(C.G) + "," + std::to_string(C.B) + "," +
         std::to_string(C.A) + ")";
}

class TPngFile {
 public:
  // Raises std::runtime_error when File is not a PNG that cairo reads.
  explicit TPngFile(const std::filesystem::path& File) {
    cairo_surface_t* Surface = cairo_image_surface_create_from_png(File.c_str());
    if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
      const std::string Why = cairo_status_to_string(cairo_surface_status(Surface));
      cairo_surface_destroy(Surface);
      throw std::runtime_error(File.string() + ": not a readable PNG (" + Why + ")");
    }
    // cairo may load the PNG in another pixel format, RGB24 for instance. Painting it onto an
    // ARGB32 surface lets the loop below read four bytes a pixel whatever the file held.
    cairo_surface_t* Argb =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(Surface),
                                   cairo_image_surface_get_height(Surface));
    cairo_t* Cr = cairo_create(Argb);
    cairo_set_source_surface(Cr, Surface, 0, 0);
    // SOURCE copies colour and alpha as they are instead of blending them with the target.
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
    // cairo wants pending drawing flushed before the pixels are read directly.
    cairo_surface_flush(Argb);
    FWidth = cairo_image_surface_get_width(Argb);
    FHeight = cairo_image_surface_get_height(Argb);
    const int Stride = cairo_image_surface_get_stride(Argb);
    const unsigned char* Data = cairo_image_surface_get_data(Argb);
    FPixels.resize(static_cast<std::size_t>(FWidth) * FHeight);
    // Rows start Stride bytes apart in cairo's memory, while FPixels is packed with FWidth words a
    // row.
    for (int Y = 0; Y < FHeight; ++Y)
      for (int X = 0; X < FWidth; ++X)
        FPixels[static_cast<std::size_t>(Y) * FWidth + X] =
            *reinterpret_cast<const std::uint32_t*>(Data + Y * Stride + X * 4);
    cairo_surface_destroy(Argb);
  }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TRgba Pixel(int X, int Y) const {
    const std::uint32_t P = FPixels.at(static_cast<std::size_t>(Y) * FWidth + X);
    TRgba C{static_cast<int>(P >> 16 & 0xFF), static_cast<int>(P >> 8 & 0xFF),
            static_cast<int>(P & 0xFF), static_cast<int>(P >> 24)};
    if (C.A != 0 && C.A != 255) {  // cairo keeps colours premultiplied by alpha
      // Adding half the divisor rounds to the nearest value: 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. Alpha 0 is left out because it would divide by zero.
      C.R = (C.R * 255 + C.A / 2) / C.A;
      C.G = (C.G * 255 + C.A / 2) / C.A;
      C.B = (C.B * 255 + C.A / 2) / C.A;
    }
    return C;
  }

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint32_t> FPixels;  // cairo's ARGB32, premultiplied
};

}  // namespace repchart_test
