#include "VynRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

#include "VynInternal.h"
#include "vcl/ExtCtrls.h"
#include "vcl/SysUtils.h"
#include "vynchart/VynTools.h"

namespace {

constexpr int Gap = 6;  // room between the blocks of a chart, pixels

TRect Inflate(TRect R, int D) { return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D}; }

// Saves the canvas state and restores it on every way out, errors included.
class TCanvasState {
 public:
  explicit TCanvasState(TCanvas* Canvas) : FCanvas(Canvas) { FCanvas->SaveState(); }
  ~TCanvasState() { FCanvas->RestoreState(); }
  TCanvasState(const TCanvasState&) = delete;
  TCanvasState& operator=(const TCanvasState&) = delete;

 private:
  TCanvas* FCanvas;
};

int RoundInt(double V) {
  if (!std::isfinite(V)) return 0;
  return static_cast<int>(std::lround(std::clamp(V, -1e7, 1e7)));
}

// An axis' LabelsAngle as drawn, -90..90: a label turned past a quarter
// reads from its other end instead of upside down.
double LabelAngle(const TChartAxis* Axis) {
  int A = Axis->LabelsAngle();
  if (A > 90 && A < 270) A -= 180;
  if (A >= 270) A -= 360;
  return A;
}

// How much of a turned text's width and height lie along an axis.
struct TTurn {
  double Cos, Sin;
  explicit TTurn(double Degrees)
      : Cos(std::fabs(std::cos(Degrees * std::numbers::pi / 180))),
        Sin(std::fabs(std::sin(Degrees * std::numbers::pi / 180))) {}
  // A turned text's extent across a horizontal axis (its height on the
  // page) and along it (its width).
  int Across(TPoint Size) const { return static_cast<int>(std::ceil(Size.X * Sin + Size.Y * Cos)); }
  int Along(TPoint Size) const { return static_cast<int>(std::ceil(Size.X * Cos + Size.Y * Sin)); }
};

// The finest step a float mask prints apart: 1 for '#,##0', 0.01 for
// '0.00', 0.0001 for '0.00%'; 0 where every step shows (no mask, an
// exponent). Only the first section counts; quoted text is skipped.
double MaskStep(const std::string& Mask) {
  if (Mask.empty()) return 0;
  int Decimals = 0;
  bool Point = false, Percent = false;
  char Quote = 0;
  for (std::size_t I = 0; I < Mask.size(); ++I) {
    const char C = Mask[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == '\'' || C == '"') Quote = C;
    if (C == ';') break;
    if ((C == 'E' || C == 'e') && I + 1 < Mask.size() && (Mask[I + 1] == '+' || Mask[I + 1] == '-'))
      return 0;
    if (C == '.') Point = true;
    if (C == '%') Percent = true;
    if (Point && (C == '0' || C == '#')) ++Decimals;
  }
  return std::pow(10.0, -Decimals) / (Percent ? 100 : 1);
}

// Whether point I has a value to draw: not a NULL, and finite.
bool HasValue(const TChartSeries* S, int I) {
  return !S->IsNull(I) && std::isfinite(S->XValue(I)) && std::isfinite(S->YValue(I));
}

}  // namespace

TChartRenderer::TChartRenderer(TCustomChart* Chart, TCanvas* Canvas, const TRect& Rect)
    : FChart(Chart), FCanvas(Canvas), FRect(Rect), FBoxes(Rect) {}

int TChartRenderer::DepthX(int Z) const { return RoundInt(Z * FCos); }
int TChartRenderer::DepthY(int Z) const { return -RoundInt(Z * FSin); }

bool TChartRenderer::IsShown(const TChartSeries* Series) const {
  return Series->Active() && FChart->SeriesGroups()->IsSeriesActive(Series->Name());
}

TChartRenderer::TAxisInfo& TChartRenderer::Info(const TChartAxis* Axis) {
  if (Axis == FChart->BottomAxis()) return FInfo[0];
  if (Axis == FChart->LeftAxis()) return FInfo[1];
  if (Axis == FChart->RightAxis()) return FInfo[2];
  return FInfo[3];
}
const TChartRenderer::TAxisInfo& TChartRenderer::Info(const TChartAxis* Axis) const {
  return const_cast<TChartRenderer*>(this)->Info(Axis);
}

TChartAxis* TChartRenderer::HorizAxisOf(const TChartSeries* S) const {
  return S->HorizAxis() == aTopAxis ? FChart->TopAxis() : FChart->BottomAxis();
}
TChartAxis* TChartRenderer::VertAxisOf(const TChartSeries* S) const {
  return S->VertAxis() == aRightAxis ? FChart->RightAxis() : FChart->LeftAxis();
}

namespace {
bool IsHorizontalBar(const TChartSeries* S) {
  auto* B = dynamic_cast<const TVynBarSeries*>(S);
  return B && B->Horizontal();
}
}  // namespace

TChartAxis* TChartRenderer::CategoryAxis(const TChartSeries* S) const {
  return IsHorizontalBar(S) ? VertAxisOf(S) : HorizAxisOf(S);
}
TChartAxis* TChartRenderer::ValueAxis(const TChartSeries* S) const {
  return IsHorizontalBar(S) ? HorizAxisOf(S) : VertAxisOf(S);
}

int TChartRenderer::Pos(const TChartAxis* Axis, double Value) const {
  return RoundInt(Axis->CalcPosValue(Value));
}

int TChartRenderer::FirstPoint(const TChartSeries* S) const {
  const int PerPage = FChart->Pages()->MaxPointsPerPage();
  if (PerPage <= 0) return 0;
  return std::min(S->Count(), (FChart->Pages()->Current() - 1) * PerPage);
}
int TChartRenderer::LastPoint(const TChartSeries* S) const {
  const int PerPage = FChart->Pages()->MaxPointsPerPage();
  if (PerPage <= 0) return S->Count();
  return std::min(S->Count(), FirstPoint(S) + PerPage);
}

void TChartRenderer::SeriesDepth(const TChartSeries* Series, int& Z0, int& Z1) const {
  // Bar series of one orientation share a slice; every other series has its own.
  std::vector<const TChartSeries*> Groups;
  const TChartSeries* Mine = Series;
  for (const TChartSeries* S : FShown) {
    if (!S->UsesAxes()) continue;
    const TChartSeries* Key = S;
    if (auto* B = dynamic_cast<const TVynBarSeries*>(S)) {
      for (const TChartSeries* G : Groups)
        if (auto* GB = dynamic_cast<const TVynBarSeries*>(G);
            GB && GB->Horizontal() == B->Horizontal())
          Key = G;
    }
    if (Key == S) Groups.push_back(S);
    if (S == Series) Mine = Key;
  }
  const int N = std::max<int>(1, static_cast<int>(Groups.size()));
  const int K = static_cast<int>(std::find(Groups.begin(), Groups.end(), Mine) - Groups.begin());
  // The first series stands at the back, later ones in front of it.
  const int Slot = N - 1 - std::min(K, N - 1);
  const double Slice = static_cast<double>(FDepth) / N;
  Z0 = RoundInt(Slice * Slot + Slice * 0.15);
  Z1 = RoundInt(Slice * (Slot + 1) - Slice * 0.15);
}

void TChartRenderer::BarSlot(const TVynBarSeries* Series, int& Slot, int& Slots,
                             TMultiBar& Mode) const {
  Slot = 0;
  Slots = 0;
  Mode = mbSide;
  bool First = true;
  for (const TChartSeries* S : FShown) {
    auto* B = dynamic_cast<const TVynBarSeries*>(S);
    if (!B || B->Horizontal() != Series->Horizontal()) continue;
    if (First) Mode = B->MultiBar();
    First = false;
    if (B == Series) Slot = Slots;
    ++Slots;
  }
  if (Mode != mbSide) {
    Slot = 0;
    Slots = 1;
  }
}

double TChartRenderer::BarUnit(const TVynBarSeries* Series) const {
  // Monthly bars on a time axis are a month wide, not a day.
  double Unit = INFINITY;
  std::vector<double> X;
  for (const TChartSeries* S : FShown) {
    auto* B = dynamic_cast<const TVynBarSeries*>(S);
    if (!B || B->Horizontal() != Series->Horizontal()) continue;
    if (!B->HasXValues()) return 1;
    X.clear();
    for (int I = FirstPoint(B); I < LastPoint(B); ++I)
      if (std::isfinite(B->XValue(I))) X.push_back(B->XValue(I));
    std::sort(X.begin(), X.end());
    for (std::size_t K = 1; K < X.size(); ++K)
      if (X[K] > X[K - 1]) Unit = std::min(Unit, X[K] - X[K - 1]);
  }
  return std::isfinite(Unit) ? Unit : 1;
}

double TChartRenderer::StackBase(const TChartSeries* Series, int Index, double Value) const {
  double Base = 0;
  for (const TChartSeries* S : FShown) {
    if (S == Series) break;
    if (typeid(*S) != typeid(*Series) || IsHorizontalBar(S) != IsHorizontalBar(Series)) continue;
    if (Index >= S->Count() || !HasValue(S, Index)) continue;
    const double V = S->YValue(Index);
    if ((V >= 0) == (Value >= 0)) Base += V;
  }
  return Base;
}

double TChartRenderer::StackTotal(const TChartSeries* Series, int Index) const {
  double Total = 0;
  for (const TChartSeries* S : FShown) {
    if (typeid(*S) != typeid(*Series) || IsHorizontalBar(S) != IsHorizontalBar(Series)) continue;
    if (Index < S->Count() && HasValue(S, Index)) Total += std::fabs(S->YValue(Index));
  }
  return Total;
}

// ---------------------------------------------------------------------------
// Primitives

void TChartRenderer::UsePen(const TPen* Pen, TColor Color, int Width) {
  TPen* P = FCanvas->Pen();
  if (Pen) P->Assign(const_cast<TPen*>(Pen));
  if (Color != clNone) P->SetColor(Color);
  if (Width > 0) P->SetWidth(Width);
  if (auto* CP = dynamic_cast<const TChartPen*>(Pen); CP && !CP->Visible()) P->SetStyle(psClear);
}

void TChartRenderer::NoPen() { FCanvas->Pen()->SetStyle(psClear); }

void TChartRenderer::UseBrush(TColor Color) {
  FCanvas->Brush()->SetStyle(bsSolid);
  FCanvas->Brush()->SetColor(Color);
}

void TChartRenderer::NoBrush() { FCanvas->Brush()->SetStyle(bsClear); }

void TChartRenderer::FillPolygon(const std::vector<TPoint>& Points, TColor Fill,
                                 const TPen* Outline) {
  if (Points.size() < 3) return;
  UseBrush(Fill);
  if (Outline)
    UsePen(Outline);
  else
    NoPen();
  FCanvas->Polygon(Points);
}

void TChartRenderer::Box(const TRect& Front, int Z0, int Z1, TColor Color, const TChartPen* Pen) {
  TRect F = Front;
  if (F.Right < F.Left) std::swap(F.Left, F.Right);
  if (F.Bottom < F.Top) std::swap(F.Top, F.Bottom);
  const int X0 = DepthX(Z0), Y0 = DepthY(Z0), X1 = DepthX(Z1), Y1 = DepthY(Z1);
  const TRect Face = {F.Left + X0, F.Top + Y0, F.Right + X0, F.Bottom + Y0};
  const bool Outline = Pen && Pen->Visible();
  if (Z1 > Z0) {
    // Top and right faces first; the front face covers their near edges.
    FillPolygon({{Face.Left, Face.Top},
                 {Face.Right, Face.Top},
                 {F.Right + X1, F.Top + Y1},
                 {F.Left + X1, F.Top + Y1}},
                Lighten(Color, 25), Outline ? Pen : nullptr);
    FillPolygon({{Face.Right, Face.Top},
                 {F.Right + X1, F.Top + Y1},
                 {F.Right + X1, F.Bottom + Y1},
                 {Face.Right, Face.Bottom}},
                Darken(Color, 22), Outline ? Pen : nullptr);
  }
  UseBrush(Color);
  if (Outline) {
    UsePen(Pen);
    FCanvas->Rectangle(Face);
  } else {
    FCanvas->FillRect(Face);
  }
}

void TChartRenderer::Pointer(const TSeriesPointer* P, int X, int Y, TColor Color) {
  if (!P->Visible()) return;
  const int H = P->HorizSize(), V = P->VertSize();
  UseBrush(Color);
  UsePen(P->Pen());
  switch (P->Style()) {
    case psRectangle: FCanvas->Rectangle(X - H, Y - V, X + H + 1, Y + V + 1); break;
    case psCircle: FCanvas->Ellipse(X - H, Y - V, X + H + 1, Y + V + 1); break;
    case psTriangle:
      FCanvas->Polygon(std::vector<TPoint>{{X, Y - V}, {X + H, Y + V}, {X - H, Y + V}});
      break;
    case psDownTriangle:
      FCanvas->Polygon(std::vector<TPoint>{{X - H, Y - V}, {X + H, Y - V}, {X, Y + V}});
      break;
    case psDiamond:
      FCanvas->Polygon(std::vector<TPoint>{{X, Y - V}, {X + H, Y}, {X, Y + V}, {X - H, Y}});
      break;
  }
}

// ---------------------------------------------------------------------------
// Text

void TChartRenderer::UseFont(const TFont* Font) {
  // Fonts do not change while a chart is drawn: the one selected last is
  // still the canvas's.
  if (Font == FCurrentFont) return;
  FCanvas->Font()->Assign(const_cast<TFont*>(Font));
  FCanvas->Font()->SetOrientation(0);
  FCurrentFont = Font;
}

std::unordered_map<std::string, TPoint>& TChartRenderer::TextsOf(const TFont* Font) {
  for (const auto& [F, Texts] : FFontTexts)
    if (F == Font) return *Texts;
  UseFont(Font);
  const TFont* F = FCanvas->Font();
  std::string Key = typeid(*FCanvas).name();
  Key += '|';
  Key += F->Name();
  Key += '|';
  Key += std::to_string(std::lround(F->PixelHeight() * 64));
  Key += '|';
  Key += std::to_string(F->Style().Bits());
  auto& Fonts = FChart->FTextExtents;
  if (Fonts.size() >= 64 && !Fonts.contains(Key)) {  // fonts by the dozen stay bounded
    Fonts.clear();
    FFontTexts.clear();
  }
  auto* Texts = &Fonts[Key];
  FFontTexts.emplace_back(Font, Texts);
  return *Texts;
}

TPoint TChartRenderer::TextSize(const TFont* Font, const std::string& Text) {
  // Labels are measured several times while the axes are laid out, and a
  // chart is drawn again and again (each page of a report): each distinct
  // text is measured once, on the first drawing on that kind of canvas.
  static const std::string Sample = "Ag";
  const std::string& Measured = Text.empty() ? Sample : Text;
  auto& Texts = TextsOf(Font);
  if (auto It = Texts.find(Measured); It != Texts.end()) return It->second;
  UseFont(Font);
  const TPoint Size = FCanvas->TextExtent(Measured);
  if (Texts.size() > 8192) Texts.clear();  // charts of ever new texts stay bounded
  Texts.emplace(Measured, Size);
  return Size;
}

std::string TChartRenderer::Fit(const TFont* Font, const std::string& Text, int MaxWidth,
                                TPoint& Size) {
  Size = TextSize(Font, Text);
  if (Size.X <= MaxWidth) return Text;
  std::string Shown = Fit(Font, Text, MaxWidth);
  Size = TextSize(Font, Shown);
  return Shown;
}

std::string TChartRenderer::Fit(const TFont* Font, const std::string& Text, int MaxWidth) {
  return VynMath::Ellipsize(Text, MaxWidth,
                            [this, Font](const std::string& S) { return TextSize(Font, S).X; });
}

bool TChartRenderer::DrawTextUp(const TFont* Font, int X, int Y, const std::string& Text,
                                bool Optional) {
  if (Text.empty()) return false;
  const TPoint Size = TextSize(Font, Text);
  const TRect Box = {X, Y, X + Size.Y, Y + Size.X};
  if (Optional ? !FBoxes.TryAdd(Box) : (FBoxes.Add(Box), false)) return false;
  NoBrush();
  UseFont(Font);
  FCanvas->Font()->SetOrientation(900);
  FCanvas->SetTextAlign(TA_RIGHT | TA_TOP);
  FCanvas->TextOut(X, Y, Text);
  FCanvas->Font()->SetOrientation(0);
  return true;
}

TRect TChartRenderer::TurnedBox(TPoint Size, double Angle, bool AnchorRight) {
  const double A = Angle * std::numbers::pi / 180;
  // Along the text (D) and down its lines (N), in screen coordinates (y down).
  const double DX = std::cos(A), DY = -std::sin(A), NX = std::sin(A), NY = std::cos(A);
  const double W = (AnchorRight ? -1 : 1) * Size.X, H = Size.Y;
  const double X0 = -H / 2 * NX, Y0 = -H / 2 * NY;  // the top corner at the anchored end
  const double Xs[4] = {X0, X0 + H * NX, X0 + W * DX, X0 + W * DX + H * NX};
  const double Ys[4] = {Y0, Y0 + H * NY, Y0 + W * DY, Y0 + W * DY + H * NY};
  return {static_cast<int>(std::floor(*std::min_element(Xs, Xs + 4))),
          static_cast<int>(std::floor(*std::min_element(Ys, Ys + 4))),
          static_cast<int>(std::ceil(*std::max_element(Xs, Xs + 4))),
          static_cast<int>(std::ceil(*std::max_element(Ys, Ys + 4)))};
}

bool TChartRenderer::DrawTextTurned(const TFont* Font, TPoint Anchor, const std::string& Text,
                                    double Angle, bool AnchorRight, bool Optional) {
  if (Text.empty()) return false;
  const TPoint Size = TextSize(Font, Text);
  TRect Box = TurnedBox(Size, Angle, AnchorRight);
  Box = {Box.Left + Anchor.X, Box.Top + Anchor.Y, Box.Right + Anchor.X, Box.Bottom + Anchor.Y};
  if (Optional ? !FBoxes.TryAdd(Box) : (FBoxes.Add(Box), false)) return false;
  NoBrush();
  UseFont(Font);
  const double A = Angle * std::numbers::pi / 180;
  FCanvas->Font()->SetOrientation(RoundInt(Angle * 10));
  FCanvas->SetTextAlign((AnchorRight ? TA_RIGHT : TA_LEFT) | TA_TOP);
  FCanvas->TextOut(RoundInt(Anchor.X - Size.Y / 2.0 * std::sin(A)),
                   RoundInt(Anchor.Y - Size.Y / 2.0 * std::cos(A)), Text);
  FCanvas->Font()->SetOrientation(0);
  return true;
}

bool TChartRenderer::DrawText(const TFont* Font, int X, int Y, const std::string& Text,
                              bool Optional) {
  if (Text.empty()) return false;
  return DrawText(Font, X, Y, Text, TextSize(Font, Text), Optional);
}

bool TChartRenderer::DrawText(const TFont* Font, int X, int Y, const std::string& Text, TPoint Size,
                              bool Optional) {
  if (Text.empty()) return false;
  const TRect Box = {X, Y, X + Size.X, Y + Size.Y};
  if (Optional ? !FBoxes.TryAdd(Box) : (FBoxes.Add(Box), false)) return false;
  NoBrush();
  UseFont(Font);
  FCanvas->SetTextAlign(TA_LEFT | TA_TOP);
  FCanvas->TextOut(X, Y, Text);
  return true;
}

// ---------------------------------------------------------------------------
// Panel

void TChartRenderer::DrawPanel(TRect& R) {
  TCustomChart* C = FChart;
  const TVynShadow* Shadow = C->Shadow();
  const int Round = C->BorderRound();
  if (Shadow->Visible()) {
    const int HS = Shadow->HorizSize(), VS = Shadow->VertSize();
    TRect Body = R;
    Body.Right -= std::abs(HS);
    Body.Bottom -= std::abs(VS);
    if (HS < 0)
      std::swap(Body.Left, Body.Right), Body.Left = R.Left + std::abs(HS), Body.Right = R.Right;
    if (VS < 0) Body.Top = R.Top + std::abs(VS), Body.Bottom = R.Bottom;
    const TRect ShadowRect = {Body.Left + HS, Body.Top + VS, Body.Right + HS, Body.Bottom + VS};
    UseBrush(Shadow->Color());
    NoPen();
    if (Round > 0)
      FCanvas->RoundRect(ShadowRect.Left, ShadowRect.Top, ShadowRect.Right, ShadowRect.Bottom,
                         Round * 2, Round * 2);
    else
      FCanvas->FillRect(ShadowRect);
    R = Body;
  }
  const TVynGradient* G = C->Gradient();
  if (G->Visible() && Round == 0) {
    TColor A = G->StartColor(), B = G->EndColor();
    const bool Vertical = G->Direction() == gdTopBottom || G->Direction() == gdBottomTop;
    if (G->Direction() == gdBottomTop || G->Direction() == gdRightLeft) std::swap(A, B);
    FCanvas->GradientFill(R, A, B, Vertical ? gdVertical : gdHorizontal);
  } else {
    UseBrush(G->Visible() ? G->StartColor() : C->Color());
    if (Round > 0) {
      NoPen();
      FCanvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, Round * 2, Round * 2);
    } else {
      FCanvas->FillRect(R);
    }
  }
  if (!C->BackImageInside()) DrawBackImage(R);
  if (C->Border()->Visible()) {
    NoBrush();
    UsePen(C->Border());
    if (Round > 0)
      FCanvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, Round * 2, Round * 2);
    else
      FCanvas->Rectangle(R);
    R = Inflate(R, -C->Border()->Width());
  }
  auto Bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    const TColor Light = clWhite, Dark = RGB(0xA0, 0xA0, 0xA0);
    if (Cut == bvLowered)
      Frame3D(FCanvas, R, Dark, Light, C->BevelWidth());
    else if (Cut == bvRaised)
      Frame3D(FCanvas, R, Light, Dark, C->BevelWidth());
    else
      R = Inflate(R, -C->BevelWidth());
  };
  Bevel(C->BevelOuter());
  R = Inflate(R, -C->BorderWidth());
  Bevel(C->BevelInner());
}

void TChartRenderer::DrawBackImage(const TRect& R) {
  TGraphic* G = FChart->BackImage()->Graphic();
  if (!G || G->Empty()) return;
  G->SetTransparent(FChart->BackImageTransp());
  TCanvasState Saved(FCanvas);
  FCanvas->IntersectClipRect(R);
  switch (FChart->BackImageMode()) {
    case pbmStretch: FCanvas->StretchDraw(R, G); break;
    case pbmCenter:
      FCanvas->Draw(R.Left + (R.Width() - G->Width()) / 2, R.Top + (R.Height() - G->Height()) / 2, G);
      break;
    case pbmTile:
      for (int Y = R.Top; Y < R.Bottom; Y += std::max(1, G->Height()))
        for (int X = R.Left; X < R.Right; X += std::max(1, G->Width())) FCanvas->Draw(X, Y, G);
      break;
  }
}

void TChartRenderer::DrawTitle(TChartTitle* Title, TRect& Avail, bool Top) {
  if (!Title->Visible() || Title->Lines()->Count() == 0) return;
  std::vector<std::string> Lines;
  for (int I = 0; I < Title->Lines()->Count(); ++I)
    Lines.push_back(Fit(Title->Font(), Title->Lines()->Get(I), Avail.Width() - 8));
  const int LineH = TextSize(Title->Font(), "Ag").Y;
  const int Height = LineH * static_cast<int>(Lines.size());
  if (Height + 4 > Avail.Height()) return;
  int Y = Top ? Avail.Top : Avail.Bottom - Height;
  int MaxW = 0;
  for (const std::string& L : Lines) MaxW = std::max(MaxW, TextSize(Title->Font(), L).X);
  auto XOf = [&](int W) {
    switch (Title->Alignment()) {
      case taLeftJustify: return Avail.Left + 4;
      case taRightJustify: return Avail.Right - 4 - W;
      case taCenter: break;
    }
    return Avail.Left + (Avail.Width() - W) / 2;
  };
  const TRect Back = {XOf(MaxW) - 4, Y - 2, XOf(MaxW) + MaxW + 4, Y + Height + 2};
  if (Title->Brush()->Style() != bsClear) {
    UseBrush(Title->Brush()->Color());
    FCanvas->FillRect(Back);
  }
  if (Title->Frame()->Visible()) {
    NoBrush();
    UsePen(Title->Frame());
    FCanvas->Rectangle(Back);
  }
  for (const std::string& L : Lines) {
    DrawText(Title->Font(), XOf(TextSize(Title->Font(), L).X), Y, L, false);
    Y += LineH;
  }
  if (Top)
    Avail.Top += Height + Gap;
  else
    Avail.Bottom -= Height + Gap;
}

// ---------------------------------------------------------------------------
// Legend

void TChartRenderer::CollectLegend() {
  FLegendItems.clear();
  TChartLegend* L = FChart->Legend();
  if (!L->Visible()) return;
  std::vector<TChartSeries*> Listed;
  for (TChartSeries* S : FShown)
    if (S->ShowInLegend()) Listed.push_back(S);
  if (Listed.empty()) return;
  TLegendStyle Style = L->LegendStyle();
  if (Style == lsAuto)
    Style = Listed.size() == 1 && Listed[0]->LegendShowsValues() ? lsValues : lsSeries;
  int Index = 0;
  auto Add = [&](std::string Text, TColor Color, bool Line) {
    if (FChart->OnGetLegendText) FChart->OnGetLegendText(FChart, Style, Index, Text);
    ++Index;
    FLegendItems.push_back({std::move(Text), Color, Line});
  };
  if (Style == lsValues) {
    TChartSeries* S = Listed[0];
    for (int I = FirstPoint(S); I < LastPoint(S); ++I) {
      if (!HasValue(S, I)) continue;  // a missing slice has no entry
      std::string Text = S->Label(I);
      if (Text.empty()) Text = VynMath::FormatValue(S->YValue(I), 0.01);
      Add(Text, S->ValueColor(I), false);
    }
  } else {
    for (TChartSeries* S : Listed) {
      std::string Text = S->Title().empty() ? S->Name() : S->Title();
      if (Text.empty()) Text = "Series " + IntToStr(Index + 1);
      if (Style == lsLastValues) {
        int Last = S->Count() - 1;
        while (Last >= 0 && !HasValue(S, Last)) --Last;
        if (Last >= 0) Text += " " + VynMath::FormatValue(S->YValue(Last), 0.01);
      }
      const bool Line = dynamic_cast<TVynLineSeries*>(S) && !dynamic_cast<TVynAreaSeries*>(S) &&
                        !dynamic_cast<TVynPointSeries*>(S);
      Add(Text, S->DisplayColor(), Line);
    }
  }
  if (L->Inverted()) std::reverse(FLegendItems.begin(), FLegendItems.end());
  // Where each text parts from its nearest neighbours in sorted order is
  // where it parts from all the others.
  std::vector<std::size_t> Order(FLegendItems.size());
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [this](std::size_t A, std::size_t B) {
    return FLegendItems[A].Text < FLegendItems[B].Text;
  });
  for (std::size_t I = 1; I < Order.size(); ++I) {
    TLegendItem& A = FLegendItems[Order[I - 1]];
    TLegendItem& B = FLegendItems[Order[I]];
    const auto Diff = std::mismatch(A.Text.begin(), A.Text.end(), B.Text.begin(), B.Text.end());
    const auto Same = static_cast<std::size_t>(Diff.first - A.Text.begin());
    A.Distinct = std::max(A.Distinct, Same);
    B.Distinct = std::max(B.Distinct, Same);
  }
}

std::string TChartRenderer::FitLegendText(const TFont* Font, const TLegendItem& Item, int MaxWidth) {
  const std::string& Text = Item.Text;
  const std::string Head = Fit(Font, Text, MaxWidth);
  // Cut at the end unless that hides what tells the entry apart ("Sales of
  // store 1..." for store 1 and store 12 alike).
  if (Head == Text || Head.size() <= 3 || Head.size() - 3 > Item.Distinct) return Head;
  // Keep the word where the text parts from the others, and what follows it.
  std::size_t From = std::min(Item.Distinct, Text.size() - 1);
  std::size_t Word = From;
  while (Word > 0 && Text[Word - 1] != ' ') --Word;
  From = Word > 0 ? Word : From;
  while (From > 0 && (static_cast<unsigned char>(Text[From]) & 0xC0) == 0x80) --From;
  static const std::string Dots = "...";
  const std::string Tail = Text.substr(From);
  const int TailW = TextSize(Font, Tail).X;
  if (TextSize(Font, Dots).X + TailW > MaxWidth)
    return Dots + Fit(Font, Tail, MaxWidth - TextSize(Font, Dots).X);
  // The room left goes to the start, which says what the entries are.
  const std::string Start = Fit(Font, Text.substr(0, From), MaxWidth - TailW);
  return (Start.empty() ? Dots : Start) + Tail;
}

void TChartRenderer::PlaceLegend(TRect& Avail) {
  FLegendRect = {};
  FLegendVisibleItems = 0;
  if (FLegendItems.empty()) return;
  TChartLegend* L = FChart->Legend();
  const TFont* Font = L->Font();
  const int TextH = TextSize(Font, "Ag").Y;
  FLegendLineHeight = TextH + 4;
  const int Symbol = std::max(10, TextH * 3 / 4);
  const int Overhead = 8 + Symbol + 6 + 8;
  const int Count = static_cast<int>(FLegendItems.size());
  // Shows the first Shown entries; the rest are counted in a last entry.
  auto Keep = [&](int Shown) {
    FLegendItems.resize(static_cast<std::size_t>(Shown));
    if (Shown < Count)
      FLegendItems.push_back({"+ " + IntToStr(Count - Shown) + " more", clNone, false, true});
    FLegendVisibleItems = static_cast<int>(FLegendItems.size());
  };
  const bool Side = L->Alignment() == laLeft || L->Alignment() == laRight;
  if (Side) {
    // Entries fill columns top to bottom, in as many columns as they need
    // while each still has room for a few characters.
    const int MaxWidth = Avail.Width() * L->MaxWidthPercent() / 100;
    const int Rows = (Avail.Height() - 8) / FLegendLineHeight;
    const int Column = Symbol + 6 + 8;  // a column's room besides its text
    const int MinText = TextSize(Font, "000000").X;
    if (MaxWidth - Overhead < 20 || Rows <= 0) return;
    int Columns = (Count + Rows - 1) / Rows;
    const int Most = std::max(1, (MaxWidth - 8) / (Column + MinText));
    if (Columns > Most) {
      Columns = Most;
      Keep(Columns * Rows - 1);
    } else {
      Keep(Count);
    }
    const int MaxText = (MaxWidth - 8) / Columns - Column;
    int TextW = 0;
    for (TLegendItem& It : FLegendItems) {
      if (!It.More) It.Text = FitLegendText(Font, It, MaxText);
      TextW = std::max(TextW, TextSize(Font, It.Text).X);
    }
    FLegendRows = (FLegendVisibleItems + Columns - 1) / Columns;
    FLegendColumnWidth = Column + TextW;
    const int W = 8 + Columns * FLegendColumnWidth, H = FLegendRows * FLegendLineHeight + 8;
    const int Top = Avail.Top + std::max(0, (Avail.Height() - H) / 2);
    if (L->Alignment() == laRight) {
      FLegendRect = {Avail.Right - W, Top, Avail.Right, Top + H};
      Avail.Right -= W + Gap;
    } else {
      FLegendRect = {Avail.Left, Top, Avail.Left + W, Top + H};
      Avail.Left += W + Gap;
    }
  } else {
    // Items flow in rows; at most a third of the height.
    const int MaxText = Avail.Width() - Overhead - 8;
    if (MaxText < 20) return;
    for (TLegendItem& It : FLegendItems) It.Text = FitLegendText(Font, It, MaxText);
    const int MaxRows = std::max(1, (Avail.Height() / 3) / FLegendLineHeight);
    auto Width = [&](const std::string& Text) { return Symbol + 6 + TextSize(Font, Text).X + 16; };
    // Lays out the first Limit entries, then After when given: how many of
    // the entries the rows hold, -1 when After does not follow them.
    int Rows = 1, RowW = 0;
    auto Flow = [&](int Limit, const std::string* After) {
      int X = 0;
      Rows = 1;
      RowW = 0;
      auto Place = [&](int W) {
        if (X > 0 && X + W > Avail.Width() - 8) {
          if (Rows == MaxRows) return false;
          ++Rows;
          X = 0;
        }
        X += W;
        RowW = std::max(RowW, X);
        return true;
      };
      for (int I = 0; I < Limit; ++I)
        if (!Place(Width(FLegendItems[static_cast<std::size_t>(I)].Text))) return I;
      return After && !Place(Width(*After)) ? -1 : Limit;
    };
    int Shown = Flow(Count, nullptr);
    // Too many: give back entries until the count of the others follows.
    while (Shown < Count && Shown > 0) {
      const std::string More = "+ " + IntToStr(Count - Shown) + " more";
      if (Flow(Shown, &More) == Shown) break;
      --Shown;
    }
    Keep(Shown);
    Flow(FLegendVisibleItems, nullptr);
    const int H = Rows * FLegendLineHeight + 8;
    const int Left = Avail.Left + (Avail.Width() - RowW - 8) / 2;
    if (L->Alignment() == laBottom) {
      FLegendRect = {Left, Avail.Bottom - H, Left + RowW + 8, Avail.Bottom};
      Avail.Bottom -= H + Gap;
    } else {
      FLegendRect = {Left, Avail.Top, Left + RowW + 8, Avail.Top + H};
      Avail.Top += H + Gap;
    }
  }
  if (FChart->OnGetLegendRect) FChart->OnGetLegendRect(FChart, FLegendRect);
}

void TChartRenderer::DrawLegend() {
  if (FLegendVisibleItems <= 0 || FLegendRect.IsEmpty()) return;
  TChartLegend* L = FChart->Legend();
  const TFont* Font = L->Font();
  if (L->Brush()->Style() != bsClear) {
    UseBrush(L->Brush()->Color());
    FCanvas->FillRect(FLegendRect);
  }
  if (L->Frame()->Visible()) {
    NoBrush();
    UsePen(L->Frame());
    FCanvas->Rectangle(FLegendRect);
  }
  const int TextH = TextSize(Font, "Ag").Y;
  const int Symbol = std::max(10, TextH * 3 / 4);
  const bool Side = L->Alignment() == laLeft || L->Alignment() == laRight;
  int X = FLegendRect.Left + 8, Y = FLegendRect.Top + 4;
  for (int I = 0; I < FLegendVisibleItems; ++I) {
    const TLegendItem& It = FLegendItems[static_cast<std::size_t>(I)];
    const int W = Symbol + 6 + TextSize(Font, It.Text).X + 16;
    if (Side) {
      X = FLegendRect.Left + 8 + I / FLegendRows * FLegendColumnWidth;
      Y = FLegendRect.Top + 4 + I % FLegendRows * FLegendLineHeight;
    } else if (X > FLegendRect.Left + 8 && X + W > FLegendRect.Right) {
      X = FLegendRect.Left + 8;
      Y += FLegendLineHeight;
    }
    int TextX = X + Symbol + 6, TextY = Y + 2, SymbolX = X;
    if (FChart->OnGetLegendPos) FChart->OnGetLegendPos(FChart, I, TextX, TextY, SymbolX);
    const int SymTop = TextY + (TextH - Symbol) / 2;
    if (It.More) {
      // no symbol: it stands for no one series or slice
    } else if (It.Line) {
      UsePen(nullptr, It.Color, 3);
      FCanvas->Pen()->SetStyle(psSolid);
      FCanvas->MoveTo(SymbolX, SymTop + Symbol / 2);
      FCanvas->LineTo(SymbolX + Symbol, SymTop + Symbol / 2);
    } else {
      UseBrush(It.Color);
      FCanvas->FillRect({SymbolX, SymTop, SymbolX + Symbol, SymTop + Symbol});
    }
    DrawText(Font, TextX, TextY, It.Text, true);
    if (!Side) X += W;
  }
}

// ---------------------------------------------------------------------------
// Axes

void TChartRenderer::GatherExtents() {
  for (TAxisInfo& I : FInfo) I = TAxisInfo{};
  for (TChartSeries* S : FShown) {
    if (!S->UsesAxes()) continue;
    FAnyAxes = true;
    TAxisInfo& Cat = Info(CategoryAxis(S));
    TAxisInfo& Val = Info(ValueAxis(S));
    Cat.Used = Val.Used = true;
    const int First = FirstPoint(S), Last = LastPoint(S);
    if (First >= Last) {
      if (!S->HasXValues()) Cat.EmptyCategories = true;
      continue;
    }
    const bool Stacked100 = [&] {
      int Slot, Slots;
      TMultiBar Mode;
      if (auto* B = dynamic_cast<TVynBarSeries*>(S))
        return BarSlot(B, Slot, Slots, Mode), Mode == mbStacked100;
      return false;
    }();
    const bool Stacked = [&] {
      int Slot, Slots;
      TMultiBar Mode;
      if (auto* B = dynamic_cast<TVynBarSeries*>(S))
        return BarSlot(B, Slot, Slots, Mode), Mode == mbStacked;
      if (auto* A = dynamic_cast<TVynAreaSeries*>(S)) return A->MultiArea() == maStacked;
      return false;
    }();
    const bool IsBar = dynamic_cast<TVynBarSeries*>(S) != nullptr;
    const bool IsArea = dynamic_cast<TVynAreaSeries*>(S) != nullptr;
    double CMin = INFINITY, CMax = -INFINITY, VMin = INFINITY, VMax = -INFINITY;
    for (int I = First; I < Last; ++I) {
      // A NULL keeps its category on the axis but adds no value.
      const double X = S->XValue(I);
      if (!std::isfinite(X)) continue;
      if (X != std::floor(X)) Cat.TimeOfDay = true;
      CMin = std::min(CMin, X);
      CMax = std::max(CMax, X);
      if (!HasValue(S, I)) continue;
      double Y = S->YValue(I);
      double Base = 0;
      if (Stacked100) {
        const double Total = StackTotal(S, I);
        Base = Total > 0 ? StackBase(S, I, Y) * 100 / Total : 0;
        Y = Total > 0 ? Y * 100 / Total : 0;
      } else if (Stacked) {
        Base = StackBase(S, I, Y);
      }
      VMin = std::min({VMin, Base + Y, IsBar || Stacked ? Base : Base + Y});
      VMax = std::max({VMax, Base + Y, IsBar || Stacked ? Base : Base + Y});
      if (Base + Y > 0) Val.MinPositive = std::min(Val.MinPositive, Base + Y);
    }
    if (!(CMin <= CMax)) continue;
    if (!(VMin <= VMax)) {
      // Only NULLs: the value axis keeps the range of the other series.
    } else if (IsBar || IsArea) {
      VMin = std::min(VMin, 0.0);
      VMax = std::max(VMax, 0.0);
    } else {
      // Lines and points keep a little room so that no point sits on a frame.
      const double Room = (VMax - VMin) * 0.04;
      VMin -= Room;
      VMax += Room;
    }
    if (!S->HasXValues()) {
      // Categories get half a slot on either side.
      CMin -= 0.5;
      CMax += 0.5;
    } else if (!IsBar) {
      const double Room = (CMax - CMin) * 0.04;
      CMin -= Room;
      CMax += Room;
    } else {
      const double Half = BarUnit(static_cast<TVynBarSeries*>(S)) / 2;
      CMin -= Half;
      CMax += Half;
    }
    Cat.Min = std::min(Cat.Min, CMin);
    Cat.Max = std::max(Cat.Max, CMax);
    if (VMin <= VMax) {
      Val.Min = std::min(Val.Min, VMin);
      Val.Max = std::max(Val.Max, VMax);
    }
    Val.Numeric = true;
    if (!S->HasXValues()) {
      Cat.Category = true;
      if (!Cat.LabelSeries) Cat.LabelSeries = S;
    } else {
      Cat.Numeric = true;
      if (S->XValues()->DateTime()) Cat.DateTime = true;
    }
  }
  // An axis that some series reads numbers along shows numbers; one that
  // only empty series name categories on shows none.
  for (TChartAxis* A :
       {FChart->BottomAxis(), FChart->LeftAxis(), FChart->RightAxis(), FChart->TopAxis()})
    if (A->Logarithmic()) Info(A).DateTime = false;
  for (TAxisInfo& I : FInfo) {
    if (I.Numeric) I.Category = false;
    if (I.Numeric || I.Category) I.EmptyCategories = false;
  }
}

const std::vector<std::pair<double, std::string>>& TChartRenderer::AxisLabels(TChartAxis* Axis) {
  TAxisInfo& I = Info(Axis);
  auto& Labels = I.Labels;
  using TFor = TAxisInfo::TLabelsFor;
  const TAxisScale& Scale = Axis->State().Scale;
  // The layout asks again and again; without handlers to ask as well, the
  // answer only changes with the scale.
  const bool Handled = FChart->OnGetAxisLabel || FChart->OnGetNextAxisLabel;
  if (I.EmptyCategories) {
    Labels.clear();
    I.LabelsFor = TFor::Nothing;
    return Labels;
  }
  if (I.Category && I.LabelSeries && Axis->LabelStyle() != talValue) {
    if (I.LabelsFor == TFor::Categories && !Handled) return Labels;
    Labels.clear();
    const TChartSeries* S = I.LabelSeries;
    // Points are numbered only in a series that names none of them: a NULL
    // name among named ones (a region not known) stays blank, not "3".
    bool Named = false;
    for (int K = FirstPoint(S); K < LastPoint(S) && !Named; ++K) Named = !S->Label(K).empty();
    for (int K = FirstPoint(S); K < LastPoint(S); ++K) {
      std::string Text = S->Label(K);
      if (Text.empty() && !Named) Text = VynMath::FormatValue(S->XValue(K) + 1, 1);
      if (FChart->OnGetAxisLabel) FChart->OnGetAxisLabel(Axis, const_cast<TChartSeries*>(S), K, Text);
      Labels.emplace_back(S->XValue(K), std::move(Text));
    }
    I.LabelsFor = TFor::Categories;
    return Labels;
  }
  if (I.LabelsFor == TFor::Scale && !Handled && !I.DateTime && I.LabelsTicks == Scale.Ticks &&
      I.LabelsIncrement == Scale.Increment)
    return Labels;
  std::vector<double> Values;
  Values.reserve(Scale.Ticks.size());
  for (double V : Scale.Ticks) {
    bool Stop = false;
    if (FChart->OnGetNextAxisLabel)
      FChart->OnGetNextAxisLabel(Axis, static_cast<int>(Values.size()), V, Stop);
    if (Stop) break;
    Values.push_back(V);
  }
  // One format for the whole axis; a logarithmic one needs the decimals of its smallest value.
  const double Increment =
      Axis->Logarithmic() ? std::min(1.0, Values.empty() ? 1.0 : Values.front()) : Scale.Increment;
  if (I.DateTime || I.Formatted.empty() || I.FormattedValues != Values ||
      I.FormattedIncrement != Increment) {
    I.Formatted = FormatAxisValues(Axis, Values, Increment, I.DateTime ? &I.TimeStep : nullptr);
    I.FormattedValues = Values;
    I.FormattedIncrement = Increment;
  }
  Labels.clear();
  for (std::size_t K = 0; K < Values.size(); ++K) {
    std::string Text = I.Formatted[K];
    if (FChart->OnGetAxisLabel) FChart->OnGetAxisLabel(Axis, nullptr, -1, Text);
    Labels.emplace_back(Values[K], std::move(Text));
  }
  I.LabelsFor = TFor::Scale;
  I.LabelsTicks = Scale.Ticks;
  I.LabelsIncrement = Scale.Increment;
  return Labels;
}

std::vector<std::string> TChartRenderer::FormatAxisValues(TChartAxis* Axis,
                                                          const std::vector<double>& Values,
                                                          double Increment,
                                                          const VynMath::TDateTimeStep* TimeStep) {
  std::vector<std::string> Texts;
  // The default, not C: a report sets it to its Locale while it prints.
  const TFormatLocale& Locale = DefaultFormatLocale();
  if (TimeStep) {
    const bool Default = Axis->DateTimeFormat().empty();
    const std::string Pattern =
        Default ? VynMath::DateTimeStepFormat(*TimeStep) : Axis->DateTimeFormat();
    // Hours by default show their time, and midnight the day it begins, so
    // that hours over several days tell which day they are on.
    const bool Clock = Default && (TimeStep->Unit == VynMath::TDateTimeUnit::Hour ||
                                   TimeStep->Unit == VynMath::TDateTimeUnit::Minute);
    // Days and weeks by default show the year where a new one begins, so
    // that dates across the year's end tell which year they are in.
    const bool Days = Default && (TimeStep->Unit == VynMath::TDateTimeUnit::Day ||
                                  TimeStep->Unit == VynMath::TDateTimeUnit::Week);
    int Year = 0;
    for (double V : Values) {
      const bool Midnight = Clock && std::fabs(V - std::round(V)) < 1e-6;
      bool NewYear = false;
      if (Days && std::isfinite(V) && std::fabs(V) < 3e6) {
        const int Now = DecodeDateTime(V).Year;
        NewYear = Year != 0 && Now != Year;
        Year = Now;
      }
      try {
        Texts.push_back(
            FormatDateTime(Midnight  ? VynMath::DateTimeStepFormat({VynMath::TDateTimeUnit::Day, 1})
                           : NewYear ? Pattern + " yyyy"
                                     : Pattern,
                           V, Locale));
      } catch (const EConvertError&) {
        // A value an OnGetNextAxisLabel handler moved outside the calendar.
        Texts.push_back(VynMath::FormatValue(V, Increment));
      }
    }
    return Texts;
  }
  if (Axis->AxisValuesFormat().empty()) return VynMath::FormatValues(Values, Increment);
  for (double V : Values) Texts.push_back(FormatFloat(Axis->AxisValuesFormat(), V, Locale));
  return Texts;
}

void TChartRenderer::ScaleTimeAxis(TChartAxis* Axis, double Lo, double Hi, int Length) {
  TAxisInfo& I = Info(Axis);
  TAxisScale& Scale = Axis->MutableState().Scale;
  if (!(Hi > Lo)) Lo -= 0.5, Hi += 0.5;  // one date: the day around it
  const TTurn Turn(LabelAngle(Axis));
  const int MaxTicks = std::max(2, Length / 8);
  const double PixelsPerDay = Length / (Hi - Lo);
  constexpr int LabelGap = 6;
  // A range too long for even the longest step stays without ticks.
  Scale = VynMath::DateTimeScale(Lo, Hi, VynMath::DateTimeSteps().back(), MaxTicks);
  // The shortest step whose labels, as drawn, keep a gap between neighbours
  // and differ from them; failing all, the longest.
  for (const VynMath::TDateTimeStep& Step : VynMath::DateTimeSteps()) {
    if ((Hi - Lo) / VynMath::StepDays(Step) > MaxTicks) continue;
    // Dates without a time of day are labelled by the day at least: two
    // days' sales read "05 May, 06 May", not "00:00 06:00 ...".
    if (!I.TimeOfDay && VynMath::StepDays(Step) < 1) continue;
    I.TimeStep = Step;
    Scale = VynMath::DateTimeScale(Lo, Hi, Step, MaxTicks);
    const std::vector<std::string> Texts =
        FormatAxisValues(Axis, Scale.Ticks, Scale.Increment, &Step);
    // A pattern without the step's unit ("dd mmm" at hours) would repeat a label.
    if (std::adjacent_find(Texts.begin(), Texts.end()) != Texts.end()) continue;
    int Extent = 0;
    for (const std::string& Text : Texts) {
      const TPoint Size =
          TextSize(Axis->LabelsFont(), Fit(Axis->LabelsFont(), Text, LabelMaxWidth(Axis)));
      Extent = std::max(Extent, Axis->Horizontal() ? Turn.Along(Size) : Turn.Across(Size));
    }
    double Spacing = INFINITY;
    for (std::size_t K = 1; K < Scale.Ticks.size(); ++K)
      Spacing = std::min(Spacing, (Scale.Ticks[K] - Scale.Ticks[K - 1]) * PixelsPerDay);
    if (Spacing >= Extent + LabelGap) return;
  }
}

int TChartRenderer::LabelMaxWidth(TChartAxis* Axis) {
  return Info(Axis).Category ? FLabelMaxWidth : FValueLabelMaxWidth;
}

int TChartRenderer::TurnedLabelRoom(TChartAxis* Axis, int Limit) {
  const TTurn Turn(LabelAngle(Axis));
  int Room = TextSize(Axis->LabelsFont(), "Ag").Y;
  for (const auto& [V, Text] : AxisLabels(Axis))
    Room = std::max(Room, Turn.Across(TextSize(Axis->LabelsFont(),
                                               Fit(Axis->LabelsFont(), Text, LabelMaxWidth(Axis)))));
  return std::min(Room, Limit);
}

int TChartRenderer::WidestLabel(TChartAxis* Axis) {
  const auto& Labels = AxisLabels(Axis);
  const TAxisInfo& I = Info(Axis);
  const TTurn Turn(LabelAngle(Axis));
  auto Width = [&](const std::string& Text) {
    return Turn.Along(
        TextSize(Axis->LabelsFont(), Fit(Axis->LabelsFont(), Text, LabelMaxWidth(Axis))));
  };
  int Widest = 0;
  // Names (categories, dates with month names, what a handler gives) are all
  // measured: their lengths in bytes say little of their widths ("WWW"
  // against "iiiii", a Thai name of three bytes a letter against a Latin one).
  if (I.LabelsFor != TAxisInfo::TLabelsFor::Scale || I.DateTime || FChart->OnGetAxisLabel ||
      FChart->OnGetNextAxisLabel) {
    for (const auto& [V, Text] : Labels) Widest = std::max(Widest, Width(Text));
    return Widest;
  }
  // Numbers differ in their digits, which are all one width: measuring the
  // longest few texts (the first of equal lengths) finds the widest without
  // shaping every label.
  constexpr std::size_t Few = 3;
  std::array<const std::string*, Few> Longest{};
  std::size_t Count = 0;
  for (const auto& [V, Text] : Labels) {
    std::size_t At = Count;
    while (At > 0 && Longest[At - 1]->size() < Text.size()) --At;
    if (At == Few) continue;
    Count = std::min(Count + 1, Few);
    for (std::size_t K = Count - 1; K > At; --K) Longest[K] = Longest[K - 1];
    Longest[At] = &Text;
  }
  for (std::size_t K = 0; K < Count; ++K) Widest = std::max(Widest, Width(*Longest[K]));
  return Widest;
}

void TChartRenderer::ScaleAxis(TChartAxis* Axis, int Start, int End, int LabelSize, int LabelClear) {
  const TAxisInfo& I = Info(Axis);
  TAxisScaleState& S = Axis->MutableState();
  S.Valid = true;
  S.StartPos = Start;
  S.EndPos = End;
  S.Inverted = Axis->Inverted();
  S.Logarithmic = Axis->Logarithmic();
  const int Length = std::abs(End - Start);
  // A step the form gives is kept while its labels clear each other; one the
  // axis chooses leaves them room to spare.
  const int Room = Axis->Increment() > 0 ? LabelClear : LabelSize;
  const int MaxTicks = std::clamp(Length / std::max(1, Room), 2, 12);
  double Lo = I.Min, Hi = I.Max;
  if (!(Lo <= Hi)) Lo = 0, Hi = 1;
  if (I.DateTime) {
    if (!Axis->Automatic()) Lo = Axis->Minimum(), Hi = Axis->Maximum();
    ScaleTimeAxis(Axis, Lo, Hi, Length);
  } else if (!Axis->Automatic()) {
    S.Scale = Axis->Logarithmic() ? VynMath::LogScale(Axis->Minimum(), Axis->Maximum())
                                  : VynMath::FixedScale(Axis->Minimum(), Axis->Maximum(),
                                                        Axis->Increment(), MaxTicks);
  } else if (Axis->Logarithmic()) {
    // Zero baselines of bars and areas have no place on a logarithmic scale.
    S.Scale = VynMath::LogScale(std::isfinite(I.MinPositive) ? I.MinPositive : Lo, Hi);
  } else if (I.Category) {
    S.Scale = VynMath::FixedScale(Lo, Hi, 1, 100000);
  } else {
    S.Scale = VynMath::NiceScale(Lo, Hi, MaxTicks);
    const double Finest = MaskStep(Axis->AxisValuesFormat());
    if (Axis->Increment() > 0) {
      S.Scale = VynMath::FixedScale(S.Scale.Minimum, S.Scale.Maximum, Axis->Increment(), MaxTicks);
    } else if (S.Scale.Increment < Finest * (1 - 1e-9)) {
      // A step finer than the mask prints would label ticks alike: "0, 0,
      // 1, 1" under '#,##0' for a count of 0 to 3, or an empty chart's 0..1.
      S.Scale = VynMath::FixedScale(std::floor(S.Scale.Minimum / Finest) * Finest,
                                    std::ceil(S.Scale.Maximum / Finest) * Finest, Finest, MaxTicks);
    }
  }
}

bool TChartRenderer::FitCategoryLabels(TChartAxis* Axis, int Length, const TRect& Avail) {
  TAxisInfo& I = Info(Axis);
  if (!I.Category || !I.Used || !Axis->Labels() || !(I.Max > I.Min)) return false;
  if (!I.LabelsMeasured) {
    // Measured as they are drawn: each cut to the widest a label may be.
    // The texts do not change between the layout's passes.
    I.LabelsMeasured = true;
    const TFont* Font = Axis->LabelsFont();
    for (const auto& [V, Text] : AxisLabels(Axis)) {
      const int Whole = TextSize(Font, Text).X;
      I.LabelAt.push_back(V);
      I.LabelWidths.push_back(
          Whole <= FLabelMaxWidth ? Whole : TextSize(Font, Fit(Font, Text, FLabelMaxWidth)).X);
      I.LongestLabel = std::max(I.LongestLabel, Whole);
    }
  }
  if (I.LabelAt.empty()) return false;
  const double Unit = Length / (I.Max - I.Min);
  double Spacing = INFINITY;
  for (std::size_t K = 1; K < I.LabelAt.size(); ++K)
    Spacing = std::min(Spacing, std::fabs(I.LabelAt[K] - I.LabelAt[K - 1]) * Unit);
  const int Height = TextSize(Axis->LabelsFont(), "Ag").Y;
  constexpr int LabelGap = 4;
  if (Axis->Horizontal() && LabelAngle(Axis) != 0) {
    // Labels at an angle of their own keep it and only thin out.
    const TTurn Turn(LabelAngle(Axis));
    int Along = 0;
    for (int W : I.LabelWidths) Along = std::max(Along, Turn.Along({W, Height}));
    I.LabelStep = Spacing > 0 && std::isfinite(Spacing)
                      ? std::max(1, static_cast<int>(std::ceil((Along + LabelGap) / Spacing - 1e-9)))
                      : 1;
    return false;
  }
  if (!Axis->Horizontal()) {
    // Labels stacked beside a vertical axis can only thin out: each needs its line's height.
    I.LabelStep = VynMath::FitLabels({Height, Height}, Spacing, Height, 0).Step;
    return false;
  }
  const VynMath::TLabelFit Fit = VynMath::FitLabels(I.LabelWidths, Spacing, Height, LabelGap);
  if (!Fit.Rotated) return false;  // labels that turned in an earlier pass stay turned
  I.LabelStep = Fit.Step;
  if (I.VerticalLabels) return false;
  // Turned labels take the room of their longest text, at most a third of the height.
  I.VerticalLabels = true;
  I.LabelRoom = std::min(I.LongestLabel, std::max(40, Avail.Height() / 3));
  return true;
}

void TChartRenderer::LayoutAxes(TRect Avail) {
  TChartAxis* Bottom = FChart->BottomAxis();
  TChartAxis* Left = FChart->LeftAxis();
  TChartAxis* Right = FChart->RightAxis();
  TChartAxis* Top = FChart->TopAxis();
  const bool Show = FChart->AxisVisible();
  auto Shown = [&](TChartAxis* A) { return Show && A->Visible() && Info(A).Used; };
  const int BottomH = TextSize(Bottom->LabelsFont(), "Ag").Y;
  const int LeftH = TextSize(Left->LabelsFont(), "Ag").Y;
  FLabelMaxWidth = std::max(30, Avail.Width() / 4);
  FValueLabelMaxWidth = std::max(30, Avail.Width() / 2);
  for (TChartAxis* A : {Bottom, Top}) {
    TAxisInfo& I = Info(A);
    I.VerticalLabels = false;
    I.LabelStep = 1;
    I.LabelRoom = A->Labels() ? BottomH : 0;
  }

  // Depth of the 3D view, taken off the plot's width and height.
  FDepth = 0;
  if (FChart->View3D()) {
    const double Angle = FChart->View3DOptions()->OrthoAngle() * std::numbers::pi / 180;
    FCos = std::cos(Angle);
    FSin = std::sin(Angle);
    FDepth = std::min(Avail.Width(), Avail.Height()) * FChart->Chart3DPercent() / 200;
  }
  TRect P = Avail;
  P.Right -= DepthX(FDepth);
  P.Top -= DepthY(FDepth);

  // Room for marks above the highest bar or point.
  for (TChartSeries* S : FShown)
    if (S->UsesAxes() && S->Marks()->Visible()) {
      const int MarkH = TextSize(S->Marks()->Font(), "Ag").Y + 6 + S->Marks()->ArrowLength();
      if (IsHorizontalBar(S)) {
        int MarkW = 0;
        for (int I = FirstPoint(S); I < LastPoint(S); ++I)
          if (HasValue(S, I)) MarkW = std::max(MarkW, TextSize(S->Marks()->Font(), S->MarkText(I)).X);
        MarkW = std::min(MarkW + 8 + S->Marks()->ArrowLength(), Avail.Width() / 4);
        P.Right = std::min(P.Right, Avail.Right - DepthX(FDepth) - MarkW);
      } else
        P.Top = std::max(P.Top, Avail.Top - DepthY(FDepth) + MarkH);
    }

  auto TitleRoom = [&](TChartAxis* A) {
    return A->Title()->Caption().empty() ? 0 : TextSize(A->Title()->Font(), "Ag").Y + 4;
  };
  // Vertical axis titles sit above their axis, clear of the top label.
  for (TChartAxis* A : {Left, Right})
    if (Shown(A) && TitleRoom(A) > 0)
      P.Top = std::max(P.Top, Avail.Top - DepthY(FDepth) + TitleRoom(A) + LeftH / 2 + 2);
  // Vertical axes: scale first on the full height, then take the label width;
  // once the plot's width is known, the category labels below or above it
  // lie flat or turn, which changes the height again.
  for (int Pass = 0;; ++Pass) {
    TRect Q = P;
    if (Shown(Bottom))
      Q.Bottom -= Bottom->TickLength() + 3 + Info(Bottom).LabelRoom + TitleRoom(Bottom);
    if (Shown(Top)) Q.Top += Top->TickLength() + 3 + Info(Top).LabelRoom + TitleRoom(Top);
    for (TChartAxis* A : {Left, Right}) {
      if (!Info(A).Used) continue;
      ScaleAxis(A, Q.Bottom, Q.Top, LeftH * 2, LeftH + Gap / 2);
      int LabelW = 0;
      if (Shown(A) && A->Labels()) LabelW = WidestLabel(A);
      const int Room = Shown(A) ? A->TickLength() + 4 + LabelW + TitleRoom(A) : 0;
      if (A == Left)
        Q.Left = P.Left + Room;
      else
        Q.Right = P.Right - Room;
    }
    for (TChartAxis* A : {Bottom, Top}) {
      if (!Info(A).Used) continue;
      int LabelW = 60;
      if (!Info(A).Category) {
        ScaleAxis(A, Q.Left, Q.Right, 60, 60);
        LabelW = WidestLabel(A);
      }
      ScaleAxis(A, Q.Left, Q.Right, LabelW + 16, LabelW + Gap);
    }
    bool Changed = false;
    for (TChartAxis* A : {Bottom, Top}) Changed = FitCategoryLabels(A, Q.Width(), Avail) || Changed;
    for (TChartAxis* A : {Bottom, Top}) {
      if (!Info(A).Used || !A->Labels() || LabelAngle(A) == 0) continue;
      const int Room = TurnedLabelRoom(A, std::max(40, Avail.Height() / 3));
      if (Room != Info(A).LabelRoom) Info(A).LabelRoom = Room, Changed = true;
    }
    // Labels only ever turn, never back: this ends after a few passes.
    if (Pass >= 1 && (!Changed || Pass >= 3)) {
      P = Q;
      break;
    }
  }
  // The plot must keep some room whatever the labels take.
  if (P.Width() < 10) P.Right = P.Left + 10;
  if (P.Height() < 10) P.Top = P.Bottom - 10;
  FPlot = P;
  for (TChartAxis* A : {Left, Right}) {
    ScaleAxis(A, P.Bottom, P.Top, LeftH * 2, LeftH + Gap / 2);
    FitCategoryLabels(A, P.Height(), Avail);
  }
  for (TChartAxis* A : {Bottom, Top}) {
    int LabelW = 60;
    if (!Info(A).Category) {
      ScaleAxis(A, P.Left, P.Right, 60, 60);
      LabelW = WidestLabel(A);
    }
    ScaleAxis(A, P.Left, P.Right, LabelW + 16, LabelW + Gap);
  }
  for (int I = 0; I < FChart->CustomAxes()->Count(); ++I) {
    TChartAxis* A = FChart->CustomAxes()->Get(I)->Axis();
    if (FChart->CustomAxes()->Get(I)->Horizontal())
      ScaleAxis(A, P.Left, P.Right, 60, 60);
    else
      ScaleAxis(A, P.Bottom, P.Top, LeftH * 2, LeftH + Gap / 2);
  }
}

void TChartRenderer::DrawWalls() {
  const TRect& P = FPlot;
  const int DX = DepthX(FDepth), DY = DepthY(FDepth);
  auto Fill = [&](TChartWall* W, const std::vector<TPoint>& Pts) {
    if (!W->Visible() || W->Transparent()) return;
    FillPolygon(Pts, W->Color(), W->Pen()->Visible() ? W->Pen() : nullptr);
  };
  TChartWall* Back = FChart->BackWall();
  const TRect BackRect = {P.Left + DX, P.Top + DY, P.Right + DX, P.Bottom + DY};
  if (Back->Visible() && !Back->Transparent()) {
    if (Back->Gradient()->Visible())
      FCanvas->GradientFill(BackRect, Back->Gradient()->StartColor(), Back->Gradient()->EndColor(),
                            gdVertical);
    else {
      UseBrush(Back->Color());
      FCanvas->FillRect(BackRect);
    }
  }
  if (FChart->BackImageInside()) DrawBackImage(BackRect);
  if (Is3D() && FChart->View3DWalls()) {
    Fill(FChart->LeftWall(), {{P.Left, P.Top},
                              {P.Left + DX, P.Top + DY},
                              {P.Left + DX, P.Bottom + DY},
                              {P.Left, P.Bottom}});
    Fill(FChart->BottomWall(), {{P.Left, P.Bottom},
                                {P.Left + DX, P.Bottom + DY},
                                {P.Right + DX, P.Bottom + DY},
                                {P.Right, P.Bottom}});
    if (Info(FChart->RightAxis()).Used)
      Fill(FChart->RightWall(), {{P.Right, P.Top},
                                 {P.Right + DX, P.Top + DY},
                                 {P.Right + DX, P.Bottom + DY},
                                 {P.Right, P.Bottom}});
  }
  if (FChart->Frame()->Visible()) {
    NoBrush();
    UsePen(FChart->Frame());
    FCanvas->Rectangle(BackRect.Left, BackRect.Top, BackRect.Right + 1, BackRect.Bottom + 1);
  }
}

void TChartRenderer::DrawGrid() {
  const TRect& P = FPlot;
  const int DX = DepthX(FDepth), DY = DepthY(FDepth);
  // A grid line on an edge of the plot lies under the frame or an axis
  // line; it is drawn only where neither is.
  auto Drawn = [this](TChartAxis* A) {
    return Info(A).Used && A->Visible() && FChart->AxisVisible() && A->Axis()->Visible();
  };
  const bool Frame = FChart->Frame()->Visible() || Is3D();
  auto Covered = [&](TChartAxis* Along) { return Frame || Drawn(Along); };
  for (TChartAxis* A :
       {FChart->LeftAxis(), FChart->RightAxis(), FChart->BottomAxis(), FChart->TopAxis()}) {
    if (!Info(A).Used || !A->Visible() || !A->Grid()->Visible() || !FChart->AxisVisible()) continue;
    UsePen(A->Grid());
    for (const auto& [V, Text] : AxisLabels(A)) {
      const int Pix = Pos(A, V);
      if (A->Horizontal()) {
        if (Pix < P.Left || Pix > P.Right) continue;
        if (Pix == P.Left && Covered(FChart->LeftAxis())) continue;
        if (Pix == P.Right && Covered(FChart->RightAxis())) continue;
        FCanvas->MoveTo(Pix + DX, P.Top + DY);
        FCanvas->LineTo(Pix + DX, P.Bottom + DY);
        if (Is3D()) FCanvas->LineTo(Pix, P.Bottom);
      } else {
        if (Pix < P.Top || Pix > P.Bottom) continue;
        if (Pix == P.Top && Covered(FChart->TopAxis())) continue;
        if (Pix == P.Bottom && Covered(FChart->BottomAxis())) continue;
        if (Is3D()) {
          FCanvas->MoveTo(P.Left, Pix);
          FCanvas->LineTo(P.Left + DX, Pix + DY);
        } else {
          FCanvas->MoveTo(P.Left, Pix);
        }
        FCanvas->LineTo(P.Right + DX, Pix + DY);
      }
    }
  }
}

void TChartRenderer::DrawAxis(TChartAxis* A) {
  if (!Info(A).Used || !A->Visible() || !FChart->AxisVisible()) return;
  const TRect& P = FPlot;
  const int DX = DepthX(FDepth), DY = DepthY(FDepth);
  const bool Other = A->OtherSide();
  const int Tick = A->TickLength();
  // The axis line sits on the front plane, the other-side axes on the back one.
  const int Line =
      A->Horizontal() ? (Other ? P.Top + DY : P.Bottom) : (Other ? P.Right + DX : P.Left);
  UsePen(A->Axis());
  if (A->Horizontal()) {
    const int Shift = Other ? DX : 0;
    FCanvas->MoveTo(P.Left + Shift, Line);
    FCanvas->LineTo(P.Right + Shift + 1, Line);
  } else {
    const int Shift = Other ? DY : 0;
    FCanvas->MoveTo(Line, P.Top + Shift);
    FCanvas->LineTo(Line, P.Bottom + Shift + 1);
  }
  int Far = 0;  // the labels' outer edge, for the title
  const TAxisInfo& I = Info(A);
  // A value label at the plot's bottom or top edge keeps out of the row of
  // the horizontal axis' labels there: the lowest value and the first date
  // both show, instead of the one drawn later giving way.
  int Floor = std::numeric_limits<int>::max(), Ceiling = std::numeric_limits<int>::min();
  if (!A->Horizontal())
    for (TChartAxis* H : {FChart->BottomAxis(), FChart->TopAxis()}) {
      if (!Info(H).Used || !H->Visible() || !H->Labels()) continue;
      if (H->OtherSide())
        Ceiling = P.Top + DY - H->TickLength() - 2;
      else
        Floor = P.Bottom + H->TickLength() + 2;
    }
  const auto& Labels = AxisLabels(A);
  // Where the tick of a label goes along the axis; false: off the plot.
  auto TickAt = [&](double V, int& Pix) {
    Pix = Pos(A, V);
    if (A->Horizontal() ? Pix < P.Left - 1 || Pix > P.Right + 1
                        : Pix < P.Top - 1 || Pix > P.Bottom + 1)
      return false;
    if (Other) Pix += A->Horizontal() ? DX : DY;
    return true;
  };
  // The ticks first, then the labels: a page's batch gets the axis line and
  // its ticks as one run of lines in one pen.
  bool TickPen = false;
  for (const auto& Label : Labels) {
    int Pix;
    if (!TickAt(Label.first, Pix)) continue;
    if (!TickPen) UsePen(A->Ticks()), TickPen = true;
    if (A->Horizontal()) {
      FCanvas->MoveTo(Pix, Line);
      FCanvas->LineTo(Pix, Other ? Line - Tick : Line + Tick);
    } else {
      FCanvas->MoveTo(Line, Pix);
      FCanvas->LineTo(Other ? Line + Tick : Line - Tick, Pix);
    }
  }
  int Index = -1;
  for (const auto& [V, Text] : Labels) {
    // Thinned labels keep every Step-th, from the first.
    const bool Labelled = A->Labels() && ++Index % I.LabelStep == 0;
    int Pix;
    if (!TickAt(V, Pix) || !Labelled) continue;
    if (A->Horizontal()) {
      if (const double Angle = LabelAngle(A); Angle != 0) {
        // The end nearer the axis sits at the tick; the text is cut to the room.
        const TFont* F = A->LabelsFont();
        const TTurn Turn(Angle);
        const int Height = TextSize(F, "Ag").Y;
        int MaxWidth = LabelMaxWidth(A);
        if (Turn.Sin > 0.01)
          MaxWidth =
              std::min(MaxWidth, static_cast<int>((I.LabelRoom - Height * Turn.Cos) / Turn.Sin));
        const std::string Shown = Fit(F, Text, std::max(0, MaxWidth));
        const bool AnchorRight = Other ? Angle < 0 : Angle > 0;
        const TRect Box = TurnedBox(TextSize(F, Shown), Angle, AnchorRight);
        const int Y = Other ? Line - Tick - 2 - Box.Bottom : Line + Tick + 2 - Box.Top;
        DrawTextTurned(F, {Pix, Y}, Shown, Angle, AnchorRight, true);
        Far = Other ? Line - Tick - 2 - I.LabelRoom : Line + Tick + 2 + I.LabelRoom;
        continue;
      }
      if (I.VerticalLabels) {
        const std::string Shown = Fit(A->LabelsFont(), Text, I.LabelRoom);
        const TPoint Size = TextSize(A->LabelsFont(), Shown);
        const int Y = Other ? Line - Tick - 2 - Size.X : Line + Tick + 2;
        DrawTextUp(A->LabelsFont(), Pix - Size.Y / 2, Y, Shown, true);
        Far = Other ? std::min(Far == 0 ? Y : Far, Y) : std::max(Far, Y + I.LabelRoom);
        continue;
      }
      TPoint Size;
      const std::string Shown = Fit(A->LabelsFont(), Text, LabelMaxWidth(A), Size);
      const int Y = Other ? Line - Tick - 2 - Size.Y : Line + Tick + 2;
      DrawText(A->LabelsFont(), Pix - Size.X / 2, Y, Shown, Size, true);
      Far = Other ? Y : Y + Size.Y;
    } else {
      TPoint Size;
      const std::string Shown = Fit(A->LabelsFont(), Text, LabelMaxWidth(A), Size);
      if (const double Angle = LabelAngle(A); Angle != 0) {
        const TRect Box = TurnedBox(Size, Angle, !Other);
        const int X = Other ? Line + Tick + 3 - Box.Left : Line - Tick - 3 - Box.Right;
        DrawTextTurned(A->LabelsFont(), {X, Pix}, Shown, Angle, !Other, true);
        Far = Other ? std::max(Far, X + Box.Right)
                    : (Far == 0 ? X + Box.Left : std::min(Far, X + Box.Left));
        continue;
      }
      const int X = Other ? Line + Tick + 3 : Line - Tick - 3 - Size.X;
      const int Y = std::max(std::min(Pix - Size.Y / 2, Floor - Size.Y), Ceiling);
      DrawText(A->LabelsFont(), X, Y, Shown, Size, true);
      Far = Other ? std::max(Far, X + Size.X) : (Far == 0 ? X : std::min(Far, X));
    }
  }
  const std::string& Caption = A->Title()->Caption();
  if (Caption.empty()) return;
  const TFont* F = A->Title()->Font();
  if (A->Horizontal()) {
    const std::string Shown = Fit(F, Caption, P.Width());
    const TPoint Size = TextSize(F, Shown);
    const int Base = Far == 0 ? Line + (Other ? -Tick : Tick) : Far;
    DrawText(F, P.Left + (P.Width() - Size.X) / 2, Other ? Base - 2 - Size.Y : Base + 2, Shown, true);
  } else {
    // Vertical titles are drawn across the top of their axis, which keeps
    // every text horizontal and its box exact.
    const std::string Shown = Fit(F, Caption, FRect.Width() / 3);
    const TPoint Size = TextSize(F, Shown);
    const int X =
        Other ? std::min(FRect.Right - Size.X, Line) : std::max(FRect.Left, Line - Size.X / 2);
    const int LabelH = TextSize(A->LabelsFont(), "Ag").Y;
    DrawText(F, X, P.Top + (Other ? DY : 0) - LabelH / 2 - Size.Y - 2, Shown, true);
  }
}

void TChartRenderer::DrawAxes() {
  if (FChart->OnBeforeDrawAxes) FChart->OnBeforeDrawAxes(FChart);
  for (TChartAxis* A :
       {FChart->LeftAxis(), FChart->RightAxis(), FChart->BottomAxis(), FChart->TopAxis()})
    DrawAxis(A);
  for (int I = 0; I < FChart->CustomAxes()->Count(); ++I) {
    TChartCustomAxis* C = FChart->CustomAxes()->Get(I);
    TChartAxis* A = C->Axis();
    if (!A->Visible()) continue;
    UsePen(A->Axis());
    const TRect& P = FPlot;
    const std::vector<double>& Ticks = A->State().Scale.Ticks;
    const std::vector<std::string> Texts =
        FormatAxisValues(A, Ticks, A->State().Scale.Increment, nullptr);
    if (C->Horizontal()) {
      const int Y = P.Top + P.Height() * C->PositionPercent() / 100;
      FCanvas->MoveTo(P.Left, Y);
      FCanvas->LineTo(P.Right, Y);
      for (std::size_t K = 0; K < Ticks.size(); ++K)
        DrawText(A->LabelsFont(), Pos(A, Ticks[K]), Y + 2, Texts[K], true);
    } else {
      const int X = P.Left + P.Width() * C->PositionPercent() / 100;
      FCanvas->MoveTo(X, P.Top);
      FCanvas->LineTo(X, P.Bottom);
      for (std::size_t K = 0; K < Ticks.size(); ++K) {
        const TPoint Size = TextSize(A->LabelsFont(), Texts[K]);
        DrawText(A->LabelsFont(), X + 3, Pos(A, Ticks[K]) - Size.Y / 2, Texts[K], true);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Series, marks and tools

void TChartRenderer::DrawSeriesAll() {
  if (FChart->OnBeforeDrawSeries) FChart->OnBeforeDrawSeries(FChart);
  TCanvasState Saved(FCanvas);
  if (FChart->ClipPoints() && FAnyAxes) {
    const TRect& P = FPlot;
    FCanvas->IntersectClipRect(
        {P.Left, P.Top + DepthY(FDepth), P.Right + DepthX(FDepth) + 1, P.Bottom + 1});
  }
  // In 3D the first series stands at the back: drawing in list order lets
  // nearer ones cover it.
  for (TChartSeries* S : FShown) S->DrawSeries(*this);
}

void TChartRenderer::AddMark(const TChartSeries* Series, int Index, int X, int Y, bool Vertical,
                             int MaxWidth, bool Reversed) {
  TMark M{Series->Marks(), X, Y, {}, {}, Vertical, MaxWidth, Reversed};
  Series->MarkParts(Index, M.Text, M.Value);
  FMarks.push_back(std::move(M));
}

std::string TChartRenderer::FitMark(const TFont* Font, const std::string& Text,
                                    const std::string& Value, int MaxWidth) {
  if (Text.empty()) return Value;
  if (Value.empty()) return Fit(Font, Text, MaxWidth);
  const std::string Full = Text + " " + Value;
  if (TextSize(Font, Full).X <= MaxWidth) return Full;
  const std::string Short = Fit(Font, Text, MaxWidth - TextSize(Font, " " + Value).X);
  // A label cut to fewer than three letters before its dots says nothing:
  // the value stands alone.
  const auto Characters =
      std::count_if(Short.begin(), Short.end(), [](char C) { return (C & 0xC0) != 0x80; });
  if (Characters < 3 + 3) return Value;
  return Short + " " + Value;
}

void TChartRenderer::DrawMarks() {
  for (const TMark& M : FMarks) {
    const int Arrow = M.Marks->ArrowLength();
    // Beside a horizontal bar the mark has the room up to the chart's edge.
    const int Edge = M.Reversed ? M.X - FRect.Left : FRect.Right - M.X;
    const int Room = M.Vertical ? M.MaxWidth : std::min(M.MaxWidth, Edge - Arrow - 8);
    const std::string Text = FitMark(M.Marks->Font(), M.Text, M.Value, Room - 6);
    if (Text.empty()) continue;
    const TPoint Size = TextSize(M.Marks->Font(), Text);
    TRect Box;
    if (M.Vertical) {
      const int Top = M.Reversed ? M.Y + Arrow : M.Y - Arrow - Size.Y - 4;
      Box = {M.X - Size.X / 2 - 3, Top, M.X - Size.X / 2 + Size.X + 3, Top + Size.Y + 4};
    } else {
      const int Left = M.Reversed ? M.X - Arrow - Size.X - 6 : M.X + Arrow;
      Box = {Left, M.Y - Size.Y / 2 - 2, Left + Size.X + 6, M.Y - Size.Y / 2 + Size.Y + 2};
    }
    // Below the plot lie the axis labels: a bar pointing down to the plot's
    // edge has its mark just inside its end.
    if (!FBoxes.TryAdd(Box)) {
      if (!M.Reversed) continue;
      if (M.Vertical)
        Box = {Box.Left, M.Y - Arrow - Size.Y - 4, Box.Right, M.Y - Arrow};
      else
        Box = {M.X + Arrow, Box.Top, M.X + Arrow + Size.X + 6, Box.Bottom};
      if (!FBoxes.TryAdd(Box)) continue;
    }
    UseBrush(M.Marks->Brush()->Color());
    if (M.Marks->Brush()->Style() == bsClear) NoBrush();
    UsePen(M.Marks->Frame());
    FCanvas->Rectangle(Box);
    NoBrush();
    FCanvas->SetTextAlign(TA_LEFT | TA_TOP);
    UseFont(M.Marks->Font());
    FCanvas->TextOut(Box.Left + 3, Box.Top + 2, Text);
  }
}

void TChartRenderer::DrawTools() {
  for (int I = 0; I < FChart->Tools()->Count(); ++I) {
    TVynCustomTool* T = FChart->Tools()->Get(I);
    if (T->Active()) T->DrawTool(*this);
  }
}

// ---------------------------------------------------------------------------
// The whole chart

void TChartRenderer::Run() {
  TCanvasState Saved(FCanvas);
  FCanvas->IntersectClipRect(FRect);
  if (FChart->OnBeforeDrawChart) FChart->OnBeforeDrawChart(FChart);
  TRect Panel = FRect;
  DrawPanel(Panel);
  TRect Avail = FChart->ApplyMargins(Panel);

  for (int I = 0; I < FChart->SeriesCount(); ++I)
    if (IsShown(FChart->GetSeries(I))) FShown.push_back(FChart->GetSeries(I));

  DrawTitle(FChart->Title(), Avail, true);
  DrawTitle(FChart->SubTitle(), Avail, true);
  DrawTitle(FChart->SubFoot(), Avail, false);
  DrawTitle(FChart->Foot(), Avail, false);
  CollectLegend();
  PlaceLegend(Avail);
  DrawLegend();

  GatherExtents();
  if (FAnyAxes) {
    LayoutAxes(Avail);
    DrawWalls();
    DrawGrid();
    if (FChart->AxisBehind()) DrawAxes();
  } else {
    FPlot = Avail;
    FDepth = FChart->View3D()
                 ? std::min(Avail.Width(), Avail.Height()) * FChart->Chart3DPercent() / 150
                 : 0;
  }
  FPieRect = Avail;
  DrawSeriesAll();
  if (FAnyAxes && !FChart->AxisBehind()) DrawAxes();
  DrawTools();
  DrawMarks();
  if (FChart->OnAfterDraw) FChart->OnAfterDraw(FChart);
}

// ---------------------------------------------------------------------------
// Series drawing

void TVynBarSeries::DrawSeries(TChartRenderer& R) {
  int Slot, Slots;
  TMultiBar Mode;
  R.BarSlot(this, Slot, Slots, Mode);
  TChartAxis* Cat = R.CategoryAxis(this);
  TChartAxis* Val = R.ValueAxis(this);
  int Z0 = 0, Z1 = 0;
  if (R.Is3D()) R.SeriesDepth(this, Z0, Z1);
  const double Unit = std::fabs(Cat->CalcPosValue(R.BarUnit(this)) - Cat->CalcPosValue(0));
  const double Group = Unit * BarWidthPercent() / 100.0;
  const double Width = Mode == mbSide ? Group / Slots : Group;
  for (int I = R.FirstPoint(this); I < R.LastPoint(this); ++I) {
    if (!HasValue(this, I)) continue;  // a NULL leaves its bar out
    double V = YValue(I);
    double Base = 0;
    if (Mode == mbStacked) {
      Base = R.StackBase(this, I, V);
    } else if (Mode == mbStacked100) {
      const double Total = R.StackTotal(this, I);
      Base = Total > 0 ? R.StackBase(this, I, V) * 100 / Total : 0;
      V = Total > 0 ? V * 100 / Total : 0;
    }
    const double Center = Cat->CalcPosValue(XValue(I));
    const double Start = Center - Group / 2 + (Mode == mbSide ? Slot * Width : 0);
    const int A = static_cast<int>(std::lround(Start)),
              B = static_cast<int>(std::lround(Start + Width));
    const int From = R.Pos(Val, Base), To = R.Pos(Val, Base + V);
    TRect Face = Horizontal() ? TRect{std::min(From, To), A, std::max(From, To), B}
                              : TRect{A, std::min(From, To), B, std::max(From, To)};
    if (Face.Width() == 0 || Face.Height() == 0) {
      if (Horizontal())
        Face.Right = Face.Left + 1;
      else
        Face.Top = Face.Bottom - 1;
    }
    R.Box(Face, Z0, Z1, ValueColor(I), BarPen());
    if (Marks()->Visible()) {
      const int DX = R.DepthX((Z0 + Z1) / 2), DY = R.DepthY((Z0 + Z1) / 2);
      // A mark over a vertical bar has the width of the bar's slot.
      const int SlotWidth = static_cast<int>(Mode == mbSide ? Unit / Slots : Unit) - 2;
      // The mark sits at the bar's end, beyond it: below a bar pointing down.
      if (Horizontal())
        R.AddMark(this, I, To + DX, (A + B) / 2 + DY, false, 1 << 20, To < From);
      else
        R.AddMark(this, I, (A + B) / 2 + DX, To + DY, true, SlotWidth, To > From);
    }
  }
}

namespace {

// The runs of a line's points between its NULLs: one run when the line
// bridges them.
template <class T>
void AppendToRun(std::vector<std::vector<T>>& Runs, bool& Broken, T Item) {
  if (Runs.empty() || Broken) Runs.emplace_back();
  Broken = false;
  Runs.back().push_back(std::move(Item));
}

// A point with no neighbour to join (the only one, or one between NULLs)
// would vanish without its pointer: a dot in the series' colour shows it.
void LoneDot(TChartRenderer& R, TPoint P, TColor Color, int PenWidth) {
  R.UseBrush(Color);
  R.NoPen();
  const int H = std::max(2, PenWidth);
  R.Canvas()->Ellipse(P.X - H, P.Y - H, P.X + H + 1, P.Y + H + 1);
}

}  // namespace

void TVynLineSeries::DrawSeries(TChartRenderer& R) {
  TChartAxis* HA = R.HorizAxisOf(this);
  TChartAxis* VA = R.VertAxisOf(this);
  int Z0 = 0, Z1 = 0;
  if (R.Is3D()) R.SeriesDepth(this, Z0, Z1);
  const int DX = R.DepthX(Z0), DY = R.DepthY(Z0);
  const TColor Color = DisplayColor();
  std::vector<std::vector<TPoint>> Runs;
  bool Broken = false;
  for (int I = R.FirstPoint(this); I < R.LastPoint(this); ++I) {
    if (!HasValue(this, I)) {
      Broken = Broken || TreatNulls() == tnBreak;
      continue;
    }
    const TPoint P = {R.Pos(HA, XValue(I)) + DX, R.Pos(VA, YValue(I)) + DY};
    if (Stairs() && !Broken && !Runs.empty()) Runs.back().push_back({P.X, Runs.back().back().Y});
    AppendToRun(Runs, Broken, P);
  }
  if (LinePen()->Visible()) {
    for (const std::vector<TPoint>& Pts : Runs) {
      if (Pts.size() < 2) {
        if (!Pointer()->Visible()) LoneDot(R, Pts[0], Color, LinePen()->Width());
        continue;
      }
      if (R.Is3D() && Z1 > Z0) {
        // A ribbon: each segment as a band from the front to the back plane.
        const int BX = R.DepthX(Z1) - DX, BY = R.DepthY(Z1) - DY;
        for (std::size_t I = 1; I < Pts.size(); ++I) {
          const TPoint A = Pts[I - 1], B = Pts[I];
          const bool Rising = B.Y < A.Y;
          R.FillPolygon({A, B, {B.X + BX, B.Y + BY}, {A.X + BX, A.Y + BY}},
                        Rising ? Darken(Color, 15) : Lighten(Color, 20));
        }
      }
      R.UsePen(LinePen(), Color);
      R.Canvas()->Polyline(Pts);
    }
  }
  for (int I = R.FirstPoint(this); I < R.LastPoint(this); ++I) {
    if (!HasValue(this, I)) continue;
    const int X = R.Pos(HA, XValue(I)) + DX, Y = R.Pos(VA, YValue(I)) + DY;
    R.Pointer(Pointer(), X, Y, ColorEachPoint() ? ValueColor(I) : Color);
    if (Marks()->Visible()) R.AddMark(this, I, X, Y - Pointer()->VertSize(), true);
  }
}

void TVynAreaSeries::DrawSeries(TChartRenderer& R) {
  TChartAxis* HA = R.HorizAxisOf(this);
  TChartAxis* VA = R.VertAxisOf(this);
  int Z0 = 0, Z1 = 0;
  if (R.Is3D()) R.SeriesDepth(this, Z0, Z1);
  const int DX = R.DepthX(Z0), DY = R.DepthY(Z0);
  struct TAreaPoint {
    TPoint Top, Bottom;
    int Index;
  };
  std::vector<std::vector<TAreaPoint>> Runs;
  bool Broken = false;
  for (int I = R.FirstPoint(this); I < R.LastPoint(this); ++I) {
    if (!HasValue(this, I)) {
      Broken = Broken || TreatNulls() == tnBreak;
      continue;
    }
    const double Base = MultiArea() == maStacked ? R.StackBase(this, I, YValue(I)) : 0;
    const int X = R.Pos(HA, XValue(I)) + DX;
    AppendToRun(Runs, Broken,
                TAreaPoint{{X, R.Pos(VA, Base + YValue(I)) + DY}, {X, R.Pos(VA, Base) + DY}, I});
  }
  const TColor Color = DisplayColor();
  for (const std::vector<TAreaPoint>& Run : Runs) {
    std::vector<TPoint> Top, Bottom;
    for (const TAreaPoint& P : Run) {
      Top.push_back(P.Top);
      Bottom.push_back(P.Bottom);
    }
    if (Top.size() >= 2) {
      if (R.Is3D() && Z1 > Z0) {
        const int BX = R.DepthX(Z1) - DX, BY = R.DepthY(Z1) - DY;
        for (std::size_t I = 1; I < Top.size(); ++I) {
          const TPoint A = Top[I - 1], B = Top[I];
          R.FillPolygon({A, B, {B.X + BX, B.Y + BY}, {A.X + BX, A.Y + BY}}, Lighten(Color, 10));
        }
        const TPoint Last = Top.back(), LastBase = Bottom.back();
        R.FillPolygon(
            {Last, {Last.X + BX, Last.Y + BY}, {LastBase.X + BX, LastBase.Y + BY}, LastBase},
            Darken(Color, 20));
      }
      std::vector<TPoint> Shape = Top;
      Shape.insert(Shape.end(), Bottom.rbegin(), Bottom.rend());
      R.FillPolygon(Shape, Lighten(Color, Transparency()));
      if (LinePen()->Visible()) {
        R.UsePen(LinePen(), Color);
        R.Canvas()->Polyline(Top);
      }
    } else if (!Pointer()->Visible()) {
      LoneDot(R, Top[0], Color, LinePen()->Width());
    }
    for (const TAreaPoint& P : Run) {
      R.Pointer(Pointer(), P.Top.X, P.Top.Y, Color);
      if (Marks()->Visible()) R.AddMark(this, P.Index, P.Top.X, P.Top.Y, true);
    }
  }
}

void TVynPieSeries::DrawSeries(TChartRenderer& R) {
  const TRect Area = R.PieRect();
  if (Count() == 0 || Area.IsEmpty()) return;
  // Room for the marks on either side, when they are shown.
  int RoomX = 4, RoomY = 4;
  if (Marks()->Visible()) {
    int Widest = 0;
    for (int I = 0; I < Count(); ++I)
      if (HasValue(this, I)) Widest = std::max(Widest, R.TextSize(Marks()->Font(), MarkText(I)).X);
    // Long marks take up to 30% of the width on either side before they are cut.
    RoomX = std::min(Widest + Marks()->ArrowLength() + 16, Area.Width() * 3 / 10);
    RoomY = R.TextSize(Marks()->Font(), "Ag").Y + Marks()->ArrowLength() + 8;
  }
  const int Thick = R.Is3D() ? std::max(4, R.Depth() / 2) : 0;
  int RX = std::max(4, (Area.Width() - 2 * RoomX) / 2);
  int RY = std::max(4, (Area.Height() - 2 * RoomY - Thick) / 2);
  const double Squash = R.Is3D() ? 0.62 : 1.0;
  if (Circled()) {
    RX = std::min(RX, static_cast<int>(RY / Squash));
    RY = static_cast<int>(RX * Squash);
  }
  const int CX = Area.Left + Area.Width() / 2;
  const int CY = Area.Top + (Area.Height() - Thick) / 2;
  auto At = [&](double Deg, int Drop) {
    const double A = Deg * std::numbers::pi / 180;
    return TPoint{CX + static_cast<int>(std::lround(RX * std::cos(A))),
                  CY - static_cast<int>(std::lround(RY * std::sin(A))) + Drop};
  };
  auto Arc = [&](double From, double Sweep, int Drop, std::vector<TPoint>& Pts) {
    const int Steps = std::max(2, static_cast<int>(std::ceil(Sweep / 3)));
    for (int K = 0; K <= Steps; ++K) Pts.push_back(At(From + Sweep * K / Steps, Drop));
  };
  if (Thick > 0) {
    // The rim: the front half of each slice's arc, extruded downwards.
    for (int I = 0; I < Count(); ++I) {
      double Start, Sweep;
      SliceAngles(I, Start, Sweep);
      for (double Base : {180.0, 540.0}) {
        const double From = std::max(Start, Base), To = std::min(Start + Sweep, Base + 180);
        if (To <= From) continue;
        std::vector<TPoint> Pts;
        Arc(From, To - From, 0, Pts);
        std::vector<TPoint> Low;
        Arc(From, To - From, Thick, Low);
        Pts.insert(Pts.end(), Low.rbegin(), Low.rend());
        R.FillPolygon(Pts, Darken(ValueColor(I), 25));
      }
    }
  }
  // The slices are the canvas' own arcs, not polygons of whole pixels: a
  // printed pie stays round at any resolution instead of showing the
  // pixels its points were rounded to.
  for (int I = 0; I < Count(); ++I) {
    double Start, Sweep;
    SliceAngles(I, Start, Sweep);
    if (Sweep <= 0) continue;
    R.UseBrush(ValueColor(I));
    if (PiePen()->Visible() && Count() > 1)
      R.UsePen(PiePen());
    else
      R.NoPen();
    const TPoint From = At(Start, 0), To = At(Start + Sweep, 0);
    if (Sweep < 359.99 && From != To) {
      R.Canvas()->Pie(CX - RX, CY - RY, CX + RX, CY + RY, From.X, From.Y, To.X, To.Y);
    } else if (Sweep > 180) {
      // Ends on the same pixel are the whole circle to the canvas: that of a
      // slice of almost all of it, and one too thin to see is left out.
      R.Canvas()->Ellipse(CX - RX, CY - RY, CX + RX, CY + RY);
    }
  }
  if (Marks()->Visible()) R.DrawPieMarks(this, CX, CY, RX, RY);
}

void TChartRenderer::DrawPieMarks(const TVynPieSeries* S, int CX, int CY, int RX, int RY) {
  const TSeriesMarks* M = S->Marks();
  const int H = TextSize(M->Font(), "Ag").Y + 4;
  struct TPieMark {
    TPoint Edge, Out;  // the leader starts at the slice's edge and leaves it here
    bool Right;
    int Top;  // of the mark's box
    std::string Text;
  };
  std::vector<TPieMark> Marks;
  for (int I = 0; I < S->Count(); ++I) {
    double Start, Sweep;
    S->SliceAngles(I, Start, Sweep);
    if (Sweep <= 0) continue;
    const double A = (Start + Sweep / 2) * std::numbers::pi / 180;
    const double C = std::cos(A), Sn = std::sin(A);
    const TPoint Edge = {CX + RoundInt(RX * C), CY - RoundInt(RY * Sn)};
    const int L = M->ArrowLength() + 6;
    const TPoint Out = {Edge.X + RoundInt(L * C), Edge.Y - RoundInt(L * Sn)};
    const bool Right = C >= 0;
    const int Room = (Right ? FPieRect.Right - Out.X : Out.X - FPieRect.Left) - 10;
    std::string Text, Value;
    S->MarkParts(I, Text, Value);
    std::string Shown = FitMark(M->Font(), Text, Value, std::min(Room, FRect.Width() / 3));
    if (!Shown.empty()) Marks.push_back({Edge, Out, Right, Out.Y - H / 2, std::move(Shown)});
  }
  // Marks that would overlap on one side move apart, along the side, with
  // their leaders bent to them: first down from the top, then back up from
  // the bottom where the last ones ran out of room.
  for (bool Right : {false, true}) {
    std::vector<TPieMark*> Side;
    for (TPieMark& K : Marks)
      if (K.Right == Right) Side.push_back(&K);
    std::stable_sort(Side.begin(), Side.end(),
                     [](const TPieMark* A, const TPieMark* B) { return A->Top < B->Top; });
    int Next = FPieRect.Top;
    for (TPieMark* K : Side) {
      K->Top = std::max(K->Top, Next);
      Next = K->Top + H + 1;
    }
    int Limit = FPieRect.Bottom;
    for (auto It = Side.rbegin(); It != Side.rend(); ++It) {
      (*It)->Top = std::min((*It)->Top, Limit - H);
      Limit = (*It)->Top - 1;
    }
  }
  for (const TPieMark& K : Marks) {
    const int W = TextSize(M->Font(), K.Text).X + 6;
    // A box moved beside the pie keeps clear of it: its inner edge lies
    // beyond the pie's half-width at the box's nearest row.
    const int Near = K.Top > CY ? K.Top : K.Top + H < CY ? K.Top + H : CY;
    const double DY = std::min(1.0, std::fabs(Near - CY) / std::max(1, RY));
    const int Clear = RoundInt(RX * std::sqrt(1 - DY * DY)) + 4;
    int Inner = K.Right ? std::max(K.Out.X + 2, CX + Clear) : std::min(K.Out.X - 2, CX - Clear);
    // A value wider than the room left beside a small pie stays on the chart, over the pie's edge.
    Inner = K.Right ? std::min(Inner, FRect.Right - 1 - W) : std::max(Inner, FRect.Left + 1 + W);
    const TRect Box = K.Right ? TRect{Inner, K.Top, Inner + W, K.Top + H}
                              : TRect{Inner - W, K.Top, Inner, K.Top + H};
    if (!FBoxes.TryAdd(Box)) continue;
    UsePen(nullptr, VynColors::Axis, 1);
    FCanvas->Pen()->SetStyle(psSolid);
    FCanvas->MoveTo(K.Edge.X, K.Edge.Y);
    FCanvas->LineTo(K.Out.X, K.Out.Y);
    FCanvas->LineTo(K.Right ? Box.Left : Box.Right, (Box.Top + Box.Bottom) / 2);
    UseBrush(M->Brush()->Color());
    if (M->Brush()->Style() == bsClear) NoBrush();
    UsePen(M->Frame());
    FCanvas->Rectangle(Box);
    NoBrush();
    UseFont(M->Font());
    FCanvas->SetTextAlign(TA_LEFT | TA_TOP);
    FCanvas->TextOut(Box.Left + 3, Box.Top + 2, K.Text);
  }
}

// ---------------------------------------------------------------------------
// Tools

void TVynColorLineTool::DrawTool(TChartRenderer& R) {
  TCustomChart* C = R.Chart();
  TChartAxis* A = nullptr;
  switch (Axis()) {
    case claLeftAxis: A = C->LeftAxis(); break;
    case claBottomAxis: A = C->BottomAxis(); break;
    case claRightAxis: A = C->RightAxis(); break;
    case claTopAxis: A = C->TopAxis(); break;
  }
  if (!A->State().Valid || !Pen()->Visible()) return;
  const TRect& P = R.PlotRect();
  const int Pix = R.Pos(A, Value());
  const int DX = R.DepthX(R.Depth()), DY = R.DepthY(R.Depth());
  R.NoBrush();
  R.UsePen(Pen());
  if (A->Horizontal()) {
    if (Pix < P.Left || Pix > P.Right) return;
    R.Canvas()->MoveTo(Pix, P.Bottom);
    if (R.Is3D()) R.Canvas()->LineTo(Pix + DX, P.Bottom + DY);
    R.Canvas()->LineTo(Pix + DX, P.Top + DY);
  } else {
    if (Pix < P.Top || Pix > P.Bottom) return;
    R.Canvas()->MoveTo(P.Left, Pix);
    if (R.Is3D()) R.Canvas()->LineTo(P.Left + DX, Pix + DY);
    R.Canvas()->LineTo(P.Right + DX, Pix + DY);
  }
}

void TVynAnnotationTool::DrawTool(TChartRenderer& R) {
  if (Text().empty()) return;
  const TRect& P = R.PlotRect();
  const std::string Shown = R.Fit(Font(), Text(), std::max(20, P.Width() - 12));
  const TPoint Size = R.TextSize(Font(), Shown);
  const int W = Size.X + 10, H = Size.Y + 6;
  const int DY = R.DepthY(R.Depth());
  int X = Left(), Y = Top();
  if (X < 0) X = Position() == ppLeftTop || Position() == ppLeftBottom ? P.Left + 8 : P.Right - 8 - W;
  if (Y < 0)
    Y = Position() == ppLeftTop || Position() == ppRightTop ? P.Top + DY + 8 : P.Bottom - 8 - H;
  const TRect Box = {X, Y, X + W, Y + H};
  R.UseBrush(Brush()->Color());
  if (Brush()->Style() == bsClear) R.NoBrush();
  R.UsePen(Frame());
  R.Canvas()->Rectangle(Box);
  R.DrawText(Font(), X + 5, Y + 3, Shown, false);
}
