// Binary -> text converter. A binary form that converts gives a text that
// converts to a binary whose text is the same again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vcl/Filer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string Binary(reinterpret_cast<const char*>(Data), Size);
  if (Binary.rfind("TPF0", 0) != 0) Binary.insert(0, "TPF0");
  std::string Text;
  try {
    Text = ObjectBinaryToText(Binary, "fuzz.bin");
  } catch (const Exception&) {
    return 0;
  }
  std::string Again;
  try {
    Again = ObjectBinaryToText(ObjectTextToBinary(Text, "fuzz.txt"), "fuzz.bin2");
  } catch (const Exception& E) {
    std::fprintf(stderr, "converted text does not convert back: %s\n%s\n", E.what(), Text.c_str());
    std::abort();
  }
  if (Again != Text) {
    std::fprintf(stderr, "text changed on a round trip:\n--- first\n%s\n--- second\n%s\n",
                 Text.c_str(), Again.c_str());
    std::abort();
  }
  return 0;
}
