// Tools: extras drawn with a chart. A tool is a component owned by the
// component its creator chooses and listed by one chart at most.
#pragma once

#include <string>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vynchart/VynShapes.h"
#include "vynchart/vynchart_export.h"

class TCustomChart;
class TChartRenderer;

VCL_ENUM(TColorLineAxis, std::uint8_t, claLeftAxis, claBottomAxis, claRightAxis, claTopAxis)
VCL_ENUM(TAnnotationPosition, std::uint8_t, ppLeftTop, ppLeftBottom, ppRightTop, ppRightBottom)

class VYNCHART_EXPORT TVynCustomTool : public TComponent {
  VCL_DECLARE_CLASS(TVynCustomTool, TComponent)
 public:
  explicit TVynCustomTool(TComponent* AOwner);
  ~TVynCustomTool() override;

  bool Active() const { return FActive; }
  void SetActive(bool Value);
  TCustomChart* ParentChart() const { return FParentChart; }
  // Joins Chart's tools (leaving the chart it was in); null leaves it only.
  virtual void AttachToChart(TCustomChart* Chart);

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  void Assign(TPersistent* Source) override;

  // Drawn after the series, on top of the plot.
  virtual void DrawTool(TChartRenderer& R) { (void)R; }

 protected:
  void Changed();

 private:
  friend class TCustomAxisPanel;
  bool FActive = true;
  TCustomChart* FParentChart = nullptr;
};

// A line across the plot at a value of one axis.
class VYNCHART_EXPORT TVynColorLineTool : public TVynCustomTool {
  VCL_DECLARE_CLASS(TVynColorLineTool, TVynCustomTool)
 public:
  explicit TVynColorLineTool(TComponent* AOwner);
  ~TVynColorLineTool() override;
  TColorLineAxis Axis() const { return FAxis; }
  void SetAxis(TColorLineAxis Value);
  double Value() const { return FValue; }
  void SetValue(double Value);
  TChartPen* Pen() const { return FPen; }
  void SetPen(TChartPen* Value);
  void Assign(TPersistent* Source) override;
  void DrawTool(TChartRenderer& R) override;

 private:
  TColorLineAxis FAxis = claLeftAxis;
  double FValue = 0;
  TChartPen* FPen;
};

// A text callout in a corner of the chart (or at Left, Top when either is set).
class VYNCHART_EXPORT TVynAnnotationTool : public TVynCustomTool {
  VCL_DECLARE_CLASS(TVynAnnotationTool, TVynCustomTool)
 public:
  explicit TVynAnnotationTool(TComponent* AOwner);
  ~TVynAnnotationTool() override;
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  TAnnotationPosition Position() const { return FPosition; }
  void SetPosition(TAnnotationPosition Value);
  // Pixel position of the callout's top-left corner; -1 uses Position.
  int Left() const { return FLeft; }
  void SetLeft(int Value);
  int Top() const { return FTop; }
  void SetTop(int Value);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);
  TChartPen* Frame() const { return FFrame; }
  void SetFrame(TChartPen* Value);
  void Assign(TPersistent* Source) override;
  void DrawTool(TChartRenderer& R) override;

 private:
  std::string FText;
  TAnnotationPosition FPosition = ppLeftTop;
  int FLeft = -1;
  int FTop = -1;
  TFont* FFont;
  TBrush* FBrush;
  TChartPen* FFrame;
};
