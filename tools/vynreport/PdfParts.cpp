#include "PdfParts.h"

#include <fmt/format.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "vcl/Streams.h"
#include "vcl/System.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
constexpr bool Sanitized = __has_feature(address_sanitizer);
#else
constexpr bool Sanitized = false;
#endif

// The document info keys of a shard's record.
constexpr const char* ReportKey = "/RepChartReport";  // ReportIdentity
constexpr const char* ShardKey = "/RepChartShard";    // "I/N"
constexpr const char* PagesKey = "/RepChartPages";    // "FIRST-LAST/COUNT", "-/COUNT" for none
constexpr const char* ExtrasKey = "/RepChartExtras";  // ExtrasText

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
    if (!Source.Bytes.empty())
      Pdf->processMemoryFile(Source.Name.c_str(), Source.Bytes.data(), Source.Bytes.size());
    else
      Pdf->processFile(Source.Name.c_str());
  } catch (const std::exception& E) {
    throw Exception(fmt::format("{}: not a PDF that reads: {}", Source.Name, E.what()));
  }
  return Pdf;
}

// Gives the pages of Pdf whose resources, transparency group or media box
// are alike one object of each: cairo writes the resources as an object of
// each page and the others into it, the same for every page of a report
// that keeps to its fonts and paper, and each would be copied and written
// again for every page (more than half of the join's copying was theirs).
void ShareEqualPageValues(QPDF& Pdf, std::vector<QPDFPageObjectHelper>& Pages) {
  std::map<std::string, QPDFObjectHandle> Shared;
  for (QPDFPageObjectHelper& Page : Pages) {
    QPDFObjectHandle Object = Page.getObjectHandle();
    for (const char* Key : {"/Resources", "/Group", "/MediaBox"}) {
      QPDFObjectHandle Value = Object.getKey(Key);
      if (!Value.isDictionary() && !Value.isArray()) continue;
      auto [At, New] = Shared.emplace(Key + Value.unparseResolved(), Value);
      if (New && !Value.isIndirect()) At->second = Pdf.makeIndirectObject(Value);
      if (!New || !Value.isIndirect()) Object.replaceKey(Key, At->second);
    }
  }
}

// Reads every object that the pages of Pdf reach, which qpdf otherwise
// reads only when the join copies them, and shares their equal values:
// on a part's own thread, so that the copying, which cannot be shared out,
// does little more than copy. A stream's /Length goes: qpdf has its length
// from reading it and gives the copy a /Length of its own, so copying the
// (indirect) number would be lost work.
void ReadPages(QPDF& Pdf, const std::string& Name) {
  try {
    std::set<QPDFObjGen> Seen;
    std::function<void(QPDFObjectHandle)> Walk = [&](QPDFObjectHandle Object) {
      if (Object.isIndirect() && !Seen.insert(Object.getObjGen()).second) return;
      if (Object.isArray()) {
        for (int I = 0, N = Object.getArrayNItems(); I < N; ++I) Walk(Object.getArrayItem(I));
      } else if (Object.isStream()) {
        QPDFObjectHandle Dict = Object.getDict();
        Dict.removeKey("/Length");
        Walk(Dict);
      } else if (Object.isDictionary()) {
        const bool Page = Object.isPageObject();
        for (const std::string& Key : Object.getKeys())
          if (!Page || Key != "/Parent") Walk(Object.getKey(Key));
      }
    };
    std::vector<QPDFPageObjectHelper> Pages = QPDFPageDocumentHelper(Pdf).getAllPages();
    ShareEqualPageValues(Pdf, Pages);
    for (QPDFPageObjectHelper& Page : Pages) Walk(Page.getObjectHandle());
  } catch (const std::exception& E) {
    throw Exception(fmt::format("{}: not a PDF that reads: {}", Name, E.what()));
  }
}

// Runs Work on a thread with every signal held: the process's handlers
// (which stop the workers) run on the thread that started it.
template <class TWork>
std::thread StartThread(TWork&& Work) {
  sigset_t All, Old;
  sigfillset(&All);
  pthread_sigmask(SIG_BLOCK, &All, &Old);
  std::thread Thread(std::forward<TWork>(Work));
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  return Thread;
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

TMappedBytes::TMappedBytes(int Fd, const std::string& What) {
  struct stat Status {};
  if (::fstat(Fd, &Status) != 0)
    throw EOSError(fmt::format("Cannot read {}: {}", What, std::strerror(errno)));
  if (Status.st_size == 0) return;
  const auto Size = static_cast<std::size_t>(Status.st_size);
  void* Data = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  if (Data == MAP_FAILED)
    throw EOSError(fmt::format("Cannot read {}: {}", What, std::strerror(errno)));
  FData = Data;
  FSize = Size;
}

TMappedBytes::TMappedBytes(TMappedBytes&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)) {}

TMappedBytes& TMappedBytes::operator=(TMappedBytes&& Other) noexcept {
  std::swap(FData, Other.FData);
  std::swap(FSize, Other.FSize);
  return *this;
}

TMappedBytes::~TMappedBytes() {
  if (FData) ::munmap(FData, FSize);
}

TPageSpan ShardPages(int Index, int Count, int Pages) {
  const long long P = Pages;
  return {static_cast<int>(Index * P / Count) + 1, static_cast<int>((Index + 1) * P / Count)};
}

std::pair<int, int> SpanRecords(const TPageSpan& Pages, int PageCount,
                                const std::vector<int>& PageStarts) {
  if (Pages.Empty() || static_cast<int>(PageStarts.size()) != PageCount) return {0, 0};
  return {PageStarts[static_cast<std::size_t>(Pages.First - 1)],
          Pages.Last < PageCount ? PageStarts[static_cast<std::size_t>(Pages.Last)] : 0};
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

TPartExtras ExtrasOf(const TQRPrinter& Printer) {
  return {Printer.Resolution(), Printer.Outline(), Printer.OutsideLinks()};
}

// One line per item; a title ends its line, with backslashes and line
// breaks escaped.
std::string ExtrasText(const TPartExtras& Extras) {
  std::string Text = fmt::format("resolution {}\n", Extras.Resolution);
  for (const TQROutlineEntry& E : Extras.Outline) {
    std::string Title;
    for (char C : E.Title) Title += C == '\\' ? "\\\\" : C == '\n' ? "\\n" : std::string(1, C);
    Text += fmt::format("entry {} {} {} {} {}\n", E.Parent, E.Detail ? 1 : 0, E.Page, E.Top, Title);
  }
  for (const TQROutsideLink& L : Extras.Links)
    Text += fmt::format("link {} {} {} {} {} {}\n", L.Page, L.Area.Left, L.Area.Top, L.Area.Right,
                        L.Area.Bottom, L.Entry);
  return Text;
}

TPartExtras ParseExtras(const std::string& Text) {
  TPartExtras Extras;
  std::istringstream In(Text);
  auto Bad = [](const std::string& Line) {
    return Exception("a part's outline and links do not read at '" + Line + "'");
  };
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string Kind;
    Fields >> Kind;
    if (Kind == "resolution") {
      if (!(Fields >> Extras.Resolution) || Extras.Resolution <= 0) throw Bad(Line);
    } else if (Kind == "entry") {
      TQROutlineEntry E;
      int Detail = 0;
      if (!(Fields >> E.Parent >> Detail >> E.Page >> E.Top) || Fields.get() != ' ') throw Bad(Line);
      if (E.Parent < -1 || E.Parent >= static_cast<int>(Extras.Outline.size())) throw Bad(Line);
      E.Detail = Detail != 0;
      E.Level = E.Parent < 0 ? 0 : Extras.Outline[E.Parent].Level + 1;
      std::string Rest((std::istreambuf_iterator<char>(Fields)), std::istreambuf_iterator<char>());
      for (std::size_t I = 0; I < Rest.size(); ++I) {
        if (Rest[I] == '\\' && I + 1 < Rest.size()) {
          E.Title += Rest[I + 1] == 'n' ? '\n' : Rest[I + 1];
          ++I;
        } else {
          E.Title += Rest[I];
        }
      }
      Extras.Outline.push_back(std::move(E));
    } else if (Kind == "link") {
      TQROutsideLink L;
      if (!(Fields >> L.Page >> L.Area.Left >> L.Area.Top >> L.Area.Right >> L.Area.Bottom >>
            L.Entry))
        throw Bad(Line);
      Extras.Links.push_back(L);
    } else if (!Kind.empty()) {
      throw Bad(Line);
    }
  }
  for (const TQROutsideLink& L : Extras.Links)
    if (L.Entry < 0 || L.Entry >= static_cast<int>(Extras.Outline.size()))
      throw Exception("a part's link goes to an outline entry it does not have");
  return Extras;
}

void WriteShardPart(const std::filesystem::path* Pages, const TShardRecord& Record,
                    const TPartExtras& Extras, const std::filesystem::path& Output) {
  std::unique_ptr<QPDF> Pdf;
  if (Pages) {
    Pdf = Open({Pages->string(), {}});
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
  // Titles are UTF-8: a text string (UTF-16 when not ASCII) keeps them.
  Info.replaceKey(ExtrasKey, QPDFObjectHandle::newUnicodeString(ExtrasText(Extras)));
  try {
    Write(*Pdf, Output);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& E) {
    throw Exception(fmt::format("{}: {}", Output.string(), E.what()));
  }
}

namespace {
// A number as cairo writes a position: to two decimals.
double Hundredths(double Value) { return std::round(Value * 100) / 100; }
QPDFObjectHandle Number(double Value) {
  return QPDFObjectHandle::newReal(Hundredths(Value), 2, true);
}

// The outline and the links between parts, made as the PDF writer of a
// single print makes them: positions are printer coordinates from a page's
// top left, PDF ones from its bottom left; every bookmark with bookmarks
// below it starts closed.
void AddExtras(QPDF& Joined, const std::vector<TPartExtras>& Extras) {
  // Every part that printed pages has the whole outline; a part without
  // pages has none.
  if (Extras.empty()) return;
  const TPartExtras& Whole =
      *std::max_element(Extras.begin(), Extras.end(), [](const TPartExtras& A, const TPartExtras& B) {
        return A.Outline.size() < B.Outline.size();
      });
  std::vector<QPDFObjectHandle> Pages;
  for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Joined).getAllPages())
    Pages.push_back(Page.getObjectHandle());
  const double Points = 72.0 / Whole.Resolution;
  auto Height = [&](int Page) {
    return Pages[static_cast<std::size_t>(Page - 1)]
        .getKey("/MediaBox")
        .getArrayItem(3)
        .getNumericValue();
  };
  auto Dest = [&](const TQROutlineEntry& E) {
    if (E.Page < 1 || E.Page > static_cast<int>(Pages.size()))
      throw Exception(
          fmt::format("the outline entry '{}' goes to page {}, which the joined "
                      "document does not have",
                      E.Title, E.Page));
    return QPDFObjectHandle::newArray(
        {Pages[static_cast<std::size_t>(E.Page - 1)], QPDFObjectHandle::newName("/XYZ"),
         QPDFObjectHandle::newInteger(0), Number(Height(E.Page) - Hundredths(E.Top * Points)),
         QPDFObjectHandle::newInteger(0)});
  };

  if (!Whole.Outline.empty()) {
    const std::size_t Count = Whole.Outline.size();
    std::vector<QPDFObjectHandle> Items;
    std::vector<std::vector<std::size_t>> Kids(Count + 1);  // the last: the top level
    QPDFObjectHandle Root = Joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
    Root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    for (std::size_t I = 0; I < Count; ++I) {
      const TQROutlineEntry& E = Whole.Outline[I];
      QPDFObjectHandle Item = Joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
      Item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(E.Title));
      Item.replaceKey("/Dest", Dest(E));
      Items.push_back(Item);
      Kids[E.Parent < 0 ? Count : static_cast<std::size_t>(E.Parent)].push_back(I);
    }
    for (std::size_t P = 0; P <= Count; ++P) {
      if (Kids[P].empty()) continue;
      QPDFObjectHandle Parent = P == Count ? Root : Items[P];
      Parent.replaceKey("/First", Items[Kids[P].front()]);
      Parent.replaceKey("/Last", Items[Kids[P].back()]);
      Parent.replaceKey("/Count",
                        QPDFObjectHandle::newInteger(-static_cast<long long>(Kids[P].size())));
      for (std::size_t K = 0; K < Kids[P].size(); ++K) {
        QPDFObjectHandle Item = Items[Kids[P][K]];
        Item.replaceKey("/Parent", Parent);
        if (K > 0) Item.replaceKey("/Prev", Items[Kids[P][K - 1]]);
        if (K + 1 < Kids[P].size()) Item.replaceKey("/Next", Items[Kids[P][K + 1]]);
      }
    }
    Joined.getRoot().replaceKey("/Outlines", Root);
  }

  for (const TPartExtras& Part : Extras)
    for (const TQROutsideLink& L : Part.Links) {
      if (L.Page < 1 || L.Page > static_cast<int>(Pages.size()) || L.Entry < 0 ||
          L.Entry >= static_cast<int>(Whole.Outline.size()))
        throw Exception(
            "a part's link lies on a page or goes to an entry the document does not have");
      const double H = Height(L.Page);
      const double Left = Hundredths(L.Area.Left * Points), Top = Hundredths(L.Area.Top * Points);
      const double Right = Left + Hundredths(L.Area.Width() * Points);
      const double Bottom = Top + Hundredths(L.Area.Height() * Points);
      QPDFObjectHandle Link = QPDFObjectHandle::newDictionary();
      Link.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      Link.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
      Link.replaceKey("/BS", QPDFObjectHandle::parse("<< /W 0 >>"));
      Link.replaceKey("/Dest", Dest(Whole.Outline[static_cast<std::size_t>(L.Entry)]));
      Link.replaceKey("/QuadPoints",
                      QPDFObjectHandle::newArray({Number(Left), Number(H - Top), Number(Right),
                                                  Number(H - Top), Number(Right), Number(H - Bottom),
                                                  Number(Left), Number(H - Bottom)}));
      Link.replaceKey("/Rect", QPDFObjectHandle::newArray(
                                   {Number(std::floor(Left)), Number(H - std::ceil(Bottom)),
                                    Number(std::ceil(Right)), Number(H - std::floor(Top))}));
      QPDFObjectHandle Page = Pages[static_cast<std::size_t>(L.Page - 1)];
      if (!Page.getKey("/Annots").isArray()) Page.replaceKey("/Annots", QPDFObjectHandle::newArray());
      Page.getKey("/Annots").appendItem(Joined.makeIndirectObject(Link));
    }
}

[[noreturn]] void RethrowJoining(const std::filesystem::path& Output) {
  try {
    throw;
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& E) {
    throw Exception(fmt::format("joining into {}: {}", Output.string(), E.what()));
  }
}

// What the join takes of a part: its pages copied into the joined document
// in their order (not yet in its page tree) and, of the first part, its
// document info. The part may go then: qpdf copies the streams' data as it
// writes the joined document, from the part's file or bytes, which stay.
struct TCopied {
  std::vector<QPDFObjectHandle> Pages;
  QPDFObjectHandle Info;  // none for later parts or a part without one
};
TCopied CopyPart(QPDF& Joined, QPDF& Part, bool First) {
  Part.pushInheritedAttributesToPage();
  TCopied Copied;
  for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Part).getAllPages())
    Copied.Pages.push_back(Joined.copyForeignObject(Page.getObjectHandle()));
  if (!First) return Copied;
  QPDFObjectHandle Info = Part.getTrailer().getKey("/Info");
  if (Info.isDictionary())
    Copied.Info = Joined.copyForeignObject(Info.isIndirect() ? Info : Part.makeIndirectObject(Info));
  return Copied;
}

// Writes Joined, a new document that the parts were copied into (qpdf
// copies foreign pages faster than it rewrites a document it extends) and
// whose page tree has their pages in order, with the document info of the
// first part (Info) and the extras.
void WriteJoined(QPDF& Joined, QPDFObjectHandle Info, const std::vector<TPartExtras>& Extras,
                 const std::filesystem::path& Output) {
  try {
    if (Info.isInitialized()) {
      // The whole report is no shard.
      for (const char* Key : {ReportKey, ShardKey, PagesKey, ExtrasKey}) Info.removeKey(Key);
      Joined.getTrailer().replaceKey("/Info", Info);
    }
    AddExtras(Joined, Extras);
    Write(Joined, Output);
  } catch (...) {
    RethrowJoining(Output);
  }
}

// A part file mapped; nothing mapped for one that is no regular file or
// does not open, which qpdf then reports.
TMappedBytes MapPart(const std::filesystem::path& File) {
  const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return {};
  struct stat Status {};
  TMappedBytes Bytes;
  try {
    if (::fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode)) Bytes = TMappedBytes(Fd, File.string());
  } catch (...) {
    ::close(Fd);
    throw;
  }
  ::close(Fd);
  return Bytes;
}

// The page count that the page tree states, without reading every page.
int PageCountOf(QPDF& Pdf) {
  QPDFObjectHandle Count = Pdf.getRoot().getKey("/Pages").getKey("/Count");
  return Count.isInteger() ? Count.getIntValueAsInt() : -1;
}
}  // namespace

struct TPdfJoin::TPart {
  std::unique_ptr<QPDF> Opened;  // by the caller; else opened on the part's thread
  std::exception_ptr Failure;
  std::thread Reading;
};

struct TPdfJoin::TJoined {
  explicit TJoined(std::size_t Parts, std::ptrdiff_t Threads) : Reading(Threads), Copied(Parts) {}
  // At most one part for each processor is read at a time: a join of
  // hundreds of shards would otherwise hold them all in memory at once.
  std::counting_semaphore<> Reading;
  QPDF Pdf;
  std::mutex Copying;  // one part at a time; it guards the members below too
  // The pages of each part as it is copied; they go into the page tree in
  // the parts' order once the parts before theirs have been copied (then
  // little of the tree is left to make after the last part).
  std::vector<std::optional<std::vector<QPDFObjectHandle>>> Copied;
  std::size_t InTree = 0;
  QPDFObjectHandle Info;  // of the first part
  void Add(std::size_t Index, TCopied Part) {
    Copied[Index] = std::move(Part.Pages);
    if (Index == 0) Info = Part.Info;
    QPDFPageDocumentHelper Tree(Pdf);
    for (; InTree < Copied.size() && Copied[InTree]; ++InTree) {
      for (const QPDFObjectHandle& Page : *Copied[InTree])
        Tree.addPage(QPDFPageObjectHelper(Page), false);
      Copied[InTree]->clear();
    }
  }
};

TPdfJoin::TPdfJoin(std::size_t Parts) : FParts(Parts) {
  const std::size_t Threads =
      std::max<std::size_t>(1, std::min<std::size_t>(Parts, std::thread::hardware_concurrency()));
  FJoined = std::make_unique<TJoined>(Parts, static_cast<std::ptrdiff_t>(Threads));
  // The parts' threads allocate with heaps of their own (one heap would
  // make them wait for each other); the process prints nothing, so no
  // page's memory check needs the one heap.
  ::mallopt(M_ARENA_MAX, static_cast<int>(Threads) + 1);
  // Each thread's heap grows in large steps, not by a system call for
  // every 128 KB (a tenth of a join's time went to them).
  ::mallopt(M_TOP_PAD, 16 << 20);
  FJoined->Pdf.emptyPDF();
}

TPdfJoin::~TPdfJoin() {
  for (const std::unique_ptr<TPart>& Part : FParts)
    if (Part && Part->Reading.joinable()) Part->Reading.join();
  // A joined document that was written is left to the end of the process,
  // which follows: freeing its objects (some hundred thousand for 10,000
  // pages) took half as long as writing them. Sanitized builds free it, so
  // that their leak check still sees the rest.
  if (FWritten && !Sanitized) static_cast<void>(FJoined.release());
}

void TPdfJoin::Add(std::size_t Index, const TPdfSource& Source) { Read(Index, Source, nullptr); }

void TPdfJoin::Add(std::size_t Index, const std::string& Name, std::unique_ptr<QPDF> Pdf) {
  Read(Index, {Name, {}}, std::move(Pdf));
}

void TPdfJoin::Read(std::size_t Index, const TPdfSource& Source, std::unique_ptr<QPDF> Opened) {
  std::unique_ptr<TPart>& Part = FParts.at(Index);
  if (Part) throw Exception(Source.Name + ": a part given twice to join");
  Part = std::make_unique<TPart>();
  Part->Opened = std::move(Opened);
  FJoined->Reading.acquire();
  // Gives the place back: the thread when it ends, this if it does not start.
  struct TDone {
    TJoined* Joined;
    ~TDone() {
      if (Joined) Joined->Reading.release();
    }
  } Done{FJoined.get()};
  Part->Reading = StartThread([P = Part.get(), Source, Joined = FJoined.get(), Index] {
    const TDone Finished{Joined};  // after the part is freed
    try {
      // Read, copied and freed here, beside the other parts and workers.
      const std::unique_ptr<QPDF> Pdf = P->Opened ? std::move(P->Opened) : Open(Source);
      ReadPages(*Pdf, Source.Name);
      const std::lock_guard<std::mutex> Hold(Joined->Copying);
      Joined->Add(Index, CopyPart(Joined->Pdf, *Pdf, Index == 0));
    } catch (const Exception&) {
      P->Failure = std::current_exception();
    } catch (const std::exception& E) {
      P->Failure = std::make_exception_ptr(Exception(Source.Name + ": " + E.what()));
    }
  });
  Done.Joined = nullptr;  // the thread gives the place back
}

void TPdfJoin::Finish(const std::vector<TPartExtras>& Extras, const std::filesystem::path& Output) {
  if (FParts.empty()) throw Exception("no PDF to join");
  for (const std::unique_ptr<TPart>& Part : FParts) {
    if (!Part) throw Exception("a part to join was not given");
    Part->Reading.join();
    if (Part->Failure) std::rethrow_exception(Part->Failure);
  }
  WriteJoined(FJoined->Pdf, FJoined->Info, Extras, Output);
  FWritten = true;
}

void JoinShardParts(const std::vector<std::filesystem::path>& Parts,
                    const std::filesystem::path& Output) {
  struct TPart {
    std::string Name;
    TShardRecord Record;
    int Pages = 0;
    std::unique_ptr<QPDF> Pdf;
    TMappedBytes Bytes;  // until the join is written
  };
  std::vector<TPart> Read;
  for (const std::filesystem::path& File : Parts) {
    TMappedBytes Bytes = MapPart(File);
    std::unique_ptr<QPDF> Pdf = Open({File.string(), Bytes.Bytes()});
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
    Read.push_back({File.string(), *Record, Pages, std::move(Pdf), std::move(Bytes)});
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
  std::vector<TPartExtras> Extras;
  std::vector<TPart*> WithPages;
  for (const auto& [Index, Part] : ByIndex) {
    const auto Text = InfoText(*Part->Pdf, ExtrasKey);
    try {
      Extras.push_back(ParseExtras(Text.value_or("")));
    } catch (const Exception& E) {
      throw Exception(Part->Name + ": " + E.Message());
    }
    if (Part->Pages > 0) WithPages.push_back(Part);
  }
  // Read as the parts of vynreport print --jobs are, each on its own thread.
  TPdfJoin Joined(WithPages.size());
  for (std::size_t I = 0; I < WithPages.size(); ++I)
    Joined.Add(I, WithPages[I]->Name, std::move(WithPages[I]->Pdf));
  Joined.Finish(Extras, Output);
}
