// Panels: a windowed control that paints a 3D frame of bevels around its
// client area and a caption in it.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/vcl_export.h"

VCL_ENUM(TBevelCut, std::uint8_t, bvNone, bvLowered, bvRaised, bvSpace)
using TPanelBevel = TBevelCut;
using TBevelWidth = int;  // 1 and up

// Draws Width nested one-unit frames just inside Rect: top and left edges in
// TopColor, bottom and right in BottomColor. Rect shrinks by Width on each
// side, so the caller can go on drawing inside it.
VCL_EXPORT void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

class VCL_EXPORT TCustomPanel : public TCustomControl {
  VCL_DECLARE_CLASS(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* AOwner);

 protected:
  // Outer bevel, then BorderWidth in Color, then the inner bevel; the rest is
  // filled with Color and shows Caption, aligned by Alignment, centred
  // vertically. A raised bevel (and bvSpace) is light at the top left.
  void Paint() override;

  // Published by descendants (TPanel publishes them all).
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelWidth BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(TBevelWidth Value);

 private:
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  TBevelWidth FBevelWidth = 1;
};

// published: Alignment (taCenter), BevelInner (bvNone), BevelOuter (bvRaised),
// BevelWidth (1), BorderWidth (0), Caption, Color (clBtnFace), Constraints,
// Font, ParentColor, ParentFont, ParentShowHint, PopupMenu, ShowHint,
// TabOrder, TabStop, Visible, Hint, OnEnter, OnExit, OnResize
class VCL_EXPORT TPanel : public TCustomPanel {
  VCL_DECLARE_CLASS(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}

  using TCustomPanel::Alignment;
  using TCustomPanel::BevelInner;
  using TCustomPanel::BevelOuter;
  using TCustomPanel::BevelWidth;
  using TCustomPanel::BorderWidth;
  using TCustomPanel::Caption;
  using TCustomPanel::Color;
  using TCustomPanel::Font;
  using TCustomPanel::ParentColor;
  using TCustomPanel::ParentFont;
  using TCustomPanel::ParentShowHint;
  using TCustomPanel::PopupMenu;
  using TCustomPanel::SetAlignment;
  using TCustomPanel::SetBevelInner;
  using TCustomPanel::SetBevelOuter;
  using TCustomPanel::SetBevelWidth;
  using TCustomPanel::SetBorderWidth;
  using TCustomPanel::SetCaption;
  using TCustomPanel::SetColor;
  using TCustomPanel::SetFont;
  using TCustomPanel::SetParentColor;
  using TCustomPanel::SetParentFont;
  using TCustomPanel::SetParentShowHint;
  using TCustomPanel::SetPopupMenu;
  using TCustomPanel::SetShowHint;
  using TCustomPanel::ShowHint;
  using TCustomPanel::Hint;
  using TCustomPanel::SetHint;
  using TCustomPanel::Canvas;
};
