// Text -> binary converter. A text that converts must come back from binary
// as a text that converts to the same binary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vcl/Filer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  std::string Binary;
  try {
    Binary = ObjectTextToBinary(Text, "fuzz.dfm");
  } catch (const Exception&) {
    return 0;
  }
  std::string Back;
  std::string Again;
  try {
    Back = ObjectBinaryToText(Binary, "fuzz.bin");
    Again = ObjectTextToBinary(Back, "fuzz.txt");
  } catch (const Exception& E) {
    std::fprintf(stderr, "converted form does not convert back: %s\n", E.what());
    std::abort();
  }
  if (Again != Binary) {
    std::fprintf(stderr, "binary form changed on a round trip through text:\n%s\n", Back.c_str());
    std::abort();
  }
  return 0;
}
