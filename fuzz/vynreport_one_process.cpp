// The command-line fuzzer runs vynreport's main in one process. Printing
// with workers would run this fuzzer binary again as a worker, and the PDF
// join is built on qpdf, whose headers clang 14 does not compile as C++20
// (a std::vector of a class not yet complete, in a defaulted destructor).
// So here every call into them says that it is not part of this build, and
// the options that lead to them are still parsed by the real main.
#include "Parallel.h"
#include "PdfParts.h"
#include "vcl/System.h"

namespace {
[[noreturn]] void NotHere(const char* What) {
  throw Exception(std::string(What) + " is not part of the command-line fuzzer's build");
}
}  // namespace

int CoresAvailable() { return 1; }
TWorkerTask ParseWorkerTask(const std::string&) { NotHere("a worker"); }
void RunWorker(TLoadedReport&, const TWorkerTask&, bool, bool, int) { NotHere("a worker"); }
void PrintInParallel(const TParallelPrint&, int, const std::vector<int>&,
                     std::chrono::system_clock::time_point) {
  NotHere("printing with workers");
}
TPageSpan ShardPages(int, int, int) { NotHere("printing a shard"); }
std::pair<int, int> SpanRecords(const TPageSpan&, int, const std::vector<int>&) {
  NotHere("printing a shard");
}
std::string ReportIdentity(const std::string&, const std::vector<std::string>&, int) {
  NotHere("printing a shard");
}
TPartExtras ExtrasOf(const TQRPrinter&) { NotHere("printing a shard"); }
void WriteShardPart(const std::filesystem::path*, const TShardRecord&, const TPartExtras&,
                    const std::filesystem::path&) {
  NotHere("printing a shard");
}
void JoinShardParts(const std::vector<std::filesystem::path>&, const std::filesystem::path&) {
  NotHere("joining shards");
}
