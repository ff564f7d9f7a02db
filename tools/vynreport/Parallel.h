// vynreport print --jobs N: the report is laid out once to count its pages,
// then N worker processes print a contiguous range of pages each, and their
// pages are joined into one PDF (or written as the PNG pages of one run).
//
// A worker is this program run again (/proc/self/exe) with the same command
// line and the internal option --worker: it reads the form and opens its own
// connections (none is shared across processes), and prints its range to
// files that have no name (its standard output for the PDF, descriptor 4 for
// the PDF's outline and links, descriptor 3 for PNG pages), so that a worker
// that dies leaves nothing behind. The parent writes the output only when
// every worker succeeded; a worker that fails or is killed fails the run,
// naming its range. A signal that stops the parent stops the workers (and a
// worker whose parent dies stops).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TLoadedReport;

// The most worker processes a print starts (--jobs).
constexpr int MaxWorkers = 256;

// What the parent tells a worker: its pages, the report's page count (which
// the worker checks), the print's date and time, the parent's process, and
// where the report allows it, the records that its first page and the page
// after its last start with (TQuickRep::TPageRange).
struct TWorkerTask {
  int First = 1;
  int Last = 1;
  int PageCount = 1;
  std::int64_t PrintTime = 0;  // nanoseconds since the epoch
  pid_t Parent = 0;
  int Start = 0;
  int Next = 0;
};
std::string WorkerTaskText(const TWorkerTask& Task);
// EUsageError for a text that WorkerTaskText did not make.
TWorkerTask ParseWorkerTask(const std::string& Text);

// The processors this process may run on (sched_getaffinity).
int CoresAvailable();

// In a worker: prints the task's pages of Report, the PDF to standard output
// (its outline and links to descriptor 4) when Pdf, the PNG pages at Dpi to
// descriptor 3 when Png.
void RunWorker(TLoadedReport& Report, const TWorkerTask& Task, bool Pdf, bool Png, int Dpi);

struct TParallelPrint {
  // The command line of this run, the program first; a worker gets it back
  // with --worker after the "print" command.
  std::vector<std::string> Arguments;
  int Jobs = 2;
  std::filesystem::path Pdf;                       // empty: none
  std::filesystem::path PngBase;                   // <DIR>/<REPORT>; empty: none
  std::function<void(const std::string&)> Status;  // progress for the terminal
};

// In the parent: Report is loaded and counted (Prepare) by the caller and
// closed before this starts the workers; PageCount its pages, PageStarts
// what it found of them (TQuickRep::PageStarts).
void PrintInParallel(const TParallelPrint& Print, int PageCount, const std::vector<int>& PageStarts,
                     std::chrono::system_clock::time_point PrintTime);
