// A report form (text or binary) printed over the example database to a PDF,
// the whole way vynreport prints one: reading the form, --db, opening the
// queries, layout, charts and the PDF writer. It must print, or fail with an
// Exception and leave no PDF.
//
// The work per input is bounded by vynreport's own limits (a query's time,
// the page count) and by a deadline for the whole print, checked as it goes.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ReportJob.h"

namespace {

constexpr int MaxPages = 8;
constexpr std::chrono::milliseconds QueryTime{1000}, PrintTime{3000};

std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();

bool PastDeadline() { return std::chrono::steady_clock::now() > Deadline; }

// The example database, made once from its script; each input gets a fresh
// copy of its bytes, whatever the previous one did to the file.
std::string MakeExampleDatabase() {
  std::ifstream In(REPCHART_SOURCE_DIR "/examples/sales.sql", std::ios::binary);
  std::ostringstream Script;
  Script << In.rdbuf();
  sqlite3* Db = nullptr;
  char* Error = nullptr;
  if (sqlite3_open(":memory:", &Db) != SQLITE_OK ||
      sqlite3_exec(Db, Script.str().c_str(), nullptr, nullptr, &Error) != SQLITE_OK) {
    std::fprintf(stderr, "cannot build the example database: %s\n", Error ? Error : "no script");
    std::abort();
  }
  sqlite3_int64 Size = 0;
  unsigned char* Bytes = sqlite3_serialize(Db, "main", &Size, 0);
  std::string Image(reinterpret_cast<const char*>(Bytes), static_cast<std::size_t>(Size));
  sqlite3_free(Bytes);
  sqlite3_close(Db);
  return Image;
}

void WriteFile(const std::filesystem::path& Path, std::string_view Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", Path.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string Database = MakeExampleDatabase();
  const std::filesystem::path Form = "fuzz-print.dfm", Db = "fuzz-print-sales.db",
                              Pdf = "fuzz-print.pdf";
  WriteFile(Form, std::string_view(reinterpret_cast<const char*>(Data), Size));
  WriteFile(Db, Database);
  std::filesystem::remove(Pdf);

  Deadline = std::chrono::steady_clock::now() + PrintTime;
  struct TNoDeadline {
    ~TNoDeadline() { Deadline = std::chrono::steady_clock::time_point::max(); }
  } NoDeadlineAfter;
  TReportJob Job;
  Job.FormFile = Form;
  Job.Database = Db;
  Job.QueryTimeout = QueryTime;
  Job.MaxPages = MaxPages;
  Job.Progress = [](int, int, int) {
    if (PastDeadline()) throw Exception("past the time limit");
  };
  try {
    TLoadedReport Report(Job);
    Report.PrintPdf(Pdf);
  } catch (const Exception&) {
    if (std::filesystem::exists(Pdf)) {
      std::fprintf(stderr, "a failed print left %s\n", Pdf.c_str());
      std::abort();
    }
    return 0;
  }
  std::ifstream Out(Pdf, std::ios::binary);
  char Head[5] = {};
  if (!Out.read(Head, 5) || std::string_view(Head, 5) != "%PDF-") {
    std::fprintf(stderr, "the print succeeded but %s is no PDF\n", Pdf.c_str());
    std::abort();
  }
  return 0;
}
