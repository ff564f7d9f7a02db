#include "quickreport/QRPrntr.h"

#include <algorithm>
#include <string>

#include "vcl/Graphics.h"
#include "vcl/Streams.h"

VCL_IMPLEMENT_CLASS(TQRPrinter) {}

namespace {
constexpr int MaxResolution = 4800;

// Drawing a page takes memory beyond its canvas: the glyph caches and the PNG
// encoder, growing with the page's pixels; threads that pango starts to sort
// fonts (a stack each); and on the first page what the text libraries set up
// and keep (fontconfig, a malloc arena). Measured on the example at 1200 dpi:
// the first page took 139 MB beyond its canvas of 557 MB, a later one less
// than 90 MB; without a canvas, a page under a cap of 140 MB still ran out.
constexpr std::size_t FirstPageWorkingSet = std::size_t{128} << 20;
constexpr std::size_t PageWorkingSet = std::size_t{16} << 20;
}  // namespace

// One open document: the PDF canvas (which streams its pages to a temporary
// file) or the image canvas of the current PNG page. PNG pages wait under
// temporary names until the last one is written, so a failed run replaces
// none of the pages an earlier run left.
struct TQRPrinter::TOutput {
  bool Png = false;
  std::filesystem::path Target;  // the PDF, or the PNG base name
  std::unique_ptr<TPdfCanvas> Pdf;
  std::unique_ptr<TImageCanvas> Image;
  std::vector<std::unique_ptr<TSafeFile>> Pages;  // finished, not yet in place
  std::vector<int> Numbers;                       // of Pages
  int PageCount = 0;                              // for the digits of the names; 0: Pages
  TPngSink Sink;                                  // instead of Pages, when set
  int Drawn = 0;
  bool PageOpen = false;
  // Per outline entry: its bookmark in the PDF (-1: none) and its page in
  // this document, which a page range may start later (0: not in it).
  std::vector<int> Bookmarks;
  std::vector<int> DocumentPages;
};

namespace {
constexpr std::size_t OpenPages = 200;

// Page N of Count: <BaseName>-<N>.png, N zero-padded to the digits of Count,
// so that the names sort in page order.
std::filesystem::path PageFileName(const std::filesystem::path& BaseName, int Page, int Count) {
  std::string Number = std::to_string(Page);
  const std::size_t Digits = std::to_string(Count).size();
  if (Number.size() < Digits) Number.insert(0, Digits - Number.size(), '0');
  std::filesystem::path File = BaseName;
  File += "-" + Number + ".png";
  return File;
}
}  // namespace

TQRPrinter::TQRPrinter() = default;

TQRPrinter::~TQRPrinter() { Abort(); }

void TQRPrinter::SetResolution(int DotsPerInch) {
  if (DotsPerInch < 1 || DotsPerInch > MaxResolution)
    throw EInvalidOperation("Printer resolution " + IntToStr(DotsPerInch) + " dpi is outside 1.." +
                            IntToStr(MaxResolution));
  if (Printing())
    throw EInvalidOperation("The printer resolution cannot change while a document is printing");
  FResolution = DotsPerInch;
}

void TQRPrinter::SetPaper(long double WidthMM, long double LengthMM) {
  if (!(WidthMM > 0) || !(LengthMM > 0))
    throw EInvalidOperation("Paper size " + FloatToStr(WidthMM) + " x " + FloatToStr(LengthMM) +
                            " mm is not a paper");
  FPaperWidth = WidthMM;
  FPaperLength = LengthMM;
}

void TQRPrinter::SetMargins(long double LeftMM, long double TopMM, long double RightMM,
                            long double BottomMM) {
  if (LeftMM < 0 || TopMM < 0 || RightMM < 0 || BottomMM < 0)
    throw EInvalidOperation("Page margins cannot be negative");
  FLeftMargin = LeftMM;
  FTopMargin = TopMM;
  FRightMargin = RightMM;
  FBottomMargin = BottomMM;
}

long double TQRPrinter::PrintableWidth() const {
  return QRConvertUnits(FPaperWidth - FLeftMargin - FRightMargin, MM, FUnits);
}

long double TQRPrinter::PrintableHeight() const {
  return QRConvertUnits(FPaperLength - FTopMargin - FBottomMargin, MM, FUnits);
}

int TQRPrinter::PaperWidth() const {
  return static_cast<int>(Round(FPaperWidth / 25.4L * FResolution));
}

int TQRPrinter::PaperHeight() const {
  return static_cast<int>(Round(FPaperLength / 25.4L * FResolution));
}

// Both positions are summed in inches before the one rounding, so a margin
// never adds a rounding error of its own.
int TQRPrinter::XPos(long double Value) const {
  long double Inches = FLeftMargin / 25.4L + Value / QRUnitsPerInch(FUnits);
  return static_cast<int>(Round(Inches * FResolution));
}

int TQRPrinter::YPos(long double Value) const {
  long double Inches = FTopMargin / 25.4L + Value / QRUnitsPerInch(FUnits);
  return static_cast<int>(Round(Inches * FResolution));
}

bool TQRPrinter::Printing() const { return FOutput != nullptr; }

void TQRPrinter::Begin(std::unique_ptr<TOutput> Out) {
  FWrittenFiles.clear();
  FOutline.clear();
  FOutsideLinks.clear();
  FPageNumber = 0;
  FOutput = std::move(Out);
}

void TQRPrinter::BeginPdf(const std::filesystem::path& FileName) {
  if (Printing()) throw EInvalidOperation("The printer is already printing a document");
  auto Out = std::make_unique<TOutput>();
  Out->Target = FileName;
  Out->Pdf = std::make_unique<TPdfCanvas>(FileName, PaperWidth(), PaperHeight(), FResolution);
  Begin(std::move(Out));
}

void TQRPrinter::BeginPng(const std::filesystem::path& BaseName, int PageCount) {
  if (Printing()) throw EInvalidOperation("The printer is already printing a document");
  std::filesystem::path Dir = BaseName.parent_path();
  if (!Dir.empty() && !std::filesystem::is_directory(Dir))
    throw EFCreateError("Cannot create file '" + BaseName.string() + "-1.png': folder '" +
                        Dir.string() + "' does not exist");
  auto Out = std::make_unique<TOutput>();
  Out->Png = true;
  Out->Target = BaseName;
  Out->PageCount = PageCount;
  Begin(std::move(Out));
}

void TQRPrinter::BeginPng(TPngSink Sink) {
  if (Printing()) throw EInvalidOperation("The printer is already printing a document");
  auto Out = std::make_unique<TOutput>();
  Out->Png = true;
  Out->Sink = std::move(Sink);
  Begin(std::move(Out));
}

void TQRPrinter::NewPage() {
  if (!Printing()) throw EInvalidOperation("The printer has no open document");
  FinishPage();
  TOutput& Out = *FOutput;
  std::size_t CanvasBytes = 0;
  if (Out.Png) {
    Out.Image = std::make_unique<TImageCanvas>(PaperWidth(), PaperHeight(), FResolution);
    CanvasBytes =
        static_cast<std::size_t>(PaperWidth()) * static_cast<std::size_t>(PaperHeight()) * 4;
  } else if (Out.Drawn > 0) {
    Out.Pdf->NewPage();  // the PDF canvas starts with its first page open
  }
  CheckMemoryFor((Out.Drawn == 0 ? FirstPageWorkingSet : PageWorkingSet) + CanvasBytes / 16,
                 "print page " + IntToStr(FPageNumber + 1));
  Out.PageOpen = true;
  ++Out.Drawn;
  ++FPageNumber;
}

void TQRPrinter::SkipPage() {
  if (!Printing()) throw EInvalidOperation("The printer has no open document");
  FinishPage();
  FOutput->PageOpen = false;
  ++FPageNumber;
}

TCanvas* TQRPrinter::GetCanvas() {
  if (!FOutput || !FOutput->PageOpen)
    throw EInvalidOperation("The printer has no page open to draw on");
  if (FOutput->Png) return FOutput->Image.get();
  return FOutput->Pdf.get();
}

TCanvas* TQRPrinter::MeasureCanvas() {
  if (!FMeasureCanvas) FMeasureCanvas = std::make_unique<TCanvas>();
  return FMeasureCanvas.get();
}

void TQRPrinter::SetDocumentInfo(const TPdfDocumentInfo& Info) {
  if (!Printing()) throw EInvalidOperation("The printer has no open document");
  if (!FOutput->Png) FOutput->Pdf->SetDocumentInfo(Info);
}

// An entry on a page that a page range leaves out is kept for a contents,
// but the document has no bookmark for it, nor links to it.
int TQRPrinter::AddOutlineEntry(int Parent, const std::string& Title, int Top, bool Detail) {
  if (!Printing()) throw EInvalidOperation("The printer has no open document");
  const int Count = static_cast<int>(FOutline.size());
  if (Parent < -1 || Parent >= Count)
    throw EInvalidOperation("Outline entry " + IntToStr(Parent) + " does not exist");
  TOutput& Out = *FOutput;
  TQROutlineEntry Entry;
  Entry.Parent = Parent;
  Entry.Level = Parent < 0 ? 0 : FOutline[Parent].Level + 1;
  Entry.Detail = Detail;
  Entry.Title = Title;
  Entry.Page = FPageNumber;
  Entry.Top = Top;
  int Bookmark = -1;
  if (!Out.Png && Out.PageOpen) {
    int Above = 0;  // the nearest entry above with a bookmark, else the top level
    for (int P = Parent; P >= 0 && !Above; P = FOutline[P].Parent)
      Above = std::max(0, Out.Bookmarks[P]);
    Bookmark = Out.Pdf->AddOutline(Above, Title, Out.Drawn, Point(0, Top));
  }
  Out.Bookmarks.push_back(Bookmark);
  Out.DocumentPages.push_back(Out.PageOpen ? Out.Drawn : 0);
  FOutline.push_back(std::move(Entry));
  return Count;
}

void TQRPrinter::AddLink(const TRect& Area, int Entry) {
  GetCanvas();
  if (Entry < 0 || Entry >= static_cast<int>(FOutline.size()))
    throw EInvalidOperation("Outline entry " + IntToStr(Entry) + " does not exist");
  const int Page = FOutput->DocumentPages[Entry];
  if (FOutput->Png) return;
  if (Page == 0) {
    FOutsideLinks.push_back({FPageNumber, Area, Entry});
    return;
  }
  FOutput->Pdf->AddLink(Area, Page, Point(0, FOutline[Entry].Top));
}

void TQRPrinter::FinishPage() {
  TOutput& Out = *FOutput;
  if (!Out.PageOpen || !Out.Png) return;
  Out.PageOpen = false;
  std::vector<std::uint8_t> Png = Out.Image->SaveToPngBytes();
  Out.Image.reset();
  if (Out.Sink) {
    Out.Sink(FPageNumber, std::move(Png));
    return;
  }
  auto Page = std::make_unique<TSafeFile>(PageFileName(Out.Target, FPageNumber, FPageNumber));
  Page->Write(Png.data(), Png.size());
  // The first pages stay open and unnamed where the file system allows, so
  // that even a killed run leaves nothing; later ones are closed under a
  // temporary name, so that a long report does not run out of descriptors.
  if (Out.Pages.size() < OpenPages)
    Page->Flush();
  else
    Page->Finish();
  Out.Pages.push_back(std::move(Page));
  Out.Numbers.push_back(FPageNumber);
}

void TQRPrinter::EndDoc() {
  if (!Printing()) throw EInvalidOperation("The printer has no open document");
  try {
    FinishPage();
    TOutput& Out = *FOutput;
    if (Out.Png && Out.Sink) {
      FWrittenFiles.clear();
    } else if (Out.Png) {
      const int Count = Out.PageCount > 0 ? Out.PageCount : static_cast<int>(Out.Pages.size());
      std::vector<std::filesystem::path> Names;
      for (int Page : Out.Numbers) Names.push_back(PageFileName(Out.Target, Page, Count));
      CommitFilesAs(Out.Pages, Names);
      FWrittenFiles = std::move(Names);
    } else {
      Out.Pdf->Finish();
      FWrittenFiles = {Out.Target};
    }
  } catch (...) {
    Abort();
    throw;
  }
  FOutput.reset();
}

void TQRPrinter::Abort() noexcept {
  if (!FOutput) return;
  std::unique_ptr<TOutput> Out = std::move(FOutput);
  // Unfinished files take their temporary files with them.
  Out->Image.reset();
  Out->Pdf.reset();
  Out->Pages.clear();
}
