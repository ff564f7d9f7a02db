// vynreport's --param NAME=VALUE parsing: refuses with EUsageError, or gives
// a name and value that spell the argument again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReportJob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Argument(reinterpret_cast<const char*>(Data), Size);
  std::pair<std::string, std::string> Param;
  try {
    Param = ParseParam(Argument);
  } catch (const EUsageError&) {
    return 0;
  }
  if (Param.first.empty() || Param.first + "=" + Param.second != Argument) {
    std::fprintf(stderr, "'%s' parsed as '%s' = '%s'\n", Argument.c_str(), Param.first.c_str(),
                 Param.second.c_str());
    std::abort();
  }
  return 0;
}
