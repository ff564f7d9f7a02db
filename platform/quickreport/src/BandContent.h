// What one band prints at the current record, laid out down the band: the
// printables that grow with their text, those that move down below them, and
// where a page may end the band so that the rest goes on the next page.
//
// Texts split between two lines; every other printable prints whole, on the
// first page that holds it. The part of a band that goes on a new page keeps
// its arrangement and starts at the top of the page's band area.
#pragma once

#include <optional>
#include <vector>

#include "quickreport/QuickRpt.h"

class TBandContent {
 public:
  // Measures every enabled printable of Band (MeasureLines) once.
  TBandContent(TQRBand& Band, TQRPrinter& Printer);

  // How a part is printed: drawn; passed on a page that a print of a page
  // range does not draw (SkipPrint); or laid out only, in the pass that
  // counts the pages.
  enum TMode { Draw, Skip, Count };

  // Prints the next part of the band at OfsY, in at most Room report units,
  // and answers the height it took. A part at the top of a page (AtTop)
  // always takes something, so that a band always ends; else a band that
  // cannot start in Room answers nothing and prints nothing.
  std::optional<int> PrintPart(int OfsY, int Room, TMode Mode, bool AtTop);
  bool Done() const;

 private:
  struct TItem {
    TQRPrintable* Printable;
    TQRPrintLines Lines;
    long double Height;  // its Size
    long double Below;   // from its Size's bottom to the band's
    int Push = 0;        // how far what grew above it moves it down
    int Printed = 0;     // lines, or 1 for a printable printed whole
    bool Grows() const { return Lines.Count > 0; }
    bool Finished() const { return Printed >= (Grows() ? Lines.Count : 1); }
    long double Top() const { return Printable->Size()->Top() + Push; }
    // Where what is left of it starts on the band.
    long double Rest() const { return Top() + Printed * Lines.LineHeight; }
    // Its height with all its lines.
    long double Content() const;
  };
  struct TPlaced {
    TItem* Item;
    int From;
    int Count;
    long double Top;  // on the part
  };

  void Print(const std::vector<TPlaced>& Placed, int OfsY, int Height, int Shift);

  TQRBand& FBand;
  TQRPrinter& FPrinter;
  std::vector<TItem> FItems;
  bool FAnyGrows = false;
  int FHeight = 0;  // all of the band in one part
  int FParts = 0;
};
