// Forms and the headless screen: each form paints its controls onto an
// off-screen bitmap of its own size.
#include "vcl/Forms.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Painter.h"
#include "vclinternal/ScopeGuard.h"

namespace {

// A cairo context that is destroyed however the painting ends.
struct TContextGuard {
  cairo_t* Context;
  explicit TContextGuard(cairo_surface_t* Surface) : Context(cairo_create(Surface)) {}
  ~TContextGuard() { cairo_destroy(Context); }
  // A copy would hold the same context and destroy it a second time.
  TContextGuard(const TContextGuard&) = delete;
  TContextGuard& operator=(const TContextGuard&) = delete;
};

// Rectangles that do not meet give an empty result, not a negative size: spans 0 to 10 and 20 to
// 30 yield Left 20 and Right 10, and Right is then raised to 20.
TRect Intersect(const TRect& A, const TRect& B) {
  TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (R.Right < R.Left) R.Right = R.Left;
  if (R.Bottom < R.Top) R.Bottom = R.Top;
  return R;
}

}  // namespace

VCL_IMPLEMENT_CLASS(TCustomForm) {}

VCL_IMPLEMENT_CLASS(TForm) {
  Published.Property("Caption", &TForm::Caption, &TForm::SetCaption);
  // The default has to match the colour the constructor sets.
  Published.Property("Color", TColorTypeInfo(), &TForm::Color, &TForm::SetColor).Default(clBtnFace);
  Published.Property("Font", &TForm::Font, &TForm::SetFont);
  Published.Field("OnCreate", &TForm::OnCreate);
  Published.Field("OnPaint", &TForm::OnPaint);
}

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {
  SetControlStyle(ControlStyle() + csAcceptsControls);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
}

// The canvas was built with a pointer to this form, so it goes first, while the form is still
// whole. The active control is cleared directly, since SetActiveControl would call its DoExit
// during destruction.
TCustomForm::~TCustomForm() {
  FCanvas.reset();
  FActiveControl = nullptr;
}

// Reports the owned components that have no parent before the inherited children; those with a
// parent are skipped in this loop.
void TCustomForm::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (int I = 0; I < ComponentCount(); ++I)
    if (!Components(I)->HasParent()) Proc(Components(I));
  TWinControl::GetChildren(Proc, Root);
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  if (OnCreate) OnCreate(this);
}

TCanvas* TCustomForm::Canvas() const { return FCanvas.get(); }

// The check comes before any change, so a refused control leaves the focus as it was.
// FActiveControl is updated before DoExit and DoEnter, so code run by either sees the new control.
// Null just drops the focus.
void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value == FActiveControl) return;
  if (Value && (Value == this || GetParentForm(Value) != this))
    throw EInvalidOperation("Cannot focus " + Value->ClassName() + ": it is not on this form");
  TWinControl* Old = FActiveControl;
  FActiveControl = Value;
  if (Old) static_cast<TControl*>(Old)->DoExit();
  if (Value) static_cast<TControl*>(Value)->DoEnter();
}

TRect TCustomForm::GetClientRect() const {
  HandleNeeded();
  const int B = BorderWidth();
  return Rect(0, 0, std::max(Width() - 2 * B, 0), std::max(Height() - 2 * B, 0));
}

void TCustomForm::CreateHandle() const { TWinControl::CreateHandle(); }

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// The canvas is bound to the context only while Paint runs, and is released even if OnPaint
// throws. OnPaint draws over what the inherited handler has painted.
void TCustomForm::PaintHandler(cairo_t* Context) {
  TWinControl::PaintHandler(Context);
  FCanvas->Bind(Context);
  vcl_detail::TScopeExit Release([this] { FCanvas->FreeHandle(); });
  Paint();
}

// Keeps the bitmap while the size matches. After a change, the form's own pending flag is enough
// to repaint everything, because PaintTree forces the children of whatever it paints.
void TCustomForm::EnsureSurface() {
  const int W = std::max(Width(), 1), H = std::max(Height(), 1);
  if (FScreen && FScreen->Width() == W && FScreen->Height() == H) return;
  if (!FScreen)
    FScreen = MakeOwned<TBitmap>(W, H);
  else
    FScreen->SetSize(W, H);
  TControl::Invalidate();  // a new surface shows nothing yet: paint it all
  FPaintPending = true;
}

cairo_surface_t* TCustomForm::Surface() {
  EnsureSurface();
  return FScreen->Surface();
}

// Clip starts as the control's client area and is cut by that of each ancestor. A 50 wide client
// area at X 90 inside a parent spanning 0 to 100 keeps only 90 to 100.
void TCustomForm::ControlPlacement(const TWinControl* Control, TPoint& Origin, TRect& Clip) {
  Origin = Control->ClientOrigin();
  const int B = Control->BorderWidth();
  Clip = Bounds(Origin.X, Origin.Y, std::max(Control->Width() - 2 * B, 0),
                std::max(Control->Height() - 2 * B, 0));
  for (const TWinControl* P = Control->Parent(); P; P = P->Parent()) {
    const TPoint O = P->ClientOrigin();
    const int PB = P->BorderWidth();
    Clip = Intersect(Clip, Bounds(O.X, O.Y, std::max(P->Width() - 2 * PB, 0),
                                  std::max(P->Height() - 2 * PB, 0)));
  }
}

void TCustomForm::PaintControl(cairo_t* Context, TWinControl* Control) {
  TPoint Origin;
  TRect Clip;
  ControlPlacement(Control, Origin, Clip);
  // The border around the client area is the control's colour.
  const int B = Control->BorderWidth();
  // Clip leaves out the border, so the full outline needs its own cut against the ancestors.
  TRect Outer = Bounds(Origin.X - B, Origin.Y - B, Control->Width(), Control->Height());
  for (const TWinControl* P = Control->Parent(); P; P = P->Parent()) {
    const TPoint O = P->ClientOrigin();
    const int PB = P->BorderWidth();
    Outer = Intersect(Outer, Bounds(O.X, O.Y, std::max(P->Width() - 2 * PB, 0),
                                    std::max(P->Height() - 2 * PB, 0)));
  }
  cairo_save(Context);
  if (B > 0) {
    vcl_paint::IntersectClip(Context, Outer);
    vcl_paint::SetSourceColor(Context, Control->Color());
    cairo_paint(Context);
    // Drops the border's clip and colour; the new save keeps the pair balanced for the restore at
    // the end.
    cairo_restore(Context);
    cairo_save(Context);
  }
  // Clip is in surface coordinates, so it must be applied before the origin moves.
  vcl_paint::IntersectClip(Context, Clip);
  cairo_translate(Context, Origin.X, Origin.Y);
  // Cleared before painting, so that a flag set again by the handler survives for the next pass.
  Control->FPaintPending = false;
  vcl_detail::TScopeExit Restore([Context] { cairo_restore(Context); });
  Control->PaintHandler(Context);
}

// Painting a control covers its children, so Paint is handed down as their Force. A control that
// needs no painting is still descended into, as a child may be pending. A hidden control ends its
// branch with its flags untouched; the form itself is exempt.
void TCustomForm::PaintTree(cairo_t* Context, TWinControl* Control, bool Force, bool OnScreen) {
  if (!Control->Visible() && Control != this) return;
  const bool Paint = Force || !OnScreen || Control->FPaintPending;
  if (Paint) {
    if (OnScreen) {
      PaintControl(Context, Control);
    } else {
      const bool Pending = Control->FPaintPending;
      PaintControl(Context, Control);
      Control->FPaintPending = Pending;  // an off-screen render leaves the screen's state
    }
  }
  for (int I = 0; I < Control->ControlCount(); ++I)
    if (auto* Child = dynamic_cast<TWinControl*>(Control->Controls(I)))
      PaintTree(Context, Child, Paint, OnScreen);
}

void TCustomForm::PaintPending(TWinControl* Subtree) {
  TWinControl* Root = Subtree ? Subtree : this;
  if (GetParentForm(Root) != this) return;
  // PaintTree checks visibility only from Root downwards, so the ancestors are checked here.
  for (const TWinControl* P = Root; P && P != this; P = P->Parent())
    if (!P->Visible()) return;  // nothing of a hidden control shows
  EnsureSurface();
  TContextGuard Guard(FScreen->Surface());
  PaintTree(Guard.Context, Root, false, true);
  cairo_surface_flush(FScreen->Surface());
}

void TCustomForm::SaveToPng(const std::filesystem::path& FileName) {
  // This also creates FScreen, which the next line relies on.
  PaintPending();
  WriteFileAtomically(FileName, FScreen->SaveToPngBytes());
}

TOwned<TBitmap> TCustomForm::Snapshot() {
  PaintPending();
  auto Copy = MakeOwned<TBitmap>();
  Copy->Assign(FScreen.get());
  return Copy;
}

TOwned<TBitmap> TCustomForm::RenderBitmap(double Scale) {
  // Written as a negation so that NaN is refused too. Sizes round up: 321 pixels at scale 0.5 give
  // 161.
  if (!(Scale > 0) || Scale > 64)
    throw EInvalidOperation(fmt::format("Cannot render a form at scale {}", Scale));
  const int W = std::max(static_cast<int>(std::ceil(Width() * Scale)), 1);
  const int H = std::max(static_cast<int>(std::ceil(Height() * Scale)), 1);
  auto Picture = MakeOwned<TBitmap>(W, H);
  TContextGuard Guard(Picture->Surface());
  // The controls are painted again through the scaled context, not enlarged from the screen
  // bitmap.
  cairo_scale(Guard.Context, Scale, Scale);
  PaintTree(Guard.Context, this, true, false);
  cairo_surface_flush(Picture->Surface());
  return Picture;
}
