// PDF parts of one report, printed by several processes (vynreport print
// --jobs) or machines (--shard), and joined into one document with qpdf.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quickreport/QRPrntr.h"

class QPDF;

// What a shard records of itself in its part, in the document info: which
// report it belongs to, which shard it is, and its pages.
struct TShardRecord {
  std::string Report;  // ReportIdentity
  int Index = 0;       // 0 .. Count - 1
  int Count = 1;
  int FirstPage = 1;  // FirstPage > LastPage: a shard without pages
  int LastPage = 0;
  int PageCount = 0;  // of the whole report
};

// What a part adds to the joined document besides its pages: the report's
// whole outline (every part lays out all pages, so each knows all of it)
// and the links it could not make, to pages of other parts.
struct TPartExtras {
  int Resolution = QRDefaultPrinterResolution;  // of the printer coordinates below
  std::vector<TQROutlineEntry> Outline;
  std::vector<TQROutsideLink> Links;
};
// The printer's extras after it printed a part.
TPartExtras ExtrasOf(const TQRPrinter& Printer);
// As text, and back (Exception for a text that ExtrasText did not make).
std::string ExtrasText(const TPartExtras& Extras);
TPartExtras ParseExtras(const std::string& Text);

// The I-th of N contiguous page ranges of Pages pages, as {First, Last}
// (First > Last when there are fewer pages than ranges).
struct TPageSpan {
  int First = 1;
  int Last = 0;
  bool Empty() const { return First > Last; }
  int Pages() const { return Empty() ? 0 : Last - First + 1; }
};
TPageSpan ShardPages(int Index, int Count, int Pages);
// The records that Pages' first page and the page after its last start
// with, from TQuickRep::PageStarts of a count of PageCount pages, for its
// TPageRange's Start and Next (0 where not known).
std::pair<int, int> SpanRecords(const TPageSpan& Pages, int PageCount,
                                const std::vector<int>& PageStarts);

// The identity of a report as its shards print it: SHA-256 (hex) of the
// form's bytes, the settings that change what it prints (Settings, one per
// line) and its page count. Shards run elsewhere read their data there: the
// page count stands for the data, which is not read whole to be hashed.
std::string ReportIdentity(const std::string& FormBytes, const std::vector<std::string>& Settings,
                           int PageCount);

// Writes the shard's part to Output (through TSafeFile): the pages of
// Pages (a PDF, null for a shard without pages) with Record and Extras in
// its document info.
void WriteShardPart(const std::filesystem::path* Pages, const TShardRecord& Record,
                    const TPartExtras& Extras, const std::filesystem::path& Output);

// The bytes of an open file, mapped read-only while this lives: a part to
// join is read from memory, not through a seek and a read for each object.
// EOSError naming What when the file cannot be mapped; empty for an empty
// file.
class TMappedBytes {
 public:
  TMappedBytes() = default;
  TMappedBytes(int Fd, const std::string& What);
  TMappedBytes(TMappedBytes&& Other) noexcept;
  TMappedBytes& operator=(TMappedBytes&& Other) noexcept;
  ~TMappedBytes();
  std::string_view Bytes() const { return {static_cast<const char*>(FData), FSize}; }

 private:
  void* FData = nullptr;
  std::size_t FSize = 0;
};

// One PDF to join: a file, or the bytes of one in memory (a worker's
// output or a part file, mapped), which stay valid until the join has
// written its output.
struct TPdfSource {
  std::string Name;        // for messages
  std::string_view Bytes;  // empty: read the file Name
};

// Joins PDFs that come one by one (the workers' parts, as each worker ends)
// into Output (through TSafeFile; '-' standard output): the pages of all in
// the order of their indexes, the document info (title, author) of the
// first, the outline and the links between parts that Extras of all parts
// give. Each part is read and its pages copied on a thread of its own as
// soon as it is added, while later parts are still being printed; Finish
// puts the pages in order and writes. Exception naming the part that does
// not read. Made once in a process that ends after it: a joined document
// that was written is not freed.
class TPdfJoin {
 public:
  explicit TPdfJoin(std::size_t Parts);
  ~TPdfJoin();  // waits for the parts being read
  TPdfJoin(const TPdfJoin&) = delete;
  TPdfJoin& operator=(const TPdfJoin&) = delete;
  void Add(std::size_t Index, const TPdfSource& Source);
  // A part that the caller opened (to read its document info first).
  void Add(std::size_t Index, const std::string& Name, std::unique_ptr<QPDF> Pdf);
  // Every part added.
  void Finish(const std::vector<TPartExtras>& Extras, const std::filesystem::path& Output);

 private:
  struct TPart;
  struct TJoined;
  void Read(std::size_t Index, const TPdfSource& Source, std::unique_ptr<QPDF> Opened);
  std::vector<std::unique_ptr<TPart>> FParts;
  std::unique_ptr<TJoined> FJoined;
  bool FWritten = false;
};

// vynreport join: reads the shard record of every part, refuses parts of
// different reports and a missing or repeated shard (naming them), and joins
// them in shard order, whatever order the files come in.
void JoinShardParts(const std::vector<std::filesystem::path>& Parts,
                    const std::filesystem::path& Output);
