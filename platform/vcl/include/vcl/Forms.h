// Forms on the headless screen. A form is a root: it owns the components put
// on it and parents the top controls. Each form has an off-screen surface of
// its client size; invalidated controls are painted onto it on Update or
// Repaint, or when the form is drawn (SaveToPng, PaintPending), parent before
// child, each clipped to its own bounds within its parent's client area.
// Hidden controls, and everything inside them, are not painted.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/vcl_export.h"

class VCL_EXPORT TCustomForm : public TWinControl {
  VCL_DECLARE_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Yields the owned components that have no parent, then the child controls.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

  TCanvas* Canvas() const;
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);  // the old one gets DoExit, the new DoEnter

  // Paints every pending control of the form (or only those inside Subtree).
  void PaintPending(TWinControl* Subtree = nullptr);
  // Paints what is pending, then writes the surface as a PNG.
  void SaveToPng(const std::filesystem::path& FileName);
  // A copy of the surface after painting what is pending.
  TOwned<TBitmap> Snapshot();
  // Paints the whole form afresh into a new bitmap, everything scaled by Scale.
  TOwned<TBitmap> RenderBitmap(double Scale = 1.0);

  // The off-screen surface (created on first use, at the form's size).
  cairo_surface_t* Surface();
  // Where a control's client area lies on the surface, and the part of the
  // surface it may paint (its bounds within every ancestor's client area).
  static void ControlPlacement(const TWinControl* Control, TPoint& Origin, TRect& Clip);

  TNotifyEvent OnPaint;
  TNotifyEvent OnCreate;

  using TControl::Caption;
  using TControl::Color;
  using TControl::Font;
  using TControl::SetCaption;
  using TControl::SetColor;
  using TControl::SetFont;

 protected:
  TRect GetClientRect() const override;
  void CreateHandle() const override;
  // Fires OnPaint; the canvas is the form's client area.
  virtual void Paint();
  void PaintHandler(cairo_t* Context) override;

 private:
  friend class TControlCanvas;
  friend class TWinControl;
  void PaintTree(cairo_t* Context, TWinControl* Control, bool Force, bool OnScreen);
  void PaintControl(cairo_t* Context, TWinControl* Control);
  void EnsureSurface();
  void Loaded() override;

  TOwned<TBitmap> FScreen;  // the off-screen surface, Width x Height
  std::unique_ptr<TControlCanvas> FCanvas;
  TWinControl* FActiveControl = nullptr;
};

// published: Caption, ClientHeight, ClientWidth, Color (clBtnFace), Font,
// Height, Left, Top, Width, OnCreate, OnPaint
class VCL_EXPORT TForm : public TCustomForm {
  VCL_DECLARE_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};
