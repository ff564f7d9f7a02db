// Controls on a headless screen: TControl (bounds, visibility, colour, hints),
// TWinControl (child controls, a window handle made on demand), TCustomControl
// (a canvas and Paint) and the palette registration routines.
//
// Ownership: a windowed control frees its child controls when it is freed
// (they leave their owner then); a control that is freed leaves its parent.
// A control's owner (a form, usually) frees it like any component.
//
// Most properties of TControl are protected: a descendant publishes the ones
// it wants, in its own order and with its own defaults, e.g.
//   Published.Property("Color", TColorTypeInfo(), &TMyPanel::Color, &TMyPanel::SetColor)
//       .Default(clWhite).Stored(&TMyPanel::IsColorStored);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/vcl_export.h"

class TControl;
class TWinControl;
class TCustomForm;
class TControlCanvas;

// ---------------------------------------------------------------------------
// Types

VCL_ENUM(TControlStyleItem, std::uint8_t, csAcceptsControls, csCaptureMouse, csDesignInteractive,
         csClickEvents, csFramed, csSetCaption, csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight,
         csNoDesignVisible, csReplicatable, csNoStdEvents, csDisplayDragImage, csReflector,
         csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground, csPannable,
         csAlignWithMargins, csGestures)
VCL_SET_NAME(TControlStyle, TControlStyleItem);

VCL_ENUM(THelpType, std::uint8_t, htKeyword, htContext)
VCL_ENUM(TAlignment, std::uint8_t, taLeftJustify, taRightJustify, taCenter)

// Cursor identifiers; published with TCursorTypeInfo() ("crDefault", ...).
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
VCL_EXPORT PTypeInfo TCursorTypeInfo();

using TBorderWidth = int;  // 0 and up
using TTabOrder = int;     // -1 and up
using THelpContext = int;

// A pop-up menu that a control refers to; menus themselves are not drawn on
// the headless screen.
class VCL_EXPORT TPopupMenu : public TComponent {
  VCL_DECLARE_CLASS(TPopupMenu, TComponent)
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}
};

// Minimum and maximum size of a control; 0 means no limit.
class VCL_EXPORT TSizeConstraints : public TPersistent {
  VCL_DECLARE_CLASS(TSizeConstraints, TPersistent)
 public:
  explicit TSizeConstraints(TControl* AControl) : FControl(AControl) {}
  // published: MaxHeight, MaxWidth, MinHeight, MinWidth (all 0)
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int Value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int Value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;
  TNotifyEvent OnChange;

 private:
  void Changed();
  TControl* FControl;
  int FMaxHeight = 0;
  int FMaxWidth = 0;
  int FMinHeight = 0;
  int FMinWidth = 0;
};

// Space kept free inside a windowed control's client area.
class VCL_EXPORT TPadding : public TPersistent {
  VCL_DECLARE_CLASS(TPadding, TPersistent)
 public:
  explicit TPadding(TControl* AControl) : FControl(AControl) {}
  // published: Left, Top, Right, Bottom (all 0)
  int Left() const { return FLeft; }
  void SetLeft(int Value);
  int Top() const { return FTop; }
  void SetTop(int Value);
  int Right() const { return FRight; }
  void SetRight(int Value);
  int Bottom() const { return FBottom; }
  void SetBottom(int Value);
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;
  TNotifyEvent OnChange;

 private:
  void Changed();
  TControl* FControl;
  int FLeft = 0;
  int FTop = 0;
  int FRight = 0;
  int FBottom = 0;
};

// ---------------------------------------------------------------------------
// TControl

class VCL_EXPORT TControl : public TComponent {
  VCL_DECLARE_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  // Moves the control into AParent's child list (leaving the old parent).
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  int Top() const { return FTop; }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  int Width() const { return FWidth; }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  int Height() const { return FHeight; }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Applies the constraints, repaints what moved and calls Resize when the
  // size changed.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);

  // Marks the control for painting; Update paints what is marked now (when
  // the control is on a form), Repaint does both.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }

  // The client area, origin (0, 0). A windowed control on a parent needs its
  // window handle for it (which can fail with EOSError).
  TRect ClientRect() const { return GetClientRect(); }
  int ClientWidth() const { return GetClientRect().Width(); }
  int ClientHeight() const { return GetClientRect().Height(); }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  // Top-left of the client area in the coordinates of the form's client area
  // (or of this control's own, for a control on no form).
  virtual TPoint ClientOrigin() const;

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }

  TSizeConstraints* Constraints() const { return &FConstraints; }
  void SetConstraints(TSizeConstraints* Value) { FConstraints.Assign(Value); }

  // Streaming: a control's parent is its parent component.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

 protected:
  virtual TRect GetClientRect() const;
  virtual void Resize();  // fires OnResize
  virtual void DoEnter();
  virtual void DoExit();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Called when the parent's colour, font or hint setting changes.
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();
  virtual void ParentShowHintChanged();

  // Published by descendants.
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor Value);  // also turns ParentColor off
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool IsColorStored() const { return !FParentColor; }
  TFont* Font() const { return &FFont; }
  void SetFont(TFont* Value) { FFont.Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool IsFontStored() const { return !FParentFont; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);  // also turns ParentShowHint off
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  bool IsShowHintStored() const { return !FParentShowHint; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  THelpType HelpType() const { return FHelpType; }
  void SetHelpType(THelpType Value) { FHelpType = Value; }
  const std::string& HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const std::string& Value);
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext Value);

  TNotifyEvent FOnResize;
  TNotifyEvent FOnEnter;
  TNotifyEvent FOnExit;

 private:
  friend class TWinControl;
  friend class TCustomForm;
  void FontChanged(TObject* Sender);
  void ConstraintsChanged(TObject* Sender);

  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  bool FPaintPending = true;
  TControlStyle FControlStyle;
  TColor FColor = clWindow;
  bool FParentColor = false;
  // The font and the constraints live inside the control rather than apart
  // from it: one allocation per control, which keeps forms of many controls
  // small and quick to free. Handed out by const accessors as pointers.
  mutable TFont FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  TCursor FCursor = crDefault;
  THelpType FHelpType = htContext;
  std::string FHelpKeyword;
  THelpContext FHelpContext = 0;
  mutable TSizeConstraints FConstraints{this};
};

// ---------------------------------------------------------------------------
// TWinControl

using THandle = std::uintptr_t;

class VCL_EXPORT TWinControl : public TControl {
  VCL_DECLARE_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // Child controls in insertion order.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;  // EListError out of range
  // AControl leaves its old parent and joins this one's list at the end.
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(const TControl* AControl) const;

  // The window handle, created on demand: a control without a parent has
  // none to make (EInvalidOperation), except a form. Creation fails with
  // EOSError where the handle seam refuses it.
  THandle Handle() const;
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() const;
  void DestroyHandle();

  void SetFocus();
  bool Focused() const;

  // Streaming: child controls that Root owns, in order.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  TComponent* GetChildParent() override { return this; }

  void Invalidate() override;
  TPoint ClientOrigin() const override;

 protected:
  TRect GetClientRect() const override;
  virtual void CreateHandle() const;
  // Paints the control's client area on the screen surface: the background
  // in Color by default. Context is translated to the client origin and
  // clipped to the client area.
  virtual void PaintHandler(cairo_t* Context);
  void SetColor(TColor Value) override;
  void ParentColorChanged() override;

  // Published by descendants.
  TBorderWidth BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TBorderWidth Value);
  TPadding* Padding() const { return &FPadding; }
  void SetPadding(TPadding* Value) { FPadding.Assign(Value); }
  TTabOrder TabOrder() const { return FTabOrder; }
  void SetTabOrder(TTabOrder Value) { FTabOrder = Value < -1 ? -1 : Value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

 private:
  friend class TControl;
  friend class TCustomForm;
  std::vector<TControl*> FControls;
  mutable THandle FHandle = 0;
  TBorderWidth FBorderWidth = 0;
  mutable TPadding FPadding{this};  // inside the control, as TControl's font
  bool FTabStop = false;
  TTabOrder FTabOrder = -1;
};

// Fault seam for window handles: asked each time a handle is about to be
// created; false makes that creation fail with EOSError. Returns the previous
// seam; an empty one lets every creation succeed.
using TCreateHandleSeam = std::function<bool(const TWinControl* Control)>;
VCL_EXPORT TCreateHandleSeam SetCreateHandleSeam(TCreateHandleSeam Seam);

// ---------------------------------------------------------------------------
// TCustomControl: a windowed control that paints itself on its Canvas.

class VCL_EXPORT TControlCanvas : public TCanvas {
  VCL_DECLARE_CLASS(TControlCanvas, TCanvas)
 public:
  explicit TControlCanvas(TControl* AControl) : FControl(AControl) {}
  ~TControlCanvas() override;
  TControl* Control() const { return FControl; }
  // Drops the drawing context; the next drawing call binds a fresh one.
  void FreeHandle();

 protected:
  // Outside painting the canvas draws onto the form's surface at the
  // control's place, or onto a scratch surface of the control's size when it
  // is on no form.
  void RequiredState() override;

 private:
  friend class TCustomControl;
  friend class TCustomForm;
  void Bind(cairo_t* Context);
  TControl* FControl;
  cairo_surface_t* FScratch = nullptr;
  // Set while bound outside painting: where the context was made, so that a
  // move, a resize or a new parent binds it afresh.
  bool FLazy = false;
  cairo_surface_t* FBoundSurface = nullptr;
  TPoint FBoundOrigin;
  TRect FBoundClip;
};

class VCL_EXPORT TCustomControl : public TWinControl {
  VCL_DECLARE_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;

  TCanvas* Canvas() const;

 protected:
  // Draws the control; the canvas is clipped to the client area and its
  // origin is the client area's top-left. The background is already erased.
  virtual void Paint() {}
  void PaintHandler(cairo_t* Context) override;

 private:
  // Made on first use: most controls of a form are never painted on their own.
  mutable std::unique_ptr<TControlCanvas> FCanvas;
};

// The form that a control lies on (null when none).
VCL_EXPORT TCustomForm* GetParentForm(const TControl* Control);

// ---------------------------------------------------------------------------
// Palette registration. The routines forward to the registrar that a
// design-time host installs; without one they raise EComponentError.

VCL_ENUM(TActiveXRegType, std::uint8_t, axrComponentOnly, axrIncludeDescendants)

class VCL_EXPORT IComponentRegistrar {
 public:
  virtual ~IComponentRegistrar() = default;
  virtual void RegisterComponents(const std::string& Page,
                                  const std::vector<TComponentClass>& ComponentClasses) = 0;
  virtual void RegisterNoIcon(const std::vector<TComponentClass>& ComponentClasses) = 0;
  virtual void RegisterNonActiveX(const std::vector<TComponentClass>& ComponentClasses,
                                  TActiveXRegType AxRegType) = 0;
};

// Installs the registrar (null removes it); returns the previous one. The
// caller keeps ownership.
VCL_EXPORT IComponentRegistrar* SetComponentRegistrar(IComponentRegistrar* Registrar);
VCL_EXPORT IComponentRegistrar* ComponentRegistrar();

VCL_EXPORT void RegisterComponents(const std::string& Page,
                                   const std::vector<TComponentClass>& ComponentClasses);
VCL_EXPORT void RegisterNoIcon(const std::vector<TComponentClass>& ComponentClasses);
VCL_EXPORT void RegisterNonActiveX(const std::vector<TComponentClass>& ComponentClasses,
                                   TActiveXRegType AxRegType);
