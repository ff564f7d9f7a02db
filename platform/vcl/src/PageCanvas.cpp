// Page canvases for the report printer: PDF documents and page images.
#include <cairo-pdf.h>

#include <fmt/format.h>

#include "Painter.h"

using namespace vcl_paint;

struct TPdfCanvas::TOutput {
  explicit TOutput(const std::filesystem::path& FileName) : File(FileName) { Stream.File = &File; }
  TSafeFile File;
  TSafeFileStream Stream;
};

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
  cairo_show_page(C);
  TCanvasAccess::Batch(*this)->NewPage();
  ++FPageCount;
}

void TPdfCanvas::Finish() {
  if (FFinished) return;
  FFinished = true;
  TCanvasAccess::Batch(*this)->FinishPage(Handle());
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

void TImageCanvas::SaveToPng(const std::filesystem::path& FileName) const {
  cairo_surface_flush(FBitmap->Surface());
  WriteFileAtomically(FileName, FBitmap->SaveToPngBytes());
}
