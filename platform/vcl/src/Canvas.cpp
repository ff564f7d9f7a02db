// TCanvas: the platform's canvas over a cairo context.
#include <algorithm>
#include <cmath>

#include "Painter.h"

using namespace vcl_paint;

// Turns the canvas's drawing and text calls into calls on the vcl_paint painter over a cairo
// context. A drawing method collects the current pen, brush, font, alignment, text cache and
// optional batch into a TPaintState, which one painter function then uses. Without a context,
// drawing does nothing, while measuring and clipping fall back to a private recording surface. A
// batch holds drawing back, so it is flushed before the context is replaced or released and before
// a pixel is read. The layout cache is shared by the canvases, while the stack of saved states
// belongs to one canvas and one context.
struct TCanvas::TState {
  struct TSaved {
    TPenData Pen;  // its Width as set, beside its Weight
    double PenWeight;
    TBrushData Brush;
    std::unique_ptr<TFont> Font;
    std::uint32_t TextAlign;
    TPoint PenPos;
  };
  std::vector<TSaved> Stack;
  cairo_surface_t* MeasureSurface = nullptr;
  cairo_t* Measure = nullptr;
  // The font as last converted, so that a run of text calls converts once.
  TFontData Font;
  std::unique_ptr<TBatch> Batch;  // page canvases hold their drawing back

  // The result refers to the cached Font, so a later call with a changed font overwrites what an
  // earlier caller still points at. A font property missing from this comparison would not refresh
  // the cached copy when it alone changes.
  const TFontData& CurrentFont(const TFont& F) {
    if (Font.Name != F.Name() || Font.PixelHeight != F.PixelHeight() || Font.Style != F.Style() ||
        Font.Color != F.Color() || Font.Orientation != F.Orientation() || Font.Pitch != F.Pitch())
      Font = FontData(F);
    return Font;
  }

  ~TState() {
    // The context goes before the surface it was made on. Both stay null until something is
    // measured without a context.
    if (Measure) cairo_destroy(Measure);
    if (MeasureSurface) cairo_surface_destroy(MeasureSurface);
  }
};

VCL_IMPLEMENT_CLASS(TCanvas) {}

TCanvas::TCanvas()
    : FPen(std::make_unique<TPen>()),
      FBrush(std::make_unique<TBrush>()),
      FFont(std::make_unique<TFont>()),
      FState(std::make_unique<TState>()) {}

TCanvas::~TCanvas() {
  // The batch needs a live context to draw on, so it is flushed before the state that owns it is
  // reset.
  if (FContext && FState->Batch) FState->Batch->Flush(FContext);
  FState.reset();  // layouts first: they hold the pango context of FContext
  if (FContext) cairo_destroy(FContext);
}

// The canvas takes its own reference and drops it on the next change or in the destructor, so the
// caller keeps and releases its own. Setting the same context again changes nothing, and the saved
// states survive.
void TCanvas::SetHandle(cairo_t* Context) {
  if (Context == FContext) return;
  if (FContext && FState->Batch) FState->Batch->Flush(FContext);
  if (FContext) cairo_destroy(FContext);
  FContext = Context ? cairo_reference(Context) : nullptr;
  // The saved entries pair with cairo_save calls on the old context. Restoring them on the new one
  // would call cairo_restore without a matching save.
  FState->Stack.clear();
}

// Made on first use and kept until the canvas goes, so repeated measuring reuses one context. The
// null extents make the recording surface unbounded, so it needs no size.
cairo_t* TCanvas::MeasureContext() {
  if (!FState->Measure) {
    FState->MeasureSurface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    FState->Measure = cairo_create(FState->MeasureSurface);
  }
  return FState->Measure;
}

void TCanvas::SetTextAlign(std::uint32_t Flags) { FTextAlign = Flags; }

// Declares S for the painter and returns from the calling method when there is no context, so it
// fits only methods that return void. S points at the locals PenNow and BrushNow and must not
// outlive the method. The batch pointer is null when drawing goes straight to the context.
#define VCL_CANVAS_STATE()                                                  \
  RequiredState();                                                          \
  if (!FContext) return;                                                    \
  TPenData PenNow = PenData(*FPen, FFont->PixelsPerInch());                 \
  TBrushData BrushNow = BrushData(*FBrush);                                 \
  const TPaintState S {                                                     \
    FContext, &PenNow, &BrushNow, &FState->CurrentFont(*FFont), FTextAlign, \
        &TCanvasAccess::Text(*this), FState->Batch.get()                    \
  }

void TCanvas::MoveTo(int X, int Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  const TPoint From = FPenPos;
  // The pen moves before the state is built, as the macro may return early. The position therefore
  // advances even without a context, and From keeps the start of the line.
  FPenPos = {X, Y};
  VCL_CANVAS_STATE();
  Line(S, From, {X, Y});
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  VCL_CANVAS_STATE();
  vcl_paint::Polyline(S, Points);
}

void TCanvas::PolyBezier(std::span<const TPoint> Points) {
  VCL_CANVAS_STATE();
  vcl_paint::PolyBezier(S, Points);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  VCL_CANVAS_STATE();
  vcl_paint::Rectangle(S, X1, Y1, X2, Y2);
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  VCL_CANVAS_STATE();
  vcl_paint::RoundRect(S, X1, Y1, X2, Y2, X3, Y3);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  VCL_CANVAS_STATE();
  vcl_paint::Ellipse(S, X1, Y1, X2, Y2);
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  VCL_CANVAS_STATE();
  ArcShape(S, TArcKind::Arc, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  VCL_CANVAS_STATE();
  ArcShape(S, TArcKind::Pie, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  VCL_CANVAS_STATE();
  ArcShape(S, TArcKind::Chord, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Polygon(std::span<const TPoint> Points) {
  VCL_CANVAS_STATE();
  vcl_paint::Polygon(S, Points);
}

void TCanvas::FillRect(const TRect& R) {
  VCL_CANVAS_STATE();
  vcl_paint::FillRect(S, R);
}

void TCanvas::FrameRect(const TRect& R) {
  VCL_CANVAS_STATE();
  vcl_paint::FrameRect(S, R);
}

void TCanvas::GradientFill(const TRect& R, TColor Start, TColor End, TGradientDirection Direction) {
  VCL_CANVAS_STATE();
  vcl_paint::GradientFill(S, R, Start, End, Direction);
}

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  VCL_CANVAS_STATE();
  SetPixel(S, X, Y, Color);
}

// Gives clNone when no colour can be read: no context, a target that is not an image surface, a
// point outside it, another pixel format, or a fully transparent pixel.
TColor TCanvas::Pixels(int X, int Y) const {
  const_cast<TCanvas*>(this)->RequiredState();
  if (!FContext) return clNone;
  // Drawing still held in the batch is not in the pixels yet, so it is put there first.
  if (FState->Batch) FState->Batch->Flush(FContext);
  cairo_surface_t* Target = cairo_get_target(FContext);
  if (cairo_surface_get_type(Target) != CAIRO_SURFACE_TYPE_IMAGE) return clNone;
  // The middle of the pixel is transformed, not its corner, so that rounding cannot tip it into a
  // neighbour. With no scaling X = 3 gives 3.5 and pixel 3; at a scale of 2 it gives 7.0 and pixel
  // 7.
  double DX = X + 0.5, DY = Y + 0.5;
  cairo_user_to_device(FContext, &DX, &DY);
  const int PX = static_cast<int>(std::floor(DX)), PY = static_cast<int>(std::floor(DY));
  // cairo asks for a flush before the image memory is read directly, as drawing may still be
  // pending.
  cairo_surface_flush(Target);
  if (PX < 0 || PY < 0 || PX >= cairo_image_surface_get_width(Target) ||
      PY >= cairo_image_surface_get_height(Target))
    return clNone;
  const cairo_format_t Format = cairo_image_surface_get_format(Target);
  if (Format != CAIRO_FORMAT_RGB24 && Format != CAIRO_FORMAT_ARGB32) return clNone;
  // Rows are found by the stride in bytes, which may be larger than the width times four. The
  // 32-bit value is then read in native byte order, as cairo stores it.
  const unsigned char* Row =
      cairo_image_surface_get_data(Target) + PY * cairo_image_surface_get_stride(Target);
  const std::uint32_t P = reinterpret_cast<const std::uint32_t*>(Row)[PX];
  std::uint32_t R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
  if (Format == CAIRO_FORMAT_ARGB32) {
    const std::uint32_t A = P >> 24;
    if (A == 0) return clNone;
    // ARGB32 holds colours already multiplied by alpha. A red of 64 at alpha 128 comes back as 64
    // * 255 / 128 = 127, rounded down. RGB24 skips this, since its top byte is unused.
    if (A < 255) {  // un-premultiply
      R = R * 255 / A;
      G = G * 255 / A;
      B = B * 255 / A;
    }
  }
  return RGB(static_cast<std::uint8_t>(R), static_cast<std::uint8_t>(G),
             static_cast<std::uint8_t>(B));
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  VCL_CANVAS_STATE();
  vcl_paint::TextOut(S, X, Y, Text);
  // The pen moves to the end of the text, as with TA_UPDATECP callers expect.
  FPenPos = {X + vcl_paint::TextExtent(S, Text).X, Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  VCL_CANVAS_STATE();
  vcl_paint::TextRect(S, R, X, Y, Text);
}

// Works with or without a context. Pen and brush are null and no batch is passed, so this state
// serves measuring only and must not be given to a function that draws.
TPoint TCanvas::TextExtent(const std::string& Text) {
  RequiredState();
  cairo_t* Context = FContext ? FContext : MeasureContext();
  const TPaintState S{Context,    nullptr,
                      nullptr,    &FState->CurrentFont(*FFont),
                      FTextAlign, &TCanvasAccess::Text(*this)};
  return vcl_paint::TextExtent(S, Text);
}

// Measuring needs no pixels: a canvas without a context measures on its own.
#define VCL_MEASURE_STATE()                                                                 \
  RequiredState();                                                                          \
  const TPaintState S {                                                                     \
    FContext ? FContext : MeasureContext(), nullptr, nullptr, &FState->CurrentFont(*FFont), \
        FTextAlign, &TCanvasAccess::Text(*this)                                             \
  }

std::vector<std::string> TCanvas::WrapText(const std::string& Text, int Width, int MaxLines) {
  // Unlike the drawing macro, this one does not return early, so it can be used in methods that
  // return a value.
  VCL_MEASURE_STATE();
  return vcl_paint::WrapText(S, Text, Width, MaxLines);
}

std::string TCanvas::EllipsizeText(const std::string& Text, int Width) {
  VCL_MEASURE_STATE();
  return vcl_paint::EllipsizeText(S, Text, Width);
}

TTextSize TCanvas::ExactTextExtent(const std::string& Text) {
  VCL_MEASURE_STATE();
  return vcl_paint::ExactTextExtent(S, Text);
}

int TCanvas::TextWidth(const std::string& Text) { return TextExtent(Text).X; }
int TCanvas::TextHeight(const std::string& Text) { return TextExtent(Text).Y; }

// Draws at the graphic's own size, with X and Y as the top left corner. A null or empty graphic is
// skipped before its size is asked for.
void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  DrawGraphic(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  DrawGraphic(R, Graphic);
}

// The graphic does the drawing itself and is handed this canvas, so it may call back into the
// methods above.
void TCanvas::DrawGraphic(const TRect& R, TGraphic* Graphic) {
  RequiredState();
  if (!FContext) return;
  Graphic->Draw(this, R);
}

TRect TCanvas::ClipRect() const {
  const_cast<TCanvas*>(this)->RequiredState();
  cairo_t* Context = FContext ? FContext : const_cast<TCanvas*>(this)->MeasureContext();
  double X1, Y1, X2, Y2;
  cairo_clip_extents(Context, &X1, &Y1, &X2, &Y2);
  // An unbounded clip can have extents beyond 32 bits. The limit of 1e9 lies below the largest
  // std::int32_t, 2147483647, so the cast stays defined.
  auto Clamp = [](double V) { return static_cast<std::int32_t>(std::clamp(V, -1e9, 1e9)); };
  // The box is rounded outwards, so a partly covered pixel counts as inside: a clip from 0.5 to
  // 9.2 becomes 0 to 10.
  return {Clamp(std::floor(X1)), Clamp(std::floor(Y1)), Clamp(std::ceil(X2)), Clamp(std::ceil(Y2))};
}

void TCanvas::IntersectClipRect(const TRect& R) {
  RequiredState();
  cairo_t* Context = FContext ? FContext : MeasureContext();
  IntersectClip(Context, R);
}

// Saves cairo's own state and the canvas's tools side by side. The two stacks must grow and shrink
// together, so a call that saves only one of them would break RestoreState.
void TCanvas::SaveState() {
  RequiredState();
  cairo_t* Context = FContext ? FContext : MeasureContext();
  cairo_save(Context);
  auto Font = std::make_unique<TFont>();
  // The copy takes over the resolution before the rest of the font is assigned.
  Font->SetPixelsPerInch(FFont->PixelsPerInch());
  Font->Assign(FFont.get());
  // The raw Width goes in rather than the result of PenData, so that RestoreState can hand the
  // same number back to SetWidth.
  const TPenData Pen = {FPen->Color(), FPen->Style(), FPen->Mode(), FPen->Width()};
  FState->Stack.push_back(
      {Pen, FPen->Weight(), BrushData(*FBrush), std::move(Font), FTextAlign, FPenPos});
}

void TCanvas::RestoreState() {
  if (FState->Stack.empty()) return;  // unbalanced restores are ignored, as on the platform
  RequiredState();
  cairo_t* Context = FContext ? FContext : MeasureContext();
  cairo_restore(Context);
  // The entry is moved out and popped before the setters run, so they work from a local copy.
  TState::TSaved Saved = std::move(FState->Stack.back());
  FState->Stack.pop_back();
  FPen->SetColor(Saved.Pen.Color);
  FPen->SetStyle(Saved.Pen.Style);
  FPen->SetMode(Saved.Pen.Mode);
  FPen->SetWidth(Saved.Pen.Width);
  FPen->SetWeight(Saved.PenWeight);
  FBrush->SetColor(Saved.Brush.Color);
  FBrush->SetStyle(Saved.Brush.Style);
  FFont->Assign(Saved.Font.get());
  SetTextAlign(Saved.TextAlign);
  FPenPos = Saved.PenPos;
}

// ---------------------------------------------------------------------------

namespace {
// One cache for every canvas: charts and reports make a fresh picture (and so
// a fresh canvas) for every drawing, and their labels repeat across them.
std::unique_ptr<TTextCache>& SharedTextCache() {
  static std::unique_ptr<TTextCache> Cache;
  return Cache;
}
}  // namespace

// The canvas argument plays no part, as the cache is shared. The reference holds until
// ClearTextLayoutCache; a later call then makes a new cache.
vcl_paint::TTextCache& vcl_paint::TCanvasAccess::Text(TCanvas&) {
  std::unique_ptr<TTextCache>& Cache = SharedTextCache();
  if (!Cache) Cache = std::make_unique<TTextCache>();
  return *Cache;
}

void ClearTextLayoutCache() { SharedTextCache().reset(); }

cairo_t* vcl_paint::TCanvasAccess::Context(TCanvas& Canvas) {
  Canvas.RequiredState();
  return Canvas.FContext;
}

vcl_paint::TBatch* vcl_paint::TCanvasAccess::Batch(TCanvas& Canvas) {
  return Canvas.FState->Batch.get();
}

void vcl_paint::TCanvasAccess::UseBatch(TCanvas& Canvas, TColor Paper) {
  // The old batch is destroyed by the assignment below, so what it holds is drawn first.
  Flush(Canvas);
  Canvas.FState->Batch = std::make_unique<TBatch>(Paper);
}

void vcl_paint::TCanvasAccess::Flush(TCanvas& Canvas) {
  if (Canvas.FContext && Canvas.FState->Batch) Canvas.FState->Batch->Flush(Canvas.FContext);
}

cairo_status_t vcl_paint::TSafeFileStream::Write(void* Closure, const unsigned char* Data,
                                                 unsigned int Length) {
  // After a failure the bytes are dropped, but cairo is told they were
  // written: cairo 1.16 finishing a PDF after a failed write reads past its
  // list of pages when a bookmark or link goes to the last one.
  auto* Self = static_cast<TSafeFileStream*>(Closure);
  if (!Self->Error.empty()) return CAIRO_STATUS_SUCCESS;
  // An exception must not travel through cairo's C code, so the first message is kept here and
  // thrown later by Check.
  try {
    Self->File->Write(Data, Length);
  } catch (const std::exception& E) {
    Self->Error = E.what();
  }
  return CAIRO_STATUS_SUCCESS;
}

// Write reports success even after a failure, so cairo's status never shows one. The error
// surfaces only when this is called, once writing is over.
void vcl_paint::TSafeFileStream::Check() const {
  if (!Error.empty()) throw EFCreateError(Error);
}
