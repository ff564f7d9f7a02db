// The chart classes: panels, the axis panel, the chart, and its series and
// tool lists.
//
// Ownership: a chart owns its sub-objects (titles, axes, legend, walls...).
// Series and tools are components owned by a component of the caller's choice
// (usually the chart's owner, the form), not by the chart; the chart only
// lists them. A series or tool that is freed leaves its chart's list; a chart
// that is freed leaves its series and tools without a chart.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"
#include "vynchart/VynShapes.h"
#include "vynchart/vynchart_export.h"

class TChartSeries;
class TVynCustomTool;
class TCustomChart;
class TChartRenderer;

// ---------------------------------------------------------------------------
// Panels

// The base of every chart window: margins, border, shadow, and the off-screen
// rendering that Paint, VynCreateBitmap and VynCreateMetafile share.
class VYNCHART_EXPORT TCustomVynPanel : public TCustomPanel {
  VCL_DECLARE_CLASS(TCustomVynPanel, TCustomPanel)
 public:
  explicit TCustomVynPanel(TComponent* AOwner);
  ~TCustomVynPanel() override;

  // Control and panel properties that a chart publishes.
  using TCustomPanel::BevelInner;
  using TCustomPanel::BevelOuter;
  using TCustomPanel::BevelWidth;
  using TCustomPanel::BorderWidth;
  using TCustomPanel::Color;
  using TCustomPanel::Cursor;
  using TCustomPanel::HelpContext;
  using TCustomPanel::HelpKeyword;
  using TCustomPanel::HelpType;
  using TCustomPanel::Hint;
  using TCustomPanel::IsColorStored;
  using TCustomPanel::IsShowHintStored;
  using TCustomPanel::Padding;
  using TCustomPanel::ParentColor;
  using TCustomPanel::ParentShowHint;
  using TCustomPanel::PopupMenu;
  using TCustomPanel::SetBevelInner;
  using TCustomPanel::SetBevelOuter;
  using TCustomPanel::SetBevelWidth;
  using TCustomPanel::SetBorderWidth;
  using TCustomPanel::SetColor;
  using TCustomPanel::SetCursor;
  using TCustomPanel::SetHelpContext;
  using TCustomPanel::SetHelpKeyword;
  using TCustomPanel::SetHelpType;
  using TCustomPanel::SetHint;
  using TCustomPanel::SetPadding;
  using TCustomPanel::SetParentColor;
  using TCustomPanel::SetParentShowHint;
  using TCustomPanel::SetPopupMenu;
  using TCustomPanel::SetShowHint;
  using TCustomPanel::SetTabOrder;
  using TCustomPanel::SetTabStop;
  using TCustomPanel::ShowHint;
  using TCustomPanel::TabOrder;
  using TCustomPanel::TabStop;
  const TNotifyEvent& OnEnter() const { return FOnEnter; }
  void SetOnEnter(const TNotifyEvent& Value) { FOnEnter = Value; }
  const TNotifyEvent& OnExit() const { return FOnExit; }
  void SetOnExit(const TNotifyEvent& Value) { FOnExit = Value; }
  const TNotifyEvent& OnResize() const { return FOnResize; }
  void SetOnResize(const TNotifyEvent& Value) { FOnResize = Value; }

  // Panel appearance
  bool BufferedDisplay() const { return FBufferedDisplay; }
  // Off: Paint draws straight onto the window's canvas; on: through a bitmap.
  void SetBufferedDisplay(bool Value);
  // While off, Invalidate does nothing: a change made during painting (or
  // while a host forwards an invalidation) does not start another paint.
  // Initially on.
  bool RepaintAllowed() const { return FRepaintAllowed; }
  void SetRepaintAllowed(bool Value) { FRepaintAllowed = Value; }
  // The margins around the chart, index 0..3 = left, top, right, bottom.
  int GetMargin(int Index) const;
  void SetMargin(int Index, int Value);
  int MarginLeft() const { return GetMargin(0); }
  int MarginTop() const { return GetMargin(1); }
  int MarginRight() const { return GetMargin(2); }
  int MarginBottom() const { return GetMargin(3); }
  TVynUnits MarginUnits() const { return FMarginUnits; }
  void SetMarginUnits(TVynUnits Value);
  TChartPen* Border() const { return FBorder; }
  void SetBorder(TChartPen* Value);
  int BorderRound() const { return FBorderRound; }
  void SetBorderRound(int Value);
  TVynShadow* Shadow() const { return FShadow; }
  void SetShadow(TVynShadow* Value);

  // The rectangle, origin (0, 0), that Paint renders the chart into.
  virtual TRect GetRectangle();
  // Renders the chart into GetRectangle on the panel's canvas.
  void Paint() override;
  // Repaints the panel's window, unless RepaintAllowed is off.
  void Invalidate() override;

  // Draws the whole chart laid out in Rect onto Canvas.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect);
  // A new bitmap of the size of Rect holding the chart laid out in Rect
  // (moved to the origin) on BackColor.
  TOwned<TBitmap> VynCreateBitmap(TColor BackColor, const TRect& Rect, TPixelFormat PixelFormat);
  // A new metafile of the chart laid out in Rect. Enhanced true records the
  // drawing as vector records that replay at any scale (the report path);
  // false records the same drawing flattened to one bitmap of Rect's size,
  // as an old-style raster picture would be. Scale > 1 records each pixel
  // of the layout as Scale finer units (TMetafileCanvas), so that pens and
  // fonts given in points keep their exact size; the frame is Rect's size in
  // those units.
  TOwned<TMetafile> VynCreateMetafile(bool Enhanced, const TRect& Rect, int Scale = 1);

  // Rect less the margins (MarginUnits: percent of Rect's size or pixels).
  TRect ApplyMargins(const TRect& Rect) const;
  void Assign(TPersistent* Source) override;

 protected:
  // Called by every sub-object change.
  void Changed() { Invalidate(); }
  TVynChangeProc ChangeProc() {
    return [this] { Changed(); };
  }

 private:
  bool FBufferedDisplay = true;
  bool FRepaintAllowed = true;
  int FMargins[4] = {3, 4, 3, 4};
  TVynUnits FMarginUnits = muPercent;
  TChartPen* FBorder;
  int FBorderRound = 0;
  TVynShadow* FShadow;
};

// Adds the panel's back image and gradient.
class VYNCHART_EXPORT TCustomVynPanelExtended : public TCustomVynPanel {
  VCL_DECLARE_CLASS(TCustomVynPanelExtended, TCustomVynPanel)
 public:
  explicit TCustomVynPanelExtended(TComponent* AOwner);
  ~TCustomVynPanelExtended() override;

  TPicture* BackImage() const { return FBackImage; }
  void SetBackImage(TPicture* Value);
  // On: the image fills the plot area only; off: the whole panel.
  bool BackImageInside() const { return FBackImageInside; }
  void SetBackImageInside(bool Value);
  TVynBackImageMode BackImageMode() const { return FBackImageMode; }
  void SetBackImageMode(TVynBackImageMode Value);
  bool BackImageTransp() const { return FBackImageTransp; }
  void SetBackImageTransp(bool Value);
  TVynGradient* Gradient() const { return FGradient; }
  void SetGradient(TVynGradient* Value);
  void Assign(TPersistent* Source) override;

 private:
  TPicture* FBackImage;
  bool FBackImageInside = false;
  TVynBackImageMode FBackImageMode = pbmStretch;
  bool FBackImageTransp = false;
  TVynGradient* FGradient;
};

// The list of a chart's series (not owned).
class VYNCHART_EXPORT TChartSeriesList : public TPersistent {
  VCL_DECLARE_CLASS(TChartSeriesList, TPersistent)
 public:
  explicit TChartSeriesList(TCustomAxisPanel* AChart) : FChart(AChart) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TChartSeries* Get(int Index) const;  // EListError out of range
  int IndexOf(const TChartSeries* Series) const;
  TPersistent* GetOwner() const override;

 private:
  friend class TCustomAxisPanel;
  TCustomAxisPanel* FChart;
  std::vector<TChartSeries*> FItems;
};

// The list of a chart's tools (not owned).
class VYNCHART_EXPORT TChartTools : public TPersistent {
  VCL_DECLARE_CLASS(TChartTools, TPersistent)
 public:
  explicit TChartTools(TCustomAxisPanel* AChart) : FChart(AChart) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TVynCustomTool* Get(int Index) const;  // EListError out of range
  int IndexOf(const TVynCustomTool* Tool) const;
  TPersistent* GetOwner() const override;

 private:
  friend class TCustomAxisPanel;
  TCustomAxisPanel* FChart;
  std::vector<TVynCustomTool*> FItems;
};

// Axes, walls, 3D view, paging and the lists of series and tools.
class VYNCHART_EXPORT TCustomAxisPanel : public TCustomVynPanelExtended {
  VCL_DECLARE_CLASS(TCustomAxisPanel, TCustomVynPanelExtended)
 public:
  explicit TCustomAxisPanel(TComponent* AOwner);
  ~TCustomAxisPanel() override;

  // Axes, pages, series, tools and 3D
  bool AxisBehind() const { return FAxisBehind; }
  void SetAxisBehind(bool Value);
  bool AxisVisible() const { return FAxisVisible; }
  void SetAxisVisible(bool Value);
  TChartAxis* BottomAxis() const { return FBottomAxis; }
  void SetBottomAxis(TChartAxis* Value);
  TChartAxis* LeftAxis() const { return FLeftAxis; }
  void SetLeftAxis(TChartAxis* Value);
  TChartAxis* RightAxis() const { return FRightAxis; }
  void SetRightAxis(TChartAxis* Value);
  TChartAxis* TopAxis() const { return FTopAxis; }
  void SetTopAxis(TChartAxis* Value);
  TChartAxis* DepthAxis() const { return FDepthAxis; }
  void SetDepthAxis(TChartAxis* Value);
  TChartAxis* DepthTopAxis() const { return FDepthTopAxis; }
  void SetDepthTopAxis(TChartAxis* Value);
  int Chart3DPercent() const { return FChart3DPercent; }
  void SetChart3DPercent(int Value);  // 1..100
  bool ClipPoints() const { return FClipPoints; }
  void SetClipPoints(bool Value);
  TChartCustomAxes* CustomAxes() const { return FCustomAxes; }
  void SetCustomAxes(TChartCustomAxes* Value);
  bool IsCustomAxesStored() const;
  TChartPages* Pages() const { return FPages; }
  void SetPages(TChartPages* Value);
  TSeriesGroups* SeriesGroups() const { return FSeriesGroups; }
  void SetSeriesGroups(TSeriesGroups* Value);
  bool IsSeriesGroupsStored() const;
  TChartSeriesList* SeriesList() const { return FSeriesList; }
  TChartTools* Tools() const { return FTools; }
  bool View3D() const { return FView3D; }
  void SetView3D(bool Value);
  TView3DOptions* View3DOptions() const { return FView3DOptions; }
  void SetView3DOptions(TView3DOptions* Value);
  bool View3DWalls() const { return FView3DWalls; }
  void SetView3DWalls(bool Value);
  TChartWall* BackWall() const { return FBackWall; }
  void SetBackWall(TChartWall* Value);
  TChartWall* BottomWall() const { return FBottomWall; }
  void SetBottomWall(TChartWall* Value);
  TChartWall* LeftWall() const { return FLeftWall; }
  void SetLeftWall(TChartWall* Value);
  TChartWall* RightWall() const { return FRightWall; }
  void SetRightWall(TChartWall* Value);

  // Series
  int SeriesCount() const { return FSeriesList->Count(); }
  TChartSeries* GetSeries(int Index) const { return FSeriesList->Get(Index); }
  // Appends a series (leaving its former chart); a series already listed stays put.
  void AddSeries(TChartSeries* Series);
  void RemoveSeries(TChartSeries* Series);
  // Frees every series of class SeriesClass or a descendant; null frees all.
  void FreeAllSeries(TClass SeriesClass = nullptr);
  // The number of points the widest series has.
  int MaxPointsCount() const;

  // Tools
  void AddTool(TVynCustomTool* Tool);
  void RemoveTool(TVynCustomTool* Tool);

  // Series and tools that Root owns are this chart's children in a form file.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void Assign(TPersistent* Source) override;

 protected:
  virtual void SeriesAdded(TChartSeries* Series) { (void)Series; }
  virtual void SeriesRemoved(TChartSeries* Series) { (void)Series; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TChartPages;
  virtual void PageChanged() {}

  bool FAxisBehind = true;
  bool FAxisVisible = true;
  TChartAxis* FBottomAxis;
  TChartAxis* FLeftAxis;
  TChartAxis* FRightAxis;
  TChartAxis* FTopAxis;
  TChartAxis* FDepthAxis;
  TChartAxis* FDepthTopAxis;
  int FChart3DPercent = 15;
  bool FClipPoints = true;
  TChartCustomAxes* FCustomAxes;
  TChartPages* FPages;
  TSeriesGroups* FSeriesGroups;
  TChartSeriesList* FSeriesList;
  TChartTools* FTools;
  bool FView3D = true;
  TView3DOptions* FView3DOptions;
  bool FView3DWalls = true;
  TChartWall* FBackWall;
  TChartWall* FBottomWall;
  TChartWall* FLeftWall;
  TChartWall* FRightWall;
};

// ---------------------------------------------------------------------------
// Chart events. Each passes the chart (or axis) that fires it first.

VCL_DECLARE_EVENT(TChartSeriesEvent, TCustomChart*, TChartSeries*);
// Index of the legend item; X, Y: its text position; XColor: its symbol's left.
VCL_DECLARE_EVENT(TGetLegendPosEvent, TCustomChart*, int, int&, int&, int&);
VCL_DECLARE_EVENT(TGetLegendRectEvent, TCustomChart*, TRect&);
// Style in effect, index of the item, its text (to change).
VCL_DECLARE_EVENT(TGetLegendTextEvent, TCustomChart*, TLegendStyle, int, std::string&);
// Label index from 0, its value (to change), Stop (set true to end the labels).
VCL_DECLARE_EVENT(TAxisNextLabelEvent, TChartAxis*, int, double&, bool&);

// A chart: titles, footers, legend, the plot with its axes and series.
class VYNCHART_EXPORT TCustomChart : public TCustomAxisPanel {
  VCL_DECLARE_CLASS(TCustomChart, TCustomAxisPanel)
 public:
  explicit TCustomChart(TComponent* AOwner);
  ~TCustomChart() override;

  TChartTitle* Title() const { return FTitle; }
  void SetTitle(TChartTitle* Value);
  TChartTitle* SubTitle() const { return FSubTitle; }
  void SetSubTitle(TChartTitle* Value);
  TChartTitle* Foot() const { return FFoot; }
  void SetFoot(TChartTitle* Value);
  TChartTitle* SubFoot() const { return FSubFoot; }
  void SetSubFoot(TChartTitle* Value);
  TChartLegend* Legend() const { return FLegend; }
  void SetLegend(TChartLegend* Value);
  // The frame around the plot area.
  TChartPen* Frame() const { return FFrame; }
  void SetFrame(TChartPen* Value);

  // The colour the next series takes, and the palette series colours come from.
  TColor GetFreeSeriesColor() const;
  // The colour series Index takes when it has none of its own: the first
  // palette colour that none of the series before it uses (cycling when all
  // are taken), as if the series had been added in order.
  TColor FreeSeriesColorAt(int Index) const;
  const std::vector<TColor>& ColorPalette() const { return FColorPalette; }
  void SetColorPalette(std::vector<TColor> Colors);  // empty restores the default
  static const std::vector<TColor>& DefaultColorPalette();

  // Series bound to a data source read their values again. Here (no data
  // layer) nothing is read; the data-aware chart overrides this.
  virtual void RefreshData();

  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  // Copies the settings of another chart (every property and sub-object).
  // Series and tools are not copied; this chart keeps its own tools and series.
  void Assign(TPersistent* Source) override;

  // The text boxes of the last drawing (titles, labels, legend, marks, notes).
  const std::vector<TRect>& LastTextBoxes() const { return FLastTextBoxes; }
  // The plot rectangle of the last drawing (front face, without 3D depth).
  const TRect& ChartRect() const { return FChartRect; }

  // Chart events
  TChartSeriesEvent OnAddSeries;
  TNotifyEvent OnAfterDraw;
  TNotifyEvent OnBeforeDrawAxes;
  TNotifyEvent OnBeforeDrawChart;
  TNotifyEvent OnBeforeDrawSeries;
  TAxisLabelEvent OnGetAxisLabel;
  TGetLegendTextEvent OnGetLegendText;
  TAxisNextLabelEvent OnGetNextAxisLabel;
  TNotifyEvent OnPageChange;
  TChartSeriesEvent OnRemoveSeries;
  // Legend events
  TGetLegendPosEvent OnGetLegendPos;
  TGetLegendRectEvent OnGetLegendRect;

 protected:
  void SeriesAdded(TChartSeries* Series) override;
  void SeriesRemoved(TChartSeries* Series) override;
  // Series read without a colour take theirs from the palette.
  void Loaded() override;
  // Stores the colour palette when it differs from the default.
  void DefineProperties(TFiler* Filer) override;

 private:
  friend class TChartRenderer;
  void PageChanged() override;
  void ReadPalette(TReader* Reader);
  void WritePalette(TWriter* Writer);

  TChartTitle* FTitle;
  TChartTitle* FSubTitle;
  TChartTitle* FFoot;
  TChartTitle* FSubFoot;
  TChartLegend* FLegend;
  TChartPen* FFrame;
  std::vector<TColor> FColorPalette;
  std::vector<TRect> FLastTextBoxes;
  TRect FChartRect;
  // Text extents measured on earlier drawings, by canvas kind and font, then
  // by text: a chart drawn again (every page of a report) measures nothing new.
  std::unordered_map<std::string, std::unordered_map<std::string, TPoint>> FTextExtents;
};

// A chart for applications and forms.
class VYNCHART_EXPORT TVynChart : public TCustomChart {
  VCL_DECLARE_CLASS(TVynChart, TCustomChart)
 public:
  using TCustomChart::TCustomChart;
};

// ---------------------------------------------------------------------------
// Helpers of the library

// Base followed by the smallest number from 1 that no component of Owner
// bears as its name (compared case-insensitively). A null Owner gives Base + "1".
VYNCHART_EXPORT std::string VynGetUniqueName(TComponent* Owner, const std::string& Base);

// A new series of the source's class, owned by the source's owner and named
// uniquely there, with the source's settings and values. It belongs to no
// chart until AttachToChart is called.
VYNCHART_EXPORT TChartSeries* CloneChartSeries(TChartSeries* Source);
// A new tool of the source's class owned by Owner (named uniquely there) with
// the source's settings; attached to no chart.
VYNCHART_EXPORT TVynCustomTool* CloneChartTool(TVynCustomTool* Source, TComponent* Owner);

namespace VynChart {
// Registers the chart, series and tool classes for form streaming.
VYNCHART_EXPORT void Initialization();
}  // namespace VynChart
