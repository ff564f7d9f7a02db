// Series: the data a chart draws. A series is a component owned by whoever
// created it (a form's series are owned by the form, like the chart) and
// listed by one chart at most, its ParentChart.
#pragma once

#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vynchart/VynShapes.h"
#include "vynchart/vynchart_export.h"

class TCustomAxisPanel;
class TCustomChart;
class TChartRenderer;

// "Take the next colour of the chart's palette."
constexpr TColor clTeeColor = clDefault;

VCL_ENUM(TChartListOrder, std::uint8_t, loNone, loAscending, loDescending)
VCL_ENUM(TSeriesMarksStyle, std::uint8_t, smsValue, smsPercent, smsLabel, smsLabelPercent,
         smsLabelValue)
VCL_ENUM(TMultiBar, std::uint8_t, mbNone, mbSide, mbStacked, mbStacked100)
VCL_ENUM(TMultiArea, std::uint8_t, maNone, maStacked)
VCL_ENUM(TSeriesPointerStyle, std::uint8_t, psRectangle, psCircle, psTriangle, psDownTriangle,
         psDiamond)
VCL_ENUM(TVertAxis, std::uint8_t, aLeftAxis, aRightAxis)
VCL_ENUM(THorizAxis, std::uint8_t, aBottomAxis, aTopAxis)
// How a line or area passes a point without a value: it stops there and
// starts again after it (tnBreak), or joins its neighbours (tnBridge).
VCL_ENUM(TTreatNulls, std::uint8_t, tnBreak, tnBridge)

// One list of values (X or Y) with the name of the dataset field it is read from.
class VYNCHART_EXPORT TChartValueList : public TVynPersistent {
  VCL_DECLARE_CLASS(TChartValueList, TVynPersistent)
 public:
  TChartValueList(TPersistent* AOwner, std::string AName);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TChartListOrder Order() const { return FOrder; }
  void SetOrder(TChartListOrder Value);
  // The field of the series' data source that fills this list.
  const std::string& ValueSource() const { return FValueSource; }
  void SetValueSource(const std::string& Value);
  bool DateTime() const { return FDateTime; }
  void SetDateTime(bool Value);
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
  TChartListOrder FOrder = loNone;
  std::string FValueSource;
  bool FDateTime = false;
};

// The text labels drawn next to each point.
class VYNCHART_EXPORT TSeriesMarks : public TVynPersistent {
  VCL_DECLARE_CLASS(TSeriesMarks, TVynPersistent)
 public:
  explicit TSeriesMarks(TPersistent* AOwner = nullptr);
  ~TSeriesMarks() override;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TSeriesMarksStyle Style() const { return FStyle; }
  void SetStyle(TSeriesMarksStyle Value);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value);
  TChartPen* Frame() const { return FFrame; }
  void SetFrame(TChartPen* Value);
  // Gap between the point and its mark, in pixels.
  int ArrowLength() const { return FArrowLength; }
  void SetArrowLength(int Value);
  void Assign(TPersistent* Source) override;

 private:
  bool FVisible = false;
  TSeriesMarksStyle FStyle = smsValue;
  TFont* FFont;
  TBrush* FBrush;
  TChartPen* FFrame;
  int FArrowLength = 6;
};

// The symbol drawn at each point of line and point series.
class VYNCHART_EXPORT TSeriesPointer : public TVynPersistent {
  VCL_DECLARE_CLASS(TSeriesPointer, TVynPersistent)
 public:
  explicit TSeriesPointer(TPersistent* AOwner = nullptr, bool AVisible = true);
  ~TSeriesPointer() override;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TSeriesPointerStyle Style() const { return FStyle; }
  void SetStyle(TSeriesPointerStyle Value);
  int HorizSize() const { return FHorizSize; }
  void SetHorizSize(int Value);
  int VertSize() const { return FVertSize; }
  void SetVertSize(int Value);
  TChartPen* Pen() const { return FPen; }
  void SetPen(TChartPen* Value);
  bool IsVisibleStored() const { return FVisible != FDefaultVisible; }
  void Assign(TPersistent* Source) override;

 private:
  bool FVisible;
  bool FDefaultVisible;
  TSeriesPointerStyle FStyle = psCircle;
  int FHorizSize = 4;
  int FVertSize = 4;
  TChartPen* FPen;
};

class VYNCHART_EXPORT TChartSeries : public TComponent {
  VCL_DECLARE_CLASS(TChartSeries, TComponent)
 public:
  explicit TChartSeries(TComponent* AOwner);
  ~TChartSeries() override;

  // Published
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  // clTeeColor until the series joins a chart, which gives it the next
  // palette colour: at once when it is added in code, at the end of reading
  // when it comes from a form file that stores no colour for it. A colour
  // taken from the palette while reading is not written back.
  TColor SeriesColor() const { return FSeriesColor; }
  void SetSeriesColor(TColor Value);
  bool IsSeriesColorStored() const { return !FColorFromPalette; }
  bool ColorEachPoint() const { return FColorEachPoint; }
  void SetColorEachPoint(bool Value);
  bool ShowInLegend() const { return FShowInLegend; }
  void SetShowInLegend(bool Value);
  TSeriesMarks* Marks() const { return FMarks; }
  void SetMarks(TSeriesMarks* Value);
  THorizAxis HorizAxis() const { return FHorizAxis; }
  void SetHorizAxis(THorizAxis Value);
  TVertAxis VertAxis() const { return FVertAxis; }
  void SetVertAxis(TVertAxis Value);
  // The component the values are read from: a dataset, read by the
  // data-aware chart on RefreshData. Freed, it is forgotten.
  TComponent* DataSource() const { return FDataSource; }
  void SetDataSource(TComponent* Value);
  // The field whose text labels the points.
  const std::string& XLabelsSource() const { return FXLabelsSource; }
  void SetXLabelsSource(const std::string& Value);
  TChartValueList* XValues() const { return FXValues; }
  void SetXValues(TChartValueList* Value);
  TChartValueList* YValues() const { return FYValues; }
  void SetYValues(TChartValueList* Value);

  // Values added in code. X defaults to the point's index.
  int Add(double Y, const std::string& Label = {}, TColor Color = clTeeColor);
  int AddXY(double X, double Y, const std::string& Label = {}, TColor Color = clTeeColor);
  // A point without a value (a NULL in the data): it keeps its place and
  // label but is not drawn, and the axes ignore it. Its YValue reads 0.
  int AddNull(const std::string& Label = {});
  int AddNullXY(double X, const std::string& Label = {});
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FPoints.size()); }
  double XValue(int Index) const;
  double YValue(int Index) const;
  const std::string& Label(int Index) const;
  bool IsNull(int Index) const;
  // The colour the point is drawn in (its own, or the series' colour).
  TColor ValueColor(int Index) const;
  // The colour the series is drawn in: its own, or the palette colour it
  // would take in its chart. Defined for a series without points too.
  TColor DisplayColor() const;
  // True when X values were given (AddXY or an X source), not indices.
  bool HasXValues() const { return FHasX; }

  TCustomChart* ParentChart() const { return FParentChart; }
  // Joins Chart's series (leaving the chart it was in); null leaves it only.
  virtual void AttachToChart(TCustomChart* Chart);

  // Streaming: a series is a child of its chart in a form file.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

  // Copies settings and values (not the chart or the name).
  void Assign(TPersistent* Source) override;

  // Drawing, called by the chart's renderer.
  // Whether the series is plotted against axes (a pie is not).
  virtual bool UsesAxes() const { return true; }
  // Whether the legend lists its points rather than the series itself.
  virtual bool LegendShowsValues() const { return false; }
  // Range of values it needs on its axes; false when it has none.
  virtual bool GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const;
  virtual void DrawSeries(TChartRenderer& R) { (void)R; }
  // The text of a point's mark.
  std::string MarkText(int Index) const;
  // A point's mark in two parts, the label and the value (or percentage),
  // either of them empty, as the marks' style says; MarkText joins them.
  void MarkParts(int Index, std::string& Text, std::string& Value) const;
  // How much of the whole a value is in a percentage mark: its size.
  virtual double ShareOf(double Y) const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Changed();
  // Stores values added in code as "Points" (X, Y, colour, label per point).
  void DefineProperties(TFiler* Filer) override;

 private:
  friend class TCustomAxisPanel;
  friend class TCustomChart;
  void ReadPoints(TReader* Reader);
  void WritePoints(TWriter* Writer);
  void ReadNullPoints(TReader* Reader);
  void WriteNullPoints(TWriter* Writer);
  bool HasNullPoints() const;

  struct TPointData {
    double X = 0;
    double Y = 0;
    std::string Label;
    TColor Color = clTeeColor;
    bool Null = false;
  };
  std::vector<TPointData> FPoints;
  bool FHasX = false;
  bool FActive = true;
  std::string FTitle;
  TColor FSeriesColor = clTeeColor;
  bool FColorFromPalette = false;  // taken while reading, not stored
  bool FColorEachPoint = false;
  bool FShowInLegend = true;
  TSeriesMarks* FMarks;
  THorizAxis FHorizAxis = aBottomAxis;
  TVertAxis FVertAxis = aLeftAxis;
  TComponent* FDataSource = nullptr;
  std::string FXLabelsSource;
  TChartValueList* FXValues;
  TChartValueList* FYValues;
  TCustomChart* FParentChart = nullptr;
};

// Bars, vertical or (Horizontal) horizontal; several bar series stand side by
// side or stacked according to MultiBar of the first of them.
class VYNCHART_EXPORT TVynBarSeries : public TChartSeries {
  VCL_DECLARE_CLASS(TVynBarSeries, TChartSeries)
 public:
  explicit TVynBarSeries(TComponent* AOwner);
  ~TVynBarSeries() override;
  bool Horizontal() const { return FHorizontal; }
  void SetHorizontal(bool Value);
  TMultiBar MultiBar() const { return FMultiBar; }
  void SetMultiBar(TMultiBar Value);
  // Share of the room per point that the bars take, percent.
  int BarWidthPercent() const { return FBarWidthPercent; }
  void SetBarWidthPercent(int Value);
  TChartPen* BarPen() const { return FBarPen; }
  void SetBarPen(TChartPen* Value);
  void Assign(TPersistent* Source) override;

  bool GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const override;
  void DrawSeries(TChartRenderer& R) override;

 private:
  bool FHorizontal = false;
  TMultiBar FMultiBar = mbSide;
  int FBarWidthPercent = 70;
  TChartPen* FBarPen;
};

class VYNCHART_EXPORT TVynLineSeries : public TChartSeries {
  VCL_DECLARE_CLASS(TVynLineSeries, TChartSeries)
 public:
  explicit TVynLineSeries(TComponent* AOwner, bool PointerVisible = false);
  ~TVynLineSeries() override;
  TChartPen* LinePen() const { return FLinePen; }
  void SetLinePen(TChartPen* Value);
  TSeriesPointer* Pointer() const { return FPointer; }
  void SetPointer(TSeriesPointer* Value);
  bool Stairs() const { return FStairs; }
  void SetStairs(bool Value);
  TTreatNulls TreatNulls() const { return FTreatNulls; }
  void SetTreatNulls(TTreatNulls Value);
  void Assign(TPersistent* Source) override;

  void DrawSeries(TChartRenderer& R) override;

 private:
  TChartPen* FLinePen;
  TSeriesPointer* FPointer;
  bool FStairs = false;
  TTreatNulls FTreatNulls = tnBreak;
};

// A line with the area below it filled in a lighter shade of its colour.
class VYNCHART_EXPORT TVynAreaSeries : public TVynLineSeries {
  VCL_DECLARE_CLASS(TVynAreaSeries, TVynLineSeries)
 public:
  explicit TVynAreaSeries(TComponent* AOwner);
  TMultiArea MultiArea() const { return FMultiArea; }
  void SetMultiArea(TMultiArea Value);
  // How much of the background shows through the fill, percent.
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  void Assign(TPersistent* Source) override;

  bool GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const override;
  void DrawSeries(TChartRenderer& R) override;

 private:
  TMultiArea FMultiArea = maNone;
  int FTransparency = 45;
};

// Points only (a scatter plot).
class VYNCHART_EXPORT TVynPointSeries : public TVynLineSeries {
  VCL_DECLARE_CLASS(TVynPointSeries, TVynLineSeries)
 public:
  explicit TVynPointSeries(TComponent* AOwner);
};

// A pie of the Y values; each slice in its own palette colour.
class VYNCHART_EXPORT TVynPieSeries : public TChartSeries {
  VCL_DECLARE_CLASS(TVynPieSeries, TChartSeries)
 public:
  explicit TVynPieSeries(TComponent* AOwner);
  ~TVynPieSeries() override;
  // Degrees counter-clockwise from 3 o'clock where the first slice starts.
  int RotationAngle() const { return FRotationAngle; }
  void SetRotationAngle(int Value);
  bool Circled() const { return FCircled; }
  void SetCircled(bool Value);
  TChartPen* PiePen() const { return FPiePen; }
  void SetPiePen(TChartPen* Value);
  void Assign(TPersistent* Source) override;

  bool UsesAxes() const override { return false; }
  bool LegendShowsValues() const override { return true; }
  // A negative value has no slice, so it is no part of the whole either.
  double ShareOf(double Y) const override;
  bool GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const override;
  void DrawSeries(TChartRenderer& R) override;
  // Angles of a slice in degrees (start, sweep), counter-clockwise from 3
  // o'clock; negative values count as zero.
  void SliceAngles(int Index, double& Start, double& Sweep) const;

 private:
  int FRotationAngle = 90;
  bool FCircled = true;
  TChartPen* FPiePen;
};
