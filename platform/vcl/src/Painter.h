// The drawing code shared by canvases and metafile replay: a canvas draws
// with its current pen, brush and font; a replay draws with the recorded
// ones, through the same functions, so both give the same picture.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcl/Graphics.h"
#include "vcl/Streams.h"

namespace vcl_paint {

struct TPenData {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  int Width = 1;
  // No wider than a pixel of the drawing, recorded finer (a metafile's): it
  // keeps the square ends and mitred joins of a one-pixel pen.
  bool Thin = false;
  friend bool operator==(const TPenData&, const TPenData&) = default;
  bool OnePixel() const { return Width == 1 || Thin; }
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

// Whether Text is UTF-8, and Text made so, with U+FFFD for what is not
// (a Latin-1 or binary field): cairo refuses anything else and puts the
// context, or the whole document, in error.
bool IsUtf8(std::string_view Text);
std::string ValidUtf8(std::string_view Text);

// A pen as drawn on a canvas of PixelsPerInch units per inch.
TPenData PenData(const TPen& Pen, int PixelsPerInch);
TBrushData BrushData(const TBrush& Brush);
TFontData FontData(const TFont& Font);

// A layout with its measures, in user units from its origin: the logical
// size and baseline that place it, the ink that shows.
struct TLaidOut {
  PangoLayout* Layout = nullptr;
  double Width = 0, Height = 0, Baseline = 0;
  double InkX = 0, InkY = 0, InkWidth = 0, InkHeight = 0;
};
TLaidOut Measured(PangoLayout* Layout);

// Pango layouts of the texts drawn with one context, so that text that
// repeats (axis labels, legends) is shaped once. The cache holds the
// layouts used most recently, up to a budget of bytes: texts drawn once
// (titles with a number in them, say) pass through it without growing it.
class TTextCache {
 public:
  // What the layouts kept may take, about.
  static constexpr std::size_t Budget = 256 << 10;

  TTextCache() = default;
  ~TTextCache();
  TTextCache(const TTextCache&) = delete;
  TTextCache& operator=(const TTextCache&) = delete;

  // A layout of Text in Font, ready to draw on Context, measured once;
  // owned by the cache, valid until the next call (take a reference to keep
  // the layout longer).
  const TLaidOut& Layout(cairo_t* Context, const TFontData& Font, const std::string& Text);
  // A layout that the cache does not keep (a piece of a long text); the
  // caller unrefs it.
  PangoLayout* NewLayout(cairo_t* Context, const TFontData& Font, std::string_view Text);

 private:
  struct TFontEntry;
  struct TUse {  // an entry of the recency list: whose layout of which text
    TFontEntry* Font;
    const std::string* Text;
  };
  struct TCached {
    TLaidOut Laid;
    std::list<TUse>::iterator Use;
  };
  struct TFontEntry {
    TFontData Font;
    PangoFontDescription* Description = nullptr;
    PangoAttrList* Attributes = nullptr;
    std::unordered_map<std::string, TCached> Layouts;
  };
  TFontEntry& Entry(const TFontData& Font);
  PangoContext* Context(cairo_t* Target);
  void Release(TFontEntry& E);
  void Evict(TFontEntry& E, std::unordered_map<std::string, TCached>::iterator It);

  PangoContext* FContext = nullptr;
  std::list<TFontEntry> FFonts;  // most recently used first
  std::list<TUse> FUses;         // layouts, most recently used first
  std::size_t FBytes = 0;
};

// Drawing held back on a page so that cairo gets it grouped: strokes of
// one pen in one path, fills of one colour together (one after the other,
// under the colour set once), texts of one colour in one text object. An
// operation joins the latest group of its kind only when nothing queued
// after that group overlaps it, so the page looks as if drawn in order; a new
// group goes ahead of the groups of later kinds at the end of the queue that
// it does not overlap (strokes, then fills, then texts). Shapes are kept in
// device space and stroked under an identity matrix: cairo's PDF writer then
// saves no matrix around each stroke. What lies partly outside the clip, and
// everything that is not a plain stroke, fill or text, is drawn at once after
// the queue.
class TBatch {
 public:
  // Paper is the colour of a fresh page; a fill of it on a part of the page
  // nothing has touched yet is left out.
  explicit TBatch(TColor Paper) : FPaper(ColorToRGB(Paper)) {}
  ~TBatch();
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

  // Each takes what Context would stroke or fill now (its current path, pen
  // settings and source) and clears the path; false when that does not suit
  // a batch (not one opaque colour, a turned pen), and the caller then draws
  // it itself after Flush.
  bool Stroke(cairo_t* Context);
  bool Fill(cairo_t* Context);
  // Text drawn in Color at Matrix (the context's transformation moved to
  // the text's origin); false as above.
  bool Text(cairo_t* Context, const TLaidOut& Text, const cairo_matrix_t& Matrix, TColor Color);
  // A polyline stroked with a solid pen, a rectangle filled, given in user
  // units and one opaque Color: the same as building the path and calling
  // Stroke or Fill, without cairo building it first. Separate: XY holds
  // lines of two points each, not one polyline.
  bool StrokeLines(cairo_t* Context, std::span<const double> XY, TColor Color, double Width,
                   cairo_line_cap_t Cap, cairo_line_join_t Join, bool Separate = false);
  bool FillRectangle(cairo_t* Context, double X, double Y, double Width, double Height, TColor Color);
  // Draws everything held back, in order.
  void Flush(cairo_t* Context);
  // Before the document ends: a page of nothing but fills left out is drawn
  // as before, so that it still counts as a page.
  void FinishPage(cairo_t* Context);
  // After the page is shown: the next one starts blank.
  void NewPage() {
    FTouched = false;
    FLeftOut.reset();
  }

  // The clip as one who alone changes it knows it (a metafile's replay):
  // asked of cairo once and kept until Known is cleared.
  struct TKnownClip {
    bool Known = false;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // device space
  };
  // While it lives, the batch keeps the clip in Clip (null: asks cairo each time).
  class TKnownClipScope {
   public:
    TKnownClipScope(TBatch* Batch, TKnownClip* Clip)
        : FBatch(Batch), FOuter(Batch ? Batch->FKnownClip : nullptr) {
      if (FBatch) FBatch->FKnownClip = Clip;
    }
    ~TKnownClipScope() {
      if (FBatch) FBatch->FKnownClip = FOuter;
    }
    TKnownClipScope(const TKnownClipScope&) = delete;
    TKnownClipScope& operator=(const TKnownClipScope&) = delete;

   private:
    TBatch* FBatch;
    TKnownClip* FOuter;
  };

 private:
  struct TBox {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Overlaps(const TBox& B) const { return X1 < B.X2 && B.X1 < X2 && Y1 < B.Y2 && B.Y1 < Y2; }
  };
  enum class TKind { Stroke, Fill, Text };  // the order groups take where they may
  struct TRun {
    PangoLayout* Layout;
    cairo_matrix_t Matrix;
  };
  struct TGroup {
    TKind Kind = TKind::Stroke;
    TColor Color = clBlack;
    double Width = 0;  // strokes: line width, cap, join, dash in device units
    cairo_line_cap_t Cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t Join = CAIRO_LINE_JOIN_MITER;
    std::vector<double> Dash;
    cairo_fill_rule_t Rule = CAIRO_FILL_RULE_WINDING;
    std::vector<cairo_path_data_t> Path;
    std::vector<std::size_t> Starts;  // fills: where each operation's path starts
    std::vector<TRun> Runs;
    TBox Bounds;
    std::vector<TBox> Boxes;    // of each operation, while there are few
    std::vector<TBox> BoxRuns;  // the bounds of each run of boxes
    void AddBox(const TBox& B);
    bool Overlaps(const TBox& B) const;
  };
  // The operation being handed over, of Kind and otherwise blank; it keeps
  // the room its vectors took, so that an operation that joins a group
  // allocates nothing of its own.
  TGroup& NewKey(TKind Kind);
  // Queues FKey with its Box; false when the batch is full and should be flushed.
  bool Add(const TBox& Box);
  // Queues (or, partly clipped, draws) the stroke or fill whose path FKey
  // holds in device space within Bounds; M is the context's matrix, Joins:
  // two of the path's segments meet somewhere.
  void Shape(cairo_t* Context, const cairo_matrix_t& M, const TBox& Bounds, bool Joins);
  // Whether Box (device space) lies inside the clip of Context, whose matrix is M.
  bool InsideClip(cairo_t* Context, const cairo_matrix_t& M, const TBox& Box);

  TColor FPaper;
  bool FTouched = false;         // something on this page was drawn already
  std::optional<TBox> FLeftOut;  // the first fill left out on this page
  std::vector<TGroup> FGroups;
  TGroup FKey;
  std::size_t FOperations = 0;
  TKnownClip* FKnownClip = nullptr;
};

// What one drawing call draws with.
struct TPaintState {
  cairo_t* Context = nullptr;
  const TPenData* Pen = nullptr;
  const TBrushData* Brush = nullptr;
  const TFontData* Font = nullptr;
  std::uint32_t TextAlign = TA_LEFT | TA_TOP;
  TTextCache* Text = nullptr;
  TBatch* Batch = nullptr;  // the canvas's, when it holds drawing back
};

void Line(const TPaintState& S, TPoint From, TPoint To);
// Lines from each pair's first point to its second, as Line draws them one
// by one; a page's batch takes them as one stroke.
void Lines(const TPaintState& S, std::span<const std::pair<TPoint, TPoint>> Lines);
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
TTextSize ExactTextExtent(const TPaintState& S, const std::string& Text);
std::vector<std::string> WrapText(const TPaintState& S, const std::string& Text, int Width,
                                  int MaxLines);
std::string EllipsizeText(const TPaintState& S, const std::string& Text, int Width);
void IntersectClip(cairo_t* Context, const TRect& R);

void SetSourceColor(cairo_t* Context, TColor Color);

// What the graphics code needs of a canvas beyond its public interface.
struct TCanvasAccess {
  static TTextCache& Text(TCanvas& Canvas);
  // Binds a lazily bound canvas and returns its context (null if it has none).
  static cairo_t* Context(TCanvas& Canvas);
  static void Bind(TCanvas& Canvas, cairo_t* Context) { Canvas.SetHandle(Context); }
  // The canvas's batch (null unless the canvas holds drawing back).
  static TBatch* Batch(TCanvas& Canvas);
  // Lets the canvas hold drawing back until Flush (page canvases).
  static void UseBatch(TCanvas& Canvas, TColor Paper);
  // Draws what the canvas holds back, before its surface is read or shown.
  static void Flush(TCanvas& Canvas);
};

// A canvas over a cairo context that someone else made (files, pages).
class TContextCanvas : public TCanvas {
 public:
  explicit TContextCanvas(cairo_t* Context) { SetHandle(Context); }
};

// A cairo write function that appends to a TSafeFile; failures are kept
// (and what follows them dropped) and reported by Check after the surface
// is finished.
struct TSafeFileStream {
  TSafeFile* File = nullptr;
  std::string Error;
  static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length);
  void Check() const;
};

}  // namespace vcl_paint
