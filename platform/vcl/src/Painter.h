// The drawing code shared by canvases and metafile replay: a canvas draws
// with its current pen, brush and font; a replay draws with the recorded
// ones, through the same functions, so both give the same picture.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vcl/Graphics.h"
#include "vcl/Streams.h"

namespace vcl_paint {

struct TPenData {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  int Width = 1;
  friend bool operator==(const TPenData&, const TPenData&) = default;
};

struct TBrushData {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  friend bool operator==(const TBrushData&, const TBrushData&) = default;
};

struct TFontData {
  std::string Name = TFont::DefaultName;
  double PixelHeight = 11;
  TFontStyles Style;
  TColor Color = clWindowText;
  int Orientation = 0;  // tenths of a degree
  TFontPitch Pitch = fpDefault;
  friend bool operator==(const TFontData&, const TFontData&) = default;
};

TPenData PenData(const TPen& Pen);
TBrushData BrushData(const TBrush& Brush);
TFontData FontData(const TFont& Font);

// Pango layouts of the texts drawn with one context, so that text that
// repeats (axis labels, legends) is shaped once.
class TTextCache {
 public:
  TTextCache() = default;
  ~TTextCache();
  TTextCache(const TTextCache&) = delete;
  TTextCache& operator=(const TTextCache&) = delete;

  // A layout of Text in Font, ready to draw on Context; owned by the cache.
  PangoLayout* Layout(cairo_t* Context, const TFontData& Font, const std::string& Text);
  // A layout that the cache does not keep (a piece of a long text); the
  // caller unrefs it.
  PangoLayout* NewLayout(cairo_t* Context, const TFontData& Font, std::string_view Text);

 private:
  struct TFontEntry {
    TFontData Font;
    PangoFontDescription* Description = nullptr;
    PangoAttrList* Attributes = nullptr;
    std::unordered_map<std::string, PangoLayout*> Layouts;
  };
  TFontEntry& Entry(const TFontData& Font);
  PangoContext* Context(cairo_t* Target);
  void Release(TFontEntry& E);

  PangoContext* FContext = nullptr;
  std::list<TFontEntry> FFonts;  // most recently used first
  std::size_t FLayoutCount = 0;
};

// What one drawing call draws with.
struct TPaintState {
  cairo_t* Context = nullptr;
  const TPenData* Pen = nullptr;
  const TBrushData* Brush = nullptr;
  const TFontData* Font = nullptr;
  std::uint32_t TextAlign = TA_LEFT | TA_TOP;
  TTextCache* Text = nullptr;
};

void Line(const TPaintState& S, TPoint From, TPoint To);
void Polyline(const TPaintState& S, std::span<const TPoint> Points);
void PolyBezier(const TPaintState& S, std::span<const TPoint> Points);
void Polygon(const TPaintState& S, std::span<const TPoint> Points);
void Rectangle(const TPaintState& S, int X1, int Y1, int X2, int Y2);
void RoundRect(const TPaintState& S, int X1, int Y1, int X2, int Y2, int X3, int Y3);
void Ellipse(const TPaintState& S, int X1, int Y1, int X2, int Y2);
enum class TArcKind { Arc, Pie, Chord };
void ArcShape(const TPaintState& S, TArcKind Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3,
              int X4, int Y4);
void FillRect(const TPaintState& S, const TRect& R);
void FrameRect(const TPaintState& S, const TRect& R);
void GradientFill(const TPaintState& S, const TRect& R, TColor Start, TColor End,
                  TGradientDirection Direction);
void SetPixel(const TPaintState& S, int X, int Y, TColor Color);
void TextOut(const TPaintState& S, int X, int Y, const std::string& Text);
void TextRect(const TPaintState& S, const TRect& R, int X, int Y, const std::string& Text);
// Logical width and height of Text in Font, in user units of Context.
TPoint TextExtent(const TPaintState& S, const std::string& Text);
void IntersectClip(cairo_t* Context, const TRect& R);

void SetSourceColor(cairo_t* Context, TColor Color);

// What the graphics code needs of a canvas beyond its public interface.
struct TCanvasAccess {
  static TTextCache& Text(TCanvas& Canvas);
  // Binds a lazily bound canvas and returns its context (null if it has none).
  static cairo_t* Context(TCanvas& Canvas);
  static void Bind(TCanvas& Canvas, cairo_t* Context) { Canvas.SetHandle(Context); }
};

// A canvas over a cairo context that someone else made (files, pages).
class TContextCanvas : public TCanvas {
 public:
  explicit TContextCanvas(cairo_t* Context) { SetHandle(Context); }
};

// A cairo write function that appends to a TSafeFile; failures are kept
// and reported by Check after the surface is finished.
struct TSafeFileStream {
  TSafeFile* File = nullptr;
  std::string Error;
  static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length);
  void Check() const;
};

}  // namespace vcl_paint
