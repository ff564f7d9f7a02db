// The form reader on binary forms: the input follows the "TPF0" signature,
// so every input takes the binary path.
#include "FormRead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  if (Bytes.rfind("TPF0", 0) != 0) Bytes.insert(0, "TPF0");
  fuzzing::CheckFormRead(std::move(Bytes));
  return 0;
}
