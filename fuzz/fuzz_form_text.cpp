// The form reader on text forms (and anything else: the reader decides the
// format by content).
#include "FormRead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzzing::CheckFormRead(std::string(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
