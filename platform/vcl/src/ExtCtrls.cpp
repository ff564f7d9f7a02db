// Panels with bevels.
#include "vcl/ExtCtrls.h"

#include <algorithm>

// Draws panels: a filled face with an outer bevel, a border and an inner bevel, and a caption on
// top. Frame3D draws one frame and shrinks the rectangle it is given, so Paint nests the frames by
// passing the same rectangle on, and fills and labels what remains. The panel's setters only store
// a value and invalidate; the drawing happens when Paint runs on the canvas bound by
// TCustomControl::PaintHandler.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
  TPen* Pen = Canvas->Pen();
  const TColor OldColor = Pen->Color();
  const int OldWidth = Pen->Width();
  const TPenStyle OldStyle = Pen->Style();
  Pen->SetWidth(1);
  Pen->SetStyle(psSolid);
  // One ring one pixel wide per pass, ending early once the rectangle is used up. A 10 by 10
  // rectangle with Width 2 comes back as {2, 2, 8, 8}.
  for (int I = 0; I < Width && Rect.Right - Rect.Left > 0 && Rect.Bottom - Rect.Top > 0; ++I) {
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right - 1, B = Rect.Bottom - 1;
    // Top and left edges, then bottom and right (which own the corners).
    Pen->SetColor(TopColor);
    const TPoint TopLeft[] = {{L, B}, {L, T}, {R, T}};
    Canvas->Polyline(TopLeft);
    Pen->SetColor(BottomColor);
    // The line runs one pixel past the left edge because a polyline leaves out its end point. For
    // a 10 by 10 rectangle at (0, 0) it ends at (-1, 9), so that the corner (0, 9) gets the bottom
    // color.
    const TPoint BottomRight[] = {{R, T}, {R, B}, {L - 1, B}};
    Canvas->Polyline(BottomRight);
    Rect = {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
  }
  // The pen belongs to the canvas and is shared with other drawing, so it is handed back as it was
  // found.
  Pen->SetColor(OldColor);
  Pen->SetWidth(OldWidth);
  Pen->SetStyle(OldStyle);
}

VCL_IMPLEMENT_CLASS(TCustomPanel) {}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // The four styles set by TControl are listed again beside the panel's own.
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                   csDoubleClicks, csReplicatable});
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  Invalidate();
}
void TCustomPanel::SetBevelWidth(TBevelWidth Value) {
  // Raised to 1 before the comparison, so asking for 0 on a bevel of width 1 changes nothing. A
  // bevel is hidden with bvNone, not with its width.
  Value = std::max(Value, 1);
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  // Light falls from the top left: a raised bevel has its bright edges there, a lowered one has
  // them at the bottom right. With bvNone the rectangle keeps its size.
  auto Bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    const bool Lowered = Cut == bvLowered;
    Frame3D(C, R, Lowered ? clBtnShadow : clBtnHighlight, Lowered ? clBtnHighlight : clBtnShadow,
            FBevelWidth);
  };
  Bevel(FBevelOuter);
  // The border is a frame in the panel's own color, so it shows only as a gap between the two
  // bevels.
  Frame3D(C, R, Color(), Color(), BorderWidth());
  Bevel(FBevelInner);
  C->Brush()->SetColor(Color());
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(R);
  if (Caption().empty()) return;
  // Has to come before TextExtent, which measures with the canvas font.
  C->Font()->Assign(Font());
  // The face is already filled, so the text is drawn without a background of its own.
  C->Brush()->SetStyle(bsClear);
  const TPoint Size = C->TextExtent(Caption());
  int X = R.Left;
  if (FAlignment == taCenter)
    X = (R.Left + R.Right - Size.X) / 2;
  else if (FAlignment == taRightJustify)
    X = R.Right - Size.X;
  const int Y = (R.Top + R.Bottom - Size.Y) / 2;
  C->TextRect(R, X, Y, Caption());
}

VCL_IMPLEMENT_CLASS(TPanel) {
  // Default only tells streaming which value can be left out; it sets nothing. Each default
  // therefore has to match what a newly built panel holds, as clBtnFace does with the color set in
  // the constructor.
  Published.Property("Alignment", &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
  Published.Property("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone);
  Published.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
  Published.Property("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth).Default(1);
  Published.Property("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth).Default(0);
  Published.Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
  Published.Property("Color", TColorTypeInfo(), &TPanel::Color, &TPanel::SetColor)
      .Default(clBtnFace)
      .Stored(&TPanel::IsColorStored);
  Published.Property("Constraints", &TPanel::Constraints, &TPanel::SetConstraints);
  Published.Property("Font", &TPanel::Font, &TPanel::SetFont).Stored(&TPanel::IsFontStored);
  Published.Property("ParentColor", &TPanel::ParentColor, &TPanel::SetParentColor).Default(false);
  Published.Property("ParentFont", &TPanel::ParentFont, &TPanel::SetParentFont).Default(true);
  Published.Property("ParentShowHint", &TPanel::ParentShowHint, &TPanel::SetParentShowHint)
      .Default(true);
  Published.Property("PopupMenu", &TPanel::PopupMenu, &TPanel::SetPopupMenu);
  Published.Property("ShowHint", &TPanel::ShowHint, &TPanel::SetShowHint)
      .NoDefault()
      .Stored(&TPanel::IsShowHintStored);
  Published.Property("TabOrder", &TPanel::TabOrder, &TPanel::SetTabOrder).Default(-1);
  Published.Property("TabStop", &TPanel::TabStop, &TPanel::SetTabStop).Default(false);
  Published.Property("Visible", &TPanel::Visible, &TPanel::SetVisible).Default(true);
  Published.Field("OnEnter", &TPanel::FOnEnter);
  Published.Field("OnExit", &TPanel::FOnExit);
  Published.Field("OnResize", &TPanel::FOnResize);
}
