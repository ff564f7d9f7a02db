// The printables of everyday reports: text, data fields, system data, shapes
// and pictures. Each prints inside its Size on the band and shows the same
// on screen at the report's Zoom.
//
// Text that does not fit its printable is cut with an ellipsis ("…") at the
// edge, between two characters, unless the printable grows: TQRLabel,
// TQRDBText, TQRExpr and TQRMemo wrap at word boundaries with WordWrap and
// grow their band with AutoStretch (see QuickRpt.h). An auto-sized text
// without WordWrap is never cut.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quickreport/QuickRpt.h"
#include "quickreport/quickreport_export.h"

class TQRExpression;

// New values go at the end: forms store the names, but code may keep ordinals.
VCL_ENUM(TQRSysDataType, std::uint8_t, qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle,
         qrsDetailCount, qrsDetailNo, qrsPageCount, qrsPageNumberOfCount)
VCL_ENUM(TQRShapeType, std::uint8_t, qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine,
         qrsTopAndBottom, qrsRightAndLeft)

// Text printables share the font, alignment and background.
class QUICKREPORT_EXPORT TQRCustomLabel : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRCustomLabel, TQRPrintable)
 public:
  explicit TQRCustomLabel(TComponent* AOwner, bool AutoSize = false);
  ~TQRCustomLabel() override;

  // Font and Color are the control's: the font follows the band's unless
  // ParentFont is turned off (setting the font does that).
  using TQRPrintable::Color;
  using TQRPrintable::Font;
  using TQRPrintable::ParentFont;
  using TQRPrintable::SetParentFont;
  void SetFont(TFont* Value);
  void SetColor(TColor Value) override;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Grows or shrinks the width to the text (the height to the font) whenever
  // the text or the font changes. On by default for a TQRLabel, off for the
  // others.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // No background is painted when true (the default).
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Breaks the text into lines at word boundaries inside the width (a word
  // wider than that where it must); off: only the text's own line breaks.
  // With WordWrap, AutoSize leaves the size alone.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // Grows down to hold every line of the text while the report prints,
  // and the band with it; off: the lines that do not fit the height are
  // left out, the last one shown ending in an ellipsis.
  bool AutoStretch() const { return FAutoStretch; }
  void SetAutoStretch(bool Value);

  // The text shown on screen (at design time: what will print).
  virtual std::string DisplayText() const = 0;
  // The text printed at this moment of the print.
  virtual std::string PrintText() const { return DisplayText(); }

  void Paint() override;
  void Print(int OfsX, int OfsY) override;
  TQRPrintLines MeasureLines() override;
  void PrintLines(int OfsX, long double Top, int First, int Count) override;
  void Loaded() override;

 protected:
  void AdjustSize();
  void TextChanged();
  int MeasuredLines() const { return static_cast<int>(FMeasured.size()); }

 private:
  // An auto-sized text is never cut: a data value may be wider than the
  // design-time text the size was made for.
  bool NeverCut() const { return FAutoSize && !FWordWrap; }
  int AlignedX(TCanvas* ACanvas, const TRect& Rect, const std::string& Text) const;
  // The lines Text takes at Width on ACanvas (its font set), each cut with
  // an ellipsis where wider; at most MaxLines (0: all) of them, the last
  // shown ending in an ellipsis when text is left over. Tallest, when given,
  // grows to the height of the tallest of all (MaxLines 0) lines.
  std::vector<std::string> FitLines(TCanvas* ACanvas, const std::string& Text, int Width,
                                    int MaxLines, int* Tallest = nullptr) const;
  void DrawLines(TCanvas* ACanvas, const TRect& Rect, const std::vector<std::string>& Lines,
                 int LineHeight) const;
  void DrawText(TCanvas* ACanvas, const TRect& Rect, const std::string& Text) const;

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = false;
  bool FTransparent = true;
  bool FWordWrap = false;
  bool FAutoStretch = false;
  // What the last MeasureLines laid out, in printer dots.
  std::vector<std::string> FMeasured;
  int FMeasuredLineHeight = 0;
};

class QUICKREPORT_EXPORT TQRLabel : public TQRCustomLabel {
  VCL_DECLARE_CLASS(TQRLabel, TQRCustomLabel)
 public:
  explicit TQRLabel(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  std::string DisplayText() const override { return FCaption; }

 private:
  std::string FCaption;
};

// The text of values under a printable's Mask (its DisplayFormat) in a
// locale, for every printable that formats values. An empty mask prints the
// value's own text: reals as FloatToStr (15 significant digits), an exact
// decimal (ftBCD text) with every digit, currency fields as CurrToStrF, dates in the locale's
// ShortDateFormat (and its LongTimeFormat for a time or a date-time with a time), integers, text and
// Booleans as the field's DisplayText. A mask is a FormatFloat mask for
// numbers and a FormatDateTime pattern for dates; text and Booleans print
// as they are. Null prints nothing; a date at either end of time (a
// PostgreSQL 'infinity') prints "infinity" or "-infinity" under any mask.
QUICKREPORT_EXPORT std::string QRFormatDateTime(TDateTime Value, TFieldType Kind,
                                                const std::string& Mask, const TFormatLocale& Locale);
QUICKREPORT_EXPORT std::string QRFormatField(const TField* Field, const std::string& Mask,
                                             const TFormatLocale& Locale);
// The locale a printable formats in: its report's, else the environment's.
QUICKREPORT_EXPORT TFormatLocale QRLocaleOf(const TQRPrintable* Printable);

// Prints a field of a dataset's current record, formatted by its Mask.
class QUICKREPORT_EXPORT TQRDBText : public TQRCustomLabel {
  VCL_DECLARE_CLASS(TQRDBText, TQRCustomLabel)
 public:
  explicit TQRDBText(TComponent* AOwner);
  ~TQRDBText() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  const std::string& DataField() const { return FDataField; }
  void SetDataField(const std::string& Value);
  // The FormatFloat mask or FormatDateTime pattern of the value ("#,##0.00",
  // "dd mmm yyyy"); empty: the value's default text. DisplayFormat is the
  // same property under its other name (read from forms, stored as Mask).
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& Value);
  const std::string& DisplayFormat() const { return FMask; }
  void SetDisplayFormat(const std::string& Value) { SetMask(Value); }

  // The field to print. EInvalidOperation naming this component when it has
  // no dataset or no field name; the dataset's own error when the field does
  // not exist.
  TField* GetField() const;
  // Checks that the dataset is open and has the field (before a print starts).
  void CheckField() const;

  std::string DisplayText() const override;
  std::string PrintText() const override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TDataSet* FDataSet = nullptr;
  std::string FDataField;
  std::string FMask;
};

// Page number, page count ("3 of 7" with qrsPageNumberOfCount), date, time
// or title, after an optional Text. The record number (qrsDetailNo) and the
// record count (qrsDetailCount) are those of the report's dataset, or, on a
// sub-detail's bands, of the sub-detail's current list.
class QUICKREPORT_EXPORT TQRSysData : public TQRCustomLabel {
  VCL_DECLARE_CLASS(TQRSysData, TQRCustomLabel)
 public:
  explicit TQRSysData(TComponent* AOwner);

  TQRSysDataType Data() const { return FData; }
  void SetData(TQRSysDataType Value);
  // Printed before the value ("Page ").
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  // A FormatDateTime pattern for the date and time ("dd mmm yyyy hh:nn"), a
  // FormatFloat mask for the numbers; empty: the defaults (yyyy-mm-dd, hh:nn).
  // DisplayFormat: the same, as for TQRDBText.
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& Value);
  const std::string& DisplayFormat() const { return FMask; }
  void SetDisplayFormat(const std::string& Value) { SetMask(Value); }

  std::string DisplayText() const override;
  std::string PrintText() const override;

 private:
  std::string ValueText(bool Printing) const;
  TQRSysDataType FData = qrsTime;
  std::string FText;
  std::string FMask;
};

// Prints the value of an expression (see QRExpr.h): fields, functions and
// totals. An aggregate (sum, count, avg, min, max) takes in every record
// printed since it was last reset; with ResetAfterPrint (the default) that
// is after each print, so a group footer totals its group, a page footer
// its page and the summary the whole report.
class QUICKREPORT_EXPORT TQRExpr : public TQRCustomLabel {
  VCL_DECLARE_CLASS(TQRExpr, TQRCustomLabel)
 public:
  explicit TQRExpr(TComponent* AOwner);
  ~TQRExpr() override;

  // EQRExprError naming this printable, the text and the position for a
  // text that does not parse (so a form with one does not read).
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& Value);
  bool ResetAfterPrint() const { return FResetAfterPrint; }
  void SetResetAfterPrint(bool Value) { FResetAfterPrint = Value; }
  // The FormatFloat mask of a number, the FormatDateTime pattern of a date
  // (other values print as they are); empty: the value's default text in
  // the report's Locale. DisplayFormat: the same, as for TQRDBText.
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& Value);
  const std::string& DisplayFormat() const { return FMask; }
  void SetDisplayFormat(const std::string& Value) { SetMask(Value); }

  // --- What the report calls while it prints
  // Finds the fields (bare names in the report's DataSet, or on a
  // sub-detail's bands in its DataSet; DataSet.Field in the dataset of that
  // name on the form) and evaluates once at the current
  // records: a type mismatch or a division by zero fails here, before
  // anything is printed. Errors name this printable and the expression.
  void Prepare();
  // Takes the current records into the aggregates; Reset empties them.
  void Accumulate();
  void Reset();
  bool UsesPageCount() const;
  // The value's text at this moment of the print.
  std::string Value() const;

  // The expression's text on screen.
  std::string DisplayText() const override;
  std::string PrintText() const override { return Value(); }
  void Print(int OfsX, int OfsY) override;
  void SkipPrint() override;
  void PrintLines(int OfsX, long double Top, int First, int Count) override;

 private:
  [[noreturn]] void Raise(const std::string& Message) const;
  TDataSet* ResolveDataSet(const std::string& Name) const;

  std::string FExpression;
  bool FResetAfterPrint = true;
  std::string FMask;
  std::unique_ptr<TQRExpression> FParsed;
};

// Text of several lines (Lines), wrapped at word boundaries by default.
class QUICKREPORT_EXPORT TQRMemo : public TQRCustomLabel {
  VCL_DECLARE_CLASS(TQRMemo, TQRCustomLabel)
 public:
  explicit TQRMemo(TComponent* AOwner);
  ~TQRMemo() override;

  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* Value) { FLines->Assign(Value); }

  // The lines, each but the last ended by a line break; on screen the
  // memo's name while it has none.
  std::string DisplayText() const override;
  std::string PrintText() const override;

 private:
  TStringList* FLines;
};

class QUICKREPORT_EXPORT TQRShape : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRShape, TQRPrintable)
 public:
  explicit TQRShape(TComponent* AOwner);
  ~TQRShape() override;

  TQRShapeType Shape() const { return FShape; }
  void SetShape(TQRShapeType Value);
  TPen* Pen() const { return FPen; }
  void SetPen(TPen* Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);

  void Paint() override;
  void Print(int OfsX, int OfsY) override;

 private:
  void DrawShape(TCanvas* ACanvas, const TRect& Rect, int PenWidth) const;
  TQRShapeType FShape = qrsRectangle;
  TPen* FPen;
  TBrush* FBrush;
};

class QUICKREPORT_EXPORT TQRImage : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRImage, TQRPrintable)
 public:
  explicit TQRImage(TComponent* AOwner);
  ~TQRImage() override;

  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* Value);
  // Scales the picture to the printable's size (else its natural size at
  // the screen resolution, from the top left corner or centred).
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);

  void Paint() override;
  void Print(int OfsX, int OfsY) override;

 private:
  TRect PictureRect(const TRect& Bounds, long double PixelsPerScreenPixel) const;
  TPicture* FPicture;
  bool FStretch = false;
  bool FCenter = false;
};

// The contents of a printed report: a line per group with a bookmark (see
// TQRBand::OutlineField) with the group's title, dot leaders and the number
// of the page where the group starts, nested groups indented; in a PDF each
// line is a link to that place. It lists the groups printed before it, so on
// the summary band it lists them all. A line is 1.2 times the font's height.
// More lines than its height holds grow its band, and go on on the next pages
// like a long text; on a band that keeps its height (page header or footer,
// title, column header) they are an error naming it.
class QUICKREPORT_EXPORT TQRContents : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRContents, TQRPrintable)
 public:
  explicit TQRContents(TComponent* AOwner);

  using TQRPrintable::Font;
  using TQRPrintable::ParentFont;
  using TQRPrintable::SetFont;
  using TQRPrintable::SetParentFont;

  void Paint() override;
  void Print(int OfsX, int OfsY) override;
  TQRPrintLines MeasureLines() override;
  void PrintLines(int OfsX, long double Top, int First, int Count) override;

 private:
  void DrawLine(TCanvas* ACanvas, const TRect& Line, int Indent, const std::string& Title,
                const std::string& Page) const;
  // Draws the lines of groups First .. First + Count - 1 from Area's top,
  // LineHeight dots each, each a link to its group.
  void PrintGroups(const TRect& Area, int First, int Count, int LineHeight);
  int FMeasuredLineHeight = 1;  // dots, by the last MeasureLines
};

namespace QRCtrls {
// Registers the printables for form streaming.
QUICKREPORT_EXPORT void Initialization();
}  // namespace QRCtrls
