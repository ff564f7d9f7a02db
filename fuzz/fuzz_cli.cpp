// vynreport's whole command line: the input is its arguments, separated by
// NUL bytes. The tool's own main (renamed at build time) parses them and runs
// what they ask for, in the fuzzer's scratch folder; it must answer with
// status 0, 1 or 2 and never crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int VynReportMain(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Args{"vynreport"};
  std::string Current;
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0) {
      Args.push_back(Current);
      Current.clear();
    } else {
      Current += static_cast<char>(Data[I]);
    }
  }
  if (!Current.empty()) Args.push_back(Current);
  if (Args.size() > 32) return 0;  // long lines say nothing new
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const int Status = VynReportMain(static_cast<int>(Args.size()), Argv.data());
  if (Status < 0 || Status > 2) {
    std::fprintf(stderr, "vynreport exited with status %d\n", Status);
    std::abort();
  }
  return 0;
}
