#include "PdfParts.h"

#include <fmt/format.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <map>
#include <optional>

#include "vcl/Streams.h"
#include "vcl/System.h"

namespace {

// The document info keys of a shard's record.
constexpr const char* ReportKey = "/RepChartReport";  // ReportIdentity
constexpr const char* ShardKey = "/RepChartShard";    // "I/N"
constexpr const char* PagesKey = "/RepChartPages";    // "FIRST-LAST/COUNT", "-/COUNT" for none

// qpdf writes into the TSafeFile of the output, so that nothing half-written
// is ever left under its name; in large blocks, since qpdf hands over every
// token on its own.
class TSafeFilePipeline : public Pipeline {
 public:
  explicit TSafeFilePipeline(TSafeFile& File) : Pipeline("output", nullptr), FFile(File) {
    FBuffer.reserve(BlockSize);
  }
  void write(unsigned char const* Data, size_t Size) override {
    if (FBuffer.size() + Size > BlockSize) Flush();
    if (Size >= BlockSize)
      FFile.Write(Data, Size);
    else
      FBuffer.insert(FBuffer.end(), Data, Data + Size);
  }
  void finish() override { Flush(); }

 private:
  static constexpr std::size_t BlockSize = std::size_t{1} << 20;
  void Flush() {
    FFile.Write(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }
  TSafeFile& FFile;
  std::vector<unsigned char> FBuffer;
};

void Write(QPDF& Pdf, const std::filesystem::path& Output) {
  TSafeFile File(Output);
  TSafeFilePipeline Pipe(File);
  QPDFWriter Writer(Pdf);
  Writer.setOutputPipeline(&Pipe);
  // The pages' streams are copied as they are, never decoded.
  Writer.setStreamDataMode(qpdf_s_preserve);
  Writer.setDecodeLevel(qpdf_dl_none);
  Writer.write();
  Pipe.finish();
  File.Commit();
}

std::unique_ptr<QPDF> Open(const TPdfSource& Source) {
  auto Pdf = std::make_unique<QPDF>();
  Pdf->setAttemptRecovery(false);
  Pdf->setSuppressWarnings(true);
  try {
    if (Source.File) {
      std::rewind(Source.File);
      Pdf->processFile(Source.Name.c_str(), Source.File, false);
    } else {
      Pdf->processFile(Source.Name.c_str());
    }
  } catch (const std::exception& E) {
    throw Exception(fmt::format("{}: not a PDF that reads: {}", Source.Name, E.what()));
  }
  return Pdf;
}

QPDFObjectHandle InfoOf(QPDF& Pdf) {
  QPDFObjectHandle Trailer = Pdf.getTrailer();
  QPDFObjectHandle Info = Trailer.getKey("/Info");
  if (!Info.isDictionary()) {
    Info = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    Trailer.replaceKey("/Info", Info);
  }
  return Info;
}

std::optional<std::string> InfoText(QPDF& Pdf, const char* Key) {
  QPDFObjectHandle Info = Pdf.getTrailer().getKey("/Info");
  if (!Info.isDictionary() || !Info.hasKey(Key) || !Info.getKey(Key).isString()) return {};
  return Info.getKey(Key).getUTF8Value();
}

// The record of a part; nullopt when it has none or one that does not read.
std::optional<TShardRecord> ReadRecord(QPDF& Pdf) {
  const auto Report = InfoText(Pdf, ReportKey);
  const auto Shard = InfoText(Pdf, ShardKey);
  const auto Pages = InfoText(Pdf, PagesKey);
  if (!Report || !Shard || !Pages) return {};
  TShardRecord R;
  R.Report = *Report;
  char Tail = 0;
  if (std::sscanf(Shard->c_str(), "%d/%d%c", &R.Index, &R.Count, &Tail) != 2) return {};
  if (std::sscanf(Pages->c_str(), "%d-%d/%d%c", &R.FirstPage, &R.LastPage, &R.PageCount, &Tail) !=
      3) {
    if (std::sscanf(Pages->c_str(), "-/%d%c", &R.PageCount, &Tail) != 1) return {};
    R.FirstPage = 1;
    R.LastPage = 0;
  }
  if (R.Count < 1 || R.Index < 0 || R.Index >= R.Count) return {};
  return R;
}

std::string Plural(std::size_t N, const char* One, const char* Many) { return N == 1 ? One : Many; }

}  // namespace

TPageSpan ShardPages(int Index, int Count, int Pages) {
  const long long P = Pages;
  return {static_cast<int>(Index * P / Count) + 1, static_cast<int>((Index + 1) * P / Count)};
}

std::string ReportIdentity(const std::string& FormBytes, const std::vector<std::string>& Settings,
                           int PageCount) {
  auto Sha = QPDFCryptoProvider::getImpl();
  Sha->SHA2_init(256);
  auto Add = [&Sha](const std::string& Bytes) {
    // Each piece with its length, so that no two lists hash alike.
    const std::string Length = std::to_string(Bytes.size()) + ":";
    Sha->SHA2_update(reinterpret_cast<const unsigned char*>(Length.data()), Length.size());
    Sha->SHA2_update(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
  };
  Add("vynreport report 1");
  Add(FormBytes);
  for (const std::string& S : Settings) Add(S);
  Add(std::to_string(PageCount));
  Sha->SHA2_finalize();
  const std::string Digest = Sha->SHA2_digest();
  std::string Hex;
  for (unsigned char C : Digest) Hex += fmt::format("{:02x}", C);
  return Hex;
}

void WriteShardPart(const std::filesystem::path* Pages, const TShardRecord& Record,
                    const std::filesystem::path& Output) {
  std::unique_ptr<QPDF> Pdf;
  if (Pages) {
    Pdf = Open({Pages->string(), nullptr});
  } else {
    Pdf = std::make_unique<QPDF>();
    Pdf->emptyPDF();
  }
  QPDFObjectHandle Info = InfoOf(*Pdf);
  Info.replaceKey(ReportKey, QPDFObjectHandle::newString(Record.Report));
  Info.replaceKey(ShardKey,
                  QPDFObjectHandle::newString(fmt::format("{}/{}", Record.Index, Record.Count)));
  const std::string Span =
      Record.FirstPage > Record.LastPage
          ? fmt::format("-/{}", Record.PageCount)
          : fmt::format("{}-{}/{}", Record.FirstPage, Record.LastPage, Record.PageCount);
  Info.replaceKey(PagesKey, QPDFObjectHandle::newString(Span));
  try {
    Write(*Pdf, Output);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& E) {
    throw Exception(fmt::format("{}: {}", Output.string(), E.what()));
  }
}

namespace {
// The parts stay open until the output is written: qpdf copies their
// streams as it writes.
void Join(const std::vector<std::unique_ptr<QPDF>>& Open, const std::filesystem::path& Output) {
  try {
    // Every page is copied into a new document, which takes the first
    // part's document info (qpdf copies foreign pages faster than it
    // rewrites a document it extends).
    QPDF Joined;
    Joined.emptyPDF();
    QPDFPageDocumentHelper Pages(Joined);
    for (const std::unique_ptr<QPDF>& Part : Open)
      for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(*Part).getAllPages())
        Pages.addPage(Page, false);
    QPDFObjectHandle Info = Open.front()->getTrailer().getKey("/Info");
    if (Info.isDictionary()) {
      Info =
          Joined.copyForeignObject(Info.isIndirect() ? Info : Open.front()->makeIndirectObject(Info));
      // The whole report is no shard.
      for (const char* Key : {ReportKey, ShardKey, PagesKey}) Info.removeKey(Key);
      Joined.getTrailer().replaceKey("/Info", Info);
    }
    Write(Joined, Output);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& E) {
    throw Exception(fmt::format("joining into {}: {}", Output.string(), E.what()));
  }
}

// The page count that the page tree states, without reading every page.
int PageCountOf(QPDF& Pdf) {
  QPDFObjectHandle Count = Pdf.getRoot().getKey("/Pages").getKey("/Count");
  return Count.isInteger() ? Count.getIntValueAsInt() : -1;
}
}  // namespace

void JoinPdfs(const std::vector<TPdfSource>& Parts, const std::filesystem::path& Output) {
  if (Parts.empty()) throw Exception("no PDF to join");
  std::vector<std::unique_ptr<QPDF>> Open;
  for (const TPdfSource& Part : Parts) Open.push_back(::Open(Part));
  Join(Open, Output);
}

void JoinShardParts(const std::vector<std::filesystem::path>& Parts,
                    const std::filesystem::path& Output) {
  struct TPart {
    std::string Name;
    TShardRecord Record;
    int Pages = 0;
    std::unique_ptr<QPDF> Pdf;
  };
  std::vector<TPart> Read;
  for (const std::filesystem::path& File : Parts) {
    std::unique_ptr<QPDF> Pdf = Open({File.string(), nullptr});
    std::optional<TShardRecord> Record = ReadRecord(*Pdf);
    if (!Record)
      throw Exception(fmt::format(
          "{}: not a shard of a report (its document info has no shard record of vynreport "
          "print --shard)",
          File.string()));
    const int Pages = PageCountOf(*Pdf);
    const TPageSpan Expected = ShardPages(Record->Index, Record->Count, Record->PageCount);
    if (Record->FirstPage != Expected.First || Record->LastPage != Expected.Last ||
        Pages != Expected.Pages())
      throw Exception(fmt::format("{}: holds {} {} where shard {} of {} of a {}-page report has {}",
                                  File.string(), Pages, Plural(Pages, "page", "pages"), Record->Index,
                                  Record->Count, Record->PageCount, Expected.Pages()));
    Read.push_back({File.string(), *Record, Pages, std::move(Pdf)});
  }
  if (Read.empty()) throw Exception("no parts to join");
  const TPart& Lead = Read.front();
  for (const TPart& P : Read) {
    if (P.Record.Report != Lead.Record.Report)
      throw Exception(fmt::format(
          "{} and {} are parts of different reports: their forms, settings or data differ{}",
          Lead.Name, P.Name,
          P.Record.PageCount == Lead.Record.PageCount
              ? std::string()
              : fmt::format(" ({} pages, {} pages)", Lead.Record.PageCount, P.Record.PageCount)));
    if (P.Record.Count != Lead.Record.Count)
      throw Exception(fmt::format("{} is shard {} of {}, {} shard {} of {}: parts of two shardings",
                                  Lead.Name, Lead.Record.Index, Lead.Record.Count, P.Name,
                                  P.Record.Index, P.Record.Count));
  }
  const int Count = Lead.Record.Count;
  std::map<int, TPart*> ByIndex;
  for (TPart& P : Read) {
    auto [At, New] = ByIndex.emplace(P.Record.Index, &P);
    if (!New)
      throw Exception(fmt::format("{} and {} are both shard {} of {}", At->second->Name, P.Name,
                                  P.Record.Index, Count));
  }
  std::vector<std::string> Missing;
  for (int I = 0; I < Count; ++I)
    if (!ByIndex.count(I)) Missing.push_back(std::to_string(I));
  if (!Missing.empty())
    throw Exception(fmt::format("{} {} of {} {} missing", Plural(Missing.size(), "shard", "shards"),
                                fmt::join(Missing, ", "), Count,
                                Plural(Missing.size(), "is", "are")));
  std::vector<std::unique_ptr<QPDF>> InOrder;
  for (const auto& [Index, Part] : ByIndex)
    if (Part->Pages > 0) InOrder.push_back(std::move(Part->Pdf));
  Join(InOrder, Output);
}
