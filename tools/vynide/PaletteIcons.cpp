#include "PaletteIcons.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <vector>

#include "vcl/Streams.h"
#include "vcl/System.h"

namespace {

std::uint32_t U32(const std::uint8_t* D) {
  return D[0] | D[1] << 8 | D[2] << 16 | static_cast<std::uint32_t>(D[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* D) { return static_cast<std::uint16_t>(D[0] | D[1] << 8); }

}  // namespace

std::string PaletteIconPng(const std::uint8_t* Data, std::size_t Size, const std::string& Name) {
  auto Bad = [&Name](const std::string& Why) {
    throw EInvalidOperation("The palette image " + Name + " is not a usable bitmap: " + Why);
  };
  if (Size < 40 || U32(Data) < 40) Bad("no bitmap header");
  const std::uint32_t HeaderSize = U32(Data);
  const auto Width = static_cast<std::int32_t>(U32(Data + 4));
  const auto Height = static_cast<std::int32_t>(U32(Data + 8));
  const int Bits = U16(Data + 14);
  if (U32(Data + 16) != 0) Bad("compressed");
  if (Width <= 0 || Width > 256 || Height == 0 || Height > 256 || Height < -256) Bad("size");
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24)
    Bad(std::to_string(Bits) + " bits per pixel");
  const int Rows = Height < 0 ? -Height : Height;
  std::uint32_t Colours = Bits <= 8 ? U32(Data + 32) : 0;
  if (Bits <= 8 && Colours == 0) Colours = 1U << Bits;
  if (Colours > 256) Bad("colour table");
  const std::size_t TableAt = HeaderSize;
  const std::size_t PixelsAt = TableAt + 4 * static_cast<std::size_t>(Colours);
  const std::size_t Stride = ((static_cast<std::size_t>(Width) * Bits + 31) / 32) * 4;
  if (PixelsAt + Stride * Rows > Size) Bad("the pixels are cut short");

  // RGB of the pixel at X, Y from the top.
  auto Rgb = [&](int X, int Y) -> std::uint32_t {
    int Stored = Height > 0 ? Rows - 1 - Y : Y;
    const std::uint8_t* Row = Data + PixelsAt + Stride * Stored;
    std::uint32_t Index;
    switch (Bits) {
      case 24:
        return static_cast<std::uint32_t>(Row[3 * X + 2]) << 16 | Row[3 * X + 1] << 8 | Row[3 * X];
      case 8: Index = Row[X]; break;
      case 4: Index = X % 2 == 0 ? Row[X / 2] >> 4 : Row[X / 2] & 0x0F; break;
      default: Index = (Row[X / 8] >> (7 - X % 8)) & 1; break;
    }
    if (Index >= Colours) Bad("a pixel outside the colour table");
    const std::uint8_t* E = Data + TableAt + 4 * Index;
    return static_cast<std::uint32_t>(E[2]) << 16 | E[1] << 8 | E[0];
  };

  const std::uint32_t Transparent = Rgb(0, Rows - 1);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Rows);
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    throw EOutOfMemory("Cannot make the image of " + Name);
  }
  cairo_surface_flush(Surface);
  unsigned char* Pixels = cairo_image_surface_get_data(Surface);
  const int OutStride = cairo_image_surface_get_stride(Surface);
  for (int Y = 0; Y < Rows; ++Y)
    for (int X = 0; X < Width; ++X) {
      std::uint32_t C = Rgb(X, Y);
      auto* Out = reinterpret_cast<std::uint32_t*>(Pixels + Y * OutStride) + X;
      *Out = C == Transparent ? 0 : 0xFF000000U | C;  // premultiplied: opaque or nothing
    }
  cairo_surface_mark_dirty(Surface);

  std::string Png;
  auto WriteBlock = [](void* Closure, const unsigned char* Bytes, unsigned int Length) {
    static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Bytes), Length);
    return CAIRO_STATUS_SUCCESS;
  };
  const cairo_status_t Status = cairo_surface_write_to_png_stream(Surface, WriteBlock, &Png);
  cairo_surface_destroy(Surface);
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EOSError("Cannot make the image of " + Name + ": " + cairo_status_to_string(Status));
  return Png;
}

void WritePaletteIcon(const std::uint8_t* Data, std::size_t Size, const std::string& Name,
                      const std::filesystem::path& FileName) {
  const std::string Png = PaletteIconPng(Data, Size, Name);
  WriteFileAtomically(FileName,
                      std::span(reinterpret_cast<const std::uint8_t*>(Png.data()), Png.size()));
}
