/*
 * Arranges the bands of a report on its design surface and prints them page by page to PDF or PNG.
 * Sizes are held in the report's units and pixels are derived from them: a new height, zoom, unit
 * or page setting ends in ArrangeBands, which stacks the bands again. A print goes through
 * PrintTo: Validate checks sizes, links and fields, TPrintScope hands the printables their
 * printer, a counting RunPass finds the page total where one is needed, and a drawing RunPass
 * writes the pages. Both passes place bands through a TLayout of their own, which keeps the cursor
 * and page number, so they must place alike for the count to hold. The record number and the
 * datasets' positions are shared state that a pass moves as it goes.
 */
#include "quickreport/QuickRpt.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "BandContent.h"
#include "QRNames.h"
#include "quickreport/QRCtrls.h"
#include "vcl/ComponentLinks.h"
#include "vclinternal/ScopeGuard.h"

// ---------------------------------------------------------------------------
// Published lists

VCL_IMPLEMENT_CLASS(TQRPrintableSize) {
  Published.Property("Height", &TQRPrintableSize::Height, &TQRPrintableSize::SetHeight);
  Published.Property("Left", &TQRPrintableSize::Left, &TQRPrintableSize::SetLeft);
  Published.Property("Top", &TQRPrintableSize::Top, &TQRPrintableSize::SetTop);
  Published.Property("Width", &TQRPrintableSize::Width, &TQRPrintableSize::SetWidth);
}

VCL_IMPLEMENT_CLASS(TQRBandSize) {
  Published.Property("Height", &TQRBandSize::Height, &TQRBandSize::SetHeight);
}

VCL_IMPLEMENT_CLASS(TQRFrame) {
  Published.Property("Color", TColorTypeInfo(), &TQRFrame::Color, &TQRFrame::SetColor)
      .Default(clBlack);
  Published.Property("DrawTop", &TQRFrame::DrawTop, &TQRFrame::SetDrawTop).Default(false);
  Published.Property("DrawBottom", &TQRFrame::DrawBottom, &TQRFrame::SetDrawBottom).Default(false);
  Published.Property("DrawLeft", &TQRFrame::DrawLeft, &TQRFrame::SetDrawLeft).Default(false);
  Published.Property("DrawRight", &TQRFrame::DrawRight, &TQRFrame::SetDrawRight).Default(false);
  Published.Property("Style", &TQRFrame::Style, &TQRFrame::SetStyle).Default(psSolid);
  Published.Property("Width", &TQRFrame::Width, &TQRFrame::SetWidth).Default(1);
}

VCL_IMPLEMENT_CLASS(TQRPage) {
  Published.Property("PaperSize", &TQRPage::PaperSize, &TQRPage::SetPaperSize).Default(A4);
  Published.Property("Orientation", &TQRPage::Orientation, &TQRPage::SetOrientation)
      .Default(poPortrait);
  // SetWidth and SetLength turn the paper into Custom, so a value stored beside a standard
  // PaperSize would undo that size when the form is read back. The Stored conditions guard against
  // this.
  Published.Property("Width", &TQRPage::Width, &TQRPage::SetWidth).Stored(&TQRPage::IsCustomStored);
  Published.Property("Length", &TQRPage::Length, &TQRPage::SetLength)
      .Stored(&TQRPage::IsCustomStored);
  // The indexes 0 to 3 are positions in FMargins: left, top, right, bottom. SetMargin's name table
  // follows the same order, so the three must change together.
  Published.IndexedProperty("LeftMargin", 0, &TQRPage::GetMargin, &TQRPage::SetMargin)
      .Stored(&TQRPage::IsLeftMarginStored);
  Published.IndexedProperty("TopMargin", 1, &TQRPage::GetMargin, &TQRPage::SetMargin)
      .Stored(&TQRPage::IsTopMarginStored);
  Published.IndexedProperty("RightMargin", 2, &TQRPage::GetMargin, &TQRPage::SetMargin)
      .Stored(&TQRPage::IsRightMarginStored);
  Published.IndexedProperty("BottomMargin", 3, &TQRPage::GetMargin, &TQRPage::SetMargin)
      .Stored(&TQRPage::IsBottomMarginStored);
}

VCL_IMPLEMENT_CLASS(TQRPrintable) {
  // Size holds a printable's place in the report's units; the pixels follow
  // from it and are not stored beside it.
  Published.Property("Left", &TQRPrintable::Left, &TQRPrintable::SetLeft).Stored(false);
  Published.Property("Top", &TQRPrintable::Top, &TQRPrintable::SetTop).Stored(false);
  Published.Property("Width", &TQRPrintable::Width, &TQRPrintable::SetWidth).Stored(false);
  Published.Property("Height", &TQRPrintable::Height, &TQRPrintable::SetHeight).Stored(false);
  Published.Property("Enabled", &TQRPrintable::Enabled, &TQRPrintable::SetEnabled).Default(true);
  Published.Property("Frame", &TQRPrintable::Frame, &TQRPrintable::SetFrame);
  Published.Property("Size", &TQRPrintable::Size, &TQRPrintable::SetSize);
}

VCL_IMPLEMENT_CLASS(TQRBand) {
  // The page places a band and gives its width; Size holds its height. The
  // pixels follow from those and are not stored, so that reading them back
  // cannot round the stored height.
  Published.Property("Left", &TQRBand::Left, &TQRBand::SetLeft).Stored(false);
  Published.Property("Top", &TQRBand::Top, &TQRBand::SetTop).Stored(false);
  Published.Property("Width", &TQRBand::Width, &TQRBand::SetWidth).Stored(false);
  Published.Property("Height", &TQRBand::Height, &TQRBand::SetHeight).Stored(false);
  Published.Property("BandType", &TQRBand::BandType, &TQRBand::SetBandType).Default(rbTitle);
  Published.Property("Enabled", &TQRBand::Enabled, &TQRBand::SetEnabled).Default(true);
  Published.Property("ForceNewPage", &TQRBand::ForceNewPage, &TQRBand::SetForceNewPage)
      .Default(false);
  Published.Property("Frame", &TQRBand::Frame, &TQRBand::SetFrame);
  Published.Property("GroupDataField", &TQRBand::GroupDataField, &TQRBand::SetGroupDataField);
  Published.Property("OutlineField", &TQRBand::OutlineField, &TQRBand::SetOutlineField);
  Published.Property("Size", &TQRBand::Size, &TQRBand::SetSize);
}

VCL_IMPLEMENT_CLASS(TQRChildBand) {
  // The type is the class's own, so a form need not say it.
  Published.Property("BandType", &TQRBand::BandType, &TQRBand::SetBandType).Default(rbChild);
  Published.Property("ParentBand", &TQRChildBand::ParentBand, &TQRChildBand::SetParentBand);
}

VCL_IMPLEMENT_CLASS(TQRSubDetail) {
  Published.Property("BandType", &TQRBand::BandType, &TQRBand::SetBandType).Default(rbSubDetail);
  Published.Property("DataSet", &TQRSubDetail::DataSet, &TQRSubDetail::SetDataSet);
  Published.Property("FooterBand", &TQRSubDetail::FooterBand, &TQRSubDetail::SetFooterBand);
  Published.Property("HeaderBand", &TQRSubDetail::HeaderBand, &TQRSubDetail::SetHeaderBand);
  Published.Property("Master", &TQRSubDetail::Master, &TQRSubDetail::SetMaster);
  Published.Property("PrintIfEmpty", &TQRSubDetail::PrintIfEmpty, &TQRSubDetail::SetPrintIfEmpty)
      .Default(false);
}

VCL_IMPLEMENT_CLASS(TQuickRep) {
  Published.Property("Author", &TQuickRep::Author, &TQuickRep::SetAuthor);
  Published.Property("DataSet", &TQuickRep::DataSet, &TQuickRep::SetDataSet);
  Published.Property("Font", &TQuickRep::Font, &TQuickRep::SetFont).Stored(&TQuickRep::IsFontStored);
  Published.Property("Keywords", &TQuickRep::Keywords, &TQuickRep::SetKeywords);
  Published.Property("Page", &TQuickRep::Page, &TQuickRep::SetPage);
  Published.Property("ParentFont", &TQuickRep::ParentFont, &TQuickRep::SetParentFont).Default(true);
  Published.Property("Locale", &TQuickRep::Locale, &TQuickRep::SetLocale);
  Published.Property("ReportTitle", &TQuickRep::ReportTitle, &TQuickRep::SetReportTitle);
  Published.Property("Subject", &TQuickRep::Subject, &TQuickRep::SetSubject);
  Published.Property("Units", &TQuickRep::Units, &TQuickRep::SetUnits).Default(MM);
  Published.Property("Zoom", &TQuickRep::Zoom, &TQuickRep::SetZoom).Default(100);
  Published.Field("BeforePrint", &TQuickRep::BeforePrint);
  Published.Field("AfterPrint", &TQuickRep::AfterPrint);
  Published.Field("OnNeedData", &TQuickRep::OnNeedData);
}

namespace {

// Asked for every printable at every record: the class chain, not
// dynamic_cast, which compares type names across the libraries.
TQuickRep* FindReport(const TControl* Control) {
  // The search starts at the parent, so a report is not its own report, and it climbs through any
  // number of containers. A null control or one outside a report gives null.
  for (TWinControl* P = Control ? Control->Parent() : nullptr; P; P = P->Parent())
    if (Is<TQuickRep>(P)) return static_cast<TQuickRep*>(P);
  return nullptr;
}

// Print order of the band types on a page, for the design surface.
int DesignRank(TQRBandType Type) {
  switch (Type) {
    case rbPageHeader: return 0;
    case rbTitle: return 1;
    case rbColumnHeader: return 2;
    case rbGroupHeader: return 3;
    case rbDetail: return 4;
    case rbSubDetail: return 5;
    case rbGroupFooter: return 6;
    case rbSummary: return 7;
    case rbPageFooter: return 8;
    case rbChild: break;  // below its parent
  }
  // A child band gets here as a root only when its ParentBand is null or not on this report; it
  // then sorts below the page footer.
  return 9;
}

std::string BandTypeName(TQRBandType Type) {
  return GetEnumName(TypeInfo<TQRBandType>(), static_cast<int>(Type));
}

// The band a chain of child bands starts from.
const TQRBand* RootBand(const TQRBand* Band) {
  // A child band without a ParentBand is returned as its own root. The walk ends because
  // SetParentBand refuses links that would close a circle.
  while (auto* Child = dynamic_cast<const TQRChildBand*>(Band)) {
    if (!Child->ParentBand()) break;
    Band = Child->ParentBand();
  }
  return Band;
}

// The bands as the design surface shows them: by type in print order, each
// sub-detail between its header and footer, each child band below its parent.
std::vector<TQRBand*> DesignOrder(const std::vector<TQRBand*>& All) {
  // The set of bands on this report filters the links: a ParentBand, HeaderBand or FooterBand that
  // is null or sits elsewhere is never added to the order.
  const std::set<const TQRBand*> On(All.begin(), All.end());
  std::map<const TQRBand*, std::vector<TQRBand*>> Children;
  std::set<const TQRBand*> Attached;
  for (TQRBand* B : All)
    if (auto* Child = dynamic_cast<TQRChildBand*>(B); Child && On.count(Child->ParentBand())) {
      Children[Child->ParentBand()].push_back(B);
      Attached.insert(B);
    } else if (auto* Sub = dynamic_cast<TQRSubDetail*>(B)) {
      // The header or footer may be null here. A null in Attached does no harm, since it is looked
      // up for real bands only.
      Attached.insert(Sub->HeaderBand());
      Attached.insert(Sub->FooterBand());
    }
  std::vector<TQRBand*> Roots;
  std::copy_if(All.begin(), All.end(), std::back_inserter(Roots),
               [&](const TQRBand* B) { return !Attached.count(B); });
  // The sort must be stable: bands of equal rank, such as two details, keep their order among the
  // report's controls.
  std::stable_sort(Roots.begin(), Roots.end(), [](TQRBand* A, TQRBand* B) {
    return DesignRank(A->BandType()) < DesignRank(B->BandType());
  });
  std::vector<TQRBand*> Order;
  std::set<const TQRBand*> Seen;
  // Seen makes sure that a band enters the order once, even when several links lead to it. For a
  // sub-detail S with header H, footer F and child C the result is H, S, C, F, and children of H
  // come directly after H. Children[B] may add map entries during the recursion, which is harmless
  // because a std::map keeps references to its other entries valid.
  std::function<void(TQRBand*)> Add = [&](TQRBand* B) {
    if (!On.count(B) || !Seen.insert(B).second) return;
    auto* Sub = dynamic_cast<TQRSubDetail*>(B);
    if (Sub) Add(Sub->HeaderBand());
    Order.push_back(B);
    for (TQRBand* C : Children[B]) Add(C);
    if (Sub) Add(Sub->FooterBand());
  };
  for (TQRBand* B : Roots) Add(B);
  for (TQRBand* B : All) Add(B);  // a band whose links go round in a circle
  return Order;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQRPrintableSize

TQRPrintableSize::TQRPrintableSize(TQRPrintable* AOwner) : FOwner(AOwner) {}

// The index order is that of FValues and of SetAll's parameters: height, left, top, width, not the
// usual left, top, width, height.
long double TQRPrintableSize::GetValue(int Index) const {
  if (Index < 0 || Index > 3)
    throw EInvalidOperation("Size value " + IntToStr(Index) + " of " + NameOf(FOwner) +
                            " does not exist (0 height, 1 left, 2 top, 3 width)");
  return FValues[Index];
}

void TQRPrintableSize::SetValue(int Index, long double Value) {
  static const char* const Names[] = {"Height", "Left", "Top", "Width"};
  if (Index < 0 || Index > 3)
    throw EInvalidOperation("Size value " + IntToStr(Index) + " of " + NameOf(FOwner) +
                            " does not exist (0 height, 1 left, 2 top, 3 width)");
  // A negative Left or Top is accepted here, because whether a printable fits its band depends on
  // both sizes; FitProblem reports it before a print. Height and Width can be refused at once. NaN
  // needs the isfinite test, since it would pass a plain comparison with 0.
  if (!std::isfinite(Value) || ((Index == 0 || Index == 3) && Value < 0))
    throw EInvalidOperation("Size." + std::string(Names[Index]) + " of " + NameOf(FOwner) +
                            " cannot be " + FloatToStr(Value));
  // An unchanged value stops here, so that it does not set off another bounds update.
  if (FValues[Index] == Value) return;
  FValues[Index] = Value;
  if (FOwner) FOwner->SizeChanged();
}

// Neither checks the values nor tells the owner. UpdateSizeFromBounds and SetUnits rely on that:
// they update the pixels themselves, or come from a change of the pixels, and a call of
// SizeChanged would go round in a loop.
void TQRPrintableSize::SetAll(long double Height, long double Left, long double Top,
                              long double Width) {
  FValues[0] = Height;
  FValues[1] = Left;
  FValues[2] = Top;
  FValues[3] = Width;
}

void TQRPrintableSize::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TQRPrintableSize*>(Source)) {
    SetAll(S->FValues[0], S->FValues[1], S->FValues[2], S->FValues[3]);
    if (FOwner) FOwner->SizeChanged();
    return;
  }
  TPersistent::Assign(Source);
}

TPersistent* TQRPrintableSize::GetOwner() const { return FOwner; }

// ---------------------------------------------------------------------------
// TQRBandSize

TQRBandSize::TQRBandSize(TQRBand* AOwner) : FOwner(AOwner) {}

// Writes FHeight and has the report arranged again through SizeChanged. Code that converts many
// heights, or that is itself arranging, writes FHeight directly instead.
void TQRBandSize::SetHeight(long double Value) {
  if (!std::isfinite(Value) || Value < 0)
    throw EInvalidOperation("Size.Height of " + NameOf(FOwner) + " cannot be " + FloatToStr(Value));
  if (FHeight == Value) return;
  FHeight = Value;
  if (FOwner) FOwner->SizeChanged();
}

// A band stores no width: it is the printable width of the report's page, and 0 while the band is
// on no report. Assign therefore copies the height alone.
long double TQRBandSize::Width() const {
  TQuickRep* Report = FOwner ? FOwner->ParentReport() : nullptr;
  return Report ? Report->QRPrinter()->PrintableWidth() : 0;
}

void TQRBandSize::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TQRBandSize*>(Source)) {
    SetHeight(S->FHeight);
    return;
  }
  TPersistent::Assign(Source);
}

TPersistent* TQRBandSize::GetOwner() const { return FOwner; }

// ---------------------------------------------------------------------------
// TQRFrame

TQRFrame::TQRFrame(TControl* AOwner) : FOwner(AOwner) {}

// A repaint is enough, without a new arrangement, because the lines are drawn inside the owner's
// rectangle and take no room of their own.
void TQRFrame::Changed() {
  if (FOwner) FOwner->Invalidate();
}

void TQRFrame::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
void TQRFrame::SetDrawTop(bool Value) {
  if (FDrawTop == Value) return;
  FDrawTop = Value;
  Changed();
}
void TQRFrame::SetDrawBottom(bool Value) {
  if (FDrawBottom == Value) return;
  FDrawBottom = Value;
  Changed();
}
void TQRFrame::SetDrawLeft(bool Value) {
  if (FDrawLeft == Value) return;
  FDrawLeft = Value;
  Changed();
}
void TQRFrame::SetDrawRight(bool Value) {
  if (FDrawRight == Value) return;
  FDrawRight = Value;
  Changed();
}
void TQRFrame::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}
// The width is in points of 1/72 inch, so 72 is a line one inch thick. PaintIt turns it into
// pixels for the resolution at hand.
void TQRFrame::SetWidth(std::int32_t Value) {
  if (Value < 1 || Value > 72)
    throw EInvalidOperation("Frame.Width of " + NameOf(dynamic_cast<TComponent*>(FOwner)) +
                            " must lie in 1..72 points, not " + IntToStr(Value));
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

// The line width is the points scaled to pixels, at least 1 so that a thin frame does not vanish:
// 1 point at 300 pixels per inch is 300 / 72 = 4.17, so 4 pixels, while at 30 it would round to 0
// and becomes 1.
void TQRFrame::PaintIt(TCanvas* ACanvas, const TRect& Rect, int PixelsPerInch) const {
  if (!AnyFrame()) return;
  // The lines are filled bars inside the rectangle, so that a frame never
  // spills into a neighbour and stays crisp at any resolution.
  int W = std::max(1, static_cast<int>(Round(static_cast<long double>(FWidth) * PixelsPerInch / 72)));
  ACanvas->SaveState();
  // Solid lines are filled with the brush, so the pen is cleared for them. Dashed and dotted
  // styles exist only for pens and are drawn as lines.
  ACanvas->Pen()->SetStyle(FStyle == psSolid ? psClear : FStyle);
  ACanvas->Pen()->SetColor(FColor);
  ACanvas->Pen()->SetWidth(W);
  ACanvas->Brush()->SetColor(FColor);
  ACanvas->Brush()->SetStyle(bsSolid);
  auto Bar = [&](int X1, int Y1, int X2, int Y2) {
    if (FStyle == psSolid) {
      ACanvas->FillRect(::Rect(X1, Y1, X2, Y2));
    } else {
      // A pen line is centred on its path, so the path is moved inwards by half the width: with W
      // = 4 it runs 2 pixels inside the edge. The longer side of the bar tells whether the line is
      // horizontal or upright.
      const int Mid = W / 2;
      if (X2 - X1 >= Y2 - Y1) {
        ACanvas->MoveTo(X1, Y1 + Mid);
        ACanvas->LineTo(X2, Y1 + Mid);
      } else {
        ACanvas->MoveTo(X1 + Mid, Y1);
        ACanvas->LineTo(X1 + Mid, Y2);
      }
    }
  };
  if (FDrawTop) Bar(Rect.Left, Rect.Top, Rect.Right, Rect.Top + W);
  if (FDrawBottom) Bar(Rect.Left, Rect.Bottom - W, Rect.Right, Rect.Bottom);
  if (FDrawLeft) Bar(Rect.Left, Rect.Top, Rect.Left + W, Rect.Bottom);
  if (FDrawRight) Bar(Rect.Right - W, Rect.Top, Rect.Right, Rect.Bottom);
  ACanvas->RestoreState();
}

void TQRFrame::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TQRFrame*>(Source)) {
    // The source's values passed its own setters, so they are copied unchecked, followed by one
    // repaint instead of seven.
    FColor = S->FColor;
    FDrawTop = S->FDrawTop;
    FDrawBottom = S->FDrawBottom;
    FDrawLeft = S->FDrawLeft;
    FDrawRight = S->FDrawRight;
    FStyle = S->FStyle;
    FWidth = S->FWidth;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// TQRPage

namespace {
struct TPaperDims {
  long double Width;
  long double Length;
};
// Millimetres of the upright sheet; Letter is 8.5 by 11 inches. Custom has no size here and gives
// zeros, so callers test for it first and use the page's own fields.
TPaperDims StandardPaper(TQRPaperSize Size) {
  switch (Size) {
    case A4: return {210, 297};
    case Letter: return {215.9L, 279.4L};
    case Custom: break;
  }
  return {0, 0};
}
}  // namespace

TQRPage::TQRPage(TQuickRep* AOwner) : FOwner(AOwner) {}

void TQRPage::Changed() {
  if (FOwner) FOwner->PageChanged();
}

void TQRPage::SetPaperSize(TQRPaperSize Value) {
  // An enum can hold a number outside its named values, for instance after a cast. Custom must
  // stay the last enumerator for this test to hold.
  if (static_cast<int>(Value) > static_cast<int>(Custom))
    throw EInvalidOperation("Page.PaperSize of " + NameOf(FOwner) + " is not a paper size");
  if (FPaperSize == Value) return;
  // From A4, Custom begins as 210 x 297, whatever custom size was set earlier. The copy must be
  // made before FPaperSize changes, while the old standard size is still known.
  if (Value == Custom && FPaperSize != Custom) {
    // A custom paper starts from the size it replaces.
    TPaperDims D = StandardPaper(FPaperSize);
    FCustomWidth = D.Width;
    FCustomLength = D.Length;
  }
  FPaperSize = Value;
  Changed();
}

void TQRPage::SetOrientation(TPrinterOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed();
}

// The width of the sheet before it is turned. Orientation is applied in PaperWidth and
// PaperLength, so that it does not disturb the stored sizes.
long double TQRPage::Width() const {
  return FPaperSize == Custom ? FCustomWidth : StandardPaper(FPaperSize).Width;
}

long double TQRPage::Length() const {
  return FPaperSize == Custom ? FCustomLength : StandardPaper(FPaperSize).Length;
}

void TQRPage::SetWidth(long double Value) {
  // Written as !(Value > 0) so that NaN is refused too; Value <= 0 would let it through.
  if (!(Value > 0) || !std::isfinite(Value))
    throw EInvalidOperation("Page.Width of " + NameOf(FOwner) + " must be positive, not " +
                            FloatToStr(Value));
  if (FPaperSize != Custom) {
    // The other side is saved while the paper still has its standard size, since Length() reads
    // FCustomLength once FPaperSize is Custom. Setting the width of an A4 page to 100 thus gives
    // 100 x 297.
    FCustomLength = Length();
    FPaperSize = Custom;
  }
  FCustomWidth = Value;
  Changed();
}

void TQRPage::SetLength(long double Value) {
  if (!(Value > 0) || !std::isfinite(Value))
    throw EInvalidOperation("Page.Length of " + NameOf(FOwner) + " must be positive, not " +
                            FloatToStr(Value));
  if (FPaperSize != Custom) {
    FCustomWidth = Width();
    FPaperSize = Custom;
  }
  FCustomLength = Value;
  Changed();
}

void TQRPage::SetMargin(int Index, long double Value) {
  static const char* const Names[] = {"LeftMargin", "TopMargin", "RightMargin", "BottomMargin"};
  // Negative and non-finite margins are refused, but margins that together exceed the paper are
  // not checked here. The mask keeps the index within the four entries.
  if (!std::isfinite(Value) || Value < 0)
    throw EInvalidOperation("Page." + std::string(Names[Index & 3]) + " of " + NameOf(FOwner) +
                            " cannot be " + FloatToStr(Value));
  if (FMargins[Index & 3] == Value) return;
  FMargins[Index & 3] = Value;
  Changed();
}

// Landscape swaps the two sides: A4 becomes 297 wide and 210 long. The margins are not swapped, so
// LeftMargin stays on the left of the turned sheet.
long double TQRPage::PaperWidth() const { return FOrientation == poLandscape ? Length() : Width(); }

long double TQRPage::PaperLength() const { return FOrientation == poLandscape ? Width() : Length(); }

void TQRPage::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TQRPage*>(Source)) {
    FPaperSize = S->FPaperSize;
    FOrientation = S->FOrientation;
    FCustomWidth = S->FCustomWidth;
    FCustomLength = S->FCustomLength;
    std::copy(std::begin(S->FMargins), std::end(S->FMargins), std::begin(FMargins));
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

TPersistent* TQRPage::GetOwner() const { return FOwner; }

// ---------------------------------------------------------------------------
// TQRPrintable

TQRPrintable::TQRPrintable(TComponent* AOwner)
    : TCustomControl(AOwner), FSize(new TQRPrintableSize(this)), FFrame(new TQRFrame(this)) {
  // There is no parent yet, so SetBounds also fills Size with these pixels as millimetres and sets
  // FSizeFromPixels, which JoinedReport later looks at.
  SetBounds(0, 0, 65, 17);
}

TQRPrintable::~TQRPrintable() {
  delete FFrame;
  delete FSize;
}

TQuickRep* TQRPrintable::ParentReport() const { return FindReport(this); }

// Returns an empty text when the printable fits, and also when it has no band or report to be
// measured against. The first problem found is the one reported, with the size tested before the
// position, so that a printable too large for any page is not described as merely misplaced.
std::string TQRPrintable::FitProblem() const {
  auto* Band = dynamic_cast<const TQRBand*>(Parent());
  const TQuickRep* Report = ParentReport();
  if (!Band || !Report) return {};
  const TQRUnit Units = Report->Units();
  const long double PageWidth = Report->QRPrinter()->PrintableWidth();
  const long double PageHeight = Report->QRPrinter()->PrintableHeight();
  // Absorbs the error of sizes converted from screen pixels or between units.
  constexpr long double Slack = 1e-3L;
  const TQRPrintableSize* S = FSize;
  const std::string Where = NameOf(this) + " on " + NameOf(Band);
  if (S->Width() > PageWidth + Slack || S->Height() > PageHeight + Slack)
    return Where + " (" + QRUnitsText(S->Width(), Units) + " x " + QRUnitsText(S->Height(), Units) +
           " at " + QRUnitsText(S->Left(), Units) + ", " + QRUnitsText(S->Top(), Units) +
           ") is larger than the printable area of a page of " + NameOf(Report) + " (" +
           QRUnitsText(PageWidth, Units) + " x " + QRUnitsText(PageHeight, Units) + ")";
  const std::string DoesNotFit = Where + " does not fit its band: ";
  // With a printable width of 190 mm, a printable at 150 that is 50 wide ends at 200 and is
  // refused, although its width alone would fit.
  if (S->Left() + S->Width() > PageWidth + Slack)
    return DoesNotFit + "its right edge is at " + QRUnitsText(S->Left() + S->Width(), Units) +
           ", past the page's printable width of " + QRUnitsText(PageWidth, Units);
  if (S->Top() + S->Height() > Band->Size()->Height() + Slack)
    return DoesNotFit + "its bottom is at " + QRUnitsText(S->Top() + S->Height(), Units) +
           ", below the band's height of " + QRUnitsText(Band->Size()->Height(), Units);
  if (S->Left() < -Slack)
    return DoesNotFit + "its left edge is at " + QRUnitsText(S->Left(), Units) + ", left of the band";
  if (S->Top() < -Slack)
    return DoesNotFit + "its top is at " + QRUnitsText(S->Top(), Units) + ", above the band";
  return {};
}

long double TQRPrintable::ScreenScale() const {
  TQuickRep* Report = ParentReport();
  // The long double divisor keeps the fraction: a zoom of 150 gives 1.5, where integer division
  // would give 1.
  return Report ? Report->Zoom() / 100.0L : 1.0L;
}

// A size set explicitly counts from now on, so it is no longer taken for a mere reading of the
// pixels when the printable joins a report.
void TQRPrintable::SizeChanged() {
  FSizeFromPixels = false;
  UpdateBoundsFromSize();
}

// The pixels are rounded and Size is not. FSyncing stops SetBounds from writing the rounded pixels
// back into Size, which would make a printable drift a little with every change of zoom. Without a
// report there is no scale, and the pixels stay as they are.
void TQRPrintable::UpdateBoundsFromSize() {
  TQuickRep* Report = ParentReport();
  if (!Report || FSyncing) return;
  vcl_detail::TRestore Syncing(FSyncing, true);
  TCustomControl::SetBounds(Report->ToScreen(FSize->Left()), Report->ToScreen(FSize->Top()),
                            Report->ToScreen(FSize->Width()), Report->ToScreen(FSize->Height()));
}

void TQRPrintable::UpdateSizeFromBounds() {
  TQuickRep* Report = ParentReport();
  if (!Report) {
    // Off a report the pixels are screen pixels at zoom 100 and Size holds
    // them as millimetres until a report says otherwise.
    const long double K = 25.4L / QRScreenPixelsPerInch;
    // K is millimetres per screen pixel. The flag remembers that these are not yet report units,
    // so that JoinedReport converts the pixels again once the report's units and zoom are known.
    FSize->SetAll(Height() * K, Left() * K, Top() * K, Width() * K);
    FSizeFromPixels = true;
    return;
  }
  FSize->SetAll(Report->FromScreen(Height()), Report->FromScreen(Left()), Report->FromScreen(Top()),
                Report->FromScreen(Width()));
  FSizeFromPixels = false;
}

void TQRPrintable::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth,
                             std::int32_t AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Bounds set from outside change Size. Bounds that were derived from Size must not, which is
  // what FSyncing tells apart.
  if (!FSyncing) UpdateSizeFromBounds();
}

void TQRPrintable::SetParent(TWinControl* AParent) {
  TCustomControl::SetParent(AParent);
  JoinedReport();
}

// Runs when the printable gets a parent and again when its band does, as either may complete the
// path to a report. Pixels set before that are read in the report's units; a Size given explicitly
// wins over the pixels and moves the control instead.
void TQRPrintable::JoinedReport() {
  if (!ParentReport()) return;
  if (FSizeFromPixels)
    UpdateSizeFromBounds();
  else
    UpdateBoundsFromSize();
}

// The pixels are not stored with a form, so they are worked out from the loaded Size once reading
// is over.
void TQRPrintable::Loaded() {
  TCustomControl::Loaded();
  UpdateBoundsFromSize();
}

TRect TQRPrintable::PrinterRect(int OfsX, int OfsY) const {
  TQRPrinter* P = FQRPrinter;
  // Outside a print no printer has been handed out, so the report's own is used to measure with.
  if (!P)
    if (TQuickRep* Report = ParentReport()) P = Report->QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " is not on a report that prints");
  const long double L = FSize->Left() + static_cast<long double>(OfsX);
  const long double T = FSize->Top() + static_cast<long double>(OfsY);
  // Each edge is converted from its own position rather than by adding a converted width to the
  // left edge. Two printables that touch in report units therefore share a pixel edge, with no gap
  // or overlap from rounding.
  return Rect(P->XPos(L), P->YPos(T), P->XPos(L + FSize->Width()), P->YPos(T + FSize->Height()));
}

void TQRPrintable::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  // The frame's resolution follows the zoom, so at 200 percent the lines are about twice as thick,
  // in step with the control.
  const int Ppi = static_cast<int>(Round(QRScreenPixelsPerInch * ScreenScale()));
  if (ComponentState().Contains(csDesigning) && !FFrame->AnyFrame()) {
    C->SaveState();
    C->Pen()->SetStyle(psDot);
    C->Pen()->SetColor(clGray);
    C->Pen()->SetWidth(1);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(R);
    C->RestoreState();
  }
  FFrame->PaintIt(C, R, std::max(1, Ppi));
}

// Unlike PrinterRect, this does not fall back on the report's printer: the field is set only for
// the length of a print, by TPrintScope, so a call outside one is refused.
void TQRPrintable::Print(int OfsX, int OfsY) {
  if (!FQRPrinter) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  FFrame->PaintIt(FQRPrinter->GetCanvas(), PrinterRect(OfsX, OfsY), FQRPrinter->Resolution());
}

// ---------------------------------------------------------------------------
// TQRBand

TQRBand::TQRBand(TComponent* AOwner)
    : TCustomPanel(AOwner), FSize(new TQRBandSize(this)), FFrame(new TQRFrame(this)) {
  SetBevelOuter(bvNone);
  // Written to the field directly, because SetHeight would call back into a band that is still
  // being built. SetBounds below leaves this height alone, as it reads pixels into Size only on a
  // report.
  FSize->FHeight = 10;
  SetBounds(0, 0, 200, 38);
}

TQRBand::~TQRBand() {
  delete FFrame;
  delete FSize;
}

// A band must sit directly on its report. This looks at the parent alone, where a printable's
// ParentReport climbs through all of its containers.
TQuickRep* TQRBand::ParentReport() const { return dynamic_cast<TQuickRep*>(Parent()); }

void TQRBand::SetBandType(TQRBandType Value) {
  if (static_cast<int>(Value) > static_cast<int>(rbChild))
    throw EInvalidOperation("BandType of " + NameOf(this) + " is not a band type");
  if (FBandType == Value) return;
  // These two types belong to classes of their own and were fixed in their constructors. Neither
  // can be left nor taken on here; setting the type a band already has, as reading a form may do,
  // returned above.
  const bool OwnType = FBandType == rbSubDetail || FBandType == rbChild;
  if (OwnType)
    throw EInvalidOperation("BandType of " + NameOf(this) + " is " + BandTypeName(FBandType) +
                            ", as for every " + ClassName() + "; it cannot be " +
                            BandTypeName(Value));
  if (Value == rbSubDetail || Value == rbChild)
    throw EInvalidOperation("BandType of " + NameOf(this) + " cannot be " + BandTypeName(Value) +
                            ": that is the type of a " +
                            (Value == rbChild ? "TQRChildBand" : "TQRSubDetail"));
  FBandType = Value;
  if (TQuickRep* Report = ParentReport()) Report->ArrangeBands();
  Invalidate();
}

int TQRBand::LayoutHeight() const {
  // Asked several times a record: rounded up again only for a new height.
  const long double Height = FSize->Height();
  if (Height == FLayoutFor) return FLayoutHeight;
  // Whole report units keep every band's offset exact; a tiny tolerance
  // absorbs the error of a height converted between units.
  FLayoutFor = Height;
  // A height of 10.2 takes 11 units on the page, while 10.0000004, the trace of a conversion,
  // still takes 10. Without the tolerance such a band would push everything below it down by a
  // whole unit.
  FLayoutHeight = static_cast<int>(std::ceil(Height - 1e-6L));
  return FLayoutHeight;
}

void TQRBand::SizeChanged() {
  if (TQuickRep* Report = ParentReport()) Report->ArrangeBands();
}

void TQRBand::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth,
                        std::int32_t AHeight) {
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
  // ArrangeBands sets this flag while it places the band. Without it the call would arrange the
  // bands again without end, and would replace the exact height by one rounded to pixels.
  if (FSyncing) return;
  if (TQuickRep* Report = ParentReport()) {
    // A band's place and width follow the page; only its height is its own.
    FSize->FHeight = Report->FromScreen(AHeight);
    Report->ArrangeBands();
  }
}

void TQRBand::SetParent(TWinControl* AParent) {
  TCustomPanel::SetParent(AParent);
  if (TQuickRep* Report = ParentReport()) {
    Report->ArrangeBands();
    // The band may have been filled before it was put on a report. Its printables could not find
    // the report until now, so they settle their sizes here.
    for (TQRPrintable* P : Printables()) P->JoinedReport();
  }
}

void TQRBand::Loaded() {
  TCustomPanel::Loaded();
  if (TQuickRep* Report = ParentReport()) Report->ArrangeBands();
}

// Only ever makes the band higher. The result tells whether it changed; a printable that ends
// exactly at the band's lower edge needs no growth.
bool TQRBand::GrowToHold(const TQRPrintable* Printable) {
  const long double Bottom = Printable->Size()->Top() + Printable->Size()->Height();
  if (Bottom <= FSize->Height()) return false;
  FSize->SetHeight(Bottom);
  return true;
}

// The sub-detail whose list the band belongs to: itself, the one it is a header or footer of, or
// the one its chain of child bands leads to. A child below the header of S thus gives S. Null
// means the band prints with the report's own records.
TQRSubDetail* TQRBand::SubDetail() const {
  const TQRBand* Root = RootBand(this);
  if (auto* Sub = dynamic_cast<const TQRSubDetail*>(Root)) return const_cast<TQRSubDetail*>(Sub);
  if (TQuickRep* Report = Root->ParentReport())
    for (TQRBand* Band : Report->Bands())
      if (auto* Sub = dynamic_cast<TQRSubDetail*>(Band))
        if (Sub->HeaderBand() == Root || Sub->FooterBand() == Root) return Sub;
  return nullptr;
}

// Returns a new vector of borrowed pointers in control order. Controls of other classes are
// skipped, and disabled printables are included, so callers that print must test Enabled.
std::vector<TQRPrintable*> TQRBand::Printables() const {
  std::vector<TQRPrintable*> Result;
  Result.reserve(static_cast<std::size_t>(ControlCount()));
  for (int I = 0; I < ControlCount(); ++I)
    if (TControl* C = Controls(I); Is<TQRPrintable>(C))
      Result.push_back(static_cast<TQRPrintable*>(C));
  return Result;
}

void TQRBand::PrintFrame(TQRPrinter* Printer, int OfsX, int OfsY, int Height) const {
  if (!FFrame->AnyFrame()) return;
  // The lower edge is converted from the sum of offset and height, so that the frames of bands
  // stacked on a page meet on the same pixel.
  TRect R = Rect(Printer->XPos(OfsX), Printer->YPos(OfsY),
                 Printer->XPos(static_cast<long double>(OfsX) + Printer->PrintableWidth()),
                 Printer->YPos(static_cast<long double>(OfsY) + Height));
  FFrame->PaintIt(Printer->GetCanvas(), R, Printer->Resolution());
}

void TQRBand::Print(TQRPrinter* Printer, int OfsX, int OfsY) {
  // The frame goes first, so that printables at the band's edge are drawn over it.
  PrintFrame(Printer, OfsX, OfsY, LayoutHeight());
  for (TQRPrintable* P : Printables())
    if (P->Enabled()) P->Print(OfsX, OfsY);
}

void TQRBand::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(clWhite);
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(R);
  TQuickRep* Report = ParentReport();
  const long double Zoom = Report ? Report->Zoom() / 100.0L : 1.0L;
  FFrame->PaintIt(C, R, std::max(1, static_cast<int>(Round(QRScreenPixelsPerInch * Zoom))));
  if (ComponentState().Contains(csDesigning)) {
    // The designer marks each band's lower edge and names its type.
    C->SaveState();
    C->Pen()->SetColor(clSilver);
    C->Pen()->SetStyle(psDot);
    C->MoveTo(R.Left, R.Bottom - 1);
    C->LineTo(R.Right, R.Bottom - 1);
    C->Font()->SetColor(clGray);
    C->Font()->SetSize(7);
    C->Brush()->SetStyle(bsClear);
    std::string Type = GetEnumName(TypeInfo<TQRBandType>(), static_cast<int>(FBandType));
    // Cuts the first two letters off the enumerator's name, so rbDetail is shown as Detail.
    C->TextOut(R.Left + 2, R.Bottom - 2 - C->TextHeight(Type), Type.substr(2));
    C->RestoreState();
  }
}

// ---------------------------------------------------------------------------
// TQRChildBand and TQRSubDetail

namespace {
// Lays the report's bands out again after a link between them changed.
void Rearrange(TQRBand* Band) {
  if (TQuickRep* Report = Band->ParentReport()) Report->ArrangeBands();
}
}  // namespace

TQRChildBand::TQRChildBand(TComponent* AOwner) : TQRBand(AOwner) { FixBandType(rbChild); }

void TQRChildBand::SetParentBand(TQRBand* Value) {
  if (FParentBand == Value) return;
  if (Value == this) throw EInvalidOperation(NameOf(this) + " cannot be its own ParentBand");
  // Climbs the chain from the proposed parent. If C2 already has C1 as its ParentBand, giving C1
  // the parent C2 finds C1 again above C2 and is refused. RootBand and the placing of child bands
  // follow these links to their end and would never finish in a circle.
  for (const TQRBand* B = Value; auto* Child = dynamic_cast<const TQRChildBand*>(B);
       B = Child->ParentBand())
    if (Child->ParentBand() == this)
      throw EInvalidOperation("ParentBand of " + NameOf(this) + " cannot be " + NameOf(Value) + ": " +
                              NameOf(Value) + " prints after " + NameOf(this) +
                              " (through its ParentBand)");
  SetWatchedComponent(this, FParentBand, Value);
  Rearrange(this);
}

void TQRChildBand::Notification(TComponent* AComponent, TOperation Operation) {
  TQRBand::Notification(AComponent, Operation);
  // The link is cleared directly when the parent band is freed, so that no later layout follows a
  // dangling pointer.
  if (Operation == opRemove && AComponent == FParentBand) FParentBand = nullptr;
}

TQRSubDetail::TQRSubDetail(TComponent* AOwner) : TQRBand(AOwner) { FixBandType(rbSubDetail); }

// A sub-detail refers to four components, which a form may make the same
// (a print refuses that): each keeps its free notification while another
// reference still needs it.
void TQRSubDetail::SetDataSet(TDataSet* Value) {
  SetWatchedComponent(this, FDataSet, Value, {FMaster, FHeaderBand, FFooterBand});
}

void TQRSubDetail::SetMaster(TComponent* Value) {
  if (FMaster == Value) return;
  if (Value == this) throw EInvalidOperation(NameOf(this) + " cannot be its own Master");
  if (Value && !dynamic_cast<TQuickRep*>(Value) && !dynamic_cast<TQRSubDetail*>(Value))
    throw EInvalidOperation("Master of " + NameOf(this) + " must be a report or a sub-detail, not " +
                            NameOf(Value) + " (" + Value->ClassName() + ")");
  // Follows the masters upwards to see whether this sub-detail is among them. The checks before a
  // print and the outline climb the same links until there is no further master, so a circle would
  // keep them running for ever.
  for (auto* Sub = dynamic_cast<TQRSubDetail*>(Value); Sub; Sub = Sub->MasterSubDetail())
    if (Sub->Master() == this)
      throw EInvalidOperation("Master of " + NameOf(this) + " cannot be " + NameOf(Value) + ": " +
                              NameOf(Value) + " is driven by " + NameOf(this) +
                              " (through its Master)");
  // No new arrangement is needed here, unlike for the header and footer, because the design order
  // does not depend on the master.
  SetWatchedComponent(this, FMaster, Value, {FDataSet, FHeaderBand, FFooterBand});
}

void TQRSubDetail::SetHeaderBand(TQRBand* Value) {
  // No check for the type of the band or for its report is made here, since a form may set the
  // links before the bands are complete. CheckBandLinks makes these checks before a print.
  if (Value == this) throw EInvalidOperation(NameOf(this) + " cannot be its own HeaderBand");
  SetWatchedComponent(this, FHeaderBand, Value, {FDataSet, FMaster, FFooterBand});
  Rearrange(this);
}

void TQRSubDetail::SetFooterBand(TQRBand* Value) {
  if (Value == this) throw EInvalidOperation(NameOf(this) + " cannot be its own FooterBand");
  SetWatchedComponent(this, FFooterBand, Value, {FDataSet, FMaster, FHeaderBand});
  Rearrange(this);
}

void TQRSubDetail::Notification(TComponent* AComponent, TOperation Operation) {
  TQRBand::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Four separate tests, not an else chain: the same component may stand in more than one of the
  // fields, and each of them must be cleared.
  if (AComponent == FDataSet) FDataSet = nullptr;
  if (AComponent == FMaster) FMaster = nullptr;
  if (AComponent == FHeaderBand) FHeaderBand = nullptr;
  if (AComponent == FFooterBand) FFooterBand = nullptr;
}

// ---------------------------------------------------------------------------
// TQuickRep

TQuickRep::TQuickRep(TComponent* AOwner)
    : TCustomPanel(AOwner), FPage(new TQRPage(this)), FQRPrinter(new TQRPrinter()) {
  SetBevelOuter(bvNone);
  // The printer must know the paper and margins first, since ArrangeBands takes the bands' width
  // from it.
  UpdatePrinterGeometry();
  ArrangeBands();
}

TQuickRep::~TQuickRep() {
  delete FQRPrinter;
  delete FPage;
}

void TQuickRep::SetDataSet(TDataSet* Value) { SetWatchedComponent(this, FDataSet, Value); }

void TQuickRep::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomPanel::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TQuickRep::SetUnits(TQRUnit Value) {
  if (static_cast<int>(Value) > static_cast<int>(Pixels))
    throw EInvalidOperation("Units of " + NameOf(this) + " is not a unit");
  if (FUnits == Value) return;
  const TQRUnit Old = FUnits;
  FUnits = Value;
  FQRPrinter->SetUnits(Value);
  // Sizes read from a form are already in the units stored with it; converting them here would
  // scale them a second time. Loaded arranges the bands at the end.
  if (ComponentState().Contains(csLoading)) return;
  // Keep everything where it is on the paper.
  for (TQRBand* Band : Bands()) {
    // The height is written past its setter, and the printables below through SetAll, so that the
    // bands are arranged once at the end and not after every value, while part of the report is
    // still in the old units.
    Band->FSize->FHeight = QRConvertUnits(Band->FSize->FHeight, Old, Value);
    for (TQRPrintable* P : Band->Printables()) {
      TQRPrintableSize* S = P->Size();
      S->SetAll(QRConvertUnits(S->Height(), Old, Value), QRConvertUnits(S->Left(), Old, Value),
                QRConvertUnits(S->Top(), Old, Value), QRConvertUnits(S->Width(), Old, Value));
    }
  }
  ArrangeBands();
}

void TQuickRep::SetZoom(std::int32_t Value) {
  // The zoom is a divisor in FromScreen, so zero must never reach the field. The accepted range is
  // 1 to 1000.
  if (Value <= 0)
    throw EInvalidOperation("Zoom of " + NameOf(this) + " must be a positive percentage, not " +
                            IntToStr(Value));
  if (Value > 1000)
    throw EInvalidOperation("Zoom of " + NameOf(this) + " cannot exceed 1000 percent, not " +
                            IntToStr(Value));
  if (FZoom == Value) return;
  FZoom = Value;
  ArrangeBands();
}

// The order matters: ArrangeBands reads the printable width that the first call brings up to date.
void TQuickRep::PageChanged() {
  UpdatePrinterGeometry();
  ArrangeBands();
}

// Carries the page settings over to the printer, turned for the orientation. Everything that
// measures the printable area depends on this having run after the last change, which is why
// CheckLayout calls it once more.
void TQuickRep::UpdatePrinterGeometry() {
  FQRPrinter->SetUnits(FUnits);
  FQRPrinter->SetPaper(FPage->PaperWidth(), FPage->PaperLength());
  FQRPrinter->SetMargins(FPage->LeftMargin(), FPage->TopMargin(), FPage->RightMargin(),
                         FPage->BottomMargin());
}

// Goes from report units to inches, then to screen pixels at the current zoom. In millimetres,
// 25.4 at a zoom of 200 gives two inches' worth of screen pixels.
std::int32_t TQuickRep::ToScreen(long double Value) const {
  return static_cast<std::int32_t>(
      Round(Value / QRUnitsPerInch(FUnits) * QRScreenPixelsPerInch * FZoom / 100.0L));
}

// The inverse of ToScreen but for the rounding there, so a size sent through both can come back
// slightly different. That is why sizes are read from pixels only when the pixels were what
// changed.
long double TQuickRep::FromScreen(std::int32_t Pixels) const {
  return static_cast<long double>(Pixels) * 100.0L / FZoom / QRScreenPixelsPerInch *
         QRUnitsPerInch(FUnits);
}

// In control order, with disabled bands included. The order decides which of several bands of the
// same type prints first.
std::vector<TQRBand*> TQuickRep::Bands() const {
  std::vector<TQRBand*> Result;
  for (int I = 0; I < ControlCount(); ++I)
    if (auto* B = dynamic_cast<TQRBand*>(Controls(I))) Result.push_back(B);
  return Result;
}

void TQuickRep::ForEachPrintable(const std::function<void(TQRPrintable*)>& Proc) const {
  for (TQRBand* Band : Bands())
    for (TQRPrintable* P : Band->Printables()) Proc(P);
}

// Sizes the report to its paper at the current zoom and stacks the bands below the top margin. It
// shows one strip of bands in design order and does not break pages, so the bands may run past the
// lower edge of the paper. K is pixels per millimetre, as page sizes are in millimetres whatever
// Units says.
void TQuickRep::ArrangeBands() {
  const long double K = QRScreenPixelsPerInch * FZoom / 100.0L / 25.4L;
  SetBounds(Left(), Top(), static_cast<int>(Round(FPage->PaperWidth() * K)),
            static_cast<int>(Round(FPage->PaperLength() * K)));
  const std::vector<TQRBand*> Sorted = DesignOrder(Bands());
  const int X = static_cast<int>(Round(FPage->LeftMargin() * K));
  const int W = ToScreen(FQRPrinter->PrintableWidth());
  int Y = static_cast<int>(Round(FPage->TopMargin() * K));
  for (TQRBand* Band : Sorted) {
    const int H = ToScreen(Band->FSize->Height());
    {
      // Marks the bounds as derived for just this call. The inner block ends the mark at once, so
      // a later change of the band's bounds counts as a real one again.
      vcl_detail::TRestore Syncing(Band->FSyncing, true);
      Band->SetBounds(X, Y, W, H);
    }
    // Y grows by the rounded height that the band was given, so neighbouring bands touch without a
    // gap or an overlapping pixel.
    Y += H;
    // A new zoom or unit changes the printables' pixels too, though their Size stays the same.
    for (TQRPrintable* P : Band->Printables()) P->UpdateBoundsFromSize();
  }
  Invalidate();
}

void TQuickRep::Loaded() {
  TCustomPanel::Loaded();
  UpdatePrinterGeometry();
  ArrangeBands();
}

void TQuickRep::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(clWhite);
  C->Brush()->SetStyle(bsSolid);
  C->Pen()->SetColor(clGray);
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Rectangle(R);
  // Margin guides.
  const long double K = QRScreenPixelsPerInch * FZoom / 100.0L / 25.4L;
  TRect M = Rect(static_cast<int>(Round(FPage->LeftMargin() * K)),
                 static_cast<int>(Round(FPage->TopMargin() * K)),
                 R.Right - static_cast<int>(Round(FPage->RightMargin() * K)),
                 R.Bottom - static_cast<int>(Round(FPage->BottomMargin() * K)));
  C->Pen()->SetColor(clSilver);
  C->Pen()->SetStyle(psDot);
  C->Brush()->SetStyle(bsClear);
  C->Rectangle(M);
}

// --- Printing ----------------------------------------------------------------

// Walks the pages of one pass: where each band goes, when a page ends.
class TQuickRep::TLayout {
 public:
  // Sorts the enabled bands by the role they print in: child bands under their parent, sub-details
  // under their master, and the rest by type. The lists are filled once, so a band enabled or
  // disabled during a pass stays in or out of them for that pass.
  TLayout(TQuickRep& Report, bool Draw) : FReport(Report), FDraw(Draw) {
    const std::vector<TQRBand*> All = Report.Bands();
    std::set<const TQRBand*> OfSubDetails;  // headers and footers print only for their sub-detail
    for (TQRBand* B : All)
      if (auto* Sub = dynamic_cast<TQRSubDetail*>(B)) {
        // Headers and footers of disabled sub-details are collected too. Otherwise they would fall
        // back among the group bands and print for the report's records.
        OfSubDetails.insert(Sub->HeaderBand());
        OfSubDetails.insert(Sub->FooterBand());
      }
    for (TQRBand* B : All) {
      if (!B->Enabled()) continue;
      if (auto* Child = dynamic_cast<TQRChildBand*>(B))
        FChildren[Child->ParentBand()].push_back(B);
      else if (auto* Sub = dynamic_cast<TQRSubDetail*>(B))
        FSubDetails[Sub->MasterSubDetail()].push_back(Sub);
      else if (!OfSubDetails.count(B))
        FByType[static_cast<int>(B->BandType())].push_back(B);
    }
    // Only whole units are used, so a leftover fraction at the foot is lost; the tolerance keeps
    // 276.9999999 at 277. An A4 page in millimetres with margins of 10 at top and bottom has a
    // body of 277.
    FBodyHeight = static_cast<int>(std::floor(Report.FQRPrinter->PrintableHeight() + 1e-6L));
    // The page footer's room is set aside on every page: with a footer of 12 and a body of 277,
    // body bands must end at 265. Height needs the lists filled above.
    FFooterTop = FBodyHeight - Height(rbPageFooter);
  }

  const std::vector<TQRBand*>& Of(TQRBandType Type) const { return FByType[static_cast<int>(Type)]; }
  // The enabled sub-details that Master's records drive (null: the report's).
  const std::vector<TQRSubDetail*>& SubDetailsOf(const TQRSubDetail* Master) const {
    // A shared empty list lets the method return a reference even for a master that drives
    // nothing.
    static const std::vector<TQRSubDetail*> None;
    auto It = FSubDetails.find(Master);
    return It == FSubDetails.end() ? None : It->second;
  }
  // The bands of a type with their child bands.
  int Height(TQRBandType Type) const {
    int H = 0;
    for (TQRBand* B : Of(Type)) H += ChainHeight(B);
    return H;
  }
  // A band with the child bands that print after it; a disabled band prints nothing.
  int ChainHeight(const TQRBand* B) const {
    // Null counts as a band of no height, so callers can pass a header or footer that may not be
    // set.
    return B && B->Enabled() ? B->LayoutHeight() + ChildrenHeight(B) : 0;
  }
  int BodyHeight() const { return FBodyHeight; }
  int Pages() const { return FPages; }
  // Where the next band goes on the page, in report units inside the margins.
  int Cursor() const { return FCursor; }

  // Starts the next page, which starts with the first band of record
  // StartsWith (0: not with a record's first band).
  void StartPage(int StartsWith = 0) {
    // Tested before the page is started, so the page beyond the limit never reaches the printer. A
    // limit of 0 or less means none.
    if (FReport.FMaxPages > 0 && FPages >= FReport.FMaxPages)
      throw EInvalidOperation("stopped at page " + IntToStr(FPages + 1) +
                              ": the print may have at most " + IntToStr(FReport.FMaxPages) +
                              (FReport.FMaxPages == 1 ? " page" : " pages"));
    // A print of a page range lays out the pages outside it without drawing.
    const std::optional<TPageRange>& Range = FReport.FPageRange;
    // FPages counts the pages begun so far, so the one starting now is FPages + 1. For a range of
    // 3 to 4, the page begun with FPages at 2 is the first one drawn.
    FDrawPage = FDraw && (!Range || (FPages + 1 >= Range->First && FPages + 1 <= Range->Last));
    if (FDrawPage)
      FReport.FQRPrinter->NewPage();
    else if (FDraw)
      FReport.FQRPrinter->SkipPage();
    ++FPages;
    if (FKeepStarts) FStarts.push_back(StartsWith);
    // The order down the page is page header, title on the first page, column header, then the
    // headers of the sub-detail lists still going on, outermost first.
    FCursor = 0;
    for (TQRBand* B : Of(rbPageHeader)) Emit(B);
    if (FPages == 1)
      for (TQRBand* B : Of(rbTitle)) Emit(B);
    for (TQRBand* B : Of(rbColumnHeader)) Emit(B);
    for (TQRBand* B : FRepeated) Emit(B);
    // Set after the bands above, because it means that no body band has been placed yet, not that
    // the cursor is at 0. Place uses it to avoid leaving a page empty.
    FAtTop = true;
  }

  void EndPage() {
    // The footer sits at the foot of the page however much room the body left above it.
    FCursor = FFooterTop;
    for (TQRBand* B : Of(rbPageFooter)) Emit(B);
  }

  // A print of a page range that ends where its next record starts (see
  // NextPage).
  void StopAfterRange() { FStopAfterRange = true; }
  // A print of a page range that starts at a later record: the pages before
  // First are done.
  void StartAt(int First) {
    // For First = 5 this skips four pages and leaves FPages at 4, so that the StartPage that must
    // follow begins page 5.
    for (; FPages + 1 < First; ++FPages) FReport.FQRPrinter->SkipPage();
  }
  // The next band placed is the first of record Record.
  void RecordStarts(int Record) { FRecordStart = Record; }
  // What StartPage is told of each page is kept (Starts) only for the count
  // of a Prepare whose pages may start later: a print would grow it by a
  // number a page for nothing.
  void KeepStarts() { FKeepStarts = true; }
  const std::vector<int>& Starts() const { return FStarts; }
  // Thrown where a print of a page range that was given the record after
  // it has printed its last page.
  struct TRangeDone {};

  // A body band: on this page if it fits (with KeepWith more below it, and
  // then its child bands too), else at the top of the next. KeepWith never
  // moves a band off a page that holds no body band yet. Its child bands
  // follow, each on the next page where it does not fit.
  // OnPage runs once the band's page is known, before it prints.
  void Place(TQRBand* B, int KeepWith = 0, const std::function<void()>& OnPage = {}) {
    // Taken and cleared at once, so it holds for this band alone. If the band stays on the current
    // page, no page starts with that record, and the number must not pass on to a later band.
    const int RecordStart = std::exchange(FRecordStart, 0);
    // At the top of a page the wish for a new page is already met; obeying it again would leave an
    // empty page.
    const bool Forced = B->ForceNewPage() && !FAtTop;
    const int H = B->LayoutHeight();
    // The band's own children join the sum only when something must stay with the band. Without
    // KeepWith they may go on to the next page on their own.
    const int Keep = KeepWith > 0 ? KeepWith + ChildrenHeight(B) : 0;
    // With the footer at 265, a band of 10 at 240 fits, but with 20 more to keep below it the sum
    // is 270 and it moves on. At the top of a page just the band's own height is tested, since
    // moving on would gain nothing. That test is still needed there, as the title can leave less
    // room on the first page than later pages have.
    if (Forced || FCursor + H > FFooterTop || (!FAtTop && FCursor + H + Keep > FFooterTop))
      NextPage(RecordStart);
    // Running it after the possible page break puts aggregates and outline entries on the page
    // where the band really prints.
    if (OnPage) OnPage();
    // A band that grows past the page's bottom goes on on the next page.
    TBandContent Content(*B, *FReport.FQRPrinter);
    // Each round prints as much as the rest of the page takes. No value means that nothing could
    // be printed there, so the same content is tried again on a new page; a value moves the cursor
    // and the loop ends once nothing is left. Later pages are started with 0 because they begin in
    // the middle of a record.
    for (;;) {
      if (const std::optional<int> Used =
              Content.PrintPart(FCursor, FFooterTop - FCursor, Mode(), FAtTop)) {
        FCursor += *Used;
        FAtTop = false;
        if (Content.Done()) break;
      }
      NextPage(0);
    }
    for (TQRBand* C : ChildrenOf(B)) Place(C);
  }

  // Bands that print again below the column header of every page that
  // starts until EndRepeat: the header of a sub-detail list that goes on.
  void Repeat(TQRBand* B) { FRepeated.push_back(B); }
  // The headers form a stack: nested lists end from the inside out, so the last one added is the
  // one that ends.
  void EndRepeat() { FRepeated.pop_back(); }

 private:
  static constexpr int BandTypes = static_cast<int>(rbChild) + 1;

  const std::vector<TQRBand*>& ChildrenOf(const TQRBand* B) const {
    static const std::vector<TQRBand*> None;
    auto It = FChildren.find(B);
    return It == FChildren.end() ? None : It->second;
  }
  int ChildrenHeight(const TQRBand* B) const {
    int H = 0;
    for (TQRBand* C : ChildrenOf(B)) H += ChainHeight(C);
    return H;
  }
  // Ends the page and starts the next (see StartPage), unless a print of a
  // page range that knows the record after it is done.
  void NextPage(int StartsWith) {
    // Ending the page comes before the test below, so that the last page of a range still gets its
    // footer.
    EndPage();
    const std::optional<TPageRange>& Range = FReport.FPageRange;
    if (FDraw && FStopAfterRange && FPages == Range->Last) {
      // The range was made with a record in mind for the page after it. If another one would start
      // that page, the data or layout has changed since, and the pages printed do not join up with
      // the others.
      if (StartsWith != Range->Next)
        throw EInvalidOperation("page " + IntToStr(Range->Last + 1) + " does not start with record " +
                                IntToStr(Range->Next) + " as its page range was given for");
      throw TRangeDone{};
    }
    StartPage(StartsWith);
  }
  TBandContent::TMode Mode() const {
    // A page that is not drawn is either one outside the range of a print (Skip) or part of the
    // counting pass (Count).
    if (FDrawPage) return TBandContent::Draw;
    return FDraw ? TBandContent::Skip : TBandContent::Count;
  }
  void EmitOne(TQRBand* B) {
    // Used for page headers, titles, column headers, repeated headers and page footers. The cursor
    // moves by the same height in every mode, which keeps the page breaks of a counting pass equal
    // to those of a print.
    if (FDrawPage)
      B->Print(FReport.FQRPrinter, 0, FCursor);
    else if (FDraw)
      for (TQRPrintable* P : B->Printables())
        if (P->Enabled()) P->SkipPrint();
    FCursor += B->LayoutHeight();
  }
  // Makes no test for room, since it runs while a page is being started or ended and cannot start
  // another one. CheckLayout has made sure beforehand that the fixed bands fit.
  void Emit(TQRBand* B) {
    EmitOne(B);
    for (TQRBand* C : ChildrenOf(B)) Emit(C);
  }

  TQuickRep& FReport;
  bool FDraw;
  bool FDrawPage = false;
  // Indexed by band type. The places of rbChild and rbSubDetail stay empty, as those bands are
  // kept in the two maps below.
  std::vector<TQRBand*> FByType[BandTypes];
  std::map<const TQRBand*, std::vector<TQRBand*>> FChildren;
  std::map<const TQRSubDetail*, std::vector<TQRSubDetail*>> FSubDetails;
  std::vector<TQRBand*> FRepeated;
  int FBodyHeight = 0;
  int FFooterTop = 0;
  // Distance from the top margin to the next band, in whole report units.
  int FCursor = 0;
  int FPages = 0;
  bool FAtTop = true;
  int FRecordStart = 0;
  std::vector<int> FStarts;
  bool FKeepStarts = false;
  bool FStopAfterRange = false;
};

void TQuickRep::CheckLayout() {
  UpdatePrinterGeometry();
  // Built for its sorted bands and heights only; no page is started, so this check can run outside
  // a print.
  TLayout Layout(*this, false);
  const int Fixed =
      Layout.Height(rbPageHeader) + Layout.Height(rbColumnHeader) + Layout.Height(rbPageFooter);
  const long double PageHeight = FQRPrinter->PrintableHeight();
  // The title stands on the first page together with the fixed bands, so that page is the
  // tightest. All four must fit, because none of them can move to another page.
  if (Fixed + (Layout.Of(rbTitle).empty() ? 0 : Layout.Height(rbTitle)) > Layout.BodyHeight())
    throw EInvalidOperation(NameOf(this) + ": the page header, title, column header and page " +
                            "footer bands (" + QRUnitsText(Fixed + Layout.Height(rbTitle), FUnits) +
                            ") do not fit on a page (" + QRUnitsText(PageHeight, FUnits) + ")");
  for (TQRBand* Band : Bands()) {
    if (!Band->Enabled()) continue;
    const TQRBand* Root = RootBand(Band);
    const TQRBandType T = Root->BandType();
    const bool Body = T != rbPageHeader && T != rbPageFooter && T != rbColumnHeader;
    // The headers of the sub-detail lists that go on above it on a new page.
    int Repeated = 0;
    // On a new page a row of a sub-detail comes below the headers of its own list and of all lists
    // around it. The list's header and footer are counted from the master up: the header is not
    // yet repeated while it is being placed, and no longer when the footer is.
    if (TQRSubDetail* Sub = Band->SubDetail())
      for (TQRSubDetail* Level = Root == Sub ? Sub : Sub->MasterSubDetail(); Level;
           Level = Level->MasterSubDetail())
        Repeated += Layout.ChainHeight(Level->HeaderBand());
    // With a body of 277, fixed bands of 30 and repeated headers of 12, a band may be 235 high. A
    // higher one would fit on no page, and Place would look for room in vain.
    const int Room = Layout.BodyHeight() - Fixed - Repeated;
    if (Body && Band->LayoutHeight() > Room)
      throw EInvalidOperation(NameOf(Band) + " is " + QRUnitsText(Band->LayoutHeight(), FUnits) +
                              " high, more than a page of " + NameOf(this) + " holds between " +
                              "its headers and footer (" + QRUnitsText(Room, FUnits) + ")");
    for (TQRPrintable* P : Band->Printables())
      if (P->Enabled())
        if (std::string Problem = P->FitProblem(); !Problem.empty()) throw EInvalidOperation(Problem);
  }
}

void TQuickRep::SetLocale(const std::string& Value) {
  if (FLocale == Value) return;
  // The new locale is made before any field changes, so that an unknown name leaves the report
  // with its old one. For an empty name it stays unset, and FormatLocale makes it when first
  // asked.
  std::optional<TFormatLocale> Made;
  if (!Value.empty()) {
    try {
      Made = TFormatLocale::Create(Value);
    } catch (const EConvertError& E) {
      throw EConvertError("Locale of " + NameOf(this) + ": " + E.Message());
    }
  }
  FLocale = Value;
  FFormatLocale = std::move(Made);
  Invalidate();
}

// Made on first use and then kept, although the method is const. Validate drops the kept one when
// it came from the environment, so each print reads the environment anew.
const TFormatLocale& TQuickRep::FormatLocale() const {
  if (!FFormatLocale)
    FFormatLocale =
        FLocale.empty() ? TFormatLocale::FromEnvironment() : TFormatLocale::Create(FLocale);
  return *FFormatLocale;
}

void TQuickRep::Validate() {
  // The environment's locale as it is now.
  if (FLocale.empty()) FFormatLocale.reset();
  // The sizes are checked before any dataset is opened. CheckBandLinks then opens the sub-details'
  // datasets after their masters', and the field checks below need datasets that are open.
  CheckLayout();
  CheckBandLinks();
  // A band's field of the master dataset (GroupDataField, OutlineField), or
  // of a sub-detail's own.
  auto CheckField = [this](const TQRBand* Band, const char* Property, const std::string& Field,
                           TDataSet* Data) {
    // Opens the dataset when it is closed, since a field can be looked up only once the fields
    // exist.
    const std::string What = NameOf(Band) + ": " + Property + " '" + Field + "'";
    if (!Data) throw EInvalidOperation(What + " needs a DataSet on " + NameOf(this));
    if (!Data->Active()) Data->Open();
    if (!Data->FindField(Field)) throw EDatabaseError(What + " is not a field of " + NameOf(Data));
  };
  for (TQRBand* Band : Bands()) {
    if (!Band->Enabled()) continue;
    const TQRBandType T = Band->BandType();
    // A sub-detail's header and footer print once per list, not per group.
    if ((T == rbGroupHeader || T == rbGroupFooter) && !Band->GroupDataField().empty() &&
        !Band->SubDetail())
      CheckField(Band, "GroupDataField", Band->GroupDataField(), FDataSet);
    if (const std::string& Field = Band->OutlineField(); !Field.empty()) {
      const std::string What = NameOf(Band) + ": OutlineField '" + Field + "'";
      TQRSubDetail* Sub = Band->SubDetail();
      if (T != rbDetail && T != rbGroupHeader && T != rbSubDetail)
        throw EInvalidOperation(What + " titles outline entries of detail, sub-detail and group " +
                                "header bands only");
      if (Sub && Sub != Band)
        throw EInvalidOperation(What + ": the header of " + NameOf(Sub) + "'s lists makes no " +
                                "outline entries (set OutlineField on " + NameOf(Sub) +
                                " for one per record)");
      // A sub-detail's outline titles come from its own dataset, those of detail and group header
      // bands from the report's.
      CheckField(Band, "OutlineField", Field, Sub ? Sub->DataSet() : FDataSet);
    }
    for (TQRPrintable* P : Band->Printables()) {
      if (auto* DB = dynamic_cast<TQRDBText*>(P); DB && DB->Enabled()) DB->CheckField();
      if (P->Enabled()) P->CheckPrint();
    }
  }
  // Expressions are tried on the first record, so that a type error stops
  // the print before it writes anything.
  const std::vector<TQRExpr*> Exprs = Expressions();
  // The dataset is moved to its first record, so that expressions are tried on real values. A
  // report fed by OnNeedData is not asked for a record here, as that would use up the first one.
  if (FDataSet && !Exprs.empty()) {
    if (!FDataSet->Active()) FDataSet->Open();
    FDataSet->First();
  }
  for (TQRExpr* E : Exprs) E->Prepare();
}

void TQuickRep::CheckBandLinks() {
  std::map<const TQRBand*, const TQRSubDetail*> UsedBy;
  auto CheckEnd = [&](const TQRSubDetail* Sub, const TQRBand* End, const char* Property,
                      TQRBandType Type) {
    if (!End) return;
    const std::string What = NameOf(Sub) + ": its " + Property + " " + NameOf(End);
    if (End->Parent() != this) throw EInvalidOperation(What + " is not a band of " + NameOf(this));
    if (End->BandType() != Type)
      throw EInvalidOperation(What + " is an " + BandTypeName(End->BandType()) + " band; a " +
                              Property + " is an " + BandTypeName(Type) + " band");
    // emplace keeps the first owner and reports the second, so the message can name both. One band
    // cannot print for two lists, as SubDetail gives a single answer for it.
    if (auto [It, New] = UsedBy.emplace(End, Sub); !New)
      throw EInvalidOperation(NameOf(End) + " is the header or footer of both " + NameOf(It->second) +
                              " and " + NameOf(Sub));
  };
  for (TQRBand* Band : Bands()) {
    if (auto* Child = dynamic_cast<TQRChildBand*>(Band); Child && Child->Enabled()) {
      if (!Child->ParentBand())
        throw EInvalidOperation(NameOf(Child) + " has no ParentBand: a child band prints after " +
                                "the band that ParentBand names");
      if (Child->ParentBand()->Parent() != this)
        throw EInvalidOperation(NameOf(Child) + ": its ParentBand " + NameOf(Child->ParentBand()) +
                                " is not a band of " + NameOf(this));
    }
    auto* Sub = dynamic_cast<TQRSubDetail*>(Band);
    if (!Sub) continue;
    // Ends are checked on disabled sub-details too: they keep their bands off the page.
    CheckEnd(Sub, Sub->HeaderBand(), "HeaderBand", rbGroupHeader);
    CheckEnd(Sub, Sub->FooterBand(), "FooterBand", rbGroupFooter);
    if (!Sub->Enabled()) continue;
    if (!Sub->DataSet())
      throw EInvalidOperation(NameOf(Sub) + " has no DataSet: a sub-detail prints once per " +
                              "record of its DataSet");
    // A sub-detail without a Master is driven by the report's own records.
    TComponent* Master = Sub->Master() ? Sub->Master() : this;
    if (Master != this && (!dynamic_cast<TQRSubDetail*>(Master) ||
                           static_cast<TQRSubDetail*>(Master)->Parent() != this))
      throw EInvalidOperation(NameOf(Sub) + ": its Master " + NameOf(Master) + " is neither " +
                              NameOf(this) + " nor a sub-detail on it");
    // Walking the master's own records would move the master.
    for (TQRSubDetail* Level = Sub->MasterSubDetail();; Level = Level->MasterSubDetail()) {
      // Compares the dataset with that of every level above, ending with the report's at a null
      // level. For order lines below orders below customers, the lines may use neither the orders'
      // nor the customers' dataset: walking it would move the record that the outer loop stands
      // on.
      TDataSet* Driving = Level ? Level->DataSet() : FDataSet;
      if (Driving == Sub->DataSet())
        throw EInvalidOperation(NameOf(Sub) + ": its DataSet " + NameOf(Sub->DataSet()) +
                                " is also that of its master " +
                                NameOf(Level ? static_cast<TComponent*>(Level) : this) +
                                "; a sub-detail walks a dataset of its own (a detail of the " +
                                "master's, through its DataSource)");
      if (!Level) break;
    }
  }
  // Masters open first, so that a detail query starts at its master's record.
  std::function<void(TQRSubDetail*)> Open = [&](TQRSubDetail* Sub) {
    // Climbs to the outermost master first and opens on the way back: the report's dataset, then
    // each master's, then the sub-detail's own. Datasets already open are left alone, so a second
    // visit does nothing.
    if (TQRSubDetail* Master = Sub->MasterSubDetail())
      Open(Master);
    else if (FDataSet && !FDataSet->Active())
      FDataSet->Open();
    if (Sub->DataSet() && !Sub->DataSet()->Active()) Sub->DataSet()->Open();
  };
  for (TQRBand* Band : Bands())
    if (auto* Sub = dynamic_cast<TQRSubDetail*>(Band); Sub && Sub->Enabled()) Open(Sub);
}

std::vector<TQRExpr*> TQuickRep::Expressions() const {
  std::vector<TQRExpr*> Result;
  for (TQRBand* Band : Bands())
    if (Band->Enabled())
      for (TQRPrintable* P : Band->Printables())
        if (auto* E = dynamic_cast<TQRExpr*>(P); E && E->Enabled()) Result.push_back(E);
  return Result;
}

// Goes to the first record and tells whether there is one. The number is set to 0 because RunPass
// raises it as each record begins.
bool TQuickRep::FirstRecord() {
  FRecordNumber = 0;
  if (FDataSet) {
    if (!FDataSet->Active()) FDataSet->Open();
    FDataSet->First();
    return !FDataSet->Eof();
  }
  if (OnNeedData) {
    // Starts as false, so a handler that does not set it ends the report instead of running on for
    // ever.
    bool More = false;
    OnNeedData(this, More);
    return More;
  }
  return true;  // no data source: the detail band prints once
}

bool TQuickRep::NextRecord() {
  if (FDataSet) {
    FDataSet->Next();
    return !FDataSet->Eof();
  }
  if (OnNeedData) {
    bool More = false;
    OnNeedData(this, More);
    return More;
  }
  return false;
}

namespace {
// The bands of one group: its field and what it held for the group printing.
struct TGroup {
  std::string Field;
  std::vector<TQRBand*> Headers;
  std::vector<TQRBand*> Footers;
  std::string Value;
};

// Groups outermost first: the whole run of records, then one per field in
// the order of the header bands (footers of a field without header last).
std::vector<TGroup> GroupsOf(const std::vector<TQRBand*>& Headers,
                             const std::vector<TQRBand*>& Footers, bool HaveDataSet) {
  // The first group has an empty field and stands for the whole run of records. It always exists,
  // so Groups.front() is valid and RunPass can start looking for changed groups at index 1.
  std::vector<TGroup> Groups(1);
  // The reference is good only until the next group is added, as push_back may move the vector;
  // both loops below use it at once. Without a dataset there is no field to compare, and every
  // band joins the whole run.
  auto Find = [&Groups, HaveDataSet](const std::string& Field) -> TGroup& {
    if (!HaveDataSet || Field.empty()) return Groups.front();
    for (TGroup& G : Groups)
      if (SameText(G.Field, Field)) return G;
    Groups.push_back({Field, {}, {}, {}});
    return Groups.back();
  };
  // Headers go first because they set the nesting. Headers on Country and City with footers on
  // City and Region give the groups: whole run, Country, City, Region.
  for (TQRBand* B : Headers) Find(B->GroupDataField()).Headers.push_back(B);
  for (TQRBand* B : Footers) Find(B->GroupDataField()).Footers.push_back(B);
  return Groups;
}
}  // namespace

// Whether a print may start at a later record (PageStarts): nothing that
// the report lays out or prints depends on the records before.
bool TQuickRep::CanStartLater(const TLayout& Layout) const {
  // Group bands depend on the value of the record before, expressions on the sums so far, and
  // outline entries and contents on what earlier pages held. A dataset is needed as well, since
  // OnNeedData cannot be told to go to a given record.
  if (!FDataSet || !Layout.Of(rbGroupHeader).empty() || !Layout.Of(rbGroupFooter).empty() ||
      !Layout.SubDetailsOf(nullptr).empty() || !Expressions().empty())
    return false;
  for (TQRBand* Band : Bands()) {
    if (!Band->Enabled()) continue;
    if (!Band->OutlineField().empty()) return false;
    for (TQRPrintable* P : Band->Printables())
      if (P->Enabled() && dynamic_cast<TQRContents*>(P)) return false;
  }
  return true;
}

void TQuickRep::RunPass(bool Draw, bool KeepStarts) {
  // Every pass gets a fresh layout, so the counting and the drawing pass start from the same
  // state.
  TLayout Layout(*this, Draw);
  // Cleared at the start, so that page starts of an earlier pass are never taken for those of this
  // one.
  FPageStarts = {};
  const bool StartsLater = CanStartLater(Layout);
  KeepStarts = KeepStarts && StartsLater;
  if (KeepStarts) Layout.KeepStarts();
  // A page range that knows the records it starts and ends with lays out
  // only its own pages.
  const bool Resume =
      Draw && StartsLater && FPageRange && FPageRange->First > 1 && FPageRange->Start > 1;
  if (Draw && StartsLater && FPageRange && FPageRange->Next > 0 && FPageRange->PageCount > 0)
    Layout.StopAfterRange();
  FOutlineGroups = 0;
  std::vector<TGroup> Groups =
      GroupsOf(Layout.Of(rbGroupHeader), Layout.Of(rbGroupFooter), FDataSet != nullptr);
  // The whole run has no field and keeps an empty value, so it never counts as changed.
  auto ValueOf = [this](const TGroup& G) {
    return G.Field.empty() ? std::string() : FDataSet->FieldByName(G.Field)->AsString();
  };
  // The outline entry of each group while it prints (-1: none); an entry
  // lies below the entry of the innermost group around it that has one.
  std::vector<int> Entries(Groups.size(), -1);
  // Looks from the next outer group outwards. The decrement inside the test lets an unsigned index
  // reach 0 without wrapping round.
  auto EntryAbove = [&Entries](std::size_t Group) {
    for (std::size_t I = Group; I-- > 0;)
      if (Entries[I] >= 0) return Entries[I];
    return -1;
  };
  // The position is the cursor's, so this must run from Place's OnPage, when the page is settled
  // and the cursor is still at the top of the band.
  auto AddEntry = [&](int Parent, const std::string& Title, bool Detail) {
    return FQRPrinter->AddOutlineEntry(Parent, Title, FQRPrinter->YPos(Layout.Cursor()), Detail);
  };
  // The outline entry of the current record of each detail level (null: the
  // report's own) while it prints, -1 for none: a sub-detail's entries lie
  // below the nearest of its masters' records that has one.
  std::map<const TQRSubDetail*, int> RecordEntries;
  auto EntryOfMaster = [&](const TQRSubDetail* Master) {
    for (const TQRSubDetail* Level = Master;; Level = Level->MasterSubDetail()) {
      if (auto It = RecordEntries.find(Level); It != RecordEntries.end() && It->second >= 0)
        return It->second;
      // Past the report's own level there are only the groups left to hang the entry below.
      if (!Level) return EntryAbove(Groups.size());
    }
  };
  auto FieldText = [this](const std::string& Field) {
    return FDataSet->FieldByName(Field)->AsString();
  };
  // A group header stays with the first record of its group.
  const int DetailHeight = Layout.Height(rbDetail);
  auto Open = [&](std::size_t From) {
    for (std::size_t I = From; I < Groups.size(); ++I) {
      TGroup& G = Groups[I];
      // The value is remembered as the group opens; later records are compared with it to find the
      // group's end.
      G.Value = ValueOf(G);
      Entries[I] = -1;
      for (TQRBand* B : G.Headers) {
        const std::string& Field = B->OutlineField();
        if (B != G.Headers.front() || Field.empty()) {
          Layout.Place(B, DetailHeight);
          continue;
        }
        Layout.Place(B, DetailHeight, [&] {
          // Counted in both passes, although the entry itself is made only when drawing. Only the
          // first header band of a group makes one, so a group with several headers has a single
          // entry.
          ++FOutlineGroups;
          if (Draw) Entries[I] = AddEntry(EntryAbove(I), FieldText(Field), false);
        });
      }
    }
  };
  // Prints footers from the innermost group out to group Down. With the whole run, Country and
  // City as groups 0, 1 and 2, Close(1) prints City's footers and then Country's.
  auto Close = [&](std::size_t Down) {
    for (std::size_t I = Groups.size(); I-- > Down;)
      for (TQRBand* B : Groups[I].Footers) Layout.Place(B);
  };

  // Aggregates take in each record on the page its detail band prints on:
  // those of the report's bands its records, those of a sub-detail's its own.
  // The counting pass keeps only the totals that a growing text shows.
  std::map<const TQRSubDetail*, std::vector<TQRExpr*>> Exprs;
  for (TQRExpr* E : Expressions()) {
    if (!Draw && !E->AutoStretch()) continue;
    // Totals left from an earlier pass or print are cleared, or the drawing pass would add the
    // records to those of the counting pass.
    E->Reset();
    Exprs[static_cast<TQRBand*>(E->Parent())->SubDetail()].push_back(E);
  }
  auto AccumulateFor = [&Exprs](const TQRSubDetail* Level) {
    // Level is captured by value because the returned function outlives this call. Exprs can be
    // held by reference, as it lives as long as the pass.
    return [&Exprs, Level] {
      if (auto It = Exprs.find(Level); It != Exprs.end())
        for (TQRExpr* E : It->second) E->Accumulate();
    };
  };
  const std::function<void()> Accumulate = AccumulateFor(nullptr);

  // The lists of the sub-details that the current record of Master (null:
  // the report's) drives, each walked from its first record.
  auto Rewind = [](TQRSubDetail* Sub) {
    TDataSet* Data = Sub->DataSet();
    if (!Data->Active()) Data->Open();
    // Moving to the first record makes the method safe to repeat: Opening calls it to look ahead,
    // and PrintSubDetails calls it again before it walks the list.
    Data->First();
    return Data;
  };
  // How much of the first list that prints comes first (its header and
  // first record): the band before it keeps with that, so that an order
  // never stays alone at the foot of a page without its lines.
  auto Opening = [&](const TQRSubDetail* Master) {
    // Lists that would print nothing are passed over. With a header of 8 and a record band of 6
    // the result is 14; an empty list with PrintIfEmpty counts its header and footer, and 0 means
    // that nothing has to be kept.
    for (TQRSubDetail* Sub : Layout.SubDetailsOf(Master)) {
      const int Header = Layout.ChainHeight(Sub->HeaderBand());
      if (!Rewind(Sub)->Eof()) return Header + Layout.ChainHeight(Sub);
      if (Sub->PrintIfEmpty()) return Header + Layout.ChainHeight(Sub->FooterBand());
    }
    return 0;
  };
  std::function<void(const TQRSubDetail*)> PrintSubDetails = [&](const TQRSubDetail* Master) {
    for (TQRSubDetail* Sub : Layout.SubDetailsOf(Master)) {
      TDataSet* Data = Rewind(Sub);
      if (Data->Eof() && !Sub->PrintIfEmpty()) continue;
      TQRBand* Header =
          Sub->HeaderBand() && Sub->HeaderBand()->Enabled() ? Sub->HeaderBand() : nullptr;
      TQRBand* Footer =
          Sub->FooterBand() && Sub->FooterBand()->Enabled() ? Sub->FooterBand() : nullptr;
      const std::function<void()> Take = AccumulateFor(Sub);
      const std::string& Field = Sub->OutlineField();
      // Set before the header is placed, so that the header sees record 1 of its list, or 0 for an
      // empty list.
      Sub->FRecordNumber = Data->Eof() ? 0 : 1;
      if (Header) {
        // The header stays with the first record, or with the footer of an empty list. It is put
        // on the repeat stack only after it has been placed; otherwise a page started to make room
        // for it would show it twice.
        Layout.Place(Header, Data->Eof() ? Layout.ChainHeight(Footer) : Layout.ChainHeight(Sub));
        Layout.Repeat(Header);
      }
      for (int N = 1; !Data->Eof(); Data->Next(), ++N) {
        Sub->FRecordNumber = N;
        // Cleared for every record, so that the entries of its own details do not hang below the
        // entry of the record before.
        RecordEntries[Sub] = -1;
        if (!Draw || Field.empty()) {
          Layout.Place(Sub, Opening(Sub), Take);
        } else {
          Layout.Place(Sub, Opening(Sub), [&] {
            Take();
            RecordEntries[Sub] =
                AddEntry(EntryOfMaster(Master), Data->FieldByName(Field)->AsString(), true);
          });
        }
        // The inner lists are printed before this dataset moves on, since they belong to its
        // current record.
        PrintSubDetails(Sub);
      }
      // Ended before the footer is placed, so a footer that moves to a new page does not have the
      // header repeated above it. CheckLayout counts its room the same way.
      if (Header) Layout.EndRepeat();
      if (Footer) Layout.Place(Footer);
      Sub->FRecordNumber = 0;
    }
  };

  bool More = false;
  if (Resume) {
    // The page header of the first page sees the record it starts with.
    More = FirstRecord() && FDataSet->MoveBy(FPageRange->Start - 1) == FPageRange->Start - 1 &&
           !FDataSet->Eof();
    if (!More)
      throw EInvalidOperation("the print has no record " + IntToStr(FPageRange->Start) +
                              ", which its page range was given to start with");
    // One less than the starting record, as the loop below adds one. For Start = 41 the dataset
    // was moved by 40, this is 40, and the first record printed has number 41.
    FRecordNumber = FPageRange->Start - 1;
    Layout.StartAt(FPageRange->First);
    Layout.StartPage(FPageRange->Start);
  } else {
    Layout.StartPage(1);
    More = FirstRecord();
  }
  try {
    for (; More; More = NextRecord()) {
      ++FRecordNumber;
      if (FRecordNumber == 1) {
        Open(0);
      } else {
        // Finds the outermost group whose value changed; the groups inside it end too, even if
        // their own values stayed the same. If Country is the same and City differs, this stops at
        // 2 and only City closes.
        std::size_t Changed = 1;
        while (Changed < Groups.size() && ValueOf(Groups[Changed]) == Groups[Changed].Value)
          ++Changed;
        if (Changed < Groups.size()) {
          // The footers belong to the group that just ended: they print with
          // its last record current.
          --FRecordNumber;
          // Steps back so that fields in the footers show the ended group, then forward again to
          // the record that opens the new one. A dataset is certain to exist here, as GroupsOf
          // makes a second group only with one.
          FDataSet->Prior();
          Close(Changed);
          FDataSet->Next();
          ++FRecordNumber;
          Open(Changed);
        }
      }
      const std::vector<TQRBand*>& Details = Layout.Of(rbDetail);
      // Without a detail band there is no Place call to take in the record, so it is done
      // directly.
      if (Details.empty()) Accumulate();
      // Worked out before the detail bands are placed, since the last of them must stay with the
      // beginning of the first list.
      const int Opens = Opening(nullptr);
      RecordEntries[nullptr] = -1;
      // Set just before the first detail band, which uses it up. A page broken by a later band of
      // the same record is therefore not noted as starting with that record.
      if (!Details.empty()) Layout.RecordStarts(FRecordNumber);
      for (std::size_t I = 0; I < Details.size(); ++I) {
        const int KeepWith = I + 1 == Details.size() ? Opens : 0;
        const std::string& Field = Details[I]->OutlineField();
        if (!Draw || Field.empty()) {
          // Only the first detail band takes the record into the aggregates, so that a report with
          // several detail bands does not count it more than once.
          Layout.Place(Details[I], KeepWith, I == 0 ? Accumulate : nullptr);
          continue;
        }
        Layout.Place(Details[I], KeepWith, [&] {
          if (I == 0) Accumulate();
          RecordEntries[nullptr] = AddEntry(EntryAbove(Groups.size()), FieldText(Field), true);
        });
      }
      PrintSubDetails(nullptr);
    }
    // Closes all groups down to the whole run. A report without records opened none, so it prints
    // no group footers, but its summary still follows.
    if (FRecordNumber > 0) Close(0);
    FRecordNumber = 0;
    for (TQRBand* B : Layout.Of(rbSummary)) Layout.Place(B);
    Layout.EndPage();
  } catch (const TLayout::TRangeDone&) {
    // The range is finished before the records are, so the summary is left out and the page total
    // is the one given with the range, not the number of pages laid out here.
    FRecordNumber = 0;
    FPageCount = FPageRange->PageCount;
    return;
  }
  FPageCount = Layout.Pages();
  if (KeepStarts) FPageStarts = Layout.Starts();
}

namespace {
// The time a print starts at: SOURCE_DATE_EPOCH when it is set, else the clock.
std::chrono::system_clock::time_point PrintClock() {
  const char* Epoch = std::getenv("SOURCE_DATE_EPOCH");
  // A variable that is set but empty counts as not set.
  if (!Epoch || !*Epoch) return std::chrono::system_clock::now();
  // strtoll changes errno only on failure, so an old value would look like an overflow. A text
  // such as 12x stops at the x and is refused through End.
  errno = 0;
  char* End = nullptr;
  const long long Seconds = std::strtoll(Epoch, &End, 10);
  if (*End || errno || Seconds < 0)
    throw EInvalidOperation("SOURCE_DATE_EPOCH is '" + std::string(Epoch) +
                            "', not a number of seconds since 1970-01-01 00:00 UTC");
  return std::chrono::system_clock::time_point(std::chrono::seconds(Seconds));
}

// The datasets of the report's form (and the report's own), with their
// controls disabled for the length of a print, as an application that walks
// a dataset disables them: what shows their data does not follow each record
// of the walk and of the details that follow it. A chart's host reads its
// data when it prints; the others hear of the changes once the print ends.
class TControlsOff {
 public:
  explicit TControlsOff(const TQuickRep& Report) {
    std::vector<TDataSet*>& Sets = FWatch->DataSets;
    // A dataset is listed once even when it is both the report's and on its form, so that
    // disabling and enabling stay in balance.
    auto Add = [&Sets](TDataSet* D) {
      if (D && std::find(Sets.begin(), Sets.end(), D) == Sets.end()) Sets.push_back(D);
    };
    Add(Report.DataSet());
    if (const TComponent* Form = Report.Owner())
      for (int I = 0; I < Form->ComponentCount(); ++I)
        Add(dynamic_cast<TDataSet*>(Form->Components(I)));
    for (TDataSet* D : Sets) {
      // Asks to be told when the dataset is freed; the watch then sets its entry to null, and the
      // destructor skips it.
      D->FreeNotification(FWatch.get());
      D->DisableControls();
    }
  }
  // Every dataset is enabled again; the first failure of what hears of it
  // then reaches the caller.
  ~TControlsOff() noexcept(false) {
    // An error must be able to leave the destructor, hence noexcept(false). Datasets are enabled
    // in reverse order, and a failure in one does not keep the rest disabled, which would leave
    // them frozen after the print.
    vcl_detail::RunCleanup(
        [this] {
          std::exception_ptr First;
          std::vector<TDataSet*>& Sets = FWatch->DataSets;
          for (auto It = Sets.rbegin(); It != Sets.rend(); ++It) {
            if (!*It) continue;
            FWatch->RemoveFreeNotification(*It);
            try {
              (*It)->EnableControls();
            } catch (...) {
              if (!First) First = std::current_exception();
            }
          }
          if (First) std::rethrow_exception(First);
        },
        FUnwinding);
  }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  // Forgets a dataset that a handler frees while the report prints.
  class TWatch : public TComponent {
   public:
    TWatch() : TComponent(nullptr) {}
    std::vector<TDataSet*> DataSets;  // null once freed

   protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
      TComponent::Notification(AComponent, Operation);
      if (Operation != opRemove) return;
      for (TDataSet*& D : DataSets)
        if (D == AComponent) D = nullptr;
    }
  };
  std::unique_ptr<TWatch> FWatch = std::make_unique<TWatch>();
  // The number of exceptions in flight at construction, which lets the cleanup tell whether the
  // scope is being left by an exception; throwing a second one then would end the program.
  int FUnwinding = std::uncaught_exceptions();
};

// Marks the report and its printables as printing for the length of a print.
class TPrintScope {
 public:
  TPrintScope(TQuickRep& Report, bool& Flag, const std::vector<TQRPrintable*>& Printables)
      : FControls(Report), FFlag(Flag), FPrintables(Printables), FLocale(Report.FormatLocale()) {
    FFlag = true;
    for (TQRPrintable* P : FPrintables) P->SetQRPrinter(Report.QRPrinter());
  }
  // This body runs before the members are destroyed, so the printables have lost their printer and
  // the flag is down when the locale is put back and the datasets' controls are enabled.
  ~TPrintScope() {
    for (TQRPrintable* P : FPrintables) P->SetQRPrinter(nullptr);
    FFlag = false;
  }

 private:
  // Enabled again last, once the report no longer prints.
  TControlsOff FControls;
  bool& FFlag;
  std::vector<TQRPrintable*> FPrintables;
  // What prints without a locale of its own (a chart's labels) follows the
  // report's Locale while it prints.
  TDefaultFormatLocaleScope FLocale;
};

// True when something enabled shows the total number of pages, which is not known until all of
// them have been laid out once.
bool NeedsPageCount(const std::vector<TQRPrintable*>& Printables) {
  return std::any_of(Printables.begin(), Printables.end(), [](TQRPrintable* P) {
    if (!P->Enabled()) return false;
    if (auto* E = dynamic_cast<TQRExpr*>(P)) return E->UsesPageCount();
    auto* S = dynamic_cast<TQRSysData*>(P);
    return S && (S->Data() == qrsPageCount || S->Data() == qrsPageNumberOfCount);
  });
}
}  // namespace

void TQuickRep::Prepare() {
  if (FPrinting) throw EInvalidOperation(NameOf(this) + " is already printing");
  std::vector<TQRPrintable*> All;
  ForEachPrintable([&All](TQRPrintable* P) { All.push_back(P); });
  Validate();
  TPrintScope Scope(*this, FPrinting, All);
  FPrintDateTime = FFixedDateTime ? *FFixedDateTime : PrintClock();
  bool PrintReport = true;
  if (BeforePrint) BeforePrint(this, PrintReport);
  if (!PrintReport) return;
  // Counts the pages and, where a print may start at a later record, keeps the record that each
  // page starts with. Nothing is drawn.
  RunPass(false, true);
}

namespace {
// Puts the report's name in front of a failure that does not name it yet.
[[noreturn]] void RethrowNamed(const std::string& Name) {
  // Must be called from inside a catch block: the bare throw passes on the exception being
  // handled, and without one it ends the program. Exceptions that are not of the class Exception
  // go through unchanged.
  try {
    throw;
  } catch (Exception& E) {
    if (E.Message().rfind(Name, 0) != 0) E.SetMessage(Name + ": " + E.Message());
    // Passes on the same object with its changed message, so the caller still sees the original
    // class.
    throw;
  }
}
}  // namespace

bool TQuickRep::PrintTo(const std::function<void()>& BeginDocument) {
  if (FPrinting) throw EInvalidOperation(NameOf(this) + " is already printing");
  std::vector<TQRPrintable*> All;
  ForEachPrintable([&All](TQRPrintable* P) { All.push_back(P); });
  Validate();
  auto Proceed = [this] {
    bool PrintReport = true;
    if (BeforePrint) BeforePrint(this, PrintReport);
    return PrintReport;
  };
  {
    TPrintScope Scope(*this, FPrinting, All);
    FPrintDateTime = FFixedDateTime ? *FFixedDateTime : PrintClock();
    try {
      // The page count that came with the range, or 0 when there is no range or its count is not
      // known.
      const int KnownCount = FPageRange ? FPageRange->PageCount : 0;
      // The pages a range was given for, as the print found them.
      auto CheckCount = [&] {
        if (KnownCount > 0 && FPageCount != KnownCount)
          throw EInvalidOperation("the print has " + IntToStr(FPageCount) + " pages, not the " +
                                  IntToStr(KnownCount) + " its page range was given for");
      };
      // A counting pass is needed when something prints the total, or when a range came without a
      // count to test it against. Otherwise one drawing pass is enough.
      if (NeedsPageCount(All) || (FPageRange && KnownCount <= 0)) {
        if (!Proceed()) return false;
        RunPass(false);
        CheckCount();
      } else if (FPageRange) {
        FPageCount = KnownCount;
      }
      // The range must satisfy 1 <= First <= Last <= page count; the count has been found or taken
      // over by now.
      if (FPageRange && (FPageRange->First < 1 || FPageRange->First > FPageRange->Last ||
                         FPageRange->Last > FPageCount))
        throw EInvalidOperation("pages " + IntToStr(FPageRange->First) + "-" +
                                IntToStr(FPageRange->Last) + " are not pages of the print (1-" +
                                IntToStr(FPageCount) + ")");
      // With a counting pass BeforePrint runs a second time, once ahead of each pass, so its
      // handler must bear being called twice, and either call can cancel the print.
      if (!Proceed()) return false;
      // The document begins only after counting, the range check and the handler's consent, so a
      // print refused up to here has not started a file.
      BeginDocument();
      FQRPrinter->SetDocumentInfo({FReportTitle, FAuthor, FSubject, FKeywords, FPrintDateTime});
      RunPass(true);
      CheckCount();
      FQRPrinter->EndDoc();
    } catch (...) {
      // Gives up the unfinished document before the error is passed on with the report's name in
      // front.
      FQRPrinter->Abort();
      RethrowNamed(NameOf(this));
    }
  }
  // Runs after the scope has closed: the report no longer counts as printing and the datasets are
  // enabled again, so the handler may start another print. It is not called for a cancelled or
  // failed one.
  if (AfterPrint) AfterPrint(this);
  return true;
}

void TQuickRep::Print(const std::filesystem::path& FileName) {
  PrintTo([&] { FQRPrinter->BeginPdf(FileName); });
}

std::vector<std::filesystem::path> TQuickRep::ExportPages(const std::filesystem::path& BaseName,
                                                          int Resolution) {
  const int OldResolution = FQRPrinter->Resolution();
  FQRPrinter->SetResolution(Resolution);
  bool Printed = false;
  {
    // The old resolution comes back however the print ends, by success, cancellation or an
    // exception.
    vcl_detail::TScopeExit Restore([&] { FQRPrinter->SetResolution(OldResolution); });
    // The page count is read when the document begins, not when this function object is made. By
    // then PrintTo has set it for a range.
    Printed = PrintTo([&] { FQRPrinter->BeginPng(BaseName, FPageRange ? FPageCount : 0); });
  }
  if (!Printed) return {};
  return FQRPrinter->WrittenFiles();
}

void TQuickRep::ExportPages(const TQRPrinter::TPngSink& Sink, int Resolution) {
  const int OldResolution = FQRPrinter->Resolution();
  FQRPrinter->SetResolution(Resolution);
  vcl_detail::TScopeExit Restore([&] { FQRPrinter->SetResolution(OldResolution); });
  PrintTo([&] { FQRPrinter->BeginPng(Sink); });
}

void CheckReportLayouts(const TComponent* Root) {
  // Searches by ownership, not by parent, and goes down into every component, so reports on nested
  // owners are checked too. The first report whose layout does not fit stops the search with its
  // exception.
  for (int I = 0; I < Root->ComponentCount(); ++I) {
    TComponent* C = Root->Components(I);
    if (auto* Report = dynamic_cast<TQuickRep*>(C)) Report->CheckLayout();
    CheckReportLayouts(C);
  }
}

void QuickRpt::Initialization() {
  RegisterClasses({TQuickRep::ClassInfo(), TQRBand::ClassInfo(), TQRChildBand::ClassInfo(),
                   TQRSubDetail::ClassInfo()});
}
