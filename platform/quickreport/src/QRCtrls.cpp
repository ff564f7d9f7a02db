/*
 * Implements the printables that sit on a report's bands: several kinds of text, a shape, a
 * picture and a contents list. The text kinds share TQRCustomLabel, where a change goes through
 * TextChanged to a new size and a repaint, while Paint takes DisplayText and Print takes PrintText
 * down one path of DrawText, FitLines and DrawLines. A text that grows its band is handled in two
 * steps: MeasureLines keeps the broken lines and their height, and PrintLines later draws a range
 * of them, so the measuring has to come first. Expressions are bound and tried in Prepare, fed by
 * Accumulate and cleared once printed. Sizes given in screen pixels are scaled by the zoom on
 * screen and by the printer's resolution on paper.
 */
#include "quickreport/QRCtrls.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "QRNames.h"
#include "quickreport/QRExpr.h"
#include "vcl/ComponentLinks.h"
#include "vclinternal/ScopeGuard.h"

VCL_IMPLEMENT_CLASS(TQRCustomLabel) {
  // The defaults listed here have to agree with what the constructors set. A value equal to its
  // default is left out of a saved form, so a mismatch would bring the control back with a
  // different setting.
  Published.Property("Alignment", &TQRCustomLabel::Alignment, &TQRCustomLabel::SetAlignment)
      .Default(taLeftJustify);
  Published.Property("AutoSize", &TQRCustomLabel::AutoSize, &TQRCustomLabel::SetAutoSize)
      .Default(false);
  Published.Property("Color", TColorTypeInfo(), &TQRCustomLabel::Color, &TQRCustomLabel::SetColor)
      .Default(clWhite);
  Published.Property("Font", &TQRCustomLabel::Font, &TQRCustomLabel::SetFont)
      .Stored(&TQRCustomLabel::IsFontStored);
  Published.Property("ParentFont", &TQRCustomLabel::ParentFont, &TQRCustomLabel::SetParentFont)
      .Default(true);
  Published.Property("Transparent", &TQRCustomLabel::Transparent, &TQRCustomLabel::SetTransparent)
      .Default(true);
}

// The text printables that wrap and grow publish WordWrap and AutoStretch.
#define QR_PUBLISH_GROWING(Class, WrapDefault)                                                \
  Published.Property("WordWrap", &Class::WordWrap, &Class::SetWordWrap).Default(WrapDefault); \
  Published.Property("AutoStretch", &Class::AutoStretch, &Class::SetAutoStretch).Default(false)

VCL_IMPLEMENT_CLASS(TQRLabel) {
  // Published again because a label starts with AutoSize on, as its constructor passes true, while
  // the base class lists false as the default.
  Published.Property("AutoSize", &TQRLabel::AutoSize, &TQRLabel::SetAutoSize).Default(true);
  Published.Property("Caption", &TQRLabel::Caption, &TQRLabel::SetCaption);
  QR_PUBLISH_GROWING(TQRLabel, false);
}

VCL_IMPLEMENT_CLASS(TQRDBText) {
  Published.Property("DataSet", &TQRDBText::DataSet, &TQRDBText::SetDataSet);
  Published.Property("DataField", &TQRDBText::DataField, &TQRDBText::SetDataField);
  Published.Property("Mask", &TQRDBText::Mask, &TQRDBText::SetMask);
  // Stored(false) keeps DisplayFormat out of saved forms, so of the two properties Mask is the one
  // that is written.
  Published.Property("DisplayFormat", &TQRDBText::DisplayFormat, &TQRDBText::SetDisplayFormat)
      .Stored(false);
  QR_PUBLISH_GROWING(TQRDBText, false);
}

VCL_IMPLEMENT_CLASS(TQRSysData) {
  Published.Property("Data", &TQRSysData::Data, &TQRSysData::SetData).Default(qrsTime);
  Published.Property("Text", &TQRSysData::Text, &TQRSysData::SetText);
  Published.Property("Mask", &TQRSysData::Mask, &TQRSysData::SetMask);
  Published.Property("DisplayFormat", &TQRSysData::DisplayFormat, &TQRSysData::SetDisplayFormat)
      .Stored(false);
}

VCL_IMPLEMENT_CLASS(TQRExpr) {
  Published.Property("Expression", &TQRExpr::Expression, &TQRExpr::SetExpression);
  Published.Property("ResetAfterPrint", &TQRExpr::ResetAfterPrint, &TQRExpr::SetResetAfterPrint)
      .Default(true);
  Published.Property("Mask", &TQRExpr::Mask, &TQRExpr::SetMask);
  Published.Property("DisplayFormat", &TQRExpr::DisplayFormat, &TQRExpr::SetDisplayFormat)
      .Stored(false);
  QR_PUBLISH_GROWING(TQRExpr, false);
}

VCL_IMPLEMENT_CLASS(TQRMemo) {
  Published.Property("Lines", &TQRMemo::Lines, &TQRMemo::SetLines);
  // The memo's constructor turns word wrap on, hence the default of true here where the other text
  // printables have false.
  QR_PUBLISH_GROWING(TQRMemo, true);
}

VCL_IMPLEMENT_CLASS(TQRShape) {
  Published.Property("Brush", &TQRShape::Brush, &TQRShape::SetBrush);
  Published.Property("Pen", &TQRShape::Pen, &TQRShape::SetPen);
  Published.Property("Shape", &TQRShape::Shape, &TQRShape::SetShape).Default(qrsRectangle);
}

VCL_IMPLEMENT_CLASS(TQRImage) {
  Published.Property("Center", &TQRImage::Center, &TQRImage::SetCenter).Default(false);
  Published.Property("Picture", &TQRImage::Picture, &TQRImage::SetPicture);
  Published.Property("Stretch", &TQRImage::Stretch, &TQRImage::SetStretch).Default(false);
}

VCL_IMPLEMENT_CLASS(TQRContents) {
  Published.Property("Font", &TQRContents::Font, &TQRContents::SetFont)
      .Stored(&TQRContents::IsFontStored);
  Published.Property("ParentFont", &TQRContents::ParentFont, &TQRContents::SetParentFont)
      .Default(true);
}

namespace {

// The screen's pixels per inch at the report's zoom, at least 1.
int ScreenPixelsPerInch(long double Scale) {
  // The lower bound matters at a very small zoom, where rounding would give 0 and UseFont would
  // then ask for a font at no resolution at all.
  return std::max(1, static_cast<int>(Round(QRScreenPixelsPerInch * Scale)));
}

// The canvas font for Source at PixelsPerInch: the same point size, so text
// keeps its size on paper and scales with the zoom on screen.
void UseFont(TCanvas* Canvas, const TFont* Source, int PixelsPerInch) {
  // Assign comes first because the lines below change the resolution of the canvas font, and a
  // later Assign would overwrite that.
  TFont* F = Canvas->Font();
  F->Assign(const_cast<TFont*>(Source));
  if (Source->SizeInPoints()) {  // keeps its point size exactly at any resolution
    F->SetPixelsPerInch(PixelsPerInch);
    return;
  }
  // A font sized by pixel height is taken through points: a Height of -16 at 96 pixels per inch is
  // 12 points, which at 600 becomes -100. The negative sign marks a character height, and the
  // bound of 1 keeps a tiny font from being rounded to 0.
  const double Points = -Source->Height() * 72.0 / Source->PixelsPerInch();
  F->SetPixelsPerInch(PixelsPerInch);
  F->SetHeight(-std::max(1, static_cast<int>(Round(Points * PixelsPerInch / 72.0))));
}

// Formats in the machine's local time zone. strftime returns 0 when the result does not fit the 64
// characters, so a pattern that is too long would give an empty text; the patterns used here need
// 16 at most.
std::string FormatTime(std::chrono::system_clock::time_point When, const char* Pattern) {
  std::time_t T = std::chrono::system_clock::to_time_t(When);
  std::tm Local{};
  localtime_r(&T, &Local);
  char Buffer[64];
  std::size_t N = std::strftime(Buffer, sizeof Buffer, Pattern, &Local);
  return std::string(Buffer, N);
}

// The local date and time of When as a TDateTime.
TDateTime LocalDateTime(std::chrono::system_clock::time_point When) {
  // The tm fields count years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
  // both are shifted before EncodeDateTime.
  std::time_t T = std::chrono::system_clock::to_time_t(When);
  std::tm Local{};
  localtime_r(&T, &Local);
  const auto Ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(When.time_since_epoch()).count() % 1000;
  return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                        Local.tm_min, Local.tm_sec, static_cast<int>(Ms < 0 ? Ms + 1000 : Ms));
}

constexpr const char* Ellipsis = "\u2026";

// The three groups share no type, so QRFormatField can test them one after the other. ftBoolean is
// in none of them and is dealt with by name there.
bool IsDateKind(TFieldType T) { return T == ftDate || T == ftTime || T == ftDateTime; }
bool IsRealKind(TFieldType T) { return T == ftFloat || T == ftCurrency || T == ftBCD; }
bool IsWholeKind(TFieldType T) {
  return T == ftSmallint || T == ftInteger || T == ftWord || T == ftAutoInc || T == ftLargeint;
}

}  // namespace

// ---------------------------------------------------------------------------
// Formats

std::string QRFormatDateTime(TDateTime Value, TFieldType Kind, const std::string& Mask,
                             const TFormatLocale& Locale) {
  // An infinite date has no year or day to take apart, so it becomes a word before a mask or a
  // locale format is applied to it.
  if (std::isinf(Value)) return Value > 0 ? "infinity" : "-infinity";
  if (!Mask.empty()) return FormatDateTime(Mask, Value, Locale);
  if (Kind == ftTime) return FormatDateTime(Locale.LongTimeFormat, Value, Locale);
  std::string Text = FormatDateTime(Locale.ShortDateFormat, Value, Locale);
  const TDateTimeParts P = DecodeDateTime(Value);
  // Midnight counts as having no time: with Kind ftDateTime, a value at 00:00:00 prints its date
  // alone, and one at 08:30 prints the date, a space and the long time.
  if (Kind != ftDate && (P.Hour || P.Minute || P.Second || P.Millisecond))
    Text += " " + FormatDateTime(Locale.LongTimeFormat, Value, Locale);
  return Text;
}

// Picks the format by the column's declared type first and by the kind of the stored value second.
// A null gives an empty text whatever the mask, and a value that no case takes ends at the field's
// own DisplayText.
std::string QRFormatField(const TField* Field, const std::string& Mask, const TFormatLocale& Locale) {
  if (Field->IsNull()) return {};
  const TFieldType Type = Field->DataType();
  if (IsDateKind(Type)) return QRFormatDateTime(Field->AsDateTime(), Type, Mask, Locale);
  if (IsRealKind(Type)) {
    if (Mask.empty() && Type == ftCurrency) return CurrToStrF(Field->AsFloat(), Locale);
    // An exact decimal (PostgreSQL's numeric) prints every digit and its
    // scale ("12.50"), which a double would round past 15 digits.
    if (const TDBValue& V = Field->CurrentValue();
        Mask.empty() && Type == ftBCD && V.Kind == TDBValueKind::Text && !V.Text.empty() &&
        V.Text.find_first_not_of("-.0123456789") == std::string::npos) {
      // Only plain digits, signs and points get here; a text with an exponent or a word in it goes
      // on to FormatFloat. With a comma as the decimal separator "12.50" prints as "12,50", its
      // last zero kept.
      std::string Text = V.Text;
      if (const std::size_t Point = Text.find('.'); Point != std::string::npos)
        Text.replace(Point, 1, Locale.DecimalSeparator);
      return Text;
    }
    return FormatFloat(Mask, Field->AsFloat(), Locale);
  }
  if (!Mask.empty()) {
    // Whole numbers are read as 64-bit integers rather than as doubles, which hold whole numbers
    // exactly only up to 2^53.
    if (IsWholeKind(Type)) return FormatInteger(Mask, Field->AsLargeInt(), Locale);
    // A number in a column of no numeric type (SQLite's values keep their own).
    const TDBValueKind Kind = Field->CurrentValue().Kind;
    // Booleans are excluded because their value may be held as a number, and a number mask would
    // turn a yes or no into digits; they go on to DisplayText.
    if (Type != ftBoolean && Kind == TDBValueKind::Integer)
      return FormatInteger(Mask, Field->CurrentValue().Integer, Locale);
    if (Type != ftBoolean && (Kind == TDBValueKind::Integer || Kind == TDBValueKind::Float))
      return FormatFloat(Mask, Field->AsFloat(), Locale);
    // A date as ISO 8601 text, as SQLite keeps dates (a TEXT column, date()'s result).
    if (TDateTime Date = 0;
        Kind == TDBValueKind::Text && TryISOToDateTime(Field->CurrentValue().Text, Date))
      return FormatDateTime(Mask, Date, Locale);
  }
  return Field->DisplayText();
}

// Returns a copy, so that a printable standing on no report can be given a locale read from the
// environment. PrintText of TQRDBText goes round this copy when there is a report.
TFormatLocale QRLocaleOf(const TQRPrintable* Printable) {
  if (TQuickRep* Report = Printable->ParentReport()) return Report->FormatLocale();
  return TFormatLocale::FromEnvironment();
}

// ---------------------------------------------------------------------------
// TQRCustomLabel

TQRCustomLabel::TQRCustomLabel(TComponent* AOwner, bool AutoSize)
    : TQRPrintable(AOwner), FAutoSize(AutoSize) {
  // The base class's setter is named outright, so the constructor does not go through this class's
  // own SetColor and its repaint. The color matches the published default.
  TQRPrintable::SetColor(clWhite);
  // A font changed in place (its size in the inspector, the band's font
  // taken over) sizes the text again, as a new font does.
  Font()->OnChange = TNotifyEvent([this, Inherited = Font()->OnChange](TObject* Sender) {
    // The handler that was there before is captured ahead of the assignment and runs first, so
    // what it does on a font change still happens before the text is measured again.
    Inherited(Sender);
    TextChanged();
  });
}

TQRCustomLabel::~TQRCustomLabel() = default;

void TQRCustomLabel::SetFont(TFont* Value) { TQRPrintable::SetFont(Value); }

void TQRCustomLabel::SetColor(TColor Value) {
  TQRPrintable::SetColor(Value);
  Invalidate();
}

void TQRCustomLabel::SetAlignment(TAlignment Value) {
  // The test counts on taCenter being the last alignment. It raises before the field is touched,
  // so a refused value leaves the label as it was.
  if (static_cast<int>(Value) > static_cast<int>(taCenter))
    throw EInvalidOperation("Alignment of " + NameOf(this) + " is not an alignment");
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TQRCustomLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  TextChanged();
}

void TQRCustomLabel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TQRCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  TextChanged();
}

void TQRCustomLabel::SetAutoStretch(bool Value) {
  if (FAutoStretch == Value) return;
  FAutoStretch = Value;
  Invalidate();
}

// Setters that can alter the text or its extent end here. While a form loads, the properties
// arrive one by one and a size worked out from half of them would be wrong, so sizing waits for
// Loaded.
void TQRCustomLabel::TextChanged() {
  if (FAutoSize && !ComponentState().Contains(csLoading)) AdjustSize();
  Invalidate();
}

// Does the sizing that TextChanged put off, once, after the base class has finished its own
// loading. By then the font, the text and the alignment have their final values.
void TQRCustomLabel::Loaded() {
  TQRPrintable::Loaded();
  if (FAutoSize) AdjustSize();
}

// Fits the control to its text and moves it so that the edge or middle named by the alignment
// stays in place. It works on DisplayText, so on a control whose printed text differs the size
// follows what the designer shows.
void TQRCustomLabel::AdjustSize() {
  // A wrapped text wraps at the width it is given.
  if (FWordWrap) return;
  // Sized in whole pixels at the screen's 96 pixels per inch, then taken into
  // report units, so the size is the same at every zoom; on the report's
  // measuring canvas when there is one, else on one of its own.
  TQuickRep* Report = ParentReport();
  TQRPrinter* P = Report ? Report->QRPrinter() : nullptr;
  // Filled only when there is no printer to lend a measuring canvas. It is declared out here
  // because C points into it until the method ends.
  std::optional<TCanvas> Own;
  TCanvas* C = P ? P->MeasureCanvas() : &Own.emplace();
  UseFont(C, Font(), QRScreenPixelsPerInch);
  // A caption set at every record is measured at every record: measured with
  // the font it prints in, the print finds its layout already shaped. Text
  // is laid out unhinted, so its extent scales with the font's pixel height.
  const double ScreenHeight = C->Font()->PixelHeight();
  if (P && P->Resolution() != QRScreenPixelsPerInch) UseFont(C, Font(), P->Resolution());
  // Turns printer dots back into screen pixels. If the font is 16 pixels high on screen and 100 at
  // the printer's resolution, the factor is 0.16, and a text 500 dots wide counts as 80 screen
  // pixels.
  const double Scale = ScreenHeight / C->Font()->PixelHeight();
  const std::string Text = DisplayText();
  // An empty text is measured as a single space to get the height of a line, while its width is
  // set to 0 below. The control stays one line high instead of collapsing.
  const TTextSize Extent = C->ExactTextExtent(Text.empty() ? std::string(" ") : Text);
  const TQRUnit Units = Report ? Report->Units() : MM;
  const long double Width =
      QRConvertUnits(Text.empty() ? 0.0L : std::round(Extent.Width * Scale), Pixels, Units);
  const long double Height = QRConvertUnits(std::round(Extent.Height * Scale), Pixels, Units);
  TQRPrintableSize* S = Size();
  // The new left edge is worked out while Size still holds the old width. With Left 10 and Width
  // 50 shrinking to 30, a right-justified text moves to 30 and keeps its right edge at 60; a
  // centered one moves to 20 and keeps its middle at 35.
  long double Left = S->Left();
  if (FAlignment == taRightJustify) Left += S->Width() - Width;
  if (FAlignment == taCenter) Left += (S->Width() - Width) / 2;
  S->SetWidth(Width);
  S->SetHeight(Height);
  S->SetLeft(Left);
}

// Returns the left edge at which to draw, since DrawLines sets the canvas to left alignment. A
// text wider than the rectangle gets a position left of it when it is centered or right-justified.
int TQRCustomLabel::AlignedX(TCanvas* ACanvas, const TRect& Rect, const std::string& Text) const {
  // Measured only when it places the text: a long text takes time to measure.
  const int W = FAlignment == taLeftJustify ? 0 : ACanvas->TextWidth(Text);
  if (FAlignment == taRightJustify) return Rect.Right - W;
  if (FAlignment == taCenter) return Rect.Left + (Rect.Width() - W) / 2;
  return Rect.Left;
}

// Breaks Text into lines for Width, by wrapping or at its own line breaks, and shortens those that
// are too long. A MaxLines of 0 means no limit. Tallest may be null; otherwise it is only ever
// raised, so the caller has to set it to the smallest height it wants before the call.
std::vector<std::string> TQRCustomLabel::FitLines(TCanvas* ACanvas, const std::string& Text,
                                                  int Width, int MaxLines, int* Tallest) const {
  // One more line than shown tells whether text is left over.
  const int Wanted = MaxLines > 0 ? MaxLines + 1 : 0;
  std::vector<std::string> Lines;
  if (FWordWrap) {
    Lines = ACanvas->WrapText(Text, Width, Wanted);
  } else {
    // A carriage return, a line feed or the pair of them ends a line, and the pair is skipped as
    // one break. "a\r\nb" gives two lines, a text ending in a break gives an empty last line, and
    // an empty text gives one empty line.
    std::size_t Start = 0;
    while (Wanted == 0 || static_cast<int>(Lines.size()) < Wanted) {
      const std::size_t End = Text.find_first_of("\r\n", Start);
      Lines.push_back(Text.substr(Start, End == std::string::npos ? End : End - Start));
      if (End == std::string::npos) break;
      Start = End + (Text.compare(End, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  // With room for 3 lines, 4 were asked for: getting the fourth proves that text is left over,
  // without breaking the rest of a long text.
  const bool LeftOver = MaxLines > 0 && static_cast<int>(Lines.size()) > MaxLines;
  if (LeftOver) Lines.resize(static_cast<std::size_t>(MaxLines));
  // Each line is measured right after it is fitted, while its layout is kept.
  auto Measure = [&](const std::string& Line) {
    if (Tallest) *Tallest = std::max(*Tallest, ACanvas->TextHeight(Line));
  };
  // Texts that must not be cut leave here as they are, without an ellipsis for either a long line
  // or text left over.
  if (NeverCut()) {
    for (const std::string& Line : Lines) Measure(Line);
    return Lines;
  }
  for (std::string& Line : Lines) {
    Line = ACanvas->EllipsizeText(Line, Width);
    Measure(Line);
  }
  // Marks that more text follows the last line shown. The line may already end in an ellipsis from
  // being shortened, and is not given a second one; otherwise it is fitted again, as the added
  // character may push it past Width.
  if (LeftOver && !Lines.back().ends_with(Ellipsis))
    Lines.back() = ACanvas->EllipsizeText(Lines.back() + Ellipsis, Width);
  return Lines;
}

// Draws lines that are already fitted, one LineHeight apart from the top of Rect. The canvas state
// is saved and restored around it, so the brush and text alignment set here do not reach what is
// drawn next.
void TQRCustomLabel::DrawLines(TCanvas* ACanvas, const TRect& Rect,
                               const std::vector<std::string>& Lines, int LineHeight) const {
  ACanvas->SaveState();
  if (!FTransparent) {
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(Color());
    ACanvas->FillRect(Rect);
  }
  // Set after the background has been filled: with a solid brush each text would paint its own box
  // behind it, also on a transparent label.
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->SetTextAlign(TA_TOP | TA_LEFT);
  int Y = Rect.Top;
  for (const std::string& Line : Lines) {
    if (NeverCut()) {
      ACanvas->TextOut(AlignedX(ACanvas, Rect, Line), Y, Line);
    } else {
      // A line that falls back to a taller font (Thai from DejaVu) is cut
      // lower by what that font adds to the line: the marks below a line
      // that fits by the label's own font stay whole.
      TRect Clip = Rect;
      // If the label's font has lines of 20 and this line measures 26, the clip reaches 6 lower. A
      // line no taller than LineHeight leaves the rectangle unchanged.
      Clip.Bottom += std::max(0, ACanvas->TextHeight(Line) - LineHeight);
      ACanvas->TextRect(Clip, AlignedX(ACanvas, Rect, Line), Y, Line);
    }
    Y += LineHeight;
  }
  ACanvas->RestoreState();
}

// Draws into a rectangle of fixed height, showing as many lines as fit it. A text that must not be
// cut goes out as one piece without being broken; the line height of 0 does no harm there, as a
// single line needs no step to the next.
void TQRCustomLabel::DrawText(TCanvas* ACanvas, const TRect& Rect, const std::string& Text) const {
  if (NeverCut()) return DrawLines(ACanvas, Rect, {Text}, 0);
  // An empty string measures the font's own line, and the bound of 1 keeps the divisions below
  // from dividing by zero. With lines of 16 and a height of 46, (46 + 2) / 16 gives 3 lines
  // although three need 48. One line is drawn even where none fits.
  const int LineHeight = std::max(1, ACanvas->TextHeight(std::string()));
  // A line that pokes out of the height by a few dots (its spacing below
  // the glyphs) still counts as fitting.
  const int Shown = std::max(1, (Rect.Height() + LineHeight / 8) / LineHeight);
  DrawLines(ACanvas, Rect, FitLines(ACanvas, Text, Rect.Width(), Shown), LineHeight);
}

// The screen version: it shows DisplayText, so nothing has to be printing, and takes the font at
// the current zoom. The base class paints last, so that what it draws is not covered by the
// label's background.
void TQRCustomLabel::Paint() {
  TCanvas* C = Canvas();
  UseFont(C, Font(), ScreenPixelsPerInch(ScreenScale()));
  DrawText(C, ClientRect(), DisplayText());
  TQRPrintable::Paint();
}

// Prints the text in the printable's own rectangle without growing it. The canvas belongs to the
// page and is shared, so the font set here is undone before the base class goes on.
void TQRCustomLabel::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  TCanvas* C = P->GetCanvas();
  C->SaveState();
  UseFont(C, Font(), P->Resolution());
  DrawText(C, PrinterRect(OfsX, OfsY), PrintText());
  C->RestoreState();
  TQRPrintable::Print(OfsX, OfsY);
}

// First half of printing a text that can grow: breaks the text at the printer's resolution, keeps
// the lines for PrintLines and returns their number with the height of one in the printer's units.
// An empty result means there is nothing to grow for, because AutoStretch is off or the text is
// empty. The old lines are cleared first, so an early return leaves none from the record before.
TQRPrintLines TQRCustomLabel::MeasureLines() {
  FMeasured.clear();
  if (!FAutoStretch) return {};
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  // The text is taken once and kept as lines. PrintLines draws those and does not ask for the text
  // again, so a piece carried to a later page still shows the value from the time of measuring.
  const std::string Text = PrintText();
  if (Text.empty()) return {};
  // Measured where no page is needed, so that the counting pass and the
  // print break the lines alike.
  TCanvas* C = P->MeasureCanvas();
  UseFont(C, Font(), P->Resolution());
  // A line whose characters fall back to a taller font (Thai, Devanagari)
  // stands taller than the font's own line: the lines take its height, or
  // the marks below the last one are cut off at the bottom of the text.
  FMeasuredLineHeight = std::max(1, C->TextHeight(std::string()));
  FMeasured = FitLines(C, Text, PrinterRect(0, 0).Width(), 0, &FMeasuredLineHeight);
  // Dots become report units by way of inches: a line of 100 dots at 600 dots per inch is a sixth
  // of an inch, whatever unit the report uses.
  return {static_cast<int>(FMeasured.size()),
          FMeasuredLineHeight * QRUnitsPerInch(P->Units()) / P->Resolution()};
}

// Second half of printing a text that can grow: draws Count of the measured lines from First on,
// with Top in report units. It relies on FMeasured and FMeasuredLineHeight from the last
// MeasureLines. It can be called several times for one text, once for each page the text is split
// over.
void TQRCustomLabel::PrintLines(int OfsX, long double Top, int First, int Count) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  const int Total = static_cast<int>(FMeasured.size());
  First = std::clamp(First, 0, Total);
  Count = std::clamp(Count, 0, Total - First);
  const long double Left = Size()->Left() + static_cast<long double>(OfsX);
  // The bottom is a placeholder; the next line sets it from the number of lines in this piece.
  TRect R = Rect(P->XPos(Left), P->YPos(Top), P->XPos(Left + Size()->Width()), 0);
  R.Bottom = R.Top + Count * FMeasuredLineHeight;
  // All of the text in one piece keeps at least the printable's height.
  if (First == 0 && Count == Total) R.Bottom = std::max(R.Bottom, P->YPos(Top + Size()->Height()));
  TCanvas* C = P->GetCanvas();
  C->SaveState();
  UseFont(C, Font(), P->Resolution());
  DrawLines(C, R,
            std::vector<std::string>(FMeasured.begin() + First, FMeasured.begin() + First + Count),
            FMeasuredLineHeight);
  C->RestoreState();
  // The frame goes around the rectangle of this piece, so a text split over pages is framed on
  // each of them. It is painted here because this path does not go through the base class's Print.
  Frame()->PaintIt(C, R, P->Resolution());
}

// ---------------------------------------------------------------------------
// TQRLabel

// A label fits its caption unless told otherwise: one dropped in a designer
// shows its whole text at once.
TQRLabel::TQRLabel(TComponent* AOwner) : TQRCustomLabel(AOwner, true) {}

void TQRLabel::SetCaption(const std::string& Value) {
  // Code that sets the same caption at every record pays for no new measuring and no repaint.
  if (FCaption == Value) return;
  FCaption = Value;
  TextChanged();
}

// ---------------------------------------------------------------------------
// TQRDBText

TQRDBText::TQRDBText(TComponent* AOwner) : TQRCustomLabel(AOwner) {}

// Lets go of the dataset while this object is still whole, so the dataset is not left watched by a
// control that no longer exists.
TQRDBText::~TQRDBText() { SetDataSet(nullptr); }

void TQRDBText::SetDataSet(TDataSet* Value) {
  if (SetWatchedComponent(this, FDataSet, Value)) Invalidate();
}

void TQRDBText::SetDataField(const std::string& Value) {
  if (FDataField == Value) return;
  FDataField = Value;
  TextChanged();
}

void TQRDBText::SetMask(const std::string& Value) {
  if (FMask == Value) return;
  FMask = Value;
  TextChanged();
}

// Clears the pointer when the dataset is destroyed elsewhere. DisplayText and GetField would
// otherwise reach through it into freed memory.
void TQRDBText::Notification(TComponent* AComponent, TOperation Operation) {
  TQRCustomLabel::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

// The field is looked up at each call and not kept, so a dataset that rebuilds its fields leaves
// no stale pointer behind. Callers hand the result to QRFormatField, which reads it without a null
// check.
TField* TQRDBText::GetField() const { return PrintedField(this, FDataSet, FDataField); }

// Opens a closed dataset before the lookup. The field found is dropped, since each print fetches
// it again.
void TQRDBText::CheckField() const {
  if (FDataSet && !FDataSet->Active()) FDataSet->Open();
  GetField();
}

// Stays lenient, as it serves the designer: it shows the current record's value if the dataset is
// open and has the field, else the field's name, else the control's own name. PrintText takes the
// field from GetField instead and has no such fallback.
std::string TQRDBText::DisplayText() const {
  if (FDataSet && FDataSet->Active() && !FDataField.empty())
    if (TField* Field = FDataSet->FindField(FDataField))
      return QRFormatField(Field, FMask, QRLocaleOf(this));
  return FDataField.empty() ? NameOf(this) : FDataField;
}

std::string TQRDBText::PrintText() const {
  // The report's locale itself: a copy costs more than most fields' text.
  if (const TQuickRep* Report = ParentReport())
    return QRFormatField(GetField(), FMask, Report->FormatLocale());
  return QRFormatField(GetField(), FMask, QRLocaleOf(this));
}

// ---------------------------------------------------------------------------
// TQRSysData

TQRSysData::TQRSysData(TComponent* AOwner) : TQRCustomLabel(AOwner) {}

void TQRSysData::SetData(TQRSysDataType Value) {
  if (static_cast<int>(Value) > static_cast<int>(qrsPageNumberOfCount))
    throw EInvalidOperation("Data of " + NameOf(this) + " is not a kind of system data");
  if (FData == Value) return;
  FData = Value;
  TextChanged();
}

void TQRSysData::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  TextChanged();
}

void TQRSysData::SetMask(const std::string& Value) {
  if (FMask == Value) return;
  FMask = Value;
  TextChanged();
}

// Gives the value for the screen or for the print. Page and record numbers exist only while
// printing on a report, so elsewhere they show as "#"; the title and the record count are given
// whenever they can be had.
std::string TQRSysData::ValueText(bool Printing) const {
  TQuickRep* Report = ParentReport();
  const bool Live = Printing && Report;
  // On a sub-detail's bands the records are those of its own list.
  auto SubDetail = [this]() -> TQRSubDetail* {
    auto* Band = dynamic_cast<TQRBand*>(Parent());
    return Band ? Band->SubDetail() : nullptr;
  };
  // The print takes one moment from the report, so the time does not creep forward from page to
  // page. The designer shows the present time.
  const auto When = Live ? Report->PrintDateTime() : std::chrono::system_clock::now();
  // Without a mask the fixed year-first pattern is used whatever the locale; the report's locale
  // comes in only through a mask.
  auto Moment = [&](const char* Pattern) {
    if (FMask.empty()) return FormatTime(When, Pattern);
    return FormatDateTime(FMask, LocalDateTime(When), QRLocaleOf(this));
  };
  auto Number = [&](std::int64_t N) {
    if (FMask.empty()) return IntToStr(N);
    return FormatInteger(FMask, N, QRLocaleOf(this));
  };
  switch (FData) {
    case qrsTime: return Moment("%H:%M");
    case qrsDate: return Moment("%Y-%m-%d");
    case qrsDateTime: return Moment("%Y-%m-%d %H:%M");
    case qrsPageNumber: return Live && QRPrinter() ? Number(QRPrinter()->PageNumber()) : "#";
    case qrsPageCount: return Live ? Number(Report->PageCount()) : "#";
    case qrsPageNumberOfCount:
      if (Live && QRPrinter())
        return Number(QRPrinter()->PageNumber()) + " of " + Number(Report->PageCount());
      return "# of #";
    case qrsReportTitle: return Report ? Report->ReportTitle() : std::string();
    case qrsDetailNo: {
      if (!Live) return "#";
      TQRSubDetail* Sub = SubDetail();
      return Number(Sub ? Sub->RecordNumber() : Report->RecordNumber());
    }
    case qrsDetailCount: {
      TQRSubDetail* Sub = SubDetail();
      // A sub-detail's dataset goes before the report's. The count is asked for only while the
      // dataset is open, in the designer too, so placing the control does not open one.
      TDataSet* Data = Sub ? Sub->DataSet() : Report ? Report->DataSet() : nullptr;
      if (Data && Data->Active()) return Number(Data->RecordCount());
      return "#";
    }
  }
  return {};
}

std::string TQRSysData::DisplayText() const { return FText + ValueText(false); }

std::string TQRSysData::PrintText() const { return FText + ValueText(true); }

// ---------------------------------------------------------------------------
// TQRExpr

TQRExpr::TQRExpr(TComponent* AOwner) : TQRCustomLabel(AOwner) {}

TQRExpr::~TQRExpr() = default;

// Throws at each call, and methods that return a value rely on that by ending in it. The control's
// name at the front is also what Prepare looks for to tell whether a message has been through
// here.
void TQRExpr::Raise(const std::string& Message) const {
  throw EQRExprError(NameOf(this) + ": expression '" + FExpression + "': " + Message);
}

// The new text is parsed before anything is stored, so a faulty expression raises and leaves the
// old one working with its parsed form. An empty text is accepted and simply leaves nothing to
// evaluate.
void TQRExpr::SetExpression(const std::string& Value) {
  if (FExpression == Value) return;
  std::unique_ptr<TQRExpression> Parsed;
  if (!Value.empty()) {
    try {
      Parsed = std::make_unique<TQRExpression>(Value);
    } catch (const EQRExprError& E) {
      // Raise is not used here because it quotes FExpression, which still holds the old text at
      // this point.
      throw EQRExprError(NameOf(this) + ": expression '" + Value + "' " + E.Message());
    }
  }
  FExpression = Value;
  FParsed = std::move(Parsed);
  TextChanged();
}

// Turns the name before the dot into a dataset. An empty name stands for the records of the band
// itself: those of its sub-detail if it has one with a dataset, else those of the report.
TDataSet* TQRExpr::ResolveDataSet(const std::string& Name) const {
  if (Name.empty()) {
    // On a sub-detail's bands a bare name is a field of its records.
    if (auto* Band = dynamic_cast<TQRBand*>(Parent()))
      if (TQRSubDetail* Sub = Band->SubDetail(); Sub && Sub->DataSet()) return Sub->DataSet();
    TQuickRep* Report = ParentReport();
    if (!Report || !Report->DataSet())
      Raise("a bare field name needs a DataSet on the report (or write DataSet.Field)");
    return Report->DataSet();
  }
  // Searches from the nearest owner outwards, so a dataset on the same form wins over one of the
  // same name further up. A component that has the name but is no dataset is passed over.
  for (TComponent* Root = Owner(); Root; Root = Root->Owner())
    if (auto* D = dynamic_cast<TDataSet*>(Root->FindComponent(Name))) return D;
  Raise("'" + Name + "' is not a dataset of the form");
}

namespace {
// Today only for an expression that asks: the local time costs a look at
// the time zone, and the report evaluates for every record.
TQRExprEnv EnvOf(const TQRExpr* Expr, bool UsesToday) {
  TQRExprEnv Env;
  TQuickRep* Report = Expr->ParentReport();
  // Without a report the environment keeps its initial values, and its locale may be null; Value
  // checks for that.
  if (!Report) return Env;
  Env.Locale = &Report->FormatLocale();
  Env.PageCount = Report->PageCount();
  Env.PageNumber = Expr->QRPrinter() ? Expr->QRPrinter()->PageNumber() : 0;
  // The whole part of a TDateTime counts days and the fraction is the time, so floor leaves
  // midnight of the day the print began.
  if (UsesToday) Env.Today = std::floor(LocalDateTime(Report->PrintDateTime()));
  return Env;
}
}  // namespace

// Makes the expression ready for a run: Bind finds its datasets through ResolveDataSet, Reset
// drops totals from an earlier run, and one trial evaluation follows. The order matters, since
// evaluating needs the datasets to be bound.
void TQRExpr::Prepare() {
  if (!FParsed) return;
  try {
    FParsed->Bind([this](const std::string& Name) { return ResolveDataSet(Name); });
    FParsed->Reset();
    // The value is thrown away. The evaluation is there so that an error in the expression comes
    // out now, rather than at the first record printed.
    FParsed->Evaluate(EnvOf(this, FParsed->UsesToday()), true);
  } catch (const EQRExprError& E) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the control's name. ResolveDataSet raises such messages, and wrapping
    // one again would repeat the name and the expression.
    if (E.Message().rfind(NameOf(this) + ":", 0) == 0) throw;
    Raise(E.Message());
  } catch (const Exception& E) {
    Raise(E.Message());
  }
}

namespace {
// An overflow shows on a total: the band says which of the report's totals.
std::string WithBand(const TQRExpr* Expr, const EQRExprOverflow& E) {
  const auto* Band = dynamic_cast<const TQRBand*>(Expr->Parent());
  if (!Band) return E.Message();
  return E.Message() + " (band " + NameOf(Band) + ")";
}
}  // namespace

void TQRExpr::Accumulate() {
  if (!FParsed || !FParsed->HasAggregates()) return;
  try {
    FParsed->Accumulate(EnvOf(this, FParsed->UsesToday()));
  } catch (const EQRExprOverflow& E) {
    // Handlers are tried in order, so the one for overflow stands before the general one; only
    // this one adds the band to the message.
    Raise(WithBand(this, E));
  } catch (const Exception& E) {
    Raise(E.Message());
  }
}

void TQRExpr::Reset() {
  if (FParsed) FParsed->Reset();
}

bool TQRExpr::UsesPageCount() const { return FParsed && FParsed->UsesPageCount(); }

void TQRExpr::SetMask(const std::string& Value) {
  if (FMask == Value) return;
  FMask = Value;
  TextChanged();
}

// Evaluates for the current record and formats by the kind of the result. An empty expression
// gives an empty text, and any error is raised again with the control's name and the expression in
// front.
std::string TQRExpr::Value() const {
  if (!FParsed) return {};
  try {
    const TQRExprEnv Env = EnvOf(this, FParsed->UsesToday());
    // Declared outside the choice below so that it lives as long as the reference that may point
    // to it, when no report supplies a locale.
    const TFormatLocale C;
    const TFormatLocale& Locale = Env.Locale ? *Env.Locale : C;
    const TQRValue V = FParsed->Evaluate(Env);
    // A mask applies to numbers, dates and texts that read as ISO dates; any other result ignores
    // it and prints as AsText gives it. Whole results keep to the integer formatter, because a
    // double would lose digits on very large ones.
    if (!FMask.empty() && V.Kind == vkNumber)
      return V.IsInteger ? FormatInteger(FMask, V.Integer, Locale)
                         : FormatFloat(FMask, V.Number, Locale);
    if (!FMask.empty() && V.Kind == vkDateTime)
      return QRFormatDateTime(V.Number, ftDateTime, FMask, Locale);
    if (TDateTime Date = 0; !FMask.empty() && V.Kind == vkString && TryISOToDateTime(V.Text, Date))
      return FormatDateTime(FMask, Date, Locale);
    return V.AsText(Locale);
  } catch (const EQRExprOverflow& E) {
    Raise(WithBand(this, E));
  } catch (const Exception& E) {
    Raise(E.Message());
  }
}

// Shows the expression itself and evaluates nothing, so the designer needs neither bound datasets
// nor open ones.
std::string TQRExpr::DisplayText() const { return FExpression.empty() ? NameOf(this) : FExpression; }

// The reset follows the drawing because the text is made inside the base class's Print; cleared
// any earlier, a total would print as if nothing had been added.
void TQRExpr::Print(int OfsX, int OfsY) {
  TQRCustomLabel::Print(OfsX, OfsY);
  if (FResetAfterPrint) Reset();
}

// Resets just as Print does, so that a total that was passed over does not run on into the next
// one.
void TQRExpr::SkipPrint() {
  if (FResetAfterPrint) Reset();
}

void TQRExpr::PrintLines(int OfsX, long double Top, int First, int Count) {
  // The printed lines were fixed when measured, so clearing the totals afterwards cannot alter
  // them. With 5 lines printed as 3 and 2, the first call ends at 3 and keeps the totals; the
  // second reaches 5 and clears them.
  TQRCustomLabel::PrintLines(OfsX, Top, First, Count);
  // A text split over pages resets once, after its last line.
  if (FResetAfterPrint && First + Count >= MeasuredLines()) Reset();
}

// ---------------------------------------------------------------------------
// TQRMemo

TQRMemo::TQRMemo(TComponent* AOwner) : TQRCustomLabel(AOwner), FLines(new TStringList) {
  SetWordWrap(true);
  // Lines can be edited in place without going through SetLines, so the list itself reports each
  // change, and the memo is sized and painted again.
  FLines->OnChange = TNotifyEvent([this](TObject*) { TextChanged(); });
}

TQRMemo::~TQRMemo() { delete FLines; }

std::string TQRMemo::PrintText() const {
  std::string Text = FLines->Text();
  // The list's text ends every line with a break, the last one too: "a\nb\n" becomes "a\nb". With
  // that break left in, FitLines would add an empty line at the end and the band would grow by it.
  if (!Text.empty()) Text.pop_back();  // the last line's break
  return Text;
}

std::string TQRMemo::DisplayText() const { return FLines->Count() == 0 ? NameOf(this) : PrintText(); }

// ---------------------------------------------------------------------------
// TQRShape

TQRShape::TQRShape(TComponent* AOwner)
    : TQRPrintable(AOwner), FPen(new TPen()), FBrush(new TBrush()) {
  // The pen and brush belong to the shape and stay the same objects for its lifetime. The setters
  // copy into them, which sets off these handlers, and so does a change made directly to a pen's
  // color or width.
  FPen->OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
  FBrush->OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
}

TQRShape::~TQRShape() {
  delete FBrush;
  delete FPen;
}

void TQRShape::SetShape(TQRShapeType Value) {
  if (static_cast<int>(Value) > static_cast<int>(qrsRightAndLeft))
    throw EInvalidOperation("Shape of " + NameOf(this) + " is not a shape");
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TQRShape::SetPen(TPen* Value) { FPen->Assign(Value); }

void TQRShape::SetBrush(TBrush* Value) { FBrush->Assign(Value); }

// Draws for both screen and paper; the caller gives the pen width already scaled, which replaces
// the width copied along with FPen. The canvas state is put back, so the pen and brush do not
// carry over.
void TQRShape::DrawShape(TCanvas* ACanvas, const TRect& Rect, int PenWidth) const {
  ACanvas->SaveState();
  ACanvas->Pen()->Assign(FPen);
  ACanvas->Pen()->SetWidth(PenWidth);
  ACanvas->Brush()->Assign(FBrush);
  // Shapes keep their outline inside the rectangle.
  const int Half = PenWidth / 2;
  // An odd pen width is split unevenly: for 5, R lies 2 in from the left and top and 3 in from the
  // right and bottom. The global Rect function needs the :: because the parameter has the same
  // name.
  TRect R = ::Rect(Rect.Left + Half, Rect.Top + Half, Rect.Right - (PenWidth - Half),
                   Rect.Bottom - (PenWidth - Half));
  const int MidX = (Rect.Left + Rect.Right) / 2;
  const int MidY = (Rect.Top + Rect.Bottom) / 2;
  switch (FShape) {
    case qrsRectangle: ACanvas->Rectangle(Rect); break;
    case qrsCircle: ACanvas->Ellipse(Rect); break;
    case qrsVertLine:
      ACanvas->MoveTo(MidX, Rect.Top);
      ACanvas->LineTo(MidX, Rect.Bottom);
      break;
    case qrsHorLine:
      ACanvas->MoveTo(Rect.Left, MidY);
      ACanvas->LineTo(Rect.Right, MidY);
      break;
    // The pair runs the full width of the rectangle and is moved in only at top and bottom, so the
    // thickness stays inside while the ends reach the edges. qrsRightAndLeft does the same with
    // the axes swapped.
    case qrsTopAndBottom:
      ACanvas->MoveTo(Rect.Left, R.Top);
      ACanvas->LineTo(Rect.Right, R.Top);
      ACanvas->MoveTo(Rect.Left, R.Bottom);
      ACanvas->LineTo(Rect.Right, R.Bottom);
      break;
    case qrsRightAndLeft:
      ACanvas->MoveTo(R.Left, Rect.Top);
      ACanvas->LineTo(R.Left, Rect.Bottom);
      ACanvas->MoveTo(R.Right, Rect.Top);
      ACanvas->LineTo(R.Right, Rect.Bottom);
      break;
  }
  ACanvas->RestoreState();
}

void TQRShape::Paint() {
  // The width follows the zoom, but stays at 1 or more so that a thin line does not vanish when
  // the report is shown small.
  const int W = std::max(1, static_cast<int>(Round(FPen->Width() * ScreenScale())));
  DrawShape(Canvas(), ClientRect(), W);
  TQRPrintable::Paint();
}

// A pen 1 pixel wide prints 600 / 96 = 6.25, rounded to 6 dots, at 600 dots per inch. The bound of
// 1 keeps a line visible on a coarse printer.
void TQRShape::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  // Pen widths are screen pixels at zoom 100; paper gets the same thickness.
  const int W = std::max(1, static_cast<int>(Round(static_cast<long double>(FPen->Width()) *
                                                   P->Resolution() / QRScreenPixelsPerInch)));
  DrawShape(P->GetCanvas(), PrinterRect(OfsX, OfsY), W);
  TQRPrintable::Print(OfsX, OfsY);
}

// ---------------------------------------------------------------------------
// TQRImage

TQRImage::TQRImage(TComponent* AOwner) : TQRPrintable(AOwner), FPicture(new TPicture()) {
  FPicture->OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
}

TQRImage::~TQRImage() { delete FPicture; }

void TQRImage::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

void TQRImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TQRImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

// Finds where the picture goes within Bounds. Stretched, it fills them whatever its proportions;
// otherwise it keeps its own size, scaled, so 200 pixels across become 1250 dots at 600 dots per
// inch. The result may be larger than Bounds, and the callers clip it.
TRect TQRImage::PictureRect(const TRect& Bounds, long double PixelsPerScreenPixel) const {
  if (FStretch) return Bounds;
  const int W = static_cast<int>(Round(FPicture->Width() * PixelsPerScreenPixel));
  const int H = static_cast<int>(Round(FPicture->Height() * PixelsPerScreenPixel));
  int X = Bounds.Left;
  int Y = Bounds.Top;
  if (FCenter) {
    // For a picture larger than its bounds the difference is negative, so it sticks out evenly on
    // both sides and its middle stays visible.
    X += (Bounds.Width() - W) / 2;
    Y += (Bounds.Height() - H) / 2;
  }
  return ::Bounds(X, Y, W, H);
}

void TQRImage::Paint() {
  TCanvas* C = Canvas();
  // Without a picture, or with an empty one, nothing is drawn, but the base class still paints its
  // part.
  if (FPicture->Graphic() && !FPicture->Graphic()->Empty()) {
    C->SaveState();
    C->IntersectClipRect(ClientRect());
    C->StretchDraw(PictureRect(ClientRect(), ScreenScale()), FPicture->Graphic());
    C->RestoreState();
  }
  TQRPrintable::Paint();
}

// Works as Paint does, with the printer's resolution over the screen's in place of the zoom. A
// missing picture is no error; a missing printer is.
void TQRImage::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  if (FPicture->Graphic() && !FPicture->Graphic()->Empty()) {
    TCanvas* C = P->GetCanvas();
    const TRect Bounds = PrinterRect(OfsX, OfsY);
    C->SaveState();
    C->IntersectClipRect(Bounds);
    C->StretchDraw(PictureRect(Bounds,
                               static_cast<long double>(P->Resolution()) / QRScreenPixelsPerInch),
                   FPicture->Graphic());
    C->RestoreState();
  }
  TQRPrintable::Print(OfsX, OfsY);
}

// ---------------------------------------------------------------------------
// TQRContents

TQRContents::TQRContents(TComponent* AOwner) : TQRPrintable(AOwner) {}

namespace {
// Adds a fifth of the text height as spacing: 20 becomes 24. Multiplying before dividing keeps the
// whole-number result from losing more than the last fraction.
int ContentsLineHeight(TCanvas* ACanvas) { return ACanvas->TextHeight("Ag") * 6 / 5; }
}  // namespace

void TQRContents::DrawLine(TCanvas* ACanvas, const TRect& Line, int Indent, const std::string& Title,
                           const std::string& Page) const {
  const int PageWidth = ACanvas->TextWidth(Page);
  const int Gap = ACanvas->TextWidth(" ");
  const int TitleRight = Line.Right - PageWidth - Gap;
  // A deep indent in a narrow line could put the left edge beyond the right one; limiting it
  // leaves a title room of zero width rather than a negative one.
  const int TitleLeft = std::min(Line.Left + Indent, TitleRight);
  // A title longer than its room ends in an ellipsis rather than being cut
  // off mid-letter against the page number.
  const std::string Shown = ACanvas->EllipsizeText(Title, TitleRight - TitleLeft);
  ACanvas->TextRect(Rect(TitleLeft, Line.Top, TitleRight, Line.Bottom), TitleLeft, Line.Top, Shown);
  // Dot leaders from the title to the page number, their right end fixed so
  // that the dots of every line stand in the same columns.
  const int DotWidth = std::max(1, ACanvas->TextWidth(". "));
  // With room up to 465, a title 200 wide, a gap of 5 and dots of 10, 260 / 10 gives 26 dots
  // starting at 205. A title that leaves no room makes this zero or negative, and no dots are
  // drawn.
  const int Dots = (TitleRight - TitleLeft - ACanvas->TextWidth(Shown) - Gap) / DotWidth;
  if (Dots > 0) {
    std::string Leader;
    for (int I = 0; I < Dots; ++I) Leader += ". ";
    ACanvas->TextOut(TitleRight - Dots * DotWidth, Line.Top, Leader);
  }
  ACanvas->TextOut(Line.Right - PageWidth, Line.Top, Page);
}

void TQRContents::Paint() {
  TCanvas* C = Canvas();
  C->SaveState();
  UseFont(C, Font(), ScreenPixelsPerInch(ScreenScale()));
  C->Brush()->SetStyle(bsClear);
  const TRect R = ClientRect();
  const int LineHeight = std::max(1, ContentsLineHeight(C));
  // The designer shows what a line will look like.
  C->IntersectClipRect(R);
  DrawLine(C, Rect(R.Left, R.Top, R.Right, R.Top + LineHeight), 0, "Contents: a line per group", "1");
  C->RestoreState();
  TQRPrintable::Paint();
}

namespace {
// The outline's group entries, which a contents lists.
std::vector<int> GroupEntries(const std::vector<TQROutlineEntry>& Outline) {
  // Gives positions in the outline rather than copies of the entries, because a link on the page
  // has to name its entry by that position.
  std::vector<int> Groups;
  for (int I = 0; I < static_cast<int>(Outline.size()); ++I)
    if (!Outline[I].Detail) Groups.push_back(I);
  return Groups;
}
}  // namespace

// Draws Count of the group entries from First on, one to a line, and links each line to its entry.
// Print and PrintLines both end here, and a range beyond the list is cut down to what exists.
void TQRContents::PrintGroups(const TRect& Area, int First, int Count, int LineHeight) {
  TQRPrinter* P = QRPrinter();
  const std::vector<TQROutlineEntry>& Outline = P->Outline();
  const std::vector<int> Groups = GroupEntries(Outline);
  First = std::clamp(First, 0, static_cast<int>(Groups.size()));
  Count = std::clamp(Count, 0, static_cast<int>(Groups.size()) - First);
  TCanvas* C = P->GetCanvas();
  C->SaveState();
  // Puts the canvas back even if drawing or linking an entry throws, so the page does not keep the
  // contents' font.
  vcl_detail::TScopeExit Restore([C] { C->RestoreState(); });
  UseFont(C, Font(), P->Resolution());
  C->Brush()->SetStyle(bsClear);
  C->SetTextAlign(TA_TOP | TA_LEFT);
  for (int K = 0; K < Count; ++K) {
    const TQROutlineEntry& Entry = Outline[Groups[First + K]];
    const int Top = Area.Top + K * LineHeight;
    const TRect Line = Rect(Area.Left, Top, Area.Right, Top + LineHeight);
    // Each level moves the title in by one line height, so the indent grows with the font: level 2
    // with lines of 24 starts 48 in.
    DrawLine(C, Line, Entry.Level * LineHeight, Entry.Title, IntToStr(Entry.Page));
    // The link takes the position in the whole outline, not the number of the line. For the
    // entries group, detail, detail, group the list is 0 and 3, so the second line links to 3.
    P->AddLink(Line, Groups[First + K]);
  }
}

// Prints the contents at its fixed height. The number of groups is checked before the first line
// is drawn, and too many raise an error instead of being dropped from the end without notice: a
// height of 100 with lines of 24 has room for 4.
void TQRContents::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  const int Groups = static_cast<int>(GroupEntries(P->Outline()).size());
  TCanvas* C = P->GetCanvas();
  // The font is set here just to learn the line height. PrintGroups sets it again for itself, so
  // the state is restored in between.
  C->SaveState();
  UseFont(C, Font(), P->Resolution());
  const int LineHeight = std::max(1, ContentsLineHeight(C));
  C->RestoreState();
  const TRect R = PrinterRect(OfsX, OfsY);
  const int Room = R.Height() / LineHeight;
  if (Groups > Room)
    throw EInvalidOperation(NameOf(this) + " on " + NameOf(Parent()) + " has room for " +
                            IntToStr(Room) + (Room == 1 ? " line" : " lines") + ", not for the " +
                            IntToStr(Groups) + (Groups == 1 ? " group" : " groups") +
                            " the report printed: make it higher");
  PrintGroups(R, 0, Groups, LineHeight);
  TQRPrintable::Print(OfsX, OfsY);
}

// The lines grow the band as a text's do: one per group that the report
// has bookmarked so far, counted alike in the pass that counts the pages.
TQRPrintLines TQRContents::MeasureLines() {
  TQRPrinter* P = QRPrinter();
  TQuickRep* Report = ParentReport();
  if (!P || !Report) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  const int Groups = Report->OutlineGroups();
  if (Groups == 0) return {};
  TCanvas* C = P->MeasureCanvas();
  UseFont(C, Font(), P->Resolution());
  // Kept for PrintLines, which multiplies it by the number of lines; it has to be set for the same
  // font and resolution the lines are printed with.
  FMeasuredLineHeight = std::max(1, ContentsLineHeight(C));
  return {Groups, FMeasuredLineHeight * QRUnitsPerInch(P->Units()) / P->Resolution()};
}

// Draws part of a contents that was measured before, using the line height MeasureLines kept. The
// frame is painted around each piece, as this path does not run the base class's Print.
void TQRContents::PrintLines(int OfsX, long double Top, int First, int Count) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  const long double Left = Size()->Left() + static_cast<long double>(OfsX);
  TRect R = Rect(P->XPos(Left), P->YPos(Top), P->XPos(Left + Size()->Width()), 0);
  R.Bottom = R.Top + Count * FMeasuredLineHeight;
  // All of the lines in one piece keep at least the printable's height.
  if (First == 0 && Count == static_cast<int>(GroupEntries(P->Outline()).size()))
    R.Bottom = std::max(R.Bottom, P->YPos(Top + Size()->Height()));
  PrintGroups(R, First, Count, FMeasuredLineHeight);
  Frame()->PaintIt(P->GetCanvas(), R, P->Resolution());
}

// Registers the classes so that a form being loaded can create them from the names stored in it.
// TQRCustomLabel is left out, as it serves only as a base; a new printable that forms are to
// contain has to be added here.
void QRCtrls::Initialization() {
  RegisterClasses({TQRLabel::ClassInfo(), TQRDBText::ClassInfo(), TQRSysData::ClassInfo(),
                   TQRExpr::ClassInfo(), TQRMemo::ClassInfo(), TQRShape::ClassInfo(),
                   TQRImage::ClassInfo(), TQRContents::ClassInfo()});
}
