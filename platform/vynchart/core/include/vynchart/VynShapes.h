// The persistent sub-objects of a chart: pens, gradients, shadows, titles,
// axes, legend, walls, 3D options, pages and the two collections. Each is
// owned by the chart (or series) that creates it and tells its owner when it
// changes, so that the chart repaints.
#pragma once

#include <functional>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vynchart/VynMath.h"
#include "vynchart/vynchart_export.h"

class TCustomAxisPanel;
class TCustomChart;
class TChartAxis;
class TChartSeries;

// Where an axis was laid out on the last drawing.
struct VYNCHART_EXPORT TAxisScaleState {
  bool Valid = false;
  TAxisScale Scale;
  int StartPos = 0;  // pixel of Scale.Minimum (before inversion)
  int EndPos = 0;    // pixel of Scale.Maximum
  bool Inverted = false;
  bool Logarithmic = false;
};

VCL_ENUM(TVynUnits, std::uint8_t, muPercent, muPixels)
VCL_ENUM(TVynBackImageMode, std::uint8_t, pbmStretch, pbmTile, pbmCenter)
VCL_ENUM(TVynGradientDirection, std::uint8_t, gdTopBottom, gdBottomTop, gdLeftRight, gdRightLeft)
VCL_ENUM(TLegendAlignment, std::uint8_t, laLeft, laRight, laTop, laBottom)
VCL_ENUM(TLegendStyle, std::uint8_t, lsAuto, lsSeries, lsValues, lsLastValues)
VCL_ENUM(TAxisLabelStyle, std::uint8_t, talAuto, talNone, talValue, talMark, talText)

// "Changed" callback shared by the sub-objects: the owner repaints.
using TVynChangeProc = std::function<void()>;

// Base of every sub-object: remembers its owner (for streaming paths) and
// forwards changes.
class VYNCHART_EXPORT TVynPersistent : public TPersistent {
  VCL_DECLARE_CLASS(TVynPersistent, TPersistent)
 public:
  explicit TVynPersistent(TPersistent* AOwner = nullptr) : FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }
  void SetOnChange(TVynChangeProc Proc) { FOnChange = std::move(Proc); }

  // Tells the owner that this object changed.
  void Changed() const {
    if (FOnChange) FOnChange();
  }

 private:
  TPersistent* FOwner;
  TVynChangeProc FOnChange;
};

// A pen that can be hidden. Its defaults (what a form file leaves out) are
// the state it had when its owner called MarkDefaults, so that a light grey
// grid pen is not written just because the platform's pen default is black.
class VYNCHART_EXPORT TChartPen : public TPen {
  VCL_DECLARE_CLASS(TChartPen, TPen)
 public:
  TChartPen();
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Assign(TPersistent* Source) override;
  // Sets Visible together with its default.
  void InitVisible(bool Value) { FVisible = FDefaultVisible = Value; }
  void MarkDefaults();
  bool IsVisibleStored() const { return FVisible != FDefaultVisible; }
  bool IsColorStored() const { return Color() != FDefaultColor; }
  bool IsStyleStored() const { return Style() != FDefaultStyle; }
  bool IsWidthStored() const { return Width() != FDefaultWidth; }

 private:
  bool FVisible = true;
  bool FDefaultVisible = true;
  TColor FDefaultColor = clBlack;
  TPenStyle FDefaultStyle = psSolid;
  int FDefaultWidth = 1;
};

// A brush whose defaults are its state at MarkDefaults.
class VYNCHART_EXPORT TChartBrush : public TBrush {
  VCL_DECLARE_CLASS(TChartBrush, TBrush)
 public:
  TChartBrush() = default;
  void MarkDefaults() {
    FDefaultColor = Color();
    FDefaultStyle = Style();
  }
  bool IsColorStored() const { return Color() != FDefaultColor; }
  bool IsStyleStored() const { return Style() != FDefaultStyle; }

 private:
  TColor FDefaultColor = clWhite;
  TBrushStyle FDefaultStyle = bsSolid;
};

// A font whose defaults are its state at MarkDefaults (the chart's faces are
// DejaVu Sans in several sizes, not the platform's default font).
class VYNCHART_EXPORT TChartFont : public TFont {
  VCL_DECLARE_CLASS(TChartFont, TFont)
 public:
  TChartFont() = default;
  void MarkDefaults() {
    FDefaultName = Name();
    FDefaultHeight = Height();
    FDefaultColor = Color();
    FDefaultStyle = Style();
  }
  bool IsNameStored() const { return Name() != FDefaultName; }
  bool IsHeightStored() const { return !SizeInPoints() && Height() != FDefaultHeight; }
  bool IsColorStored() const { return Color() != FDefaultColor; }
  bool IsStyleStored() const { return Style() != FDefaultStyle; }

 private:
  std::string FDefaultName;
  int FDefaultHeight = 0;
  TColor FDefaultColor = clBlack;
  TFontStyles FDefaultStyle;
};

class VYNCHART_EXPORT TVynGradient : public TVynPersistent {
  VCL_DECLARE_CLASS(TVynGradient, TVynPersistent)
 public:
  using TVynPersistent::TVynPersistent;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  TVynGradientDirection Direction() const { return FDirection; }
  void SetDirection(TVynGradientDirection Value);
  void Assign(TPersistent* Source) override;

 private:
  bool FVisible = false;
  TColor FStartColor = clWhite;
  TColor FEndColor = static_cast<TColor>(0xF0E8E0);  // a pale blue-grey
  TVynGradientDirection FDirection = gdTopBottom;
};

class VYNCHART_EXPORT TVynShadow : public TVynPersistent {
  VCL_DECLARE_CLASS(TVynShadow, TVynPersistent)
 public:
  using TVynPersistent::TVynPersistent;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int HorizSize() const { return FHorizSize; }
  void SetHorizSize(int Value);
  int VertSize() const { return FVertSize; }
  void SetVertSize(int Value);
  bool Visible() const { return FHorizSize != 0 || FVertSize != 0; }
  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = static_cast<TColor>(0xA0A0A0);
  int FHorizSize = 0;
  int FVertSize = 0;
};

// Titles and footers: lines of text in a font, optionally framed.
class VYNCHART_EXPORT TChartTitle : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartTitle, TVynPersistent)
 public:
  // Main chooses the default font colour and weight.
  explicit TChartTitle(TPersistent* AOwner = nullptr, bool Main = true);
  ~TChartTitle() override;

  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* Value);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TChartPen* Frame() const { return FFrame; }
  void SetFrame(TChartPen* Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);
  std::string Caption() const;  // the lines joined by spaces
  void Assign(TPersistent* Source) override;

 private:
  TStringList* FLines;
  TFont* FFont;
  TAlignment FAlignment = taCenter;
  bool FVisible = true;
  TChartPen* FFrame;
  TBrush* FBrush;
};

class VYNCHART_EXPORT TChartAxisTitle : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartAxisTitle, TVynPersistent)
 public:
  explicit TChartAxisTitle(TPersistent* AOwner = nullptr);
  ~TChartAxisTitle() override;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);
  void Assign(TPersistent* Source) override;

 private:
  std::string FCaption;
  TFont* FFont;
};

// The axis, the series whose point labels the axis shows (null for value
// labels), the point's index (-1 for value labels) and the text to change.
VCL_DECLARE_EVENT(TAxisLabelEvent, TChartAxis*, TChartSeries*, int, std::string&);

// One axis of a chart. With Automatic on, its range follows the values of the
// series that use it; otherwise Minimum and Maximum hold. Increment 0 means a
// "nice" step chosen from the room the labels need.
class VYNCHART_EXPORT TChartAxis : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartAxis, TVynPersistent)
 public:
  TChartAxis(TPersistent* AOwner = nullptr, bool Horizontal = false, bool OtherSide = false);
  ~TChartAxis() override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Automatic() const { return FAutomatic; }
  void SetAutomatic(bool Value);
  double Minimum() const { return FMinimum; }
  void SetMinimum(double Value);
  double Maximum() const { return FMaximum; }
  void SetMaximum(double Value);
  double Increment() const { return FIncrement; }
  void SetIncrement(double Value);
  TChartAxisTitle* Title() const { return FTitle; }
  void SetTitle(TChartAxisTitle* Value);
  bool Labels() const { return FLabels; }
  void SetLabels(bool Value);
  TFont* LabelsFont() const { return FLabelsFont; }
  void SetLabelsFont(TFont* Value);
  TAxisLabelStyle LabelStyle() const { return FLabelStyle; }
  void SetLabelStyle(TAxisLabelStyle Value);
  TChartPen* Grid() const { return FGrid; }
  void SetGrid(TChartPen* Value);
  TChartPen* Axis() const { return FAxis; }
  void SetAxis(TChartPen* Value);
  TChartPen* Ticks() const { return FTicks; }
  void SetTicks(TChartPen* Value);
  int TickLength() const { return FTickLength; }
  void SetTickLength(int Value);
  bool Inverted() const { return FInverted; }
  void SetInverted(bool Value);
  bool Logarithmic() const { return FLogarithmic; }
  void SetLogarithmic(bool Value);
  // A float mask for the labels of a value axis ("#,##0", "0.0%"); empty:
  // the automatic format, the decimals the increment needs.
  const std::string& AxisValuesFormat() const { return FAxisValuesFormat; }
  void SetAxisValuesFormat(const std::string& Value);
  // A date-time pattern for the labels of a time axis ("dd mmm"); empty: a
  // pattern that suits the step (hh:nn, dd mmm, mmm yyyy, yyyy).
  const std::string& DateTimeFormat() const { return FDateTimeFormat; }
  void SetDateTimeFormat(const std::string& Value);
  // Degrees counter-clockwise the labels are turned, kept in 0..359; labels
  // turned past a quarter read from the other end, never upside down.
  int LabelsAngle() const { return FLabelsAngle; }
  void SetLabelsAngle(int Value);

  // Sets Visible together with the value that is not written to a form file.
  void InitVisible(bool Value) { FVisible = FDefaultVisible = Value; }
  bool IsVisibleStored() const { return FVisible != FDefaultVisible; }
  // Sets both ends and turns Automatic off.
  void SetMinMax(double AMin, double AMax);
  bool Horizontal() const { return FHorizontal; }
  bool OtherSide() const { return FOtherSide; }
  void Assign(TPersistent* Source) override;

  // Layout of the last drawing: the scale and the pixel span it was mapped to.
  const TAxisScaleState& State() const { return FState; }
  TAxisScaleState& MutableState() { return FState; }
  // Pixel position of a value on the last drawing (x for horizontal axes).
  double CalcPosValue(double Value) const;

 private:
  bool FVisible = true;
  bool FDefaultVisible = true;
  bool FAutomatic = true;
  double FMinimum = 0;
  double FMaximum = 0;
  double FIncrement = 0;
  TChartAxisTitle* FTitle;
  bool FLabels = true;
  TFont* FLabelsFont;
  TAxisLabelStyle FLabelStyle = talAuto;
  TChartPen* FGrid;
  TChartPen* FAxis;
  TChartPen* FTicks;
  int FTickLength = 4;
  bool FInverted = false;
  bool FLogarithmic = false;
  std::string FAxisValuesFormat;
  std::string FDateTimeFormat;
  int FLabelsAngle = 0;
  bool FHorizontal;
  bool FOtherSide;
  TAxisScaleState FState;
};

class VYNCHART_EXPORT TChartLegend : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartLegend, TVynPersistent)
 public:
  explicit TChartLegend(TPersistent* AOwner = nullptr);
  ~TChartLegend() override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TLegendAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TLegendAlignment Value);
  TLegendStyle LegendStyle() const { return FLegendStyle; }
  void SetLegendStyle(TLegendStyle Value);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);
  TChartPen* Frame() const { return FFrame; }
  void SetFrame(TChartPen* Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);
  bool Inverted() const { return FInverted; }
  void SetInverted(bool Value);
  // Widest share of the chart's width that the legend may take, in percent.
  int MaxWidthPercent() const { return FMaxWidthPercent; }
  void SetMaxWidthPercent(int Value);
  void Assign(TPersistent* Source) override;

 private:
  bool FVisible = true;
  TLegendAlignment FAlignment = laRight;
  TLegendStyle FLegendStyle = lsAuto;
  TFont* FFont;
  TChartPen* FFrame;
  TBrush* FBrush;
  bool FInverted = false;
  int FMaxWidthPercent = 35;
};

class VYNCHART_EXPORT TChartWall : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartWall, TVynPersistent)
 public:
  explicit TChartWall(TPersistent* AOwner = nullptr, TColor AColor = clWhite);
  ~TChartWall() override;

  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);
  TColor Color() const;
  void SetColor(TColor Value);
  TChartPen* Pen() const { return FPen; }
  void SetPen(TChartPen* Value);
  TVynGradient* Gradient() const { return FGradient; }
  void SetGradient(TVynGradient* Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TColor DefaultColor() const { return FDefaultColor; }
  bool IsColorStored() const { return Color() != FDefaultColor; }
  void Assign(TPersistent* Source) override;

 private:
  TBrush* FBrush;
  TChartPen* FPen;
  TVynGradient* FGradient;
  int FSize = 0;
  bool FVisible = true;
  bool FTransparent = false;
  TColor FDefaultColor;
};

// How the 3D view is projected: an oblique projection whose depth runs at
// OrthoAngle degrees; Zoom scales the plot around its centre.
class VYNCHART_EXPORT TView3DOptions : public TVynPersistent {
  VCL_DECLARE_CLASS(TView3DOptions, TVynPersistent)
 public:
  using TVynPersistent::TVynPersistent;
  int Elevation() const { return FElevation; }
  void SetElevation(int Value);
  int Rotation() const { return FRotation; }
  void SetRotation(int Value);
  bool Orthogonal() const { return FOrthogonal; }
  void SetOrthogonal(bool Value);
  int OrthoAngle() const { return FOrthoAngle; }
  void SetOrthoAngle(int Value);
  int Perspective() const { return FPerspective; }
  void SetPerspective(int Value);
  int Zoom() const { return FZoom; }
  void SetZoom(int Value);
  int HorizOffset() const { return FHorizOffset; }
  void SetHorizOffset(int Value);
  int VertOffset() const { return FVertOffset; }
  void SetVertOffset(int Value);
  void Assign(TPersistent* Source) override;

 private:
  int FElevation = 345;
  int FRotation = 345;
  bool FOrthogonal = true;
  int FOrthoAngle = 45;
  int FPerspective = 15;
  int FZoom = 100;
  int FHorizOffset = 0;
  int FVertOffset = 0;
};

// Paging: with MaxPointsPerPage > 0 the chart shows that many points at a
// time; Current runs from 1 to Count.
class VYNCHART_EXPORT TChartPages : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartPages, TVynPersistent)
 public:
  explicit TChartPages(TCustomAxisPanel* AChart = nullptr);
  int MaxPointsPerPage() const { return FMaxPointsPerPage; }
  void SetMaxPointsPerPage(int Value);
  int Current() const { return FCurrent; }
  void SetCurrent(int Value);  // clipped to 1..Count; fires the chart's OnPageChange
  bool ScaleLastPage() const { return FScaleLastPage; }
  void SetScaleLastPage(bool Value);
  int Count() const;
  void Next() { SetCurrent(FCurrent + 1); }
  void Previous() { SetCurrent(FCurrent - 1); }
  void Assign(TPersistent* Source) override;

 private:
  TCustomAxisPanel* FChart;
  int FMaxPointsPerPage = 0;
  int FCurrent = 1;
  bool FScaleLastPage = true;
};

// An extra axis drawn at a position across the plot, with its own scale.
class VYNCHART_EXPORT TChartCustomAxis : public TCollectionItem {
  VCL_DECLARE_CLASS(TChartCustomAxis, TCollectionItem)
 public:
  explicit TChartCustomAxis(TCollection* ACollection);
  ~TChartCustomAxis() override;
  TChartAxis* Axis() const { return FAxis; }
  void SetAxis(TChartAxis* Value);
  bool Horizontal() const { return FHorizontal; }
  void SetHorizontal(bool Value);
  // Position across the plot, percent of its width (or height) from the left (top).
  int PositionPercent() const { return FPositionPercent; }
  void SetPositionPercent(int Value);
  std::string GetDisplayName() const override;
  void Assign(TPersistent* Source) override;

 private:
  TChartAxis* FAxis;
  bool FHorizontal = false;
  int FPositionPercent = 0;
};

class VYNCHART_EXPORT TChartCustomAxes : public TOwnedCollection {
  VCL_DECLARE_CLASS(TChartCustomAxes, TOwnedCollection)
 public:
  explicit TChartCustomAxes(TPersistent* AOwner);
  TChartCustomAxis* Get(int Index) const { return static_cast<TChartCustomAxis*>(Items(Index)); }
  TChartCustomAxis* AddAxis() { return static_cast<TChartCustomAxis*>(Add()); }
};

// A named group of series (by series name) that can be shown or hidden together.
class VYNCHART_EXPORT TSeriesGroup : public TCollectionItem {
  VCL_DECLARE_CLASS(TSeriesGroup, TCollectionItem)
 public:
  explicit TSeriesGroup(TCollection* ACollection);
  ~TSeriesGroup() override;
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  TStrings* Series() const { return FSeries; }
  void SetSeries(TStrings* Value);
  std::string GetDisplayName() const override;
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
  bool FActive = true;
  TStringList* FSeries;
};

class VYNCHART_EXPORT TSeriesGroups : public TOwnedCollection {
  VCL_DECLARE_CLASS(TSeriesGroups, TOwnedCollection)
 public:
  explicit TSeriesGroups(TPersistent* AOwner);
  TSeriesGroup* Get(int Index) const { return static_cast<TSeriesGroup*>(Items(Index)); }
  TSeriesGroup* AddGroup() { return static_cast<TSeriesGroup*>(Add()); }
  // False when an inactive group lists the series' name.
  bool IsSeriesActive(const std::string& SeriesName) const;
};
