// The report engine: a report (TQuickRep) is a panel on a report form; its
// bands (TQRBand) are its child controls and hold the printables
// (TQRPrintable descendants) as their child controls.
//
// Printing lays the bands out page by page: the page header at the top and
// the page footer at the bottom of every page, the title once on the first
// page below the page header, the column header below the page header on
// every page, one detail band per master record (a new page where it does
// not fit), the summary after the last record. Group header and footer
// bands group the records by a field of the master dataset (GroupDataField):
// the header prints before the first record of each group, the footer with
// the same field after its last; groups nest in the order of their headers.
// Without a field a group band opens or closes the whole run of records.
// Bands of one type print in their child order. A child band (TQRChildBand)
// prints after its ParentBand; a sub-detail (TQRSubDetail) prints a list of
// its own records after each record of its master.
//
// A band grows with its text: a text printable with AutoStretch takes as
// many lines as its text needs, the band grows by as much, and printables
// below it (sharing some of its width) move down with it. A band that grows
// past the page's bottom goes on on the next page, below its page header
// and column header: texts split between two lines, anything else (a shape,
// a picture, a chart) moves there whole. A band starts on a new page only
// when its design height does not fit. The bands that frame a page (page
// header and footer, title, column header) keep their design height. The
// lines are measured once per band and print as measured, on a measuring
// canvas at the printer's resolution in both passes, so that both lay the
// pages out alike.
//
// Positions stay whole: band heights are taken in whole report units
// (rounded up), so every band starts at a whole report unit below the top
// margin, and Print(OfsX, OfsY) receives exact offsets. OfsX is 0 (bands span
// the printable width), OfsY the band's top inside the margins. Millimetres
// and pixels make fine steps; with Inches every band takes whole inches.
//
// A print checks the whole report before it writes anything: bands that
// cannot fit on a page, printables that do not fit their band (nor the page's
// printable width), data fields that do not exist, and expressions (TQRExpr)
// that fail on the first record are errors naming the component. Output goes to a temporary file that
// takes its name only when the print succeeded.
//
// On screen (96 pixels per inch at Zoom 100) every printable's pixel bounds
// follow its Size at the report's Zoom, and moving or resizing a printable
// in pixels updates its Size. Printing never depends on Zoom.
//
// Ownership: bands and printables are components of the form like any other
// control. The report owns its TQRPrinter and its Page; each band and
// printable owns its Size and Frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quickreport/QRPrntr.h"
#include "quickreport/quickreport_export.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"
#include "vcldb/DB.h"

class TQuickRep;
class TQRBand;
class TQRPrintable;
class TQRExpr;
class TQRSubDetail;

VCL_ENUM(TQRPaperSize, std::uint8_t, A4, Letter, Custom)
VCL_ENUM(TPrinterOrientation, std::uint8_t, poPortrait, poLandscape)
// rbSubDetail and rbChild belong to their classes (TQRSubDetail, TQRChildBand):
// a plain TQRBand takes neither.
VCL_ENUM(TQRBandType, std::uint8_t, rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary,
         rbGroupHeader, rbGroupFooter, rbColumnHeader, rbSubDetail, rbChild)

// BeforePrint: the handler may set PrintReport to false to cancel the print.
VCL_DECLARE_EVENT(TQRReportBeforePrintEvent, TQuickRep*, bool&);
// OnNeedData, for reports without a master dataset: set MoreData to true to
// print one more detail band.
VCL_DECLARE_EVENT(TQROnNeedDataEvent, TObject*, bool&);

// ---------------------------------------------------------------------------
// Size of a printable in report units, relative to its band.

class QUICKREPORT_EXPORT TQRPrintableSize : public TPersistent {
  VCL_DECLARE_CLASS(TQRPrintableSize, TPersistent)
 public:
  explicit TQRPrintableSize(TQRPrintable* AOwner = nullptr);

  long double Height() const { return FValues[0]; }
  void SetHeight(long double Value) { SetValue(0, Value); }
  long double Left() const { return FValues[1]; }
  void SetLeft(long double Value) { SetValue(1, Value); }
  long double Top() const { return FValues[2]; }
  void SetTop(long double Value) { SetValue(2, Value); }
  long double Width() const { return FValues[3]; }
  void SetWidth(long double Value) { SetValue(3, Value); }

  // 0 height, 1 left, 2 top, 3 width. EInvalidOperation for another index, or
  // for a negative height or width (naming the printable).
  long double GetValue(int Index) const;
  void SetValue(int Index, long double Value);

  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;

 private:
  friend class TQRPrintable;
  friend class TQuickRep;
  void SetAll(long double Height, long double Left, long double Top, long double Width);
  TQRPrintable* FOwner;
  long double FValues[4] = {0, 0, 0, 0};
};

// The height of a band in report units (its width is the page's printable width).
class QUICKREPORT_EXPORT TQRBandSize : public TPersistent {
  VCL_DECLARE_CLASS(TQRBandSize, TPersistent)
 public:
  explicit TQRBandSize(TQRBand* AOwner = nullptr);
  long double Height() const { return FHeight; }
  // EInvalidOperation for a negative height, naming the band.
  void SetHeight(long double Value);
  long double Width() const;
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;

 private:
  friend class TQRBand;
  friend class TQuickRep;
  TQRBand* FOwner;
  long double FHeight = 0;
};

// The lines drawn around a band or printable.
class QUICKREPORT_EXPORT TQRFrame : public TPersistent {
  VCL_DECLARE_CLASS(TQRFrame, TPersistent)
 public:
  explicit TQRFrame(TControl* AOwner = nullptr);

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool DrawTop() const { return FDrawTop; }
  void SetDrawTop(bool Value);
  bool DrawBottom() const { return FDrawBottom; }
  void SetDrawBottom(bool Value);
  bool DrawLeft() const { return FDrawLeft; }
  void SetDrawLeft(bool Value);
  bool DrawRight() const { return FDrawRight; }
  void SetDrawRight(bool Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  // Line width in points (1/72 inch), 1 by default.
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t Value);

  bool AnyFrame() const { return FDrawTop || FDrawBottom || FDrawLeft || FDrawRight; }
  // Draws the chosen edges along Rect; PixelsPerInch says how wide a point is.
  void PaintIt(TCanvas* ACanvas, const TRect& Rect, int PixelsPerInch) const;
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  void Changed();
  TControl* FOwner;
  TColor FColor = clBlack;
  bool FDrawTop = false;
  bool FDrawBottom = false;
  bool FDrawLeft = false;
  bool FDrawRight = false;
  TPenStyle FStyle = psSolid;
  std::int32_t FWidth = 1;
};

// ---------------------------------------------------------------------------
// The page of a report: paper, orientation and margins, in millimetres.

class QUICKREPORT_EXPORT TQRPage : public TPersistent {
  VCL_DECLARE_CLASS(TQRPage, TPersistent)
 public:
  explicit TQRPage(TQuickRep* AOwner = nullptr);

  TQRPaperSize PaperSize() const { return FPaperSize; }
  void SetPaperSize(TQRPaperSize Value);
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value);
  // The paper's portrait width and length: the standard size's, or the
  // custom one. Setting either makes the paper Custom.
  long double Width() const;
  void SetWidth(long double Value);
  long double Length() const;
  void SetLength(long double Value);
  long double LeftMargin() const { return FMargins[0]; }
  long double TopMargin() const { return FMargins[1]; }
  long double RightMargin() const { return FMargins[2]; }
  long double BottomMargin() const { return FMargins[3]; }
  // 0 left, 1 top, 2 right, 3 bottom. EInvalidOperation for a negative margin.
  long double GetMargin(int Index) const { return FMargins[Index & 3]; }
  void SetMargin(int Index, long double Value);

  // The paper as it lies, orientation applied.
  long double PaperWidth() const;
  long double PaperLength() const;

  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;

 private:
  bool IsCustomStored() const { return FPaperSize == Custom; }
  bool IsLeftMarginStored() const { return FMargins[0] != 10; }
  bool IsTopMarginStored() const { return FMargins[1] != 10; }
  bool IsRightMarginStored() const { return FMargins[2] != 10; }
  bool IsBottomMarginStored() const { return FMargins[3] != 10; }
  void Changed();

  TQuickRep* FOwner;
  TQRPaperSize FPaperSize = A4;
  TPrinterOrientation FOrientation = poPortrait;
  long double FCustomWidth = 210;
  long double FCustomLength = 297;
  long double FMargins[4] = {10, 10, 10, 10};
};

// ---------------------------------------------------------------------------
// Printables

// The lines a growing printable prints at one record: Count lines of
// LineHeight report units each.
struct QUICKREPORT_EXPORT TQRPrintLines {
  int Count = 0;
  long double LineHeight = 0;
};

class QUICKREPORT_EXPORT TQRPrintable : public TCustomControl {
  VCL_DECLARE_CLASS(TQRPrintable, TCustomControl)
 public:
  explicit TQRPrintable(TComponent* AOwner);
  ~TQRPrintable() override;

  // --- Published
  TQRPrintableSize* Size() const { return FSize; }
  void SetSize(TQRPrintableSize* Value) { FSize->Assign(Value); }
  TQRFrame* Frame() const { return FFrame; }
  void SetFrame(TQRFrame* Value) { FFrame->Assign(Value); }
  // Enabled (the control's): a disabled printable shows on screen but does not print.

  // --- Operations
  // The report whose band holds this printable, or null.
  TQuickRep* ParentReport() const;
  // Why the printable does not fit where it lies, or empty when it fits (or
  // lies on no band of a report): larger than the page's printable area, its
  // right edge past the printable width, its bottom below the band's height,
  // or its left or top edge outside the band. The message names printable
  // and band.
  std::string FitProblem() const;
  // The printer of the report while it prints this printable, else null.
  TQRPrinter* QRPrinter() const { return FQRPrinter; }
  void SetQRPrinter(TQRPrinter* Value) { FQRPrinter = Value; }

  // Screen: the design outline (when designing) and the frame.
  void Paint() override;
  // Printer: the frame, at the band's offsets in report units.
  virtual void Print(int OfsX, int OfsY);
  // A print of a page range passes the printable on a page that it does not
  // draw: what Print does besides drawing (a total that resets once it has
  // printed) happens here, so that the pages drawn later are as in a whole
  // print. Nothing by default.
  virtual void SkipPrint() {}
  // Called on every enabled printable before a print writes anything: fails
  // with what would fail on every record (a field that does not exist),
  // naming the printable. Nothing by default.
  virtual void CheckPrint() {}
  // What a band asks while it prints, before it places the printable: lays
  // out what prints at this moment of the print and answers its lines. A
  // printable that does not grow (the default) answers none and prints
  // whole with Print; one that does prints with PrintLines.
  virtual TQRPrintLines MeasureLines() { return {}; }
  // Prints lines First .. First + Count - 1 of the last MeasureLines, the
  // first at Top (report units below the printable area's top); OfsX as for
  // Print. Only asked of a printable that answered lines.
  virtual void PrintLines(int /*OfsX*/, long double /*Top*/, int /*First*/, int /*Count*/) {}

  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth,
                 std::int32_t AHeight) override;
  void Loaded() override;
  void SetParent(TWinControl* AParent) override;

  // Called by the report when its Zoom or Units change, and by Size.
  void UpdateBoundsFromSize();
  // Called when the printable comes to lie on a report (its own parent or
  // its band's changed): a printable sized in pixels keeps them, else the
  // pixels follow its Size.
  void JoinedReport();

 protected:
  // The printable's rectangle on the printer canvas at the band's offsets.
  TRect PrinterRect(int OfsX, int OfsY) const;
  // The report's zoom as a factor (1 at Zoom 100 or off a report).
  long double ScreenScale() const;

 private:
  friend class TQRPrintableSize;
  void SizeChanged();
  void UpdateSizeFromBounds();

  TQRPrintableSize* FSize;
  TQRFrame* FFrame;
  TQRPrinter* FQRPrinter = nullptr;
  bool FSyncing = false;
  // The pixel bounds are the truth until the printable lies on a report or
  // its Size is set: a printable sized in pixels before it is dropped on a
  // band keeps its pixel size there.
  bool FSizeFromPixels = true;
};

// ---------------------------------------------------------------------------
// Bands

class QUICKREPORT_EXPORT TQRBand : public TCustomPanel {
  VCL_DECLARE_CLASS(TQRBand, TCustomPanel)
 public:
  explicit TQRBand(TComponent* AOwner);
  ~TQRBand() override;

  // --- Published
  TQRBandType BandType() const { return FBandType; }
  void SetBandType(TQRBandType Value);
  TQRBandSize* Size() const { return FSize; }
  void SetSize(TQRBandSize* Value) { FSize->Assign(Value); }
  // Starts a new page before this band (unless the page holds nothing but
  // its header yet).
  bool ForceNewPage() const { return FForceNewPage; }
  void SetForceNewPage(bool Value) { FForceNewPage = Value; }
  TQRFrame* Frame() const { return FFrame; }
  void SetFrame(TQRFrame* Value) { FFrame->Assign(Value); }
  // Group header and footer bands: the master dataset's field that groups
  // the records (none: the whole run of records is one group).
  const std::string& GroupDataField() const { return FGroupDataField; }
  void SetGroupDataField(const std::string& Value) { FGroupDataField = Value; }
  // A field of the master dataset that titles a bookmark (an entry of the
  // PDF's outline) where the band prints: on a group header band one per
  // group (on the group's first header band), on a detail band one per
  // record, each below the bookmark of the innermost group around it that
  // has one; on a TQRSubDetail a field of its own DataSet, one per record. Empty (the default): no
  // bookmarks. Bookmarks are opt-in because the PDF writer holds each until the file is finished.
  const std::string& OutlineField() const { return FOutlineField; }
  void SetOutlineField(const std::string& Value) { FOutlineField = Value; }
  // Enabled (the control's): a disabled band does not print.

  // --- Operations
  TQuickRep* ParentReport() const;
  // The height the layout gives the band: whole report units, rounded up.
  int LayoutHeight() const;
  // Prints the frame and every enabled printable with the band's offsets.
  void Print(TQRPrinter* Printer, int OfsX, int OfsY);
  // The band's frame around Height report units from OfsY (a grown band,
  // or the part of one that a page holds).
  void PrintFrame(TQRPrinter* Printer, int OfsX, int OfsY, int Height) const;
  void Paint() override;
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth,
                 std::int32_t AHeight) override;
  void SetParent(TWinControl* AParent) override;
  void Loaded() override;
  // The printables on this band, in child order.
  std::vector<TQRPrintable*> Printables() const;
  // Makes the band as high as Printable's bottom when it ends below the
  // band (what a designer does when a drop would not fit); true if it grew.
  bool GrowToHold(const TQRPrintable* Printable);
  // The sub-detail this band prints for: itself, the one whose HeaderBand or
  // FooterBand it is, or that of the band its chain of ParentBands starts
  // from; null for a band of the report's own level.
  TQRSubDetail* SubDetail() const;

 protected:
  // The band type that the constructor of a descendant fixes.
  void FixBandType(TQRBandType Value) { FBandType = Value; }

 private:
  friend class TQRBandSize;
  friend class TQuickRep;
  void SizeChanged();

  TQRBandType FBandType = rbTitle;
  TQRBandSize* FSize;
  TQRFrame* FFrame;
  bool FForceNewPage = false;
  std::string FGroupDataField;
  std::string FOutlineField;
  bool FSyncing = false;
  // LayoutHeight as last worked out, and for which height (-1 is right for
  // -1, which is also no height a band has).
  mutable long double FLayoutFor = -1;
  mutable int FLayoutHeight = -1;
};

// A band printed right after its ParentBand, each time that prints (a child
// of a child follows its parent in turn): a continuation of the band, say
// a second line of a record. Where it does not fit on the page it goes to
// the next page like any band; a child of a page header, title, column
// header or page footer prints on the page of its parent. A child that is
// disabled, or whose parent does not print, does not print. The design
// surface shows it below its parent.
class QUICKREPORT_EXPORT TQRChildBand : public TQRBand {
  VCL_DECLARE_CLASS(TQRChildBand, TQRBand)
 public:
  explicit TQRChildBand(TComponent* AOwner);

  // EInvalidOperation, naming the band, for the band itself or a band whose
  // chain of parents leads back to this one. A print stops with an error
  // naming the band when it has none or one that lies on another report.
  TQRBand* ParentBand() const { return FParentBand; }
  void SetParentBand(TQRBand* Value);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TQRBand* FParentBand = nullptr;
};

// A second detail level: for every record of its Master (the report's
// DataSet, or the dataset of another sub-detail) it walks its own DataSet
// from the first record and prints its HeaderBand, itself once per record
// (with its child bands and its own sub-details after each), then its
// FooterBand. The DataSet is typically a query whose DataSource is the
// master's dataset, so that it follows the master's current record.
//
// An empty list prints nothing, neither header nor footer, unless
// PrintIfEmpty is set (then header and footer print with nothing between).
// A list that does not fit on its page goes on on the next page below the
// page header and column header, and the sub-detail's header prints again
// there. Neither the header nor the master's band before the list stays
// alone at the foot of a page: each keeps with the list's first record (an
// order moves to the next page with its first line). Header and footer
// are bands of type rbGroupHeader and rbGroupFooter that print only here.
// Expressions on the sub-detail's bands read a bare field name in its
// DataSet, and their aggregates (sum(quantity) in the footer) take in its
// records: those of the current list with ResetAfterPrint. Its OutlineField
// (a field of its DataSet) makes a bookmark per record, below that of its
// master's record where that has one.
class QUICKREPORT_EXPORT TQRSubDetail : public TQRBand {
  VCL_DECLARE_CLASS(TQRSubDetail, TQRBand)
 public:
  explicit TQRSubDetail(TComponent* AOwner);

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  // The report or a sub-detail (none: the report the band lies on).
  // EInvalidOperation, naming the band, for another kind of component, for
  // itself, or for a sub-detail whose chain of masters leads back here.
  TComponent* Master() const { return FMaster; }
  void SetMaster(TComponent* Value);
  TQRBand* HeaderBand() const { return FHeaderBand; }
  void SetHeaderBand(TQRBand* Value);
  TQRBand* FooterBand() const { return FFooterBand; }
  void SetFooterBand(TQRBand* Value);
  bool PrintIfEmpty() const { return FPrintIfEmpty; }
  void SetPrintIfEmpty(bool Value) { FPrintIfEmpty = Value; }

  // The sub-detail whose records drive this one, or null when that is the report.
  TQRSubDetail* MasterSubDetail() const { return dynamic_cast<TQRSubDetail*>(FMaster); }
  // The record of the list being printed, counted from 1 for each list (its
  // header prints with 1, its footer with the last); 0 while none prints.
  int RecordNumber() const { return FRecordNumber; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TQuickRep;
  TDataSet* FDataSet = nullptr;
  TComponent* FMaster = nullptr;
  TQRBand* FHeaderBand = nullptr;
  TQRBand* FFooterBand = nullptr;
  bool FPrintIfEmpty = false;
  int FRecordNumber = 0;
};

// ---------------------------------------------------------------------------
// The report

class QUICKREPORT_EXPORT TQuickRep : public TCustomPanel {
  VCL_DECLARE_CLASS(TQuickRep, TCustomPanel)
 public:
  explicit TQuickRep(TComponent* AOwner);
  ~TQuickRep() override;

  // --- Published
  // The master dataset: one detail band per record.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  TQRPage* Page() const { return FPage; }
  void SetPage(TQRPage* Value) { FPage->Assign(Value); }
  // Changing the units converts every Size of the report, so that nothing
  // moves on the paper.
  TQRUnit Units() const { return FUnits; }
  void SetUnits(TQRUnit Value);
  // Percentage of the screen view; EInvalidOperation for 0 or less, naming the report.
  std::int32_t Zoom() const { return FZoom; }
  void SetZoom(std::int32_t Value);
  // The font that bands and printables take unless they have their own.
  using TCustomPanel::Font;
  using TCustomPanel::ParentFont;
  using TCustomPanel::SetFont;
  using TCustomPanel::SetParentFont;
  // The title, author, subject and keywords of the PDF's document
  // information (its creation date is PrintDateTime).
  const std::string& ReportTitle() const { return FReportTitle; }
  void SetReportTitle(const std::string& Value) { FReportTitle = Value; }
  const std::string& Author() const { return FAuthor; }
  void SetAuthor(const std::string& Value) { FAuthor = Value; }
  const std::string& Subject() const { return FSubject; }
  void SetSubject(const std::string& Value) { FSubject = Value; }
  const std::string& Keywords() const { return FKeywords; }
  void SetKeywords(const std::string& Value) { FKeywords = Value; }
  // The locale of the printables' formats and default texts ("de_DE", "C"):
  // decimal and thousands separators, month and day names. Empty (the
  // default): the environment's (LC_ALL, LC_NUMERIC, LANG), read again at
  // each print. EConvertError naming the report for a locale unknown here.
  const std::string& Locale() const { return FLocale; }
  void SetLocale(const std::string& Value);
  // Fires before each pass over the data: once per print, twice when the
  // report prints its page count (a counting pass comes first), so that a
  // handler feeding OnNeedData can rewind its data here.
  TQRReportBeforePrintEvent BeforePrint;
  TNotifyEvent AfterPrint;
  TQROnNeedDataEvent OnNeedData;

  // --- Printing
  // The report's printer: its geometry follows Page and Units; while the
  // report prints it holds the page being printed.
  TQRPrinter* QRPrinter() const { return FQRPrinter; }
  // EInvalidOperation naming the first band or enabled printable that does
  // not fit: bands higher than a page holds, printables that do not fit
  // their band (TQRPrintable::FitProblem). A print checks this before it
  // writes anything; tools check it before they save a form.
  void CheckLayout();
  // Lays the report out without drawing, which counts the pages (after
  // BeforePrint, like a print).
  void Prepare();
  // Pages of the last Prepare or print.
  int PageCount() const { return FPageCount; }
  // The most pages a print may have; a print that needs more stops with an
  // error naming the report, and writes nothing. Zero (the default): no limit.
  int MaxPages() const { return FMaxPages; }
  void SetMaxPages(int Value) { FMaxPages = Value; }
  // Prints to a PDF file. On any failure no file is left at FileName (an
  // earlier file there stays as it was).
  void Print(const std::filesystem::path& FileName);
  // Prints every page to <BaseName>-<N>.png (N zero-padded to the digits of
  // the page count) at Resolution dots per inch and returns the files
  // written. On failure no page is replaced: all appear or none.
  std::vector<std::filesystem::path> ExportPages(const std::filesystem::path& BaseName,
                                                 int Resolution = 150);
  // Prints every page as PNG bytes to Sink (page number, bytes) instead of files.
  void ExportPages(const TQRPrinter::TPngSink& Sink, int Resolution = 150);
  // The pages that Print and ExportPages draw and write, First..Last counted
  // from 1: the pages before them are laid out as a whole print lays them
  // out (page numbers, groups, totals), not drawn, and written nowhere. The
  // pages are counted first, as for a report that prints its page count,
  // unless PageCount gives the count that an earlier print found (and the
  // report does not print it): then a print that finds another count fails.
  // A range that is not inside the report's pages stops the print before it
  // writes. Unset (the default): every page.
  //
  // Start and Next, the records that pages First and Last + 1 start with as
  // PageStarts of an earlier print gave them (0: not given), spare the print
  // the pages outside the range: given Start, it lays out from that record
  // on (page numbers, detail numbers and all), not from the first; given
  // Next and PageCount, it stops where page Last + 1 starts, and fails when
  // that page does not start with that record (the data changed). Both are
  // ignored for a report that PageStarts would leave empty.
  struct TPageRange {
    int First = 1;
    int Last = 1;
    int PageCount = 0;  // 0: not known
    int Start = 0;
    int Next = 0;
  };
  void SetPageRange(std::optional<TPageRange> Value) { FPageRange = Value; }
  std::optional<TPageRange> PageRange() const { return FPageRange; }
  // For each page of the last Prepare, the record (counted from 1)
  // that it starts with, where a print may start laying out there: the page
  // starts with the record's first band, and nothing of the pages before it
  // carries over, as the report has a dataset and no groups, sub-details,
  // expressions, outline fields or contents; else 0. Empty for a report
  // that cannot start after its first record, and after a print, which
  // would otherwise hold a number for each page it draws for nothing.
  const std::vector<int>& PageStarts() const { return FPageStarts; }
  // The date and time that TQRSysData prints and the PDF's creation date:
  // fixed when set, else SOURCE_DATE_EPOCH (seconds since 1970, as
  // reproducible builds set it; EInvalidOperation when it is not a number),
  // else the time the print started.
  void SetPrintDateTime(std::optional<std::chrono::system_clock::time_point> Value) {
    FFixedDateTime = Value;
  }
  std::chrono::system_clock::time_point PrintDateTime() const { return FPrintDateTime; }
  bool Printing() const { return FPrinting; }
  // The locale that Locale names.
  const TFormatLocale& FormatLocale() const;
  // The record being printed, counted from 1 (0 outside the detail bands).
  int RecordNumber() const { return FRecordNumber; }
  // The groups bookmarked so far in this pass over the data (the counting
  // pass too, which makes no bookmarks): the lines a TQRContents lists.
  int OutlineGroups() const { return FOutlineGroups; }

  // --- Screen
  // Report units -> screen pixels at the report's Zoom.
  std::int32_t ToScreen(long double Value) const;
  long double FromScreen(std::int32_t Pixels) const;
  // Lays the bands out on screen (called when a band, the page or Zoom changes).
  void ArrangeBands();
  void Paint() override;
  void Loaded() override;

  std::vector<TQRBand*> Bands() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TQRPage;
  class TLayout;
  void PageChanged();
  void UpdatePrinterGeometry();
  void Validate();
  // The links between bands that a print needs: child bands' parents,
  // sub-details' datasets, masters, headers and footers. Opens the datasets
  // of the sub-details.
  void CheckBandLinks();
  bool CanStartLater(const TLayout& Layout) const;
  // One layout of the pages, drawn or counted; KeepStarts: the count of a
  // Prepare, which keeps PageStarts.
  void RunPass(bool Draw, bool KeepStarts = false);
  bool PrintTo(const std::function<void()>& BeginDocument);
  bool FirstRecord();
  bool NextRecord();
  void ForEachPrintable(const std::function<void(TQRPrintable*)>& Proc) const;
  // The enabled expressions on enabled bands.
  std::vector<TQRExpr*> Expressions() const;

  TDataSet* FDataSet = nullptr;
  TQRPage* FPage;
  TQRUnit FUnits = MM;
  std::int32_t FZoom = 100;
  std::string FReportTitle;
  std::string FAuthor;
  std::string FSubject;
  std::string FKeywords;
  std::string FLocale;
  // Built on first use and at the start of each print.
  mutable std::optional<TFormatLocale> FFormatLocale;
  TQRPrinter* FQRPrinter;
  int FPageCount = 0;
  int FMaxPages = 0;
  std::optional<TPageRange> FPageRange;
  std::vector<int> FPageStarts;
  int FRecordNumber = 0;
  int FOutlineGroups = 0;
  bool FPrinting = false;
  std::optional<std::chrono::system_clock::time_point> FFixedDateTime;
  std::chrono::system_clock::time_point FPrintDateTime;
};

// TQuickRep::CheckLayout of every report that Root owns, directly or through
// the components it owns: what a tool runs on a form before it saves it.
QUICKREPORT_EXPORT void CheckReportLayouts(const TComponent* Root);

namespace QuickRpt {
// Registers the report and band classes for form streaming.
QUICKREPORT_EXPORT void Initialization();
}  // namespace QuickRpt
