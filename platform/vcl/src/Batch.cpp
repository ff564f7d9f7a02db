// TBatch: drawing held back on a page canvas and handed to cairo grouped.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "Painter.h"

namespace vcl_paint {

namespace {

// A group keeps the boxes of its operations up to this many; past it, its
// bounds stand for all of them (more overlaps found, never fewer).
constexpr std::size_t MaxBoxes = 256;
// Boxes are looked at in runs of this many, each run's bounds first:
// consecutive operations lie near each other (the labels along one axis).
constexpr std::size_t RunOfBoxes = 16;
// Operations held back at most; a page with more is drawn in several goes.
constexpr std::size_t MaxOperations = 20000;
// What anti-aliasing may add around a shape, in device units.
constexpr double Blur = 0.5;

// The source colour when it is one opaque colour.
bool SolidSource(cairo_t* C, TColor& Color) {
  if (cairo_get_operator(C) != CAIRO_OPERATOR_OVER) return false;
  double R, G, B, A;
  if (cairo_pattern_get_rgba(cairo_get_source(C), &R, &G, &B, &A) != CAIRO_STATUS_SUCCESS || A != 1)
    return false;
  auto Byte = [](double V) { return static_cast<std::uint8_t>(std::lround(V * 255)); };
  Color = RGB(Byte(R), Byte(G), Byte(B));
  return true;
}

// The uniform scale of the user space, 0 when it is turned, skewed or
// stretched unevenly (a pen would then not be round in device space).
double UniformScale(const cairo_matrix_t& M) {
  if (M.xy != 0 || M.yx != 0) return 0;
  const double SX = std::abs(M.xx), SY = std::abs(M.yy);
  if (SX == 0 || SY == 0 || std::abs(SX / SY - 1) > 0.01) return 0;
  return (SX + SY) / 2;
}

// A line width in device units, to a thousandth: pictures scaled onto a
// page by a hair more or less (their frames are whole device pixels) keep
// one pen, and one path.
double DeviceWidth(double Width) { return std::round(Width * 1000) / 1000; }

// Context's current path taken into device space by M (the context's
// matrix), with its bounds and whether two segments meet in it anywhere.
struct TDevicePath {
  TDevicePath(cairo_t* C, const cairo_matrix_t& M) {
    cairo_path_t* P = cairo_copy_path(C);
    if (P->status == CAIRO_STATUS_SUCCESS) Data.assign(P->data, P->data + P->num_data);
    cairo_path_destroy(P);
    int Segments = 0;
    for (std::size_t I = 0; I < Data.size(); I += static_cast<std::size_t>(Data[I].header.length)) {
      const cairo_path_data_type_t Type = Data[I].header.type;
      if (Type == CAIRO_PATH_MOVE_TO)
        Segments = 0;
      else if (++Segments > 1)
        Joins = true;
      for (int K = 1; K < Data[I].header.length; ++K) {
        double& X = Data[I + K].point.x;
        double& Y = Data[I + K].point.y;
        cairo_matrix_transform_point(&M, &X, &Y);
        Bounds = {std::min(Bounds.X1, X), std::min(Bounds.Y1, Y), std::max(Bounds.X2, X),
                  std::max(Bounds.Y2, Y)};
      }
    }
  }
  bool Empty() const { return Bounds.X1 > Bounds.X2; }
  cairo_path_t View() { return {CAIRO_STATUS_SUCCESS, Data.data(), static_cast<int>(Data.size())}; }

  std::vector<cairo_path_data_t> Data;
  struct {
    double X1 = 1e300, Y1 = 1e300, X2 = -1e300, Y2 = -1e300;
  } Bounds;
  bool Joins = false;
};

// A one-line layout's glyphs as pango's cairo renderer hands them to cairo:
// per run its scaled font, glyphs at their places from the layout's origin,
// and the clusters that tie them to their text. Kept on the layout, so that
// a text drawn again and again (axis labels) is taken apart once.
struct TGlyphRun {
  struct TRelease {
    void operator()(cairo_scaled_font_t* F) const { cairo_scaled_font_destroy(F); }
  };
  std::unique_ptr<cairo_scaled_font_t, TRelease> Font;
  std::vector<cairo_glyph_t> Glyphs;
  std::vector<cairo_text_cluster_t> Clusters;
  std::string Text;
};
struct TGlyphRuns {
  bool Plain = false;  // false: something pango draws in a way of its own
  std::vector<TGlyphRun> Runs;
};

// Only single lines of plain text, left to right, in fonts that have all
// their characters: anything else is drawn by pango itself.
TGlyphRuns TakeApart(PangoLayout* Layout) {
  TGlyphRuns Out;
  if (pango_layout_get_line_count(Layout) != 1) return Out;
  if (PangoAttrList* A = pango_layout_get_attributes(Layout)) {
    GSList* All = pango_attr_list_get_attributes(A);
    const bool Any = All != nullptr;
    g_slist_free_full(All, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    if (Any) return Out;
  }
  PangoLayoutIter* Iter = pango_layout_get_iter(Layout);
  PangoRectangle Logical;
  pango_layout_iter_get_line_extents(Iter, nullptr, &Logical);
  const int Baseline = pango_layout_iter_get_baseline(Iter);
  pango_layout_iter_free(Iter);
  const char* Text = pango_layout_get_text(Layout);
  PangoLayoutLine* Line = pango_layout_get_line_readonly(Layout, 0);
  int X = Logical.x;
  for (GSList* L = Line->runs; L; L = L->next) {
    auto* Item = static_cast<PangoGlyphItem*>(L->data);
    PangoGlyphString* G = Item->glyphs;
    if ((Item->item->analysis.level & 1) != 0 || !PANGO_IS_CAIRO_FONT(Item->item->analysis.font))
      return {};
    cairo_scaled_font_t* Font =
        pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(Item->item->analysis.font));
    if (!Font || cairo_scaled_font_status(Font) != CAIRO_STATUS_SUCCESS) return {};
    TGlyphRun Run;
    Run.Font.reset(cairo_scaled_font_reference(Font));
    Run.Text.assign(Text + Item->item->offset, static_cast<std::size_t>(Item->item->length));
    const double BaseX = X / double(PANGO_SCALE), BaseY = Baseline / double(PANGO_SCALE);
    int Position = 0;
    for (int I = 0; I < G->num_glyphs; ++I) {
      const PangoGlyphInfo& Info = G->glyphs[I];
      if (Info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) return {};
      if (Info.glyph != PANGO_GLYPH_EMPTY)
        Run.Glyphs.push_back({Info.glyph,
                              BaseX + (Position + Info.geometry.x_offset) / double(PANGO_SCALE),
                              BaseY + Info.geometry.y_offset / double(PANGO_SCALE)});
      Position += Info.geometry.width;
    }
    PangoGlyphItemIter Cluster;
    if (pango_glyph_item_iter_init_start(&Cluster, Item, Text)) do {
        int Glyphs = Cluster.end_glyph - Cluster.start_glyph;
        for (int I = Cluster.start_glyph; I < Cluster.end_glyph; ++I)
          if (G->glyphs[I].glyph == PANGO_GLYPH_EMPTY) --Glyphs;
        Run.Clusters.push_back({Cluster.end_index - Cluster.start_index, Glyphs});
      } while (pango_glyph_item_iter_next_cluster(&Cluster));
    // What cairo would refuse goes to pango.
    std::size_t Bytes = 0, Glyphs = 0;
    for (const cairo_text_cluster_t& K : Run.Clusters)
      Bytes += static_cast<std::size_t>(K.num_bytes),
          Glyphs += static_cast<std::size_t>(K.num_glyphs);
    if (Bytes != Run.Text.size() || Glyphs != Run.Glyphs.size()) return {};
    X += pango_glyph_string_get_width(G);
    Out.Runs.push_back(std::move(Run));
  }
  Out.Plain = true;
  return Out;
}

const TGlyphRuns& RunsOf(PangoLayout* Layout) {
  static const char* const Key = "vcl-glyph-runs";
  auto* Runs = static_cast<TGlyphRuns*>(g_object_get_data(G_OBJECT(Layout), Key));
  if (!Runs) {
    Runs = new TGlyphRuns(TakeApart(Layout));
    g_object_set_data_full(G_OBJECT(Layout), Key, Runs,
                           [](gpointer P) { delete static_cast<TGlyphRuns*>(P); });
  }
  return *Runs;
}

// Glyphs gathered from several texts of one colour and handed to cairo in
// one call per scaled font: cairo's PDF writer puts them in one text object
// either way, but spends on each call (recording it, looking at what it
// covers, playing it back) about what it spends on the glyphs of a short
// label. Texts of one colour may go in any order: where they overlap, one
// over the other shows the same.
class TGlyphShow {
 public:
  explicit TGlyphShow(cairo_t* C) : FContext(C) {}
  TGlyphShow(const TGlyphShow&) = delete;
  TGlyphShow& operator=(const TGlyphShow&) = delete;

  // Adds plain Runs with their origin at (X, Y) of the user space, as
  // pango_cairo_show_layout draws them from the current point there: on
  // cairo's grid of 1/256 device units.
  void Add(const TGlyphRuns& Runs, double X, double Y) {
    double X0, Y0;
    cairo_move_to(FContext, X, Y);
    cairo_get_current_point(FContext, &X0, &Y0);
    for (const TGlyphRun& R : Runs.Runs) {
      auto It = std::find_if(FFonts.begin(), FFonts.end(),
                             [&](const TFontGlyphs& F) { return F.Font == R.Font.get(); });
      TFontGlyphs& F =
          It != FFonts.end() ? *It : FFonts.emplace_back(TFontGlyphs{R.Font.get(), {}, {}, {}});
      for (const cairo_glyph_t& G : R.Glyphs) F.Glyphs.push_back({G.index, G.x + X0, G.y + Y0});
      F.Text += R.Text;
      F.Clusters.insert(F.Clusters.end(), R.Clusters.begin(), R.Clusters.end());
    }
  }
  // Shows what was added; the context's matrix may change after it.
  void Flush() {
    for (const TFontGlyphs& F : FFonts) {
      cairo_set_scaled_font(FContext, F.Font);
      cairo_show_text_glyphs(FContext, F.Text.data(), static_cast<int>(F.Text.size()),
                             F.Glyphs.data(), static_cast<int>(F.Glyphs.size()), F.Clusters.data(),
                             static_cast<int>(F.Clusters.size()), cairo_text_cluster_flags_t(0));
    }
    FFonts.clear();
  }

 private:
  struct TFontGlyphs {
    cairo_scaled_font_t* Font;
    std::vector<cairo_glyph_t> Glyphs;
    std::string Text;
    std::vector<cairo_text_cluster_t> Clusters;
  };
  cairo_t* FContext;
  std::vector<TFontGlyphs> FFonts;  // in the order they came
};

bool SameLinear(const cairo_matrix_t& A, const cairo_matrix_t& B) {
  return A.xx == B.xx && A.yx == B.yx && A.xy == B.xy && A.yy == B.yy;
}

}  // namespace

TBatch::~TBatch() {
  for (TGroup& G : FGroups)
    for (TRun& R : G.Runs) g_object_unref(R.Layout);
}

TBatch::TGroup& TBatch::NewKey(TKind Kind) {
  TGroup& K = FKey;
  K.Kind = Kind;
  K.Color = clBlack;
  K.Width = 0;
  K.Cap = CAIRO_LINE_CAP_BUTT;
  K.Join = CAIRO_LINE_JOIN_MITER;
  K.Dash.clear();
  K.Rule = CAIRO_FILL_RULE_WINDING;
  K.Path.clear();
  K.Starts.clear();
  K.Runs.clear();
  K.Boxes.clear();
  K.BoxRuns.clear();
  return K;
}

void TBatch::TGroup::AddBox(const TBox& B) {
  if (Boxes.size() == MaxBoxes) {  // too many to keep: from now on the bounds decide
    Boxes.clear();
    BoxRuns.clear();
    return;
  }
  if (Boxes.size() % RunOfBoxes == 0) {
    BoxRuns.push_back(B);
  } else {
    TBox& R = BoxRuns.back();
    R = {std::min(R.X1, B.X1), std::min(R.Y1, B.Y1), std::max(R.X2, B.X2), std::max(R.Y2, B.Y2)};
  }
  Boxes.push_back(B);
}

bool TBatch::TGroup::Overlaps(const TBox& B) const {
  if (!Bounds.Overlaps(B)) return false;
  if (Boxes.empty()) return true;  // too many to keep: the bounds decide
  for (std::size_t R = 0; R < BoxRuns.size(); ++R) {
    if (!BoxRuns[R].Overlaps(B)) continue;
    const auto First = Boxes.begin() + static_cast<std::ptrdiff_t>(R * RunOfBoxes);
    const auto Last = R + 1 < BoxRuns.size() ? First + RunOfBoxes : Boxes.end();
    if (std::any_of(First, Last, [&](const TBox& O) { return O.Overlaps(B); })) return true;
  }
  return false;
}

bool TBatch::InsideClip(cairo_t* C, const cairo_matrix_t& M, const TBox& Box) {
  auto Inside = [&](const TBox& Clip) {
    return Box.X1 >= Clip.X1 && Box.Y1 >= Clip.Y1 && Box.X2 <= Clip.X2 && Box.Y2 <= Clip.Y2;
  };
  if (FKnownClip && FKnownClip->Known)
    return Inside({FKnownClip->X1, FKnownClip->Y1, FKnownClip->X2, FKnownClip->Y2});
  double X[2], Y[2];
  cairo_clip_extents(C, &X[0], &Y[0], &X[1], &Y[1]);
  TBox Clip;
  if (M.xy == 0 && M.yx == 0) {  // opposite corners stay opposite
    const double X1 = M.xx * X[0] + M.x0, X2 = M.xx * X[1] + M.x0;
    const double Y1 = M.yy * Y[0] + M.y0, Y2 = M.yy * Y[1] + M.y0;
    Clip = {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  } else {
    Clip = {1e300, 1e300, -1e300, -1e300};
    for (double CX : X)
      for (double CY : Y) {
        cairo_matrix_transform_point(&M, &CX, &CY);
        Clip = {std::min(Clip.X1, CX), std::min(Clip.Y1, CY), std::max(Clip.X2, CX),
                std::max(Clip.Y2, CY)};
      }
  }
  if (FKnownClip) *FKnownClip = {true, Clip.X1, Clip.Y1, Clip.X2, Clip.Y2};
  return Inside(Clip);
}

bool TBatch::Add(const TBox& Box) {
  const TGroup& Key = FKey;
  auto Same = [&](const TGroup& G) {
    return G.Kind == Key.Kind && G.Color == Key.Color && G.Width == Key.Width && G.Cap == Key.Cap &&
           G.Join == Key.Join && G.Dash == Key.Dash && G.Rule == Key.Rule;
  };
  ++FOperations;
  // Where a new group goes. cairo's PDF writer keeps the area drawn on a
  // page as a region: strokes that span a chart, first, make it one
  // rectangle that the fills inside it add nothing to.
  std::size_t At = FGroups.size();
  bool Placed = false;
  for (std::size_t I = FGroups.size(); I-- > 0;) {
    TGroup& G = FGroups[I];
    // Fills of one path must not overlap: sub-paths would cancel or cut holes.
    if (Same(G) && !(Key.Kind == TKind::Fill && G.Overlaps(Box))) {
      if (Key.Kind == TKind::Fill) G.Starts.push_back(G.Path.size());
      G.Path.insert(G.Path.end(), Key.Path.begin(), Key.Path.end());
      G.Runs.insert(G.Runs.end(), Key.Runs.begin(), Key.Runs.end());
      G.Bounds = {std::min(G.Bounds.X1, Box.X1), std::min(G.Bounds.Y1, Box.Y1),
                  std::max(G.Bounds.X2, Box.X2), std::max(G.Bounds.Y2, Box.Y2)};
      if (!G.Boxes.empty()) G.AddBox(Box);
      return FOperations < MaxOperations;
    }
    if (G.Overlaps(Box)) break;  // the operation may not move before this one
    if (!Placed && G.Kind > Key.Kind)
      At = I;
    else
      Placed = true;
  }
  TGroup& New = *FGroups.insert(FGroups.begin() + static_cast<std::ptrdiff_t>(At), Key);
  New.Bounds = Box;
  New.AddBox(Box);
  if (New.Kind == TKind::Fill) New.Starts = {0};
  return FOperations < MaxOperations;
}

bool TBatch::Stroke(cairo_t* C) {
  TGroup& Key = NewKey(TKind::Stroke);
  if (!SolidSource(C, Key.Color)) return false;
  cairo_matrix_t M;
  cairo_get_matrix(C, &M);
  const double Scale = UniformScale(M);
  if (Scale == 0) return false;
  double Offset = 0;
  Key.Dash.resize(static_cast<std::size_t>(cairo_get_dash_count(C)));
  if (!Key.Dash.empty()) cairo_get_dash(C, Key.Dash.data(), &Offset);
  if (Offset != 0) return false;
  for (double& D : Key.Dash) D *= Scale;
  Key.Width = DeviceWidth(cairo_get_line_width(C) * Scale);
  Key.Cap = cairo_get_line_cap(C);
  Key.Join = cairo_get_line_join(C);

  TDevicePath P(C, M);
  cairo_new_path(C);
  if (P.Empty()) return true;
  Key.Path = std::move(P.Data);
  Shape(C, M, {P.Bounds.X1, P.Bounds.Y1, P.Bounds.X2, P.Bounds.Y2}, P.Joins);
  return true;
}

bool TBatch::StrokeLines(cairo_t* C, std::span<const double> XY, TColor Color, double Width,
                         cairo_line_cap_t Cap, cairo_line_join_t Join, bool Separate) {
  if (cairo_get_operator(C) != CAIRO_OPERATOR_OVER) return false;
  cairo_matrix_t M;
  cairo_get_matrix(C, &M);
  const double Scale = UniformScale(M);
  if (Scale == 0 || XY.size() < 4) return false;
  TGroup& Key = NewKey(TKind::Stroke);
  Key.Color = ColorToRGB(Color);
  Key.Width = DeviceWidth(Width * Scale);
  Key.Cap = Cap;
  Key.Join = Join;
  Key.Path.resize(XY.size());  // a header and a point for each
  TBox Bounds{1e300, 1e300, -1e300, -1e300};
  for (std::size_t I = 0; I + 1 < XY.size(); I += 2) {
    cairo_path_data_t* D = &Key.Path[I];
    const bool Starts = Separate ? I % 4 == 0 : I == 0;  // a line of its own begins here
    D[0].header = {Starts ? CAIRO_PATH_MOVE_TO : CAIRO_PATH_LINE_TO, 2};
    double X = XY[I], Y = XY[I + 1];
    cairo_matrix_transform_point(&M, &X, &Y);
    D[1].point = {X, Y};
    Bounds = {std::min(Bounds.X1, X), std::min(Bounds.Y1, Y), std::max(Bounds.X2, X),
              std::max(Bounds.Y2, Y)};
  }
  Shape(C, M, Bounds, !Separate && XY.size() > 4);
  return true;
}

bool TBatch::FillRectangle(cairo_t* C, double X, double Y, double Width, double Height,
                           TColor Color) {
  if (cairo_get_operator(C) != CAIRO_OPERATOR_OVER) return false;
  cairo_matrix_t M;
  cairo_get_matrix(C, &M);
  if (M.xy != 0 || M.yx != 0) return false;
  TGroup& Key = NewKey(TKind::Fill);
  Key.Color = ColorToRGB(Color);
  double X1 = X, Y1 = Y, X2 = X + Width, Y2 = Y + Height;
  cairo_matrix_transform_point(&M, &X1, &Y1);
  cairo_matrix_transform_point(&M, &X2, &Y2);
  Key.Path.resize(9);  // as cairo_rectangle builds it
  const double Xs[] = {X1, X2, X2, X1}, Ys[] = {Y1, Y1, Y2, Y2};
  for (int I = 0; I < 4; ++I) {
    Key.Path[2 * I].header = {I == 0 ? CAIRO_PATH_MOVE_TO : CAIRO_PATH_LINE_TO, 2};
    Key.Path[2 * I + 1].point = {Xs[I], Ys[I]};
  }
  Key.Path[8].header = {CAIRO_PATH_CLOSE_PATH, 1};
  Shape(C, M, {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)}, false);
  return true;
}

void TBatch::Shape(cairo_t* C, const cairo_matrix_t& M, const TBox& Bounds, bool Joins) {
  const TGroup& Key = FKey;
  const bool Stroke = Key.Kind == TKind::Stroke;
  const double Reach =
      Stroke ? Key.Width / 2 *
                       (Key.Join == CAIRO_LINE_JOIN_MITER && Joins ? cairo_get_miter_limit(C) : 1.5) +
                   Blur
             : Blur;
  const TBox Box{Bounds.X1 - Reach, Bounds.Y1 - Reach, Bounds.X2 + Reach, Bounds.Y2 + Reach};
  if (!Stroke) {
    if (!(Bounds.X2 > Bounds.X1 && Bounds.Y2 > Bounds.Y1)) return;  // nothing shows
    if (!FTouched && Key.Color == FPaper &&
        std::none_of(FGroups.begin(), FGroups.end(),
                     [&](const TGroup& G) { return G.Overlaps(Box); })) {
      if (!FLeftOut) FLeftOut = Box;  // paper white on blank paper
      return;
    }
  }
  if (InsideClip(C, M, Box)) {
    if (!Add(Box)) Flush(C);
    return;
  }
  // Partly clipped: drawn now, in device space, after what is held back.
  Flush(C);
  cairo_save(C);
  cairo_identity_matrix(C);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  SetSourceColor(C, Key.Color);
  const cairo_path_t Path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(Key.Path.data()),
                          static_cast<int>(Key.Path.size())};
  cairo_new_path(C);
  cairo_append_path(C, &Path);
  if (Stroke) {
    cairo_set_line_width(C, Key.Width);
    cairo_set_line_cap(C, Key.Cap);
    cairo_set_line_join(C, Key.Join);
    cairo_set_dash(C, Key.Dash.data(), static_cast<int>(Key.Dash.size()), 0);
    cairo_stroke(C);
  } else {
    cairo_set_fill_rule(C, Key.Rule);
    cairo_fill(C);
  }
  cairo_restore(C);
}

bool TBatch::Fill(cairo_t* C) {
  TGroup& Key = NewKey(TKind::Fill);
  if (!SolidSource(C, Key.Color)) return false;
  Key.Rule = cairo_get_fill_rule(C);
  cairo_matrix_t M;
  cairo_get_matrix(C, &M);
  TDevicePath P(C, M);
  cairo_new_path(C);
  if (P.Empty()) return true;
  Key.Path = std::move(P.Data);
  Shape(C, M, {P.Bounds.X1, P.Bounds.Y1, P.Bounds.X2, P.Bounds.Y2}, false);
  return true;
}

bool TBatch::Text(cairo_t* C, const TLaidOut& T, const cairo_matrix_t& M, TColor Color) {
  if (cairo_get_operator(C) != CAIRO_OPERATOR_OVER) return false;
  if (T.InkWidth <= 0 || T.InkHeight <= 0) return true;  // blanks only
  TGroup& Key = NewKey(TKind::Text);
  Key.Color = ColorToRGB(Color);
  TBox Box{1e300, 1e300, -1e300, -1e300};
  const double L = T.InkX, Tp = T.InkY, R = L + T.InkWidth, B = Tp + T.InkHeight;
  for (auto [X, Y] : {std::pair{L, Tp}, std::pair{R, Tp}, std::pair{L, B}, std::pair{R, B}}) {
    cairo_matrix_transform_point(&M, &X, &Y);
    Box = {std::min(Box.X1, X - Blur), std::min(Box.Y1, Y - Blur), std::max(Box.X2, X + Blur),
           std::max(Box.Y2, Y + Blur)};
  }
  cairo_matrix_t Context;
  cairo_get_matrix(C, &Context);
  if (InsideClip(C, Context, Box)) {
    Key.Runs.push_back({static_cast<PangoLayout*>(g_object_ref(T.Layout)), M});
    if (!Add(Box)) Flush(C);
    return true;
  }
  Flush(C);
  cairo_save(C);
  cairo_set_matrix(C, &M);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  SetSourceColor(C, Key.Color);
  cairo_new_path(C);
  cairo_move_to(C, 0, 0);
  pango_cairo_show_layout(C, T.Layout);
  cairo_restore(C);
  return true;
}

void TBatch::FinishPage(cairo_t* C) {
  // Untouched and with nothing held back, the page has nothing else on it.
  const bool OnlyLeftOut = FLeftOut && !FTouched && FGroups.empty();
  Flush(C);
  if (!OnlyLeftOut) return;
  cairo_save(C);
  cairo_identity_matrix(C);
  cairo_reset_clip(C);
  SetSourceColor(C, FPaper);
  cairo_rectangle(C, FLeftOut->X1, FLeftOut->Y1, FLeftOut->X2 - FLeftOut->X1,
                  FLeftOut->Y2 - FLeftOut->Y1);
  cairo_fill(C);
  cairo_restore(C);
  FLeftOut.reset();
}

void TBatch::Flush(cairo_t* C) {
  FTouched = true;
  if (FGroups.empty()) return;
  cairo_save(C);
  cairo_identity_matrix(C);
  // Everything held back lay inside the clip of its time; the clip of now
  // may be narrower.
  TBox All = FGroups.front().Bounds;
  for (const TGroup& G : FGroups)
    All = {std::min(All.X1, G.Bounds.X1), std::min(All.Y1, G.Bounds.Y1),
           std::max(All.X2, G.Bounds.X2), std::max(All.Y2, G.Bounds.Y2)};
  const cairo_matrix_t Identity{1, 0, 0, 1, 0, 0};
  if (!InsideClip(C, Identity, All)) cairo_reset_clip(C);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  for (TGroup& G : FGroups) {
    SetSourceColor(C, G.Color);
    cairo_new_path(C);
    cairo_path_t Path{CAIRO_STATUS_SUCCESS, G.Path.data(), static_cast<int>(G.Path.size())};
    switch (G.Kind) {
      case TKind::Stroke:
        cairo_set_line_width(C, G.Width);
        cairo_set_line_cap(C, G.Cap);
        cairo_set_line_join(C, G.Join);
        cairo_set_dash(C, G.Dash.data(), static_cast<int>(G.Dash.size()), 0);
        cairo_append_path(C, &Path);
        cairo_stroke(C);
        break;
      case TKind::Fill:
        // One fill each, in the colour set once: a rectangle alone is
        // written as such, with four numbers instead of ten, and cairo's PDF
        // writer spends less on it than on its part of a long path.
        cairo_set_fill_rule(C, G.Rule);
        for (std::size_t I = 0; I < G.Starts.size(); ++I) {
          const std::size_t End = I + 1 < G.Starts.size() ? G.Starts[I + 1] : G.Path.size();
          Path = {CAIRO_STATUS_SUCCESS, G.Path.data() + G.Starts[I],
                  static_cast<int>(End - G.Starts[I])};
          cairo_append_path(C, &Path);
          cairo_fill(C);
        }
        break;
      case TKind::Text: {
        // Texts at one size and angle are placed under one matrix: each
        // change of it would have cairo look its scaled font up again.
        std::optional<cairo_matrix_t> Now;
        TGlyphShow Show(C);
        for (TRun& R : G.Runs) {
          const cairo_matrix_t& M = R.Matrix;
          const TGlyphRuns& Runs = RunsOf(R.Layout);
          if (Runs.Plain && !(Now && SameLinear(*Now, M))) {
            Show.Flush();
            cairo_set_matrix(C, &M);
            Now = M;
          }
          const double Det = Now ? Now->xx * Now->yy - Now->xy * Now->yx : 0;
          if (Runs.Plain && Det != 0) {
            // The text's origin in the user space of Now.
            const double DX = M.x0 - Now->x0, DY = M.y0 - Now->y0;
            Show.Add(Runs, (Now->yy * DX - Now->xy * DY) / Det, (Now->xx * DY - Now->yx * DX) / Det);
          } else {
            Show.Flush();
            cairo_set_matrix(C, &M);
            Now = M;
            cairo_new_path(C);
            cairo_move_to(C, 0, 0);
            pango_cairo_show_layout(C, R.Layout);
          }
          g_object_unref(R.Layout);
        }
        Show.Flush();
        cairo_new_path(C);
        G.Runs.clear();
        cairo_identity_matrix(C);
        break;
      }
    }
  }
  cairo_restore(C);
  FGroups.clear();
  FOperations = 0;
}

}  // namespace vcl_paint
