// UTF-8 <-> UTF-16 for the wide variants of the property editors' texts.
#pragma once

#include <string>

namespace designide_detail {
// Malformed input becomes U+FFFD rather than being dropped silently.
std::u16string Utf8ToUtf16(const std::string& Text);
std::string Utf16ToUtf8(const std::u16string& Text);
}  // namespace designide_detail
