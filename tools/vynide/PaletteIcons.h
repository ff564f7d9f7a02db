// Palette button images: the platform's device-independent bitmaps (a
// BITMAPINFOHEADER, a colour table and bottom-up rows, no file header) as
// PNG files with the lower-left pixel's colour transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The image as PNG bytes; EInvalidOperation naming Name for bytes that are
// no such bitmap.
std::string PaletteIconPng(const std::uint8_t* Data, std::size_t Size, const std::string& Name);
// Raises EInvalidOperation naming Name for bytes that are no such bitmap,
// EOSError when the file cannot be written (no half-written file is left).
void WritePaletteIcon(const std::uint8_t* Data, std::size_t Size, const std::string& Name,
                      const std::filesystem::path& FileName);
