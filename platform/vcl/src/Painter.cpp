// Drawing primitives on cairo with the platform's pixel rules: a pixel (X, Y)
// covers [X, X+1) x [Y, Y+1), far edges of shapes are exclusive, a line
// leaves out its last pixel, outlines stay inside the shape's bounds.
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vcl_paint {

bool IsUtf8(std::string_view Text) {
  return g_utf8_validate(Text.data(), static_cast<gssize>(Text.size()), nullptr);
}

std::string ValidUtf8(std::string_view Text) {
  if (IsUtf8(Text)) return std::string(Text);
  gchar* Valid = g_utf8_make_valid(Text.data(), static_cast<gssize>(Text.size()));
  std::string Result(Valid);
  g_free(Valid);
  return Result;
}

TPenData PenData(const TPen& Pen, int PixelsPerInch) {
  return {Pen.Color(), Pen.Style(), Pen.Mode(), Pen.DeviceWidth(PixelsPerInch)};
}
TBrushData BrushData(const TBrush& Brush) { return {Brush.Color(), Brush.Style()}; }
TFontData FontData(const TFont& Font) {
  return {Font.Name(),  Font.PixelHeight(), Font.Style(),
          Font.Color(), Font.Orientation(), Font.Pitch()};
}

void SetSourceColor(cairo_t* Context, TColor Color) {
  const TColor C = ColorToRGB(Color);
  cairo_set_source_rgb(Context, GetRValue(C) / 255.0, GetGValue(C) / 255.0, GetBValue(C) / 255.0);
}

// ---------------------------------------------------------------------------
// Text layouts

TTextCache::~TTextCache() {
  for (TFontEntry& E : FFonts) Release(E);
  if (FContext) g_object_unref(FContext);
}

namespace {
// What a kept layout of Text takes, about: pango's objects for the layout,
// its line and run, and per byte its glyphs, clusters and attributes.
std::size_t LayoutBytes(const std::string& Text) { return 1024 + 64 * Text.size(); }
}  // namespace

TLaidOut Measured(PangoLayout* L) {
  PangoRectangle Ink, Logical;
  pango_layout_get_extents(L, &Ink, &Logical);
  constexpr double K = 1.0 / PANGO_SCALE;
  return {L,         Logical.width * K, Logical.height * K, pango_layout_get_baseline(L) * K,
          Ink.x * K, Ink.y * K,         Ink.width * K,      Ink.height * K};
}

void TTextCache::Evict(TFontEntry& E, std::unordered_map<std::string, TCached>::iterator It) {
  FBytes -= LayoutBytes(It->first);
  g_object_unref(It->second.Laid.Layout);
  FUses.erase(It->second.Use);
  E.Layouts.erase(It);
}

void TTextCache::Release(TFontEntry& E) {
  while (!E.Layouts.empty()) Evict(E, E.Layouts.begin());
  if (E.Description) pango_font_description_free(E.Description);
  if (E.Attributes) pango_attr_list_unref(E.Attributes);
  E.Description = nullptr;
  E.Attributes = nullptr;
}

TTextCache::TFontEntry& TTextCache::Entry(const TFontData& Font) {
  if (!FFonts.empty() && FFonts.front().Font == Font) return FFonts.front();
  for (auto It = FFonts.begin(); It != FFonts.end(); ++It) {
    if (It->Font == Font) {
      FFonts.splice(FFonts.begin(), FFonts, It);
      return FFonts.front();
    }
  }
  constexpr std::size_t MaxFonts = 32;
  if (FFonts.size() >= MaxFonts) {
    Release(FFonts.back());
    FFonts.pop_back();
  }
  TFontEntry E;
  E.Font = Font;
  E.Description = pango_font_description_new();
  pango_font_description_set_family(E.Description, Font.Name.c_str());
  pango_font_description_set_absolute_size(E.Description,
                                           std::max(Font.PixelHeight, 0.1) * PANGO_SCALE);
  pango_font_description_set_weight(E.Description, Font.Style.Contains(fsBold) ? PANGO_WEIGHT_BOLD
                                                                               : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(E.Description, Font.Style.Contains(fsItalic) ? PANGO_STYLE_ITALIC
                                                                                : PANGO_STYLE_NORMAL);
  E.Attributes = pango_attr_list_new();
  if (Font.Style.Contains(fsUnderline))
    pango_attr_list_insert(E.Attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (Font.Style.Contains(fsStrikeOut))
    pango_attr_list_insert(E.Attributes, pango_attr_strikethrough_new(TRUE));
  FFonts.push_front(std::move(E));
  return FFonts.front();
}

PangoContext* TTextCache::Context(cairo_t* Target) {
  if (!FContext) {
    FContext = pango_cairo_create_context(Target);
    // Unhinted metrics: text keeps its proportions at every scale, so a
    // picture recorded at screen resolution lays out the same on paper.
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(FContext, Options);
    cairo_font_options_destroy(Options);
    pango_context_set_round_glyph_positions(FContext, FALSE);
    // The first target's transformation is not kept either: the box pango
    // draws for a character that no installed font has is sized in device
    // units, and on a page at printer resolution it grew over its line.
    pango_context_set_matrix(FContext, nullptr);
  }
  // With unhinted metrics a layout does not depend on the target's
  // transformation, so the context is never updated for one: layouts stay
  // valid for every canvas, at every scale.
  return FContext;
}

PangoLayout* TTextCache::NewLayout(cairo_t* Context, const TFontData& Font, std::string_view Text) {
  PangoContext* Pango = this->Context(Context);
  TFontEntry& E = Entry(Font);
  PangoLayout* L = pango_layout_new(Pango);
  pango_layout_set_font_description(L, E.Description);
  pango_layout_set_attributes(L, E.Attributes);
  // Bytes that are not UTF-8 (a Latin-1 or binary field) would put the
  // page's cairo context in error, losing every later drawing on it: they
  // print as U+FFFD instead.
  if (IsUtf8(Text)) {
    pango_layout_set_text(L, Text.data(), static_cast<int>(Text.size()));
  } else {
    const std::string Valid = ValidUtf8(Text);
    pango_layout_set_text(L, Valid.data(), static_cast<int>(Valid.size()));
  }
  return L;
}

const TLaidOut& TTextCache::Layout(cairo_t* Context, const TFontData& Font, const std::string& Text) {
  TFontEntry& E = Entry(Font);
  if (auto It = E.Layouts.find(Text); It != E.Layouts.end()) {
    FUses.splice(FUses.begin(), FUses, It->second.Use);
    return It->second.Laid;
  }
  PangoLayout* L = NewLayout(Context, Font, Text);
  auto [It, Added] = E.Layouts.emplace(Text, TCached{Measured(L), {}});
  FUses.push_front({&E, &It->first});
  It->second.Use = FUses.begin();
  FBytes += LayoutBytes(Text);
  // The least recently used go; the new one stays whatever its size.
  while (FBytes > Budget && FUses.size() > 1) {
    const TUse Oldest = FUses.back();
    Evict(*Oldest.Font, Oldest.Font->Layouts.find(*Oldest.Text));
  }
  return It->second.Laid;
}

// ---------------------------------------------------------------------------
// Pens and brushes

namespace {

bool PenVisible(const TPaintState& S) {
  return S.Pen && S.Pen->Style != psClear && S.Pen->Mode != pmNop;
}
bool BrushVisible(const TPaintState& S) {
  return S.Brush && S.Brush->Style != bsClear && S.Pen && S.Pen->Mode != pmNop;
}

// Pen modes combine with what is there; cairo's blend operators give the
// closest effect (xor-like modes invert through DIFFERENCE).
void ApplyMode(cairo_t* Context, TPenMode Mode, TColor Color) {
  switch (Mode) {
    case pmBlack:
      cairo_set_operator(Context, CAIRO_OPERATOR_OVER);
      SetSourceColor(Context, clBlack);
      return;
    case pmWhite:
      cairo_set_operator(Context, CAIRO_OPERATOR_OVER);
      SetSourceColor(Context, clWhite);
      return;
    case pmNot:
      cairo_set_operator(Context, CAIRO_OPERATOR_DIFFERENCE);
      SetSourceColor(Context, clWhite);
      return;
    case pmXor:
    case pmNotXor: cairo_set_operator(Context, CAIRO_OPERATOR_DIFFERENCE); break;
    case pmMask:
    case pmMaskNotPen:
    case pmMaskPenNot: cairo_set_operator(Context, CAIRO_OPERATOR_MULTIPLY); break;
    case pmMerge:
    case pmMergeNotPen:
    case pmMergePenNot: cairo_set_operator(Context, CAIRO_OPERATOR_LIGHTEN); break;
    default: cairo_set_operator(Context, CAIRO_OPERATOR_OVER); break;
  }
  SetSourceColor(Context, Color);
}

void SetupPen(const TPaintState& S, bool ForLine) {
  cairo_t* C = S.Context;
  const TPenData& P = *S.Pen;
  ApplyMode(C, P.Mode, P.Color);
  cairo_set_line_width(C, P.Width);
  const double W = P.Width;
  switch (P.Style) {
    case psDash: {
      const double D[] = {6 * W, 2 * W};
      cairo_set_dash(C, D, 2, 0);
      break;
    }
    case psDot: {
      const double D[] = {W, W};
      cairo_set_dash(C, D, 2, 0);
      break;
    }
    case psDashDot: {
      const double D[] = {3 * W, 2 * W, W, 2 * W};
      cairo_set_dash(C, D, 4, 0);
      break;
    }
    case psDashDotDot: {
      const double D[] = {3 * W, W, W, W, W, W};
      cairo_set_dash(C, D, 6, 0);
      break;
    }
    case psAlternate: {
      const double D[] = {1, 1};
      cairo_set_dash(C, D, 2, 0);
      break;
    }
    default: cairo_set_dash(C, nullptr, 0, 0); break;
  }
  const bool Solid = P.Style == psSolid || P.Style == psInsideFrame || P.Style == psUserStyle;
  if (ForLine && P.OnePixel() && Solid) {
    cairo_set_line_cap(C, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(C, CAIRO_LINE_JOIN_MITER);
  } else if (!P.OnePixel() && Solid) {
    cairo_set_line_cap(C, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(C, CAIRO_LINE_JOIN_ROUND);
  } else {
    cairo_set_line_cap(C, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(C, CAIRO_LINE_JOIN_MITER);
  }
}

// Offset that puts a line of the pen's width on whole pixels.
double LineOffset(const TPenData& P) { return (P.Width % 2) ? 0.5 : 0.0; }

// Stroke and fill the current path, through the canvas's batch if it has one.
void StrokePath(const TPaintState& S) {
  if (S.Batch) {
    if (S.Batch->Stroke(S.Context)) return;
    S.Batch->Flush(S.Context);
  }
  cairo_stroke(S.Context);
}
void FillPath(const TPaintState& S) {
  if (S.Batch) {
    if (S.Batch->Fill(S.Context)) return;
    S.Batch->Flush(S.Context);
  }
  cairo_fill(S.Context);
}
// Before drawing that bypasses the batch: what it holds goes first. Call
// before building a path (flushing clears it).
void Barrier(const TPaintState& S) {
  if (S.Batch) S.Batch->Flush(S.Context);
}

template <class BuildPath>
void FillWithBrush(const TPaintState& S, BuildPath Build, cairo_fill_rule_t Rule) {
  if (!BrushVisible(S)) return;
  cairo_t* C = S.Context;
  if (S.Brush->Style != bsSolid) Barrier(S);
  ApplyMode(C, S.Pen->Mode, S.Brush->Color);
  cairo_set_fill_rule(C, Rule);
  cairo_new_path(C);
  Build();
  if (S.Brush->Style == bsSolid) {
    FillPath(S);
    return;
  }
  // Hatches are drawn as lines inside the shape, so they stay vector.
  cairo_save(C);
  cairo_clip(C);
  double X1, Y1, X2, Y2;
  cairo_clip_extents(C, &X1, &Y1, &X2, &Y2);
  const double Step = 8;
  const double Left = std::floor(X1 / Step) * Step, Top = std::floor(Y1 / Step) * Step;
  const double Size = std::max(X2 - Left, Y2 - Top) + Step;
  const TBrushStyle St = S.Brush->Style;
  cairo_set_line_width(C, 1);
  cairo_set_dash(C, nullptr, 0, 0);
  cairo_set_line_cap(C, CAIRO_LINE_CAP_BUTT);
  if (St == bsHorizontal || St == bsCross)
    for (double Y = Top; Y <= Y2; Y += Step) {
      cairo_move_to(C, X1, Y + 0.5);
      cairo_line_to(C, X2, Y + 0.5);
    }
  if (St == bsVertical || St == bsCross)
    for (double X = Left; X <= X2; X += Step) {
      cairo_move_to(C, X + 0.5, Y1);
      cairo_line_to(C, X + 0.5, Y2);
    }
  if (St == bsFDiagonal || St == bsDiagCross)
    for (double D = -Size; D <= Size; D += Step) {
      cairo_move_to(C, Left + D, Top);
      cairo_line_to(C, Left + D + Size, Top + Size);
    }
  if (St == bsBDiagonal || St == bsDiagCross)
    for (double D = 0; D <= 2 * Size; D += Step) {
      cairo_move_to(C, Left + D, Top);
      cairo_line_to(C, Left + D - Size, Top + Size);
    }
  cairo_stroke(C);
  cairo_restore(C);
}

template <class BuildPath>
void StrokeWithPen(const TPaintState& S, BuildPath Build) {
  if (!PenVisible(S)) return;
  SetupPen(S, false);
  cairo_new_path(S.Context);
  Build();
  StrokePath(S);
}

void EllipsePath(cairo_t* C, double CX, double CY, double RX, double RY) {
  if (RX <= 0 || RY <= 0) return;
  cairo_save(C);
  cairo_translate(C, CX, CY);
  cairo_scale(C, RX, RY);
  cairo_new_sub_path(C);
  cairo_arc(C, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(C);
  cairo_restore(C);
}

void Normalize(int& A, int& B) {
  if (A > B) std::swap(A, B);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines

void Line(const TPaintState& S, TPoint From, TPoint To) {
  const TPoint Points[] = {From, To};
  Polyline(S, Points);
}

namespace {

// Whether the batch may take lines of the pen as points.
bool PlainPen(const TPaintState& S) {
  const TPenData& P = *S.Pen;
  return S.Batch && P.Mode == pmCopy && (P.Style == psSolid || P.Style == psInsideFrame);
}

// The points of the path SetupPen and Polyline's loop would build, into XY
// (two numbers a point).
void PolylinePoints(const TPenData& P, std::span<const TPoint> Points, double* XY) {
  const double O = LineOffset(P);
  const bool Thin = P.Width == 1;
  for (std::size_t I = 0; I < Points.size(); ++I) {
    double X = Points[I].X + O, Y = Points[I].Y + O;
    if (Thin && I > 0 && I + 1 == Points.size()) {
      const double DX = Points[I].X - Points[I - 1].X, DY = Points[I].Y - Points[I - 1].Y;
      const double Length = std::hypot(DX, DY);
      if (Length > 0) {
        X -= DX / Length;
        Y -= DY / Length;
      }
    }
    XY[2 * I] = X;
    XY[2 * I + 1] = Y;
  }
}

bool BatchLines(const TPaintState& S, std::span<const double> XY, bool Separate) {
  // Round ends also cost cairo's PDF writer a stroker's work per line.
  const TPenData& P = *S.Pen;
  const bool Square = P.OnePixel();
  return S.Batch->StrokeLines(S.Context, XY, P.Color, P.Width,
                              Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND,
                              Square ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND, Separate);
}

}  // namespace

void Lines(const TPaintState& S, std::span<const std::pair<TPoint, TPoint>> Lines) {
  if (Lines.empty() || !PenVisible(S)) return;
  if (PlainPen(S)) {
    std::vector<double> XY;
    XY.reserve(4 * Lines.size());
    for (const auto& [From, To] : Lines) {
      if (From == To) continue;  // draws nothing, as Line
      const TPoint Points[] = {From, To};
      XY.resize(XY.size() + 4);
      PolylinePoints(*S.Pen, Points, XY.data() + XY.size() - 4);
    }
    if (XY.empty() || BatchLines(S, XY, true)) return;
  }
  for (const auto& [From, To] : Lines) Line(S, From, To);
}

void Polyline(const TPaintState& S, std::span<const TPoint> Points) {
  if (Points.size() < 2 || !PenVisible(S)) return;
  if (std::all_of(Points.begin(), Points.end(), [&](const TPoint& P) { return P == Points[0]; }))
    return;
  cairo_t* C = S.Context;
  const double O = LineOffset(*S.Pen);
  if (PlainPen(S)) {
    // Most lines have two points: their numbers stay on the stack.
    double Few[8];
    std::vector<double> Many;
    if (Points.size() > std::size(Few) / 2) Many.resize(2 * Points.size());
    double* XY = Many.empty() ? Few : Many.data();
    PolylinePoints(*S.Pen, Points, XY);
    if (BatchLines(S, {XY, 2 * Points.size()}, false)) return;
  }
  SetupPen(S, true);
  const bool Crisp = S.Pen->Width == 1 && cairo_get_line_cap(C) == CAIRO_LINE_CAP_SQUARE;
  cairo_new_path(C);
  cairo_move_to(C, Points[0].X + O, Points[0].Y + O);
  for (std::size_t I = 1; I < Points.size(); ++I) {
    double X = Points[I].X + O, Y = Points[I].Y + O;
    if (Crisp && I + 1 == Points.size()) {
      // The last pixel is left out, as on the platform: step back one unit.
      const double DX = Points[I].X - Points[I - 1].X, DY = Points[I].Y - Points[I - 1].Y;
      const double Length = std::hypot(DX, DY);
      if (Length > 0) {
        X -= DX / Length;
        Y -= DY / Length;
      }
    }
    cairo_line_to(C, X, Y);
  }
  StrokePath(S);
}

void PolyBezier(const TPaintState& S, std::span<const TPoint> Points) {
  if (Points.size() < 4 || !PenVisible(S)) return;
  cairo_t* C = S.Context;
  SetupPen(S, false);
  const double O = LineOffset(*S.Pen);
  cairo_new_path(C);
  cairo_move_to(C, Points[0].X + O, Points[0].Y + O);
  for (std::size_t I = 1; I + 2 < Points.size(); I += 3)
    cairo_curve_to(C, Points[I].X + O, Points[I].Y + O, Points[I + 1].X + O, Points[I + 1].Y + O,
                   Points[I + 2].X + O, Points[I + 2].Y + O);
  StrokePath(S);
}

// ---------------------------------------------------------------------------
// Shapes

void Polygon(const TPaintState& S, std::span<const TPoint> Points) {
  if (Points.size() < 2) return;
  cairo_t* C = S.Context;
  const double O = PenVisible(S) ? LineOffset(*S.Pen) : 0.5;
  auto Build = [&] {
    cairo_move_to(C, Points[0].X + O, Points[0].Y + O);
    for (std::size_t I = 1; I < Points.size(); ++I)
      cairo_line_to(C, Points[I].X + O, Points[I].Y + O);
    cairo_close_path(C);
  };
  FillWithBrush(S, Build, CAIRO_FILL_RULE_EVEN_ODD);
  StrokeWithPen(S, Build);
}

void Rectangle(const TPaintState& S, int X1, int Y1, int X2, int Y2) {
  Normalize(X1, X2);
  Normalize(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  cairo_t* C = S.Context;
  if (!(S.Batch && BrushVisible(S) && S.Brush->Style == bsSolid && S.Pen->Mode == pmCopy &&
        S.Batch->FillRectangle(C, X1, Y1, X2 - X1, Y2 - Y1, S.Brush->Color)))
    FillWithBrush(
        S, [&] { cairo_rectangle(C, X1, Y1, X2 - X1, Y2 - Y1); }, CAIRO_FILL_RULE_WINDING);
  if (!PenVisible(S)) return;
  const double H = std::min({S.Pen->Width / 2.0, (X2 - X1) / 2.0, (Y2 - Y1) / 2.0});
  StrokeWithPen(S, [&] { cairo_rectangle(C, X1 + H, Y1 + H, X2 - X1 - 2 * H, Y2 - Y1 - 2 * H); });
}

void RoundRect(const TPaintState& S, int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Normalize(X1, X2);
  Normalize(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  cairo_t* C = S.Context;
  const double H = PenVisible(S) ? S.Pen->Width / 2.0 : 0;
  auto Build = [&](double Inset) {
    const double L = X1 + Inset, T = Y1 + Inset, R = X2 - Inset, B = Y2 - Inset;
    const double RX = std::clamp(std::abs(X3) / 2.0 - Inset, 0.0, (R - L) / 2);
    const double RY = std::clamp(std::abs(Y3) / 2.0 - Inset, 0.0, (B - T) / 2);
    if (RX <= 0 || RY <= 0) {
      cairo_rectangle(C, L, T, R - L, B - T);
      return;
    }
    auto Corner = [&](double CX, double CY, double A1, double A2) {
      cairo_save(C);
      cairo_translate(C, CX, CY);
      cairo_scale(C, RX, RY);
      cairo_arc(C, 0, 0, 1, A1, A2);
      cairo_restore(C);
    };
    const double Pi = std::numbers::pi;
    cairo_new_sub_path(C);
    Corner(R - RX, T + RY, -Pi / 2, 0);
    Corner(R - RX, B - RY, 0, Pi / 2);
    Corner(L + RX, B - RY, Pi / 2, Pi);
    Corner(L + RX, T + RY, Pi, 3 * Pi / 2);
    cairo_close_path(C);
  };
  FillWithBrush(
      S, [&] { Build(0); }, CAIRO_FILL_RULE_WINDING);
  StrokeWithPen(S, [&] { Build(H); });
}

void Ellipse(const TPaintState& S, int X1, int Y1, int X2, int Y2) {
  Normalize(X1, X2);
  Normalize(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  cairo_t* C = S.Context;
  const double CX = (X1 + X2) / 2.0, CY = (Y1 + Y2) / 2.0;
  const double RX = (X2 - X1) / 2.0, RY = (Y2 - Y1) / 2.0;
  const double H = PenVisible(S) ? S.Pen->Width / 2.0 : 0;
  FillWithBrush(
      S, [&] { EllipsePath(C, CX, CY, RX, RY); }, CAIRO_FILL_RULE_WINDING);
  StrokeWithPen(S, [&] { EllipsePath(C, CX, CY, RX - H, RY - H); });
}

void ArcShape(const TPaintState& S, TArcKind Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3,
              int X4, int Y4) {
  Normalize(X1, X2);
  Normalize(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  cairo_t* C = S.Context;
  const double CX = (X1 + X2) / 2.0, CY = (Y1 + Y2) / 2.0;
  const double RX = (X2 - X1) / 2.0, RY = (Y2 - Y1) / 2.0;
  // Angles in the ellipse's unit circle; cairo's angles grow clockwise on
  // the page, so a counter-clockwise sweep runs to smaller angles.
  const double A1 = std::atan2((Y3 - CY) / RY, (X3 - CX) / RX);
  double A2 = std::atan2((Y4 - CY) / RY, (X4 - CX) / RX);
  if (std::abs(A2 - A1) < 1e-12) A2 = A1 - 2 * std::numbers::pi;
  auto Build = [&](double Inset, bool Closed) {
    const double rx = RX - Inset, ry = RY - Inset;
    if (rx <= 0 || ry <= 0) return;
    if (Kind == TArcKind::Pie) cairo_move_to(C, CX, CY);
    cairo_save(C);
    cairo_translate(C, CX, CY);
    cairo_scale(C, rx, ry);
    if (Kind != TArcKind::Pie) cairo_new_sub_path(C);
    cairo_arc_negative(C, 0, 0, 1, A1, A2);
    cairo_restore(C);
    if (Closed) cairo_close_path(C);
  };
  const double H = PenVisible(S) ? S.Pen->Width / 2.0 : 0;
  if (Kind != TArcKind::Arc)
    FillWithBrush(
        S, [&] { Build(0, true); }, CAIRO_FILL_RULE_WINDING);
  StrokeWithPen(S, [&] { Build(H, Kind != TArcKind::Arc); });
}

void FillRect(const TPaintState& S, const TRect& R) {
  if (!S.Brush || S.Brush->Style == bsClear) return;
  int L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  if (Rt <= L || B <= T) return;
  if (S.Batch && S.Brush->Style == bsSolid &&
      S.Batch->FillRectangle(S.Context, L, T, Rt - L, B - T, S.Brush->Color))
    return;
  TPenData Copy;  // fills ignore the pen's mode and style
  TPaintState Plain = S;
  Plain.Pen = &Copy;
  FillWithBrush(
      Plain, [&] { cairo_rectangle(S.Context, L, T, Rt - L, B - T); }, CAIRO_FILL_RULE_WINDING);
}

void FrameRect(const TPaintState& S, const TRect& R) {
  if (!S.Brush || R.Right <= R.Left || R.Bottom <= R.Top) return;
  cairo_t* C = S.Context;
  Barrier(S);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  SetSourceColor(C, S.Brush->Color);
  cairo_new_path(C);
  cairo_rectangle(C, R.Left, R.Top, R.Width(), R.Height());
  if (R.Width() > 2 && R.Height() > 2)
    cairo_rectangle(C, R.Left + 1, R.Top + 1, R.Width() - 2, R.Height() - 2);
  cairo_set_fill_rule(C, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(C);
}

void GradientFill(const TPaintState& S, const TRect& R, TColor Start, TColor End,
                  TGradientDirection Direction) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  cairo_t* C = S.Context;
  Barrier(S);
  cairo_pattern_t* P = Direction == gdHorizontal ? cairo_pattern_create_linear(R.Left, 0, R.Right, 0)
                                                 : cairo_pattern_create_linear(0, R.Top, 0, R.Bottom);
  const TColor A = ColorToRGB(Start), B = ColorToRGB(End);
  cairo_pattern_add_color_stop_rgb(P, 0, GetRValue(A) / 255.0, GetGValue(A) / 255.0,
                                   GetBValue(A) / 255.0);
  cairo_pattern_add_color_stop_rgb(P, 1, GetRValue(B) / 255.0, GetGValue(B) / 255.0,
                                   GetBValue(B) / 255.0);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  cairo_set_source(C, P);
  cairo_new_path(C);
  cairo_rectangle(C, R.Left, R.Top, R.Width(), R.Height());
  cairo_fill(C);
  cairo_pattern_destroy(P);
}

void SetPixel(const TPaintState& S, int X, int Y, TColor Color) {
  cairo_t* C = S.Context;
  Barrier(S);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  SetSourceColor(C, Color);
  cairo_new_path(C);
  cairo_rectangle(C, X, Y, 1, 1);
  cairo_fill(C);
}

void IntersectClip(cairo_t* Context, const TRect& R) {
  cairo_new_path(Context);
  cairo_rectangle(Context, R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0));
  cairo_clip(Context);
}

// ---------------------------------------------------------------------------
// Text

namespace {

// Text up to this size is laid out whole and kept in the cache. Longer text
// (a database field of megabytes, say) is never laid out whole: pango's
// working set grows about a hundredfold over the text. It is measured and
// drawn line by line in pieces, and only the pieces inside the clip are
// drawn, so memory stays that of one piece whatever the text.
constexpr std::size_t LongText = 4096;
constexpr std::size_t PieceBytes = 1024;

// Extents are capped so that callers can add and subtract them in int.
constexpr double MaxExtent = 1 << 30;

TLaidOut LayOut(const TPaintState& S, const std::string& Text) {
  return S.Text->Layout(S.Context, *S.Font, Text);
}

// Calls Line for each line of Text, as pango breaks paragraphs (\n, \r\n,
// \r), a final separator giving an empty last line; stops when Line is false.
template <class F>
void ForEachLine(std::string_view Text, F&& Line) {
  std::size_t Start = 0;
  for (;;) {
    const std::size_t End = Text.find_first_of("\r\n", Start);
    if (!Line(
            Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start)))
      return;
    if (End == std::string_view::npos) return;
    Start = End + (Text.compare(End, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// Calls Piece for pieces of at most PieceBytes of Line, cut after a space
// where one lies in the piece's last quarter (so that a cut rarely falls
// inside a word), never inside a UTF-8 sequence; stops when Piece is false.
template <class F>
void ForEachPiece(std::string_view Line, F&& Piece) {
  while (!Line.empty()) {
    std::size_t Cut = std::min(Line.size(), PieceBytes);
    if (Cut < Line.size()) {
      const std::size_t Space = Line.rfind(' ', Cut - 1);
      if (Space != std::string_view::npos && Space >= Cut - PieceBytes / 4)
        Cut = Space + 1;
      else
        while (Cut > 1 && (static_cast<unsigned char>(Line[Cut]) & 0xC0) == 0x80) --Cut;
    }
    if (!Piece(Line.substr(0, Cut))) return;
    Line.remove_prefix(Cut);
  }
}

// A piece of a long text, laid out for as long as it is used.
class TPiece {
 public:
  TPiece(const TPaintState& S, std::string_view Text)
      : FLaidOut(Measured(S.Text->NewLayout(S.Context, *S.Font, Text))) {}
  ~TPiece() { g_object_unref(FLaidOut.Layout); }
  TPiece(const TPiece&) = delete;
  TPiece& operator=(const TPiece&) = delete;
  const TLaidOut* operator->() const { return &FLaidOut; }

 private:
  TLaidOut FLaidOut;
};

// A long text's lines all take the height of the font's line (an empty
// layout's), so that lines outside the clip need no shaping.
TLaidOut MeasureLong(const TPaintState& S, std::string_view Text, bool Widths) {
  TLaidOut Line = LayOut(S, std::string());
  double Width = 0;
  std::size_t Lines = 0;
  ForEachLine(Text, [&](std::string_view L) {
    ++Lines;
    if (!Widths) return true;
    double X = 0;
    ForEachPiece(L, [&](std::string_view P) {
      X += TPiece(S, P)->Width;
      return true;
    });
    Width = std::max(Width, X);
    return true;
  });
  return {nullptr, Width, Line.Height * static_cast<double>(Lines), Line.Baseline};
}

// Draws the pieces of a long text that lie inside the clip, its origin at
// (0, 0) of the current user space.
void ShowLongText(const TPaintState& S, std::string_view Text) {
  cairo_t* C = S.Context;
  double X1, Y1, X2, Y2;
  cairo_clip_extents(C, &X1, &Y1, &X2, &Y2);
  const TLaidOut Line = LayOut(S, std::string());
  double Y = 0;
  ForEachLine(Text, [&](std::string_view L) {
    if (Y > Y2) return false;
    if (Y + Line.Height >= Y1) {
      double X = 0;
      ForEachPiece(L, [&](std::string_view P) {
        const TPiece Piece(S, P);
        if (X + Piece->Width >= X1) {
          // Pieces share the line's baseline, whatever fonts each one falls back to.
          cairo_move_to(C, X, Y + Line.Baseline - Piece->Baseline);
          pango_cairo_show_layout(C, Piece->Layout);
        }
        X += Piece->Width;
        return X <= X2;
      });
    }
    Y += Line.Height;
    return true;
  });
}

// Where a text's origin goes for the alignment: its offset from the
// reference point along the text and down.
void AlignOffset(std::uint32_t Align, const TLaidOut& T, double& DX, double& DY) {
  const std::uint32_t H = Align & TA_CENTER, V = Align & TA_BASELINE;
  DX = H == TA_CENTER ? -T.Width / 2 : H == TA_RIGHT ? -T.Width : 0;
  DY = V == TA_BASELINE ? -T.Baseline : V == TA_BOTTOM ? -T.Height : 0;
}

void ShowText(const TPaintState& S, int X, int Y, const std::string& Text, bool Opaque) {
  cairo_t* C = S.Context;
  if (S.Batch && !Opaque && Text.size() <= LongText) {
    // Held back as it is: the transformation is worked out here, and the
    // context is left alone.
    const TLaidOut T = LayOut(S, Text);
    cairo_matrix_t M;
    cairo_get_matrix(C, &M);
    cairo_matrix_translate(&M, X, Y);
    if (S.Font->Orientation != 0)
      cairo_matrix_rotate(&M, -S.Font->Orientation * std::numbers::pi / 1800.0);
    double DX, DY;
    AlignOffset(S.TextAlign, T, DX, DY);
    cairo_matrix_translate(&M, DX, DY);
    if (S.Batch->Text(C, T, M, S.Font->Color)) return;
  }
  cairo_save(C);
  cairo_translate(C, X, Y);
  if (S.Font->Orientation != 0) cairo_rotate(C, -S.Font->Orientation * std::numbers::pi / 1800.0);
  const std::uint32_t H = S.TextAlign & TA_CENTER;
  const bool Long = Text.size() > LongText;
  // A long text is measured across only when its width places or fills it.
  const TLaidOut T = Long ? MeasureLong(S, Text, Opaque || H != TA_LEFT) : LayOut(S, Text);
  double DX, DY;
  AlignOffset(S.TextAlign, T, DX, DY);
  cairo_translate(C, DX, DY);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  if (Opaque) {
    SetSourceColor(C, S.Brush->Color);
    cairo_new_path(C);
    cairo_rectangle(C, 0, 0, T.Width, T.Height);
    FillPath(S);
  }
  SetSourceColor(C, S.Font->Color);
  if (Long) {
    Barrier(S);
    cairo_new_path(C);
    ShowLongText(S, Text);
  } else {
    cairo_matrix_t M;
    cairo_get_matrix(C, &M);
    if (!S.Batch || !S.Batch->Text(C, T, M, S.Font->Color)) {
      Barrier(S);
      cairo_new_path(C);
      cairo_move_to(C, 0, 0);
      pango_cairo_show_layout(C, T.Layout);
    }
  }
  cairo_restore(C);
}

}  // namespace

void TextOut(const TPaintState& S, int X, int Y, const std::string& Text) {
  if (Text.empty()) return;
  ShowText(S, X, Y, Text, S.Brush && S.Brush->Style != bsClear);
}

void TextRect(const TPaintState& S, const TRect& R, int X, int Y, const std::string& Text) {
  cairo_t* C = S.Context;
  const TBatch::TKnownClipScope Narrower(S.Batch, nullptr);  // the clip changes here
  cairo_save(C);
  IntersectClip(C, R);
  if (S.Brush && S.Brush->Style != bsClear && R.Right > R.Left && R.Bottom > R.Top) {
    cairo_set_operator(C, CAIRO_OPERATOR_OVER);
    SetSourceColor(C, S.Brush->Color);
    cairo_new_path(C);
    cairo_rectangle(C, R.Left, R.Top, R.Width(), R.Height());
    FillPath(S);
  }
  if (!Text.empty()) ShowText(S, X, Y, Text, false);
  cairo_restore(C);
}

TTextSize ExactTextExtent(const TPaintState& S, const std::string& Text) {
  if (Text.empty()) return {0, LayOut(S, " ").Height};
  const TLaidOut T = Text.size() > LongText ? MeasureLong(S, Text, true) : LayOut(S, Text);
  return {T.Width, T.Height};
}

TPoint TextExtent(const TPaintState& S, const std::string& Text) {
  auto Units = [](double V) {
    return static_cast<std::int32_t>(std::lround(std::min(V, MaxExtent)));
  };
  const TTextSize E = ExactTextExtent(S, Text);
  return {Units(E.Width), Units(E.Height)};
}

namespace {
constexpr std::string_view Ellipsis = "\u2026";

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view TrimEnd(std::string_view Line) {
  while (!Line.empty() && IsBlank(Line.back())) Line.remove_suffix(1);
  return Line;
}

// A line that a wrap starts has no blanks in front; a paragraph keeps its own.
std::string_view Trim(std::string_view Line, bool Wrapped) {
  while (Wrapped && !Line.empty() && IsBlank(Line.front())) Line.remove_prefix(1);
  return TrimEnd(Line);
}

// What fits by TextWidth (rounded to whole units) fits here.
bool Fits(const TLaidOut& T, int Width) { return std::lround(T.Width) <= Width; }
int PangoWidth(int Width) {
  return std::clamp(Width, 1, (1 << 30) / PANGO_SCALE) * PANGO_SCALE + PANGO_SCALE / 2 - 1;
}
}  // namespace

std::vector<std::string> WrapText(const TPaintState& S, const std::string& Text, int Width,
                                  int MaxLines) {
  std::vector<std::string> Lines;
  auto Full = [&] { return MaxLines > 0 && static_cast<int>(Lines.size()) >= MaxLines; };
  ForEachLine(Text, [&](std::string_view Paragraph) {
    // A short paragraph that fits needs no layout of its own.
    if (Paragraph.size() <= LongText && Fits(LayOut(S, std::string(Paragraph)), Width)) {
      Lines.emplace_back(TrimEnd(Paragraph));
      return !Full();
    }
    // Laid out piece by piece, as long texts are drawn; each piece's last
    // line is laid out again with the next piece, so that the breaks fall
    // where they would in one layout.
    std::string Carry;
    bool Wrapped = false;  // Carry starts a line that a wrap began
    ForEachPiece(Paragraph, [&](std::string_view Piece) {
      const std::string Part = Carry + std::string(Piece);
      PangoLayout* L = S.Text->NewLayout(S.Context, *S.Font, Part);
      pango_layout_set_width(L, PangoWidth(Width));
      pango_layout_set_wrap(L, PANGO_WRAP_WORD_CHAR);
      for (GSList* It = pango_layout_get_lines_readonly(L); It; It = It->next) {
        const auto* Line = static_cast<const PangoLayoutLine*>(It->data);
        const std::string_view Range =
            std::string_view(Part).substr(static_cast<std::size_t>(Line->start_index),
                                          static_cast<std::size_t>(Line->length));
        if (It->next) {
          if (!Full()) Lines.emplace_back(Trim(Range, Wrapped));
          Wrapped = true;
        } else {
          Carry = std::string(Range);
        }
      }
      g_object_unref(L);
      return !Full();
    });
    if (!Full()) Lines.emplace_back(Trim(Carry, Wrapped));
    return !Full();
  });
  return Lines;
}

std::string EllipsizeText(const TPaintState& S, const std::string& Text, int Width) {
  const bool Long = Text.size() > LongText;
  if (!Long && Fits(LayOut(S, Text), Width)) return Text;
  // Of a long text only the start is laid out: it is cut anyway.
  std::size_t Size = std::min(Text.size(), LongText);
  while (Size > 0 && Size < Text.size() && (static_cast<unsigned char>(Text[Size]) & 0xC0) == 0x80)
    --Size;
  const std::string_view Start = std::string_view(Text).substr(0, Size);
  std::size_t Cut = Start.size();
  PangoLayout* L = S.Text->NewLayout(S.Context, *S.Font, Start);
  pango_layout_set_width(L, PangoWidth(Width));
  pango_layout_set_ellipsize(L, PANGO_ELLIPSIZE_END);
  if (pango_layout_is_ellipsized(L)) {
    // The ellipsis run stands for the text from its item's offset on.
    Cut = 0;
    const PangoLayoutLine* Line = pango_layout_get_line_readonly(L, 0);
    for (GSList* Run = Line ? Line->runs : nullptr; Run; Run = Run->next)
      Cut = std::max(Cut, static_cast<std::size_t>(
                              static_cast<const PangoGlyphItem*>(Run->data)->item->offset));
  }
  g_object_unref(L);
  // Drawn as one text the start and the ellipsis may kern a little wider
  // than pango's two runs: then one character more goes.
  for (;;) {
    std::string Result(TrimEnd(Start.substr(0, Cut)));
    Result += Ellipsis;
    if (Cut == 0 || Fits(LayOut(S, Result), Width)) return Result;
    Cut = static_cast<std::size_t>(g_utf8_find_prev_char(Start.data(), Start.data() + Cut) -
                                   Start.data());
  }
}

}  // namespace vcl_paint
