/*
 * Converts text between UTF-8 and UTF-16 by decoding one code point at a time and encoding it
 * again through the two Append helpers. The helpers do not validate, so both converters replace
 * bad input before calling them.
 */
#include "TextConvert.h"

#include <cstdint>

namespace designide_detail {

namespace {
constexpr char32_t Replacement = 0xFFFD;

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

void AppendUtf16(std::u16string& Out, char32_t C) {
  if (C < 0x10000) {
    Out += static_cast<char16_t>(C);
  } else {
    // The 20 bits left after the subtraction are split in halves: U+1F600 leaves 0xF600, giving
    // 0xD83D and 0xDE00.
    C -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (C >> 10));
    Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
  }
}
}  // namespace

std::u16string Utf8ToUtf16(const std::string& Text) {
  std::u16string Out;
  // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
  Out.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    const auto Lead = static_cast<unsigned char>(Text[I]);
    int Extra = 0;
    char32_t C = 0;
    // Smallest value allowed for the sequence length; it rejects overlong forms such as C0 80,
    // which decodes to 0 but needs at least 0x80.
    char32_t Min = 0;
    if (Lead < 0x80) {
      C = Lead;
    } else if ((Lead & 0xE0) == 0xC0) {
      Extra = 1, C = Lead & 0x1F, Min = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Extra = 2, C = Lead & 0x0F, Min = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Extra = 3, C = Lead & 0x07, Min = 0x10000;
    } else {
      AppendUtf16(Out, Replacement);
      ++I;
      continue;
    }
    std::size_t J = I + 1;
    bool Ok = true;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. On a break J
    // stays on the offending byte, so E2 82 41 becomes one U+FFFD followed by "A".
    for (int K = 0; K < Extra; ++K, ++J) {
      if (J >= Text.size() || (static_cast<unsigned char>(Text[J]) & 0xC0) != 0x80) {
        Ok = false;
        break;
      }
      C = (C << 6) | (static_cast<unsigned char>(Text[J]) & 0x3F);
    }
    if (!Ok || C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
      AppendUtf16(Out, Replacement);
      I = J;  // resume at the byte that broke the sequence, or after it
      continue;
    }
    AppendUtf16(Out, C);
    I = J;
  }
  return Out;
}

std::string Utf16ToUtf8(const std::u16string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    char32_t C = Text[I];
    // The length test must precede the read of the next unit; a high surrogate at the end of the
    // text falls through to the replacement branch.
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      // Skips the low surrogate just consumed, which would otherwise be taken for a lone one.
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = Replacement;  // a lone surrogate
    }
    AppendUtf8(Out, C);
  }
  return Out;
}

}  // namespace designide_detail
