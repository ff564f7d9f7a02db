// Helpers for tests that look at rendered pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "vcl/Graphics.h"

namespace graphics_test {

// Channels differ by at most Tolerance.
inline bool Near(TColor A, TColor B, int Tolerance = 8) {
  return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance &&
         std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
         std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

inline std::string Hex(TColor C) { return ColorToString(C); }

// The bounding box of the pixels that differ from Background, if any.
inline std::optional<TRect> InkBox(TBitmap& B, TColor Background = clWhite, int Tolerance = 40) {
  std::optional<TRect> Box;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      if (Near(B.Canvas()->Pixels(X, Y), Background, Tolerance)) continue;
      if (!Box)
        Box = TRect{X, Y, X + 1, Y + 1};
      else
        Box = TRect{std::min(Box->Left, X), std::min(Box->Top, Y), std::max(Box->Right, X + 1),
                    std::max(Box->Bottom, Y + 1)};
    }
  return Box;
}

// Where tests leave pictures for people to look at.
inline std::filesystem::path OutputDir() {
  std::filesystem::path Dir = std::filesystem::path(REPCHART_BINARY_DIR) / "test-output" / "vcl";
  std::filesystem::create_directories(Dir);
  return Dir;
}

}  // namespace graphics_test
