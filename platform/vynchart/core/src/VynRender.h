// The chart's renderer: lays a chart out in a rectangle and draws it on a
// canvas in one pass. Series and tools draw themselves through it.
#pragma once

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcl/Graphics.h"
#include "vynchart/VynChart.h"
#include "vynchart/VynMath.h"
#include "vynchart/VynSeries.h"

class TChartRenderer {
 public:
  TChartRenderer(TCustomChart* Chart, TCanvas* Canvas, const TRect& Rect);
  void Run();

  const TTextBoxSet& TextBoxes() const { return FBoxes; }
  const TRect& PlotRect() const { return FPlot; }

  // For series and tools.
  TCanvas* Canvas() const { return FCanvas; }
  TCustomChart* Chart() const { return FChart; }
  bool Is3D() const { return FDepth > 0; }
  // Offset of a point at depth Z (0 = front plane .. Depth = back plane).
  int DepthX(int Z) const;
  int DepthY(int Z) const;
  int Depth() const { return FDepth; }
  // The depth slice a series occupies.
  void SeriesDepth(const TChartSeries* Series, int& Z0, int& Z1) const;

  TChartAxis* CategoryAxis(const TChartSeries* Series) const;
  TChartAxis* ValueAxis(const TChartSeries* Series) const;
  TChartAxis* HorizAxisOf(const TChartSeries* Series) const;
  TChartAxis* VertAxisOf(const TChartSeries* Series) const;
  // Pixel of a value on an axis laid out for this drawing.
  int Pos(const TChartAxis* Axis, double Value) const;
  // The points of the current page: [First, Last).
  int FirstPoint(const TChartSeries* Series) const;
  int LastPoint(const TChartSeries* Series) const;

  // Bars: the slot of a bar series among the bar series of its orientation.
  void BarSlot(const TVynBarSeries* Series, int& Slot, int& Slots, TMultiBar& Mode) const;
  // The room of one bar along its axis, in axis units: a category's 1, or
  // among bars at X values (dates) the distance of the closest two.
  double BarUnit(const TVynBarSeries* Series) const;
  // Sum of the values of the stacked series before Series at point Index on
  // the same side of zero as Value.
  double StackBase(const TChartSeries* Series, int Index, double Value) const;
  // Sum of all stacked values at Index (for 100% stacking).
  double StackTotal(const TChartSeries* Series, int Index) const;

  // Drawing helpers.
  void UsePen(const TPen* Pen, TColor Color = clNone, int Width = 0);
  void NoPen();
  void UseBrush(TColor Color);
  void NoBrush();
  void FillPolygon(const std::vector<TPoint>& Points, TColor Fill, const TPen* Outline = nullptr);
  // A cuboid: Front is the face at depth Z0, reaching back to Z1.
  void Box(const TRect& Front, int Z0, int Z1, TColor Color, const TChartPen* Pen);
  void Pointer(const TSeriesPointer* P, int X, int Y, TColor Color);
  // Queues the mark of point Index: drawn after every series, where it fits,
  // its label part shortened to MaxWidth (its value never).
  // Reversed: the mark lies below (Vertical) or left of X, Y, as at the end
  // of a bar pointing down or left.
  void AddMark(const TChartSeries* Series, int Index, int X, int Y, bool Vertical,
               int MaxWidth = 1 << 20, bool Reversed = false);
  void DrawPieMarks(const TVynPieSeries* Series, int CX, int CY, int RX, int RY);

  // Text: size, and drawing with the box taken (Optional: only if it fits).
  TPoint TextSize(const TFont* Font, const std::string& Text);
  bool DrawText(const TFont* Font, int X, int Y, const std::string& Text, bool Optional);
  // The same with the text's size at hand.
  bool DrawText(const TFont* Font, int X, int Y, const std::string& Text, TPoint Size, bool Optional);
  // Text turned a quarter counter-clockwise, reading upwards, whose end sits
  // at (X + height / 2, Y): its box runs down from Y.
  bool DrawTextUp(const TFont* Font, int X, int Y, const std::string& Text, bool Optional);
  std::string Fit(const TFont* Font, const std::string& Text, int MaxWidth);
  // The same, and the size of what it gives.
  std::string Fit(const TFont* Font, const std::string& Text, int MaxWidth, TPoint& Size);
  // Text turned Angle degrees counter-clockwise (-90..90) whose right end
  // (AnchorRight) or left end has its middle at the anchor; TurnedBox is
  // its bounds relative to the anchor.
  static TRect TurnedBox(TPoint Size, double Angle, bool AnchorRight);
  bool DrawTextTurned(const TFont* Font, TPoint Anchor, const std::string& Text, double Angle,
                      bool AnchorRight, bool Optional);
  // A mark's text within MaxWidth: the label part is shortened, the value
  // (or percentage) kept whole; a label with no room left is dropped.
  std::string FitMark(const TFont* Font, const std::string& Text, const std::string& Value,
                      int MaxWidth);

  // The plot area a pie is drawn into.
  const TRect& PieRect() const { return FPieRect; }

 private:
  struct TAxisInfo {
    bool Used = false;
    bool Category = false;
    bool Numeric = false;             // some series reads numbers along it
    bool DateTime = false;            // some series reads dates along it: a time axis
    VynMath::TDateTimeStep TimeStep;  // the calendar step its ticks are on
    bool TimeOfDay = false;           // a date along it has a time of day, not midnight
    bool EmptyCategories = false;     // categories of series without points: no labels
    bool VerticalLabels = false;      // labels turned a quarter, for crowded categories
    int LabelRoom = 0;                // the labels' extent across the axis
    int LabelStep = 1;                // every how many categories a label is shown
    // Category labels as measured once per drawing: positions, widths as
    // drawn flat, the longest text.
    bool LabelsMeasured = false;
    std::vector<double> LabelAt;
    std::vector<int> LabelWidths;
    int LongestLabel = 0;
    // The value labels as last formatted in this drawing, and for which
    // values: the layout asks for them several times over one scale.
    std::vector<double> FormattedValues;
    double FormattedIncrement = 0;
    std::vector<std::string> Formatted;
    // The labels as AxisLabels gave them last, and for which scale (category
    // labels: for the whole drawing), while no handler takes part.
    std::vector<std::pair<double, std::string>> Labels;
    enum class TLabelsFor { Nothing, Categories, Scale } LabelsFor = TLabelsFor::Nothing;
    std::vector<double> LabelsTicks;
    double LabelsIncrement = 0;
    double Min = INFINITY;
    double Max = -INFINITY;
    double MinPositive = INFINITY;              // for logarithmic axes
    const TChartSeries* LabelSeries = nullptr;  // the series whose labels name categories
  };
  struct TLegendItem {
    std::string Text;
    TColor Color;
    bool Line = false;
    bool More = false;         // the count of entries left out: no symbol
    std::size_t Distinct = 0;  // where Text first differs from every other entry
  };
  struct TMark {
    const TSeriesMarks* Marks;
    int X, Y;
    std::string Text, Value;
    bool Vertical;
    int MaxWidth;
    bool Reversed;
  };

  void UseFont(const TFont* Font);
  std::unordered_map<std::string, TPoint>& TextsOf(const TFont* Font);
  TAxisInfo& Info(const TChartAxis* Axis);
  const TAxisInfo& Info(const TChartAxis* Axis) const;
  bool IsShown(const TChartSeries* Series) const;
  void DrawPanel(TRect& R);
  void DrawBackImage(const TRect& R);
  void DrawTitle(TChartTitle* Title, TRect& Avail, bool Top);
  void CollectLegend();
  void PlaceLegend(TRect& Avail);
  // Item's text cut to MaxWidth, keeping the part that tells it apart.
  std::string FitLegendText(const TFont* Font, const TLegendItem& Item, int MaxWidth);
  void DrawLegend();
  void GatherExtents();
  void LayoutAxes(TRect Avail);
  // LabelSize: the room a label takes along the axis with space to spare;
  // LabelClear: the least in which labels still keep clear of each other.
  void ScaleAxis(TChartAxis* Axis, int Start, int End, int LabelSize, int LabelClear);
  // Decides whether the category labels of an axis lie flat, turn or thin
  // out along Length pixels; true when that changed the room they take.
  bool FitCategoryLabels(TChartAxis* Axis, int Length, const TRect& Avail);
  int WidestLabel(TChartAxis* Axis);
  // The widest a label of Axis may be drawn before it is cut.
  int LabelMaxWidth(TChartAxis* Axis);
  // The room labels take across a horizontal axis turned by LabelsAngle.
  int TurnedLabelRoom(TChartAxis* Axis, int Limit);
  // Picks the shortest calendar step whose labels keep clear of each other.
  void ScaleTimeAxis(TChartAxis* Axis, double Lo, double Hi, int Length);
  // The label texts of values along a value or time axis, in one format.
  // TimeStep: the step of a time axis; null for a value axis.
  std::vector<std::string> FormatAxisValues(TChartAxis* Axis, const std::vector<double>& Values,
                                            double Increment, const VynMath::TDateTimeStep* TimeStep);
  // Valid until the next call for the axis.
  const std::vector<std::pair<double, std::string>>& AxisLabels(TChartAxis* Axis);
  void DrawWalls();
  void DrawGrid();
  void DrawAxes();
  void DrawAxis(TChartAxis* Axis);
  void DrawSeriesAll();
  void DrawMarks();
  void DrawTools();

  TCustomChart* FChart;
  TCanvas* FCanvas;
  TRect FRect;
  TRect FPlot;
  TRect FPieRect;
  TTextBoxSet FBoxes;
  int FDepth = 0;
  double FCos = 0.7071;
  double FSin = 0.7071;
  bool FAnyAxes = false;
  std::vector<TChartSeries*> FShown;
  std::vector<TLegendItem> FLegendItems;
  TRect FLegendRect;
  int FLegendLineHeight = 0;
  int FLegendVisibleItems = 0;
  int FLegendRows = 0;  // of a legend beside the plot, filled column by column
  int FLegendColumnWidth = 0;
  TAxisInfo FInfo[4];        // bottom, left, right, top
  int FLabelMaxWidth = 100;  // widest a category's label may be
  // A number or date cut short would misread, so they may take more room.
  int FValueLabelMaxWidth = 200;
  std::vector<TMark> FMarks;
  const TFont* FCurrentFont = nullptr;
  // The extents measured in each font used so far, on this kind of canvas.
  std::vector<std::pair<const TFont*, std::unordered_map<std::string, TPoint>*>> FFontTexts;
};
