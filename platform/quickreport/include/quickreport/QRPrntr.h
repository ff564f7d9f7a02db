// The report printer: turns report units into printer coordinates and hands
// out the canvas of the page being printed. Pages stream to a PDF file (vector,
// one page at a time, nothing kept in memory) or to PNG files, one per page.
//
// Geometry: the paper and its margins are in millimetres; positions handed to
// XPos/YPos are in the report's Units and measured from the top left corner
// of the printable area (inside the margins). Printer coordinates are dots at
// Resolution dots per inch from the paper's top left corner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quickreport/quickreport_export.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

// The measure of Size values, band heights and band offsets.
//   MM      millimetres (the default)
//   Inches  inches
//   Pixels  screen pixels at zoom 100 (96 per inch)
VCL_ENUM(TQRUnit, std::uint8_t, MM, Inches, Pixels)

// The design surface's resolution: a report on screen at Zoom 100 shows
// QRScreenPixelsPerInch pixels per inch of paper.
inline constexpr int QRScreenPixelsPerInch = 96;
inline constexpr int QRDefaultPrinterResolution = 600;

QUICKREPORT_EXPORT long double QRUnitsPerInch(TQRUnit Unit);
QUICKREPORT_EXPORT long double QRConvertUnits(long double Value, TQRUnit From, TQRUnit To);
// A measure as messages show it, to two decimals: "12.5 mm", "2 in", "40 px".
QUICKREPORT_EXPORT std::string QRUnitsText(long double Value, TQRUnit Unit);

// An entry of a printed document's outline: a PDF shows the entries as its
// bookmarks.
struct QUICKREPORT_EXPORT TQROutlineEntry {
  int Parent = -1;      // the index of the entry it lies below, -1 at the top level
  int Level = 0;        // 0 at the top level, one more per entry above it
  bool Detail = false;  // a record's entry, not a group's
  std::string Title;
  int Page = 0;  // counted from 1, as the report counts them in a page range too
  int Top = 0;   // the printer coordinate it goes to on its page
};

// A link that a page range could not make, since the page it goes to is not
// in the document: whoever joins the ranges makes it.
struct QUICKREPORT_EXPORT TQROutsideLink {
  int Page = 0;   // the page it lies on, counted from 1 as the report counts them
  TRect Area;     // in printer coordinates
  int Entry = 0;  // the outline entry it goes to
};

class QUICKREPORT_EXPORT TQRPrinter : public TObject {
  VCL_DECLARE_CLASS(TQRPrinter, TObject)
 public:
  TQRPrinter();
  ~TQRPrinter() override;

  // --- Geometry
  TQRUnit Units() const { return FUnits; }
  void SetUnits(TQRUnit Value) { FUnits = Value; }
  // Dots per inch of the printer canvas, 600 by default. Raises
  // EInvalidOperation outside 1..4800 or while a document is open.
  int Resolution() const { return FResolution; }
  void SetResolution(int DotsPerInch);
  // Raises EInvalidOperation for a paper that is not positive or margins that
  // leave no printable area.
  void SetPaper(long double WidthMM, long double LengthMM);
  void SetMargins(long double LeftMM, long double TopMM, long double RightMM, long double BottomMM);
  long double PaperWidthMM() const { return FPaperWidth; }
  long double PaperLengthMM() const { return FPaperLength; }
  long double LeftMarginMM() const { return FLeftMargin; }
  long double TopMarginMM() const { return FTopMargin; }
  long double RightMarginMM() const { return FRightMargin; }
  long double BottomMarginMM() const { return FBottomMargin; }
  // The printable area in report units.
  long double PrintableWidth() const;
  long double PrintableHeight() const;
  // The paper in printer dots.
  int PaperWidth() const;
  int PaperHeight() const;

  // A position in report units inside the margins -> printer coordinate.
  int XPos(long double Value) const;
  int YPos(long double Value) const;

  // --- Output. Only one document is open at a time; the output file appears
  // under its name only when EndDoc succeeds.
  void BeginPdf(const std::filesystem::path& FileName);
  // Page N goes to <BaseName>-<N>.png, N zero-padded to the digits of the
  // page count (name-01.png .. name-12.png for 12 pages): PageCount, the
  // pages of the whole document when it skips some, else those drawn. The pages wait
  // under temporary names until EndDoc, which puts them all in place.
  void BeginPng(const std::filesystem::path& BaseName, int PageCount = 0);
  // Hands every page as PNG bytes to Sink (page number, bytes) once it is
  // drawn, instead of writing files: for a caller that puts them elsewhere.
  using TPngSink = std::function<void(int PageNumber, std::vector<std::uint8_t> Png)>;
  void BeginPng(TPngSink Sink);
  // Starts the next page (the first one after Begin...).
  void NewPage();
  // The next page is laid out but not drawn (a print of a page range): its
  // number counts, nothing is drawn on it and nothing is written for it.
  void SkipPage();
  // The canvas of the current page, in printer coordinates. Raises
  // EInvalidOperation when no page is open.
  TCanvas* GetCanvas();
  // A canvas that measures text as the pages are drawn, for layout that
  // must come out the same whether or not a page is open (the counting
  // pass opens none). It draws nothing.
  TCanvas* MeasureCanvas();
  int PageNumber() const { return FPageNumber; }
  bool Printing() const;
  // Finishes the document: the last page is written and the files renamed into place.
  void EndDoc();
  // Drops the document and every file it started; files an earlier document
  // left under the same names stay. Safe to call at any time.
  void Abort() noexcept;

  // --- The document: what a PDF carries beside its pages (PNG pages carry
  // none of it). Each raises EInvalidOperation when no document is open.
  // Title, author, subject, keywords and creation date.
  void SetDocumentInfo(const TPdfDocumentInfo& Info);
  // Adds an outline entry below Parent (an index into Outline(), -1 for the
  // top level) that goes to Top on the current page, and returns its index.
  // On a page that a page range skips, the entry has no bookmark.
  int AddOutlineEntry(int Parent, const std::string& Title, int Top, bool Detail = false);
  // The entries of the document being printed (or printed last).
  const std::vector<TQROutlineEntry>& Outline() const { return FOutline; }
  // Makes Area of the current page (EInvalidOperation when none is open) a
  // link to where outline entry Entry goes, if that page is in the document;
  // else a PDF's link is kept in OutsideLinks.
  void AddLink(const TRect& Area, int Entry);
  const std::vector<TQROutsideLink>& OutsideLinks() const { return FOutsideLinks; }

  // Paths written by the last successful EndDoc.
  const std::vector<std::filesystem::path>& WrittenFiles() const { return FWrittenFiles; }

 private:
  struct TOutput;
  // The document Out becomes the one printing, with nothing of the last.
  void Begin(std::unique_ptr<TOutput> Out);
  void FinishPage();

  TQRUnit FUnits = MM;
  int FResolution = QRDefaultPrinterResolution;
  long double FPaperWidth = 210;
  long double FPaperLength = 297;
  long double FLeftMargin = 10;
  long double FTopMargin = 10;
  long double FRightMargin = 10;
  long double FBottomMargin = 10;
  int FPageNumber = 0;
  std::unique_ptr<TOutput> FOutput;
  std::unique_ptr<TCanvas> FMeasureCanvas;
  std::vector<TQROutlineEntry> FOutline;
  std::vector<TQROutsideLink> FOutsideLinks;
  std::vector<std::filesystem::path> FWrittenFiles;
};
