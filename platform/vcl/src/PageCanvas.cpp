// Page canvases for the report printer: PDF documents and page images.
#include <cairo-pdf.h>
#include <glib.h>

#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Painter.h"

using namespace vcl_paint;

struct TPdfCanvas::TOutput {
  explicit TOutput(const std::filesystem::path& FileName) : File(FileName) { Stream.File = &File; }
  TSafeFile File;
  TSafeFileStream Stream;
  // The current page's links, written together as it ends.
  std::vector<std::string> Links;
};

namespace {
// cairo 1.16 writes a link outside any structure element with a reference
// to an object it never writes (a damaged file); inside one it is whole. One
// element holds all of a page's links, since cairo keeps every element, some
// 200 bytes, until the file is finished.
void WriteLinks(cairo_t* C, std::vector<std::string>& Links) {
  if (Links.empty()) return;
  cairo_tag_begin(C, "Reference", "");
  for (const std::string& Link : Links) {
    cairo_tag_begin(C, CAIRO_TAG_LINK, Link.c_str());
    cairo_tag_end(C, CAIRO_TAG_LINK);
  }
  cairo_tag_end(C, "Reference");
  Links.clear();
}
// A context that failed once ignores all later drawing: without this check
// the rest of the page, and every later one, would come out blank while the
// file is written as if all were well.
void CheckDrawn(cairo_t* C, const std::string& What) {
  const cairo_status_t Status = cairo_status(C);
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EInvalidOperation(
        fmt::format("Drawing {} failed: {}", What, cairo_status_to_string(Status)));
}

std::string PageOf(int Page, const std::filesystem::path& File) {
  return fmt::format("page {} of \"{}\"", Page, File.string());
}
}  // namespace

VCL_IMPLEMENT_CLASS(TPdfCanvas) {}

TPdfCanvas::TPdfCanvas(std::filesystem::path FileName, int PageWidth, int PageHeight,
                       int PixelsPerInch)
    : FFileName(std::move(FileName)),
      FPageWidth(PageWidth),
      FPageHeight(PageHeight),
      FPixelsPerInch(PixelsPerInch) {
  if (PageWidth <= 0 || PageHeight <= 0 || PixelsPerInch <= 0)
    throw EInvalidOperation(fmt::format("Invalid page of {} x {} at {} units per inch for \"{}\"",
                                        PageWidth, PageHeight, PixelsPerInch, FFileName.string()));
  FOutput = std::make_unique<TOutput>(FFileName);
  const double Points = 72.0 / PixelsPerInch;
  FSurface = cairo_pdf_surface_create_for_stream(TSafeFileStream::Write, &FOutput->Stream,
                                                 PageWidth * Points, PageHeight * Points);
  cairo_t* C = cairo_create(FSurface);
  cairo_scale(C, Points, Points);
  SetHandle(C);
  cairo_destroy(C);
  TCanvasAccess::UseBatch(*this, clWhite);
  Font()->SetPixelsPerInch(PixelsPerInch);
  Font()->SetSize(8);
}

TPdfCanvas::~TPdfCanvas() {
  SetHandle(nullptr);
  if (FSurface) {
    // Unfinished documents are dropped: the temporary file goes with FOutput.
    if (!FFinished) FOutput->Stream.Error = "discarded";
    cairo_surface_finish(FSurface);
    cairo_surface_destroy(FSurface);
  }
}

void TPdfCanvas::NewPage() {
  if (FFinished) throw EInvalidOperation("The document \"" + FFileName.string() + "\" is finished");
  cairo_t* C = Handle();
  TCanvasAccess::Flush(*this);
  WriteLinks(C, FOutput->Links);
  CheckDrawn(C, PageOf(FPageCount, FFileName));
  cairo_show_page(C);
  TCanvasAccess::Batch(*this)->NewPage();
  ++FPageCount;
}

void TPdfCanvas::Finish() {
  if (FFinished) return;
  FFinished = true;
  TCanvasAccess::Batch(*this)->FinishPage(Handle());
  WriteLinks(Handle(), FOutput->Links);
  CheckDrawn(Handle(), PageOf(FPageCount, FFileName));
  // cairo's finish leaves out a last page with nothing drawn on it; shown
  // here, every page that was started is in the file.
  cairo_show_page(Handle());
  SetHandle(nullptr);
  cairo_surface_finish(FSurface);
  const cairo_status_t Status = cairo_surface_status(FSurface);
  cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  FOutput->Stream.Check();
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EFCreateError("Cannot write file \"" + FFileName.string() +
                        "\": " + cairo_status_to_string(Status));
  FOutput->File.Commit();
}

namespace {
// An ISO 8601 time in UTC, which cairo writes as a PDF date.
std::string Iso8601Utc(std::chrono::system_clock::time_point When) {
  const std::time_t T = std::chrono::system_clock::to_time_t(When);
  std::tm Utc{};
  gmtime_r(&T, &Utc);
  char Buffer[32];
  const std::size_t N = std::strftime(Buffer, sizeof Buffer, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return std::string(Buffer, N);
}
}  // namespace

void TPdfCanvas::SetDocumentInfo(const TPdfDocumentInfo& Info) {
  if (FFinished) throw EInvalidOperation("The document \"" + FFileName.string() + "\" is finished");
  const std::pair<cairo_pdf_metadata_t, const std::string*> Texts[] = {
      {CAIRO_PDF_METADATA_TITLE, &Info.Title},
      {CAIRO_PDF_METADATA_AUTHOR, &Info.Author},
      {CAIRO_PDF_METADATA_SUBJECT, &Info.Subject},
      {CAIRO_PDF_METADATA_KEYWORDS, &Info.Keywords},
  };
  for (const auto& [Key, Text] : Texts)
    if (!Text->empty())
      cairo_pdf_surface_set_metadata(FSurface, Key, vcl_paint::ValidUtf8(*Text).c_str());
  if (Info.CreationDate)
    cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_CREATE_DATE,
                                   Iso8601Utc(*Info.CreationDate).c_str());
}

void TPdfCanvas::CheckTarget(int Page) const {
  if (FFinished) throw EInvalidOperation("The document \"" + FFileName.string() + "\" is finished");
  if (Page < 1 || Page > FPageCount)
    throw EInvalidOperation(fmt::format("Page {} of \"{}\" is not a page printed yet (1..{})", Page,
                                        FFileName.string(), FPageCount));
}

// cairo takes destinations and link areas in points from the page's top
// left corner, whatever the context's transformation.
int TPdfCanvas::AddOutline(int Parent, const std::string& Title, int Page, TPoint Position) {
  CheckTarget(Page);
  const double Points = 72.0 / FPixelsPerInch;
  const std::string Target =
      fmt::format("page={} pos=[{:.2f} {:.2f}]", Page, Position.X * Points, Position.Y * Points);
  return cairo_pdf_surface_add_outline(FSurface, Parent, vcl_paint::ValidUtf8(Title).c_str(),
                                       Target.c_str(), cairo_pdf_outline_flags_t{});
}

void TPdfCanvas::AddLink(const TRect& Area, int Page, TPoint Position) {
  CheckTarget(Page);
  const double Points = 72.0 / FPixelsPerInch;
  FOutput->Links.push_back(
      fmt::format("rect=[{:.2f} {:.2f} {:.2f} {:.2f}] page={} pos=[{:.2f} {:.2f}]",
                  Area.Left * Points, Area.Top * Points, Area.Width() * Points,
                  Area.Height() * Points, Page, Position.X * Points, Position.Y * Points));
}

VCL_IMPLEMENT_CLASS(TImageCanvas) {}

TImageCanvas::TImageCanvas(int PageWidth, int PageHeight, int PixelsPerInch, TColor Background)
    : FBitmap(MakeOwned<TBitmap>(PageWidth, PageHeight)) {
  if (PixelsPerInch <= 0)
    throw EInvalidOperation(fmt::format("Invalid resolution of {} pixels per inch", PixelsPerInch));
  cairo_t* C = cairo_create(FBitmap->Surface());
  SetSourceColor(C, Background);
  cairo_paint(C);
  SetHandle(C);
  cairo_destroy(C);
  Font()->SetPixelsPerInch(PixelsPerInch);
  Font()->SetSize(8);
}

TImageCanvas::~TImageCanvas() { SetHandle(nullptr); }

std::vector<std::uint8_t> TImageCanvas::SaveToPngBytes() const {
  CheckDrawn(Handle(), "the page image");
  cairo_surface_flush(FBitmap->Surface());
  return FBitmap->SaveToPngBytes();
}

void TImageCanvas::SaveToPng(const std::filesystem::path& FileName) const {
  WriteFileAtomically(FileName, SaveToPngBytes());
}
