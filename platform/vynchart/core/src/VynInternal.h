// Helpers shared by the library's sources; not part of its interface.
#pragma once

#include <string>
#include <utility>

#include "vcl/Graphics.h"
#include "vynchart/VynShapes.h"

// The house colours: dark text, light grid, a soft frame.
namespace VynColors {
constexpr TColor Title = RGB(0x26, 0x32, 0x38);
constexpr TColor Text = RGB(0x45, 0x4F, 0x55);
constexpr TColor Axis = RGB(0x8A, 0x94, 0x99);
constexpr TColor Grid = RGB(0xE2, 0xE6, 0xE8);
constexpr TColor Frame = RGB(0xB8, 0xC0, 0xC4);
constexpr TColor MarkBack = RGB(0xFF, 0xFF, 0xF4);
}  // namespace VynColors

// The chart's text face: DejaVu Sans is on every system the library targets.
inline constexpr const char* VynFontName = "DejaVu Sans";

inline TFont* NewChartFont(int Size, TColor Color, bool Bold) {
  auto* Font = new TChartFont;
  Font->SetName(VynFontName);
  // In whole pixels, as the chart's fonts have always been: a form that
  // gives a font no size prints it as before.
  Font->SetHeight(-static_cast<int>(Round(Size * 96.0L / 72)));
  Font->SetColor(Color);
  if (Bold) Font->SetStyle(TFontStyles{fsBold});
  Font->MarkDefaults();
  return Font;
}

// Takes the current state of a constructor's pens and brushes as their defaults.
inline void MarkDefaults(std::initializer_list<TGraphicsObject*> Objects) {
  for (TGraphicsObject* G : Objects) {
    if (auto* P = dynamic_cast<TChartPen*>(G)) P->MarkDefaults();
    if (auto* B = dynamic_cast<TChartBrush*>(G)) B->MarkDefaults();
  }
}

// Sets Field to Value and calls Changed when it differs.
template <class T, class U, class F>
void VynSet(T& Field, const U& Value, F Changed) {
  if (Field == Value) return;
  Field = Value;
  Changed();
}

// Forwards the changes of a pen, brush, font or string list to Owner.
template <class G>
void WatchChanges(G* Object, const TVynPersistent* Owner) {
  Object->OnChange = TNotifyEvent([Owner](TObject*) { Owner->Changed(); });
}

// A colour mixed with white: Amount 0 keeps it, 100 gives white.
inline TColor Lighten(TColor Color, int Amount) {
  Color = ColorToRGB(Color);
  auto Mix = [Amount](int C) { return static_cast<std::uint8_t>(C + (255 - C) * Amount / 100); };
  return RGB(Mix(GetRValue(Color)), Mix(GetGValue(Color)), Mix(GetBValue(Color)));
}
// A colour mixed with black: Amount 0 keeps it, 100 gives black.
inline TColor Darken(TColor Color, int Amount) {
  Color = ColorToRGB(Color);
  auto Mix = [Amount](int C) { return static_cast<std::uint8_t>(C * (100 - Amount) / 100); };
  return RGB(Mix(GetRValue(Color)), Mix(GetGValue(Color)), Mix(GetBValue(Color)));
}
