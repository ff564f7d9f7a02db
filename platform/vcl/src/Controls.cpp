// Controls, windowed controls and custom controls on the headless screen.
#include "vcl/Controls.h"

#include <cairo.h>

#include <algorithm>

#include <fmt/format.h>

#include "Painter.h"
#include "vcl/ComponentLinks.h"
#include "vcl/Forms.h"
#include "vclinternal/ScopeGuard.h"

namespace {

// Keeps the tree of controls: parent links, bounds, settings inherited from the parent, window
// handles and the canvases that controls draw on. SetParent links and unlinks through
// InsertControl and RemoveControl, and a new child takes over its parent's color, font and hint
// setting where it follows them. Setters mark painting as pending through Invalidate, and Update
// asks the form to paint what is pending. Handles are made on first need from the top parent
// downwards, and go when a control leaves its parent. The handle seam and the component registrar
// are shared by the whole process, and installing one returns the one before.
std::string ControlName(const TControl* C) {
  return C->Name().empty() ? C->ClassName() : C->Name() + " (" + C->ClassName() + ")";
}

// The function-local static is built on first use, so a seam can be installed during static
// initialization of another unit. An empty seam lets every handle be created.
TCreateHandleSeam& HandleSeam() {
  static TCreateHandleSeam Seam;
  return Seam;
}

// Returned by reference so that SetComponentRegistrar can overwrite the pointer. The registrar is
// not owned here and must outlive its installation.
IComponentRegistrar*& Registrar() {
  static IComponentRegistrar* R = nullptr;
  return R;
}

// Freeing a parent of thousands of controls walks memory that left the
// caches long ago: the control freed a few steps later is fetched while this
// one goes, a window of the size of a typical control (prefetching never
// faults, whatever lies there).
void PrefetchForTeardown(const std::vector<TControl*>& Controls) {
  constexpr std::size_t Ahead = 3;
  constexpr std::size_t Window = 832;
  if (Controls.size() < Ahead) return;
  // Called after the current child has been popped, so the last entry is freed next and the one at
  // size - 3 three steps from now. With 10 entries left that is index 7. The loop then touches 832
  // / 64 = 13 cache lines.
  const char* Next = reinterpret_cast<const char*>(Controls[Controls.size() - Ahead]);
  for (std::size_t Offset = 0; Offset < Window; Offset += 64) __builtin_prefetch(Next + Offset, 1);
}

// Calls V for the direct children only; deeper levels are reached when the called method does the
// same for its own children. A control that is not a TWinControl has no children and is skipped.
// The count is read again on each step.
template <class Visit>
void ForEachChild(TControl* C, Visit V) {
  if (auto* W = dynamic_cast<TWinControl*>(C))
    for (int I = 0; I < W->ControlCount(); ++I) V(W->Controls(I));
}

struct TCursorName {
  TCursor Value;
  const char* Name;
};
constexpr TCursorName CursorNames[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
    {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};

}  // namespace

// Built once on the first call and shared by all callers. The two converters let a cursor be
// written and read by name, and return false for a value or name outside the table, leaving the
// output untouched.
PTypeInfo TCursorTypeInfo() {
  static const TTypeInfo* const Info = [] {
    auto* T = new TTypeInfo();  // type information lives as long as the program
    T->Kind = tkInteger;
    T->Name = "TCursor";
    T->OrdType = otSWord;
    T->MinValue = INT16_MIN;
    T->MaxValue = INT16_MAX;
    T->IntToIdent = [](std::int64_t V, std::string& Ident) {
      for (const TCursorName& C : CursorNames)
        if (C.Value == V) {
          Ident = C.Name;
          return true;
        }
      return false;
    };
    T->IdentToInt = [](const std::string& Ident, std::int64_t& V) {
      // Names are compared without regard to case, so "crhandpoint" finds crHandPoint.
      for (const TCursorName& C : CursorNames)
        if (SameText(Ident, C.Name)) {
          V = C.Value;
          return true;
        }
      return false;
    };
    return T;
  }();
  return Info;
}

// ---------------------------------------------------------------------------
// Size constraints and padding

VCL_IMPLEMENT_CLASS(TPopupMenu) {}

VCL_IMPLEMENT_CLASS(TSizeConstraints) {
  Published.Property("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight)
      .Default(0);
  Published.Property("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth)
      .Default(0);
  Published.Property("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight)
      .Default(0);
  Published.Property("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth)
      .Default(0);
}

void TSizeConstraints::Changed() {
  if (OnChange) OnChange(this);
}
// Zero stands for no limit, and a negative value is stored as zero. Changed leads to
// TControl::ConstraintsChanged, which fits the current bounds to the new limit at once.
void TSizeConstraints::SetMaxHeight(int Value) {
  if (FMaxHeight == Value) return;
  FMaxHeight = std::max(Value, 0);
  Changed();
}
void TSizeConstraints::SetMaxWidth(int Value) {
  if (FMaxWidth == Value) return;
  FMaxWidth = std::max(Value, 0);
  Changed();
}
void TSizeConstraints::SetMinHeight(int Value) {
  if (FMinHeight == Value) return;
  FMinHeight = std::max(Value, 0);
  Changed();
}
void TSizeConstraints::SetMinWidth(int Value) {
  if (FMinWidth == Value) return;
  FMinWidth = std::max(Value, 0);
  Changed();
}
void TSizeConstraints::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSizeConstraints*>(Source)) {
    // The fields are written directly so that OnChange fires once, with all four limits in place.
    // Going through the setters would resize the control against a mixture of old and new limits.
    FMaxHeight = S->FMaxHeight;
    FMaxWidth = S->FMaxWidth;
    FMinHeight = S->FMinHeight;
    FMinWidth = S->FMinWidth;
    Changed();
    return;
  }
  // Reached for a null source or one of another class, which the base class has to deal with.
  TPersistent::Assign(Source);
}
TPersistent* TSizeConstraints::GetOwner() const { return FControl; }

VCL_IMPLEMENT_CLASS(TPadding) {
  Published.Property("Left", &TPadding::Left, &TPadding::SetLeft).Default(0);
  Published.Property("Top", &TPadding::Top, &TPadding::SetTop).Default(0);
  Published.Property("Right", &TPadding::Right, &TPadding::SetRight).Default(0);
  Published.Property("Bottom", &TPadding::Bottom, &TPadding::SetBottom).Default(0);
}

void TPadding::Changed() {
  if (OnChange) OnChange(this);
}
// Unlike the size constraints, padding is stored as given, negative values included.
void TPadding::SetLeft(int Value) {
  if (FLeft == Value) return;
  FLeft = Value;
  Changed();
}
void TPadding::SetTop(int Value) {
  if (FTop == Value) return;
  FTop = Value;
  Changed();
}
void TPadding::SetRight(int Value) {
  if (FRight == Value) return;
  FRight = Value;
  Changed();
}
void TPadding::SetBottom(int Value) {
  if (FBottom == Value) return;
  FBottom = Value;
  Changed();
}
void TPadding::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TPadding*>(Source)) {
    // As with the constraints, one notification follows after all four sides are set.
    FLeft = S->FLeft;
    FTop = S->FTop;
    FRight = S->FRight;
    FBottom = S->FBottom;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}
TPersistent* TPadding::GetOwner() const { return FControl; }

// ---------------------------------------------------------------------------
// TControl

VCL_IMPLEMENT_CLASS(TControl) {
  Published.Property("Left", &TControl::Left, &TControl::SetLeft);
  Published.Property("Top", &TControl::Top, &TControl::SetTop);
  Published.Property("Width", &TControl::Width, &TControl::SetWidth);
  Published.Property("Height", &TControl::Height, &TControl::SetHeight);
  Published.Property("Cursor", TCursorTypeInfo(), &TControl::Cursor, &TControl::SetCursor)
      .Default(crDefault);
  Published.Property("Hint", &TControl::Hint, &TControl::SetHint);
  Published.Property("HelpType", &TControl::HelpType, &TControl::SetHelpType).Default(htContext);
  Published.Property("HelpKeyword", &TControl::HelpKeyword, &TControl::SetHelpKeyword);
  Published.Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0);
}

// The handlers capture this, so the control has to stay at its address while its font and
// constraints live; both are members and end with it.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FFont.OnChange = TNotifyEvent([this](TObject* Sender) { FontChanged(Sender); });
  FConstraints.OnChange = TNotifyEvent([this](TObject* Sender) { ConstraintsChanged(Sender); });
}

TControl::~TControl() {
  // FParent is already null when the parent is freeing this control, so the search in the parent's
  // list happens only when a control is freed on its own. The TWinControl part is gone by now, so
  // the cast in RemoveControl yields null and no handle is destroyed there.
  if (FParent) FParent->RemoveControl(this);
  // Otherwise the menu would later notify a control that no longer exists.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
}

// Null only detaches the control. The new parent's ancestors are checked before anything changes,
// so a refused move leaves the control with its old parent. FParent itself is written by
// RemoveControl and InsertControl, never here.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  for (const TControl* P = AParent; P; P = P->FParent)
    if (P == this)
      throw EInvalidOperation("Control " + ControlName(this) +
                              " cannot be a child of itself or of its own children");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
  // Null or a component that is not a windowed control is ignored, and the current parent stays.
  if (auto* W = dynamic_cast<TWinControl*>(Value)) SetParent(W);
}

// Limits the size, stores the new bounds and repaints both the old and the new place. Bounds that
// come out unchanged return early, so neither a repaint nor OnResize follows.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const TSizeConstraints& C = FConstraints;
  if (C.MaxWidth() > 0) AWidth = std::min(AWidth, C.MaxWidth());
  if (C.MaxHeight() > 0) AHeight = std::min(AHeight, C.MaxHeight());
  // The minimum is applied last and wins over a smaller maximum: with a maximum of 100 and a
  // minimum of 150, a width of 120 becomes 100 and then 150. Since a minimum is at least 0, this
  // also turns a negative size into 0.
  AWidth = std::max(AWidth, C.MinWidth());
  AHeight = std::max(AHeight, C.MinHeight());
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool Resized = AWidth != FWidth || AHeight != FHeight;
  if (FParent && FVisible) FParent->Invalidate();  // what lay under the old bounds
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  // A move alone does not count as a resize. The new bounds are stored by now, so a handler reads
  // the current size.
  if (Resized) Resize();
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // The parent is repainted on hiding too, as it has to fill the area the control covered.
  if (FParent) FParent->Invalidate();
  if (Value) Invalidate();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Invalidate();
}

void TControl::Invalidate() {
  FPaintPending = true;
  // A control without a window of its own is drawn by its parent.
  if (FParent && !dynamic_cast<TWinControl*>(this)) FParent->Invalidate();
}

void TControl::Update() {
  TCustomForm* Form = GetParentForm(this);
  if (!Form) return;
  // Nothing paints while it is being read: a setter that repaints would see a
  // half-read control. The invalidation stays pending for the next paint.
  if (ComponentState().Contains(csLoading) || Form->ComponentState().Contains(csLoading)) return;
  auto* Windowed = dynamic_cast<TWinControl*>(this);
  // A control without a window has no drawing of its own to ask for, so its parent is painted.
  // FParent cannot be null there, because a form was found above it.
  Form->PaintPending(Windowed ? Windowed : FParent);
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The difference between the full and the client width is the border, which is added back: with a
// width of 100 and a client width of 90, asking for 200 sets the width to 100 - 90 + 200 = 210.
void TControl::SetClientWidth(int Value) { SetWidth(FWidth - ClientWidth() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - ClientHeight() + Value); }

// Adds up positions on the way to the top control, which counts as (0, 0) whatever its own Left
// and Top, so the result is relative to it and not to the screen. Under a parent whose client
// origin is (12, 22), a control at (5, 5) gets (17, 27).
TPoint TControl::ClientOrigin() const {
  if (!FParent) return {0, 0};
  const TPoint P = FParent->ClientOrigin();
  return {P.X + FLeft, P.Y + FTop};
}

TRect TControl::GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }

void TControl::Resize() {
  if (FOnResize) FOnResize(this);
}
void TControl::DoEnter() {
  if (FOnEnter) FOnEnter(this);
}
void TControl::DoExit() {
  if (FOnExit) FOnExit(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The menu is being destroyed: with the pointer cleared, the destructor will not call into it.
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // A color set directly ends following the parent. ParentColorChanged writes FColor itself for
  // this reason, as a call to this setter would break the link.
  FParentColor = false;
  Invalidate();
  ForEachChild(this, [](TControl* C) { C->ParentColorChanged(); });
}

void TControl::SetParentColor(bool Value) {
  // Switching the link off keeps the color taken so far; switching it on takes the parent's color
  // at once.
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

// A control with a color of its own stops the change here, so its children are not visited either.
// Otherwise the walk goes on even when the color is already equal, as a child further down may
// still differ.
void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent) return;
  if (FColor != FParent->FColor) {
    FColor = FParent->FColor;
    Invalidate();
  }
  ForEachChild(this, [](TControl* C) { C->ParentColorChanged(); });
}

// Runs on each change the font reports, whether set by a user or taken from the parent.
// FTakingParentFont tells the two apart, and only a user's change ends following the parent.
void TControl::FontChanged(TObject*) {
  if (!FTakingParentFont) FParentFont = false;
  Invalidate();
  ForEachChild(this, [](TControl* C) { C->ParentFontChanged(); });
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  // The flag has to be up while Assign runs, since Assign reports the change to FontChanged. That
  // call also passes the font on to the children, so there is no loop over them here. TRestore
  // puts the flag back when the scope ends.
  vcl_detail::TRestore Taking(FTakingParentFont, true);
  FFont.Assign(&FParent->FFont);
}

void TControl::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Invalidate();
}

// Nothing is invalidated, because the setting does not alter how the control is drawn.
void TControl::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  FParentShowHint = false;
  ForEachChild(this, [](TControl* C) { C->ParentShowHintChanged(); });
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (!FParentShowHint || !FParent) return;
  // Written directly, since SetShowHint would clear FParentShowHint.
  FShowHint = FParent->FShowHint;
  ForEachChild(this, [](TControl* C) { C->ParentShowHintChanged(); });
}

void TControl::SetPopupMenu(TPopupMenu* Value) { SetWatchedComponent(this, FPopupMenu, Value); }

void TControl::SetHelpKeyword(const std::string& Value) {
  FHelpKeyword = Value;
  // The help property last given a real value decides the type. Clearing the keyword, or setting
  // the context to 0, leaves the type as it was.
  if (!Value.empty()) FHelpType = htKeyword;
}

void TControl::SetHelpContext(THelpContext Value) {
  FHelpContext = Value;
  if (Value != 0) FHelpType = htContext;
}

// Passes the current bounds through the limits again. Loosening a limit does not bring back an
// earlier size: a width of 200 cut to 100 stays 100 when the maximum is removed.
void TControl::ConstraintsChanged(TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); }

// ---------------------------------------------------------------------------
// TWinControl

VCL_IMPLEMENT_CLASS(TWinControl) {}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FPadding.OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
}

TWinControl::~TWinControl() {
  // Marked before the children go, so that the owner (a form deleted without
  // Free, say) does not tell each of its components about every child freed.
  Destroying();
  // Only a parented control can be a form's active control: without a parent
  // the control would be the form, and a form is no form here any more.
  if (FParent)
    if (TCustomForm* Form = GetParentForm(this); Form && Form->FActiveControl == this)
      Form->FActiveControl = nullptr;
  // Child controls go with their parent, and leave their owner as they go.
  while (!FControls.empty()) {
    // Children are taken from the end, so that each removal is cheap and moves no other entry.
    TControl* Child = FControls.back();
    FControls.pop_back();
    PrefetchForTeardown(FControls);
    // Cleared before Free so that the child's destructor does not call RemoveControl on a parent
    // that is itself being destroyed.
    Child->FParent = nullptr;
    Child->Free();
  }
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError(fmt::format("Control index out of bounds ({})", Index));
  return FControls[static_cast<std::size_t>(Index)];
}

// Adds the control at the end of the list. Null or a control already here is ignored, so no child
// is listed twice. The ancestor check is repeated from SetParent because this method can be called
// directly.
void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  for (const TControl* P = this; P; P = P->FParent)
    if (P == AControl)
      throw EInvalidOperation("Control " + ControlName(AControl) +
                              " cannot be a child of itself or of its own children");
  // Leaving the old parent first also drops the handles made under it. When SetParent is the
  // caller, the control has no parent by now and this does nothing.
  AControl->SetParent(nullptr);
  FControls.push_back(AControl);
  AControl->FParent = this;
  // FParent must be set before these three calls, which read the settings from it. Each does
  // nothing if the control does not follow the parent in that setting.
  AControl->ParentColorChanged();
  AControl->ParentFontChanged();
  AControl->ParentShowHintChanged();
  AControl->Invalidate();
}

// Unlinks the control without freeing it; a control that is not a direct child is ignored.
void TWinControl::RemoveControl(TControl* AControl) {
  auto It = std::find(FControls.begin(), FControls.end(), AControl);
  if (It == FControls.end()) return;
  FControls.erase(It);
  AControl->FParent = nullptr;
  // A window leaves the screen with its parent: its handle (and those of its
  // children) no longer exist.
  if (auto* W = dynamic_cast<TWinControl*>(AControl)) W->DestroyHandle();
  if (AControl->FVisible) Invalidate();
}

// A control counts as containing itself, and null gives false.
bool TWinControl::ContainsControl(const TControl* AControl) const {
  for (const TControl* P = AControl; P; P = P->FParent)
    if (P == this) return true;
  return false;
}

THandle TWinControl::Handle() const {
  HandleNeeded();
  return FHandle;
}

// Climbs to the top first, so a parent has its handle before its child gets one. The chain has to
// end in a form; otherwise the top control throws and no handle is created on the way.
void TWinControl::HandleNeeded() const {
  if (FHandle) return;
  if (FParent)
    FParent->HandleNeeded();
  else if (!dynamic_cast<const TCustomForm*>(this))
    throw EInvalidOperation("Control " + ControlName(this) + " has no parent window");
  CreateHandle();
}

void TWinControl::CreateHandle() const {
  if (FHandle) return;
  // A seam that returns false makes creation fail. FHandle is still 0 at this point, so a later
  // call tries again.
  if (const TCreateHandleSeam& Seam = HandleSeam(); Seam && !Seam(this))
    throw EOSError("Error creating window handle for " + ControlName(this));
  // The screen is headless: the handle only needs to be unique while it lives.
  FHandle = reinterpret_cast<THandle>(this);
}

// Children lose their handles before their parent. Stopping when there is no handle here relies on
// HandleNeeded, which never gives a child one ahead of its parent.
void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  for (TControl* C : FControls)
    if (auto* W = dynamic_cast<TWinControl*>(C)) W->DestroyHandle();
  FHandle = 0;
}

void TWinControl::SetFocus() {
  TCustomForm* Form = GetParentForm(this);
  if (!Form) throw EInvalidOperation("Cannot focus " + ControlName(this) + ": it is on no form");
  // Made before the form is told, so that the handle exists when the control becomes active.
  HandleNeeded();
  Form->SetActiveControl(this);
}

// Tells whether this is the active control of its form; whether the form itself is active is not
// asked.
bool TWinControl::Focused() const {
  const TCustomForm* Form = GetParentForm(this);
  return Form && Form->ActiveControl() == this;
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  // Children with another owner than Root are left out, even though they sit on this control.
  for (TControl* C : FControls)
    if (C->Owner() == Root) Proc(C);
}

// Marks this control alone: a windowed control is painted for itself, so the parent is left as it
// is.
void TWinControl::Invalidate() { FPaintPending = true; }

// The client area starts inside the border. For a control at (10, 20) with a border of 2, under a
// parent whose client origin is (0, 0), this gives (12, 22).
TPoint TWinControl::ClientOrigin() const {
  const TPoint P = TControl::ClientOrigin();
  return {P.X + FBorderWidth, P.Y + FBorderWidth};
}

TRect TWinControl::GetClientRect() const {
  // The client size comes from the window, which a parented control must
  // have; an unparented one answers from its bounds.
  if (!FParent && !dynamic_cast<const TCustomForm*>(this)) return TControl::GetClientRect();
  // Merely asking for the client size can thus create handles, and throws if the topmost parent is
  // not a form.
  HandleNeeded();
  // A border wider than the control gives an empty area, not a negative one: width 10 with border
  // 8 would be -6 and becomes 0.
  return Rect(0, 0, std::max(Width() - 2 * FBorderWidth, 0),
              std::max(Height() - 2 * FBorderWidth, 0));
}

void TWinControl::PaintHandler(cairo_t* Context) {
  vcl_paint::SetSourceColor(Context, Color());
  // Fills everything inside the current clip, so the caller has to limit the context to this
  // control beforehand.
  cairo_paint(Context);
}

void TWinControl::SetColor(TColor Value) { TControl::SetColor(Value); }
void TWinControl::ParentColorChanged() { TControl::ParentColorChanged(); }

void TWinControl::SetBorderWidth(TBorderWidth Value) {
  Value = std::max(Value, 0);
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  Invalidate();
}

// Hands back the previous seam, so that a caller can put it in place again afterwards.
TCreateHandleSeam SetCreateHandleSeam(TCreateHandleSeam Seam) {
  TCreateHandleSeam Old = std::move(HandleSeam());
  HandleSeam() = std::move(Seam);
  return Old;
}

// ---------------------------------------------------------------------------
// Canvases of controls

VCL_IMPLEMENT_CLASS(TControlCanvas) {}

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// Returns the canvas to its unbound state, whichever way it was bound. The next use then goes
// through RequiredState from the start.
void TControlCanvas::FreeHandle() {
  SetHandle(nullptr);
  if (FScratch) cairo_surface_destroy(FScratch);
  FScratch = nullptr;
  FLazy = false;
  FBoundSurface = nullptr;
}

// Attaches a context supplied for painting. FLazy stays false, which keeps RequiredState from
// replacing it while the paint lasts.
void TControlCanvas::Bind(cairo_t* Context) {
  FreeHandle();
  SetHandle(Context);
}

// Provides a context when a canvas is used outside painting. A windowed control on a form draws
// straight onto the form's surface; any other control gets a scratch image of its own.
void TControlCanvas::RequiredState() {
  TCustomForm* Form = GetParentForm(FControl);
  auto* Windowed = dynamic_cast<TWinControl*>(FControl);
  const bool OnForm = Form && Windowed;
  TPoint Origin;
  TRect Clip;
  if (OnForm) TCustomForm::ControlPlacement(Windowed, Origin, Clip);
  if (HandleAllocated()) {
    if (!FLazy) return;  // bound for painting
    // A context made earlier is kept only while the form's surface, the control's origin and its
    // clip are all unchanged. After a move, for example, drawing through it would land at the old
    // place.
    const bool Same = OnForm ? (!FScratch && FBoundSurface == Form->Surface() &&
                                FBoundOrigin == Origin && FBoundClip == Clip)
                             : FScratch != nullptr;
    if (Same) return;
  }
  FreeHandle();
  cairo_t* Context = nullptr;
  if (OnForm) {
    FBoundSurface = Form->Surface();
    FBoundOrigin = Origin;
    FBoundClip = Clip;
    Context = cairo_create(FBoundSurface);
    // The clip is set before the translation because it is in surface coordinates. After the
    // translation, (0, 0) is the control's own origin.
    vcl_paint::IntersectClip(Context, Clip);
    cairo_translate(Context, Origin.X, Origin.Y);
  } else {
    // At least one pixel each way, so that a control of zero size still has something to draw on.
    FScratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(FControl->Width(), 1),
                                          std::max(FControl->Height(), 1));
    Context = cairo_create(FScratch);
  }
  SetHandle(Context);
  // Gives up the reference from cairo_create; the context lives on through the one the canvas
  // holds.
  cairo_destroy(Context);
  FLazy = true;
}

VCL_IMPLEMENT_CLASS(TCustomControl) {}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

// Made on first request and owned by the control, so callers must not delete it.
TCanvas* TCustomControl::Canvas() const {
  if (!FCanvas) FCanvas = std::make_unique<TControlCanvas>(const_cast<TCustomControl*>(this));
  return FCanvas.get();
}

void TCustomControl::PaintHandler(cairo_t* Context) {
  TWinControl::PaintHandler(Context);
  // Called for its effect: it makes sure FCanvas exists before it is bound.
  Canvas();
  FCanvas->Bind(Context);
  // The context belongs to the caller and is valid for this paint only, so the canvas lets go of
  // it even when Paint throws.
  vcl_detail::TScopeExit Release([this] { FCanvas->FreeHandle(); });
  Paint();
}

// Walks to the topmost control and returns it if it is a form, so a form without a parent yields
// itself. Null, or a tree that does not end in a form, gives null.
TCustomForm* GetParentForm(const TControl* Control) {
  const TControl* Top = Control;
  while (Top && Top->Parent()) Top = Top->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Top));
}

// ---------------------------------------------------------------------------
// Palette registration

namespace {
// The class names serve only the error text, joined as "TFoo, TBar"; an empty list reads
// "components".
IComponentRegistrar& RequireRegistrar(const std::vector<TComponentClass>& Classes) {
  if (IComponentRegistrar* R = Registrar()) return *R;
  std::string Names;
  for (TComponentClass C : Classes) Names += (Names.empty() ? "" : ", ") + ClassNameOf(C);
  throw EComponentError("Cannot register " + (Names.empty() ? std::string("components") : Names) +
                        ": no design-time host has installed a component registrar");
}
}  // namespace

// Null removes the current registrar. The previous one is returned for the caller to restore.
IComponentRegistrar* SetComponentRegistrar(IComponentRegistrar* NewRegistrar) {
  IComponentRegistrar* Old = Registrar();
  Registrar() = NewRegistrar;
  return Old;
}

IComponentRegistrar* ComponentRegistrar() { return Registrar(); }

void RegisterComponents(const std::string& Page,
                        const std::vector<TComponentClass>& ComponentClasses) {
  RequireRegistrar(ComponentClasses).RegisterComponents(Page, ComponentClasses);
}

void RegisterNoIcon(const std::vector<TComponentClass>& ComponentClasses) {
  RequireRegistrar(ComponentClasses).RegisterNoIcon(ComponentClasses);
}

void RegisterNonActiveX(const std::vector<TComponentClass>& ComponentClasses,
                        TActiveXRegType AxRegType) {
  RequireRegistrar(ComponentClasses).RegisterNonActiveX(ComponentClasses, AxRegType);
}
