#include "BandContent.h"

#include <algorithm>
#include <cmath>

#include "quickreport/QRCtrls.h"

namespace {
// Absorbs the error of sizes converted from screen pixels or between units.
constexpr long double LayoutSlack = 1e-6L;

int WholeUp(long double Value) { return static_cast<int>(std::ceil(Value - LayoutSlack)); }

bool ShareWidth(const TQRPrintableSize& A, const TQRPrintableSize& B) {
  return A.Left() < B.Left() + B.Width() - LayoutSlack &&
         B.Left() < A.Left() + A.Width() - LayoutSlack;
}
}  // namespace

long double TBandContent::TItem::Content() const {
  return Grows() ? std::max(Height, Lines.Count * Lines.LineHeight) : Height;
}

TBandContent::TBandContent(TQRBand& Band, TQRPrinter& Printer) : FBand(Band), FPrinter(Printer) {
  const long double BandHeight = Band.Size()->Height();
  const std::vector<TQRPrintable*> Printables = Band.Printables();
  FItems.reserve(Printables.size());
  for (TQRPrintable* P : Printables) {
    if (!P->Enabled()) continue;
    TItem Item{P, P->MeasureLines(), P->Size()->Height(), 0};
    Item.Below = std::max(0.0L, BandHeight - P->Size()->Top() - Item.Height);
    if (!(Item.Lines.LineHeight > 0)) Item.Lines = {};
    FAnyGrows = FAnyGrows || Item.Grows();
    FItems.push_back(Item);
  }
  FHeight = Band.LayoutHeight();
  if (!FAnyGrows) return;
  // Top to bottom, a printable moves down by as much as grew above it, of
  // what lies wholly above it and shares some of its width.
  std::vector<TItem*> ByTop;
  for (TItem& Item : FItems) ByTop.push_back(&Item);
  std::stable_sort(ByTop.begin(), ByTop.end(), [](const TItem* A, const TItem* B) {
    return A->Printable->Size()->Top() < B->Printable->Size()->Top();
  });
  for (std::size_t J = 0; J < ByTop.size(); ++J) {
    const TQRPrintableSize& Below = *ByTop[J]->Printable->Size();
    for (std::size_t I = 0; I < J; ++I) {
      const TItem& Above = *ByTop[I];
      const TQRPrintableSize& A = *Above.Printable->Size();
      if (A.Top() + A.Height() > Below.Top() + LayoutSlack || !ShareWidth(A, Below)) continue;
      const int Grown = std::max(0, WholeUp(Above.Content() - Above.Height));
      ByTop[J]->Push = std::max(ByTop[J]->Push, Above.Push + Grown);
    }
  }
  for (const TItem& Item : FItems)
    FHeight = std::max(FHeight, WholeUp(Item.Top() + Item.Content() + Item.Below));
}

bool TBandContent::Done() const {
  return std::all_of(FItems.begin(), FItems.end(), [](const TItem& I) { return I.Finished(); });
}

std::optional<int> TBandContent::PrintPart(int OfsY, int Room, TMode Mode, bool AtTop) {
  std::vector<TPlaced> Placed;
  Placed.reserve(FItems.size());
  int Height = Room;
  int Shift = 0;
  if (FParts == 0 && FHeight <= Room) {
    Height = FHeight;
    for (TItem& Item : FItems)
      Placed.push_back({&Item, 0, Item.Grows() ? Item.Lines.Count : 1, Item.Top()});
  } else {
    // A part on a new page starts with what is left, as high as it lies.
    if (FParts > 0) {
      long double First = 0;
      bool Any = false;
      for (const TItem& Item : FItems)
        if (!Item.Finished()) {
          First = Any ? std::min(First, Item.Rest()) : Item.Rest();
          Any = true;
        }
      Shift = static_cast<int>(std::floor(First + LayoutSlack));
    }
    for (TItem& Item : FItems) {
      if (Item.Finished()) continue;
      const long double Top = Item.Rest() - Shift;
      if (!Item.Grows()) {
        if (Top + Item.Height <= Room + LayoutSlack) Placed.push_back({&Item, 0, 1, Top});
        continue;
      }
      const long double Fit = std::floor((Room + LayoutSlack - Top) / Item.Lines.LineHeight);
      const int Lines = static_cast<int>(
          std::clamp(Fit, 0.0L, static_cast<long double>(Item.Lines.Count - Item.Printed)));
      if (Lines > 0) Placed.push_back({&Item, Item.Printed, Lines, Top});
    }
    if (Placed.empty()) {
      if (!AtTop) return std::nullopt;
      // Not even a fresh page holds the next line or printable: it prints
      // all the same, cut at the page's bottom, so that the band ends.
      TItem* Next = nullptr;
      for (TItem& Item : FItems)
        if (!Item.Finished() && (!Next || Item.Rest() < Next->Rest())) Next = &Item;
      Placed.push_back({Next, Next->Printed, 1, Next->Rest() - Shift});
    }
  }
  long double Used = 0;
  for (const TPlaced& P : Placed) {
    TItem& Item = *P.Item;
    Item.Printed += P.Count;
    long double Part = Item.Grows() ? P.Count * Item.Lines.LineHeight : Item.Height;
    if (Item.Grows() && P.From == 0 && Item.Finished()) Part = Item.Content();
    Used = std::max(Used, P.Top + Part + (Item.Finished() ? Item.Below : 0));
  }
  if (FParts > 0 || FHeight > Room) Height = Done() ? std::min(Room, WholeUp(Used)) : Room;
  ++FParts;
  if (Mode == Draw) {
    Print(Placed, OfsY, Height, Shift);
    return Height;
  }
  // What printing does besides drawing (a total resets) happens all the
  // same; in the counting pass only to the growing texts, whose totals it
  // keeps so as to measure them.
  for (const TPlaced& P : Placed) {
    auto* Text = dynamic_cast<TQRCustomLabel*>(P.Item->Printable);
    if (P.Item->Finished() && (Mode == Skip || (Text && Text->AutoStretch())))
      P.Item->Printable->SkipPrint();
  }
  return Height;
}

void TBandContent::Print(const std::vector<TPlaced>& Placed, int OfsY, int Height, int Shift) {
  if (!FAnyGrows && Shift == 0 && Placed.size() == FItems.size()) {
    FBand.Print(&FPrinter, 0, OfsY);
    return;
  }
  FBand.PrintFrame(&FPrinter, 0, OfsY, Height);
  for (const TPlaced& P : Placed) {
    if (P.Item->Grows())
      P.Item->Printable->PrintLines(0, OfsY + P.Top, P.From, P.Count);
    else
      P.Item->Printable->Print(0, OfsY + P.Item->Push - Shift);
  }
}
