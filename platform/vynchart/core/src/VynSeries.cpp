/*
 * Holds the data behind a chart's series: points with their nulls, labels and colours, the look of
 * marks and pointers, and the line, area, point, bar and pie kinds built on one base series. Each
 * class registers its published properties, and its setters end in Changed, which a part such as a
 * pen or marks passes up to its series and the series passes to its chart as Invalidate. Nothing
 * is drawn here; the code answers questions about extents, colours, mark texts and slice angles.
 * In streams the points come first and the list of null indices second, and reading relies on that
 * order.
 */
#include "vynchart/VynSeries.h"

#include <algorithm>
#include <cmath>

#include "VynInternal.h"
#include "vcl/ComponentLinks.h"
#include "vcl/Filer.h"
#include "vynchart/VynChart.h"

// ---------------------------------------------------------------------------
// TChartValueList

VCL_IMPLEMENT_CLASS(TChartValueList) {
  Published.Property("DateTime", &TChartValueList::DateTime, &TChartValueList::SetDateTime)
      .Default(false);
  Published.Property("Name", &TChartValueList::Name, &TChartValueList::SetName);
  // Order has no single default because the series constructor sets loAscending on its X list
  // only.
  Published.Property("Order", &TChartValueList::Order, &TChartValueList::SetOrder).NoDefault();
  Published.Property("ValueSource", &TChartValueList::ValueSource, &TChartValueList::SetValueSource);
}

TChartValueList::TChartValueList(TPersistent* AOwner, std::string AName)
    : TVynPersistent(AOwner), FName(std::move(AName)) {}

void TChartValueList::SetOrder(TChartListOrder Value) {
  VynSet(FOrder, Value, [this] { Changed(); });
}
void TChartValueList::SetValueSource(const std::string& Value) {
  VynSet(FValueSource, Value, [this] { Changed(); });
}
void TChartValueList::SetDateTime(bool Value) {
  VynSet(FDateTime, Value, [this] { Changed(); });
}

// Copies the fields directly rather than through the setters, so one Changed at the end covers
// them all. A source of another class goes to TPersistent::Assign.
void TChartValueList::Assign(TPersistent* Source) {
  auto* L = dynamic_cast<TChartValueList*>(Source);
  if (!L) return TPersistent::Assign(Source);
  FName = L->FName;
  FOrder = L->FOrder;
  FValueSource = L->FValueSource;
  FDateTime = L->FDateTime;
  Changed();
}

// ---------------------------------------------------------------------------
// TSeriesMarks

VCL_IMPLEMENT_CLASS(TSeriesMarks) {
  Published.Property("ArrowLength", &TSeriesMarks::ArrowLength, &TSeriesMarks::SetArrowLength)
      .Default(6);
  Published.Property("Brush", &TSeriesMarks::Brush, &TSeriesMarks::SetBrush);
  Published.Property("Font", &TSeriesMarks::Font, &TSeriesMarks::SetFont);
  Published.Property("Frame", &TSeriesMarks::Frame, &TSeriesMarks::SetFrame);
  Published.Property("Style", &TSeriesMarks::Style, &TSeriesMarks::SetStyle).Default(smsValue);
  Published.Property("Visible", &TSeriesMarks::Visible, &TSeriesMarks::SetVisible).Default(false);
}

TSeriesMarks::TSeriesMarks(TPersistent* AOwner)
    : TVynPersistent(AOwner),
      FFont(NewChartFont(7, VynColors::Title, false)),
      FBrush(new TChartBrush),
      FFrame(new TChartPen) {
  // The starting colours go in before MarkDefaults, and the watches come last, so this setup is
  // not reported as a change.
  FBrush->SetColor(VynColors::MarkBack);
  FFrame->SetColor(VynColors::Frame);
  MarkDefaults({FBrush, FFrame});
  WatchChanges(FFont, this);
  WatchChanges(FBrush, this);
  WatchChanges(FFrame, this);
}

TSeriesMarks::~TSeriesMarks() {
  delete FFont;
  delete FBrush;
  delete FFrame;
}

void TSeriesMarks::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TSeriesMarks::SetStyle(TSeriesMarksStyle Value) {
  VynSet(FStyle, Value, [this] { Changed(); });
}
// Font, brush and frame are copied into the objects owned here. The caller keeps its own object,
// and the watches set up in the constructor stay attached.
void TSeriesMarks::SetFont(TFont* Value) { FFont->Assign(Value); }
void TSeriesMarks::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
void TSeriesMarks::SetFrame(TChartPen* Value) { FFrame->Assign(Value); }
void TSeriesMarks::SetArrowLength(int Value) {
  // The value is clamped before it is compared and stored, so 250 is kept as 100 and -5 as 0.
  VynSet(FArrowLength, std::clamp(Value, 0, 100), [this] { Changed(); });
}

void TSeriesMarks::Assign(TPersistent* Source) {
  auto* M = dynamic_cast<TSeriesMarks*>(Source);
  if (!M) return TPersistent::Assign(Source);
  FVisible = M->FVisible;
  FStyle = M->FStyle;
  // The parts are assigned by content, never by pointer: both objects delete their own parts in
  // their destructors.
  FFont->Assign(M->FFont);
  FBrush->Assign(M->FBrush);
  FFrame->Assign(M->FFrame);
  FArrowLength = M->FArrowLength;
  Changed();
}

// ---------------------------------------------------------------------------
// TSeriesPointer

VCL_IMPLEMENT_CLASS(TSeriesPointer) {
  Published.Property("HorizSize", &TSeriesPointer::HorizSize, &TSeriesPointer::SetHorizSize)
      .Default(4);
  Published.Property("Pen", &TSeriesPointer::Pen, &TSeriesPointer::SetPen);
  Published.Property("Style", &TSeriesPointer::Style, &TSeriesPointer::SetStyle).Default(psCircle);
  Published.Property("VertSize", &TSeriesPointer::VertSize, &TSeriesPointer::SetVertSize).Default(4);
  // Visible has no fixed default, because the constructor takes its starting value: a point series
  // begins with true, an area series with false. That value is kept in FDefaultVisible.
  Published.Property("Visible", &TSeriesPointer::Visible, &TSeriesPointer::SetVisible)
      .Stored(&TSeriesPointer::IsVisibleStored);
}

TSeriesPointer::TSeriesPointer(TPersistent* AOwner, bool AVisible)
    : TVynPersistent(AOwner), FVisible(AVisible), FDefaultVisible(AVisible), FPen(new TChartPen) {
  FPen->SetColor(clWhite);
  MarkDefaults({FPen});
  WatchChanges(FPen, this);
}

TSeriesPointer::~TSeriesPointer() { delete FPen; }

void TSeriesPointer::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TSeriesPointer::SetStyle(TSeriesPointerStyle Value) {
  VynSet(FStyle, Value, [this] { Changed(); });
}
void TSeriesPointer::SetHorizSize(int Value) {
  // At least 1 in each direction, so a pointer never gets a zero or negative size; hiding it is
  // the job of Visible.
  VynSet(FHorizSize, std::clamp(Value, 1, 50), [this] { Changed(); });
}
void TSeriesPointer::SetVertSize(int Value) {
  VynSet(FVertSize, std::clamp(Value, 1, 50), [this] { Changed(); });
}
void TSeriesPointer::SetPen(TChartPen* Value) { FPen->Assign(Value); }

// FDefaultVisible is not copied: it belongs to the kind of series that made this pointer, not to
// the settings being taken over.
void TSeriesPointer::Assign(TPersistent* Source) {
  auto* P = dynamic_cast<TSeriesPointer*>(Source);
  if (!P) return TPersistent::Assign(Source);
  FVisible = P->FVisible;
  FStyle = P->FStyle;
  FHorizSize = P->FHorizSize;
  FVertSize = P->FVertSize;
  FPen->Assign(P->FPen);
  Changed();
}

// ---------------------------------------------------------------------------
// TChartSeries

VCL_IMPLEMENT_CLASS(TChartSeries) {
  Published.Property("Active", &TChartSeries::Active, &TChartSeries::SetActive).Default(true);
  Published
      .Property("ColorEachPoint", &TChartSeries::ColorEachPoint, &TChartSeries::SetColorEachPoint)
      .Default(false);
  Published.Property("DataSource", &TChartSeries::DataSource, &TChartSeries::SetDataSource);
  Published.Property("HorizAxis", &TChartSeries::HorizAxis, &TChartSeries::SetHorizAxis)
      .Default(aBottomAxis);
  Published.Property("Marks", &TChartSeries::Marks, &TChartSeries::SetMarks);
  Published
      .Property("SeriesColor", TColorTypeInfo(), &TChartSeries::SeriesColor,
                &TChartSeries::SetSeriesColor)
      .Default(clTeeColor)
      .Stored(&TChartSeries::IsSeriesColorStored);
  Published.Property("ShowInLegend", &TChartSeries::ShowInLegend, &TChartSeries::SetShowInLegend)
      .Default(true);
  Published.Property("Title", &TChartSeries::Title, &TChartSeries::SetTitle);
  Published.Property("VertAxis", &TChartSeries::VertAxis, &TChartSeries::SetVertAxis)
      .Default(aLeftAxis);
  Published.Property("XLabelsSource", &TChartSeries::XLabelsSource, &TChartSeries::SetXLabelsSource);
  Published.Property("XValues", &TChartSeries::XValues, &TChartSeries::SetXValues);
  Published.Property("YValues", &TChartSeries::YValues, &TChartSeries::SetYValues);
}

TChartSeries::TChartSeries(TComponent* AOwner)
    : TComponent(AOwner),
      FMarks(new TSeriesMarks(this)),
      FXValues(new TChartValueList(this, "X")),
      FYValues(new TChartValueList(this, "Y")) {
  // Set before the change hooks below are attached, so it does not reach the series' Changed.
  FXValues->SetOrder(loAscending);
  for (TVynPersistent* Part : std::initializer_list<TVynPersistent*>{FMarks, FXValues, FYValues})
    Part->SetOnChange([this] { Changed(); });
}

TChartSeries::~TChartSeries() {
  // Leaves the chart before the parts are deleted, while marks and value lists can still be used
  // by whatever RemoveSeries sets off.
  if (FParentChart) FParentChart->RemoveSeries(this);
  delete FMarks;
  delete FXValues;
  delete FYValues;
}

// A series without a chart has nothing to repaint, so it can be filled and set up before it is
// attached.
void TChartSeries::Changed() {
  if (FParentChart) FParentChart->Invalidate();
}

void TChartSeries::SetActive(bool Value) {
  VynSet(FActive, Value, [this] { Changed(); });
}
void TChartSeries::SetTitle(const std::string& Value) {
  VynSet(FTitle, Value, [this] { Changed(); });
}
void TChartSeries::SetSeriesColor(TColor Value) {
  // Cleared outside VynSet, so the flag drops even when the assigned colour equals the current
  // one: from here on the colour counts as set explicitly.
  FColorFromPalette = false;
  VynSet(FSeriesColor, Value, [this] { Changed(); });
}
void TChartSeries::SetColorEachPoint(bool Value) {
  VynSet(FColorEachPoint, Value, [this] { Changed(); });
}
void TChartSeries::SetShowInLegend(bool Value) {
  VynSet(FShowInLegend, Value, [this] { Changed(); });
}
void TChartSeries::SetMarks(TSeriesMarks* Value) { FMarks->Assign(Value); }
void TChartSeries::SetHorizAxis(THorizAxis Value) {
  VynSet(FHorizAxis, Value, [this] { Changed(); });
}
void TChartSeries::SetVertAxis(TVertAxis Value) {
  VynSet(FVertAxis, Value, [this] { Changed(); });
}
void TChartSeries::SetXLabelsSource(const std::string& Value) {
  VynSet(FXLabelsSource, Value, [this] { Changed(); });
}
void TChartSeries::SetXValues(TChartValueList* Value) { FXValues->Assign(Value); }
void TChartSeries::SetYValues(TChartValueList* Value) { FYValues->Assign(Value); }

void TChartSeries::SetDataSource(TComponent* Value) {
  // Goes through SetWatchedComponent so that the series hears of the source's removal in
  // Notification, which then drops the pointer.
  if (SetWatchedComponent(this, FDataSource, Value)) Changed();
}

void TChartSeries::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Without this the series would keep a dangling pointer to a freed source. The points already
  // held stay as they are.
  if (Operation == opRemove && AComponent == FDataSource) FDataSource = nullptr;
}

// X is the point's position, taken from the size before the push: the first point gets 0, the
// third 2. FHasX is left alone, so Delete may renumber these positions as long as no point came
// with its own X. Returns the new point's index.
int TChartSeries::Add(double Y, const std::string& Label, TColor Color) {
  FPoints.push_back({static_cast<double>(FPoints.size()), Y, Label, Color});
  Changed();
  return Count() - 1;
}

int TChartSeries::AddXY(double X, double Y, const std::string& Label, TColor Color) {
  // From now on X values are data, not positions, and Delete must not renumber them. This holds
  // for the whole series until Clear, Assign or ReadPoints sets the flag anew.
  FHasX = true;
  FPoints.push_back({X, Y, Label, Color});
  Changed();
  return Count() - 1;
}

// A null point keeps its place and label but has no value. Its Y is 0 only as a filler, so code
// that reads values has to ask IsNull first; extents, totals and slices skip such points.
int TChartSeries::AddNull(const std::string& Label) {
  FPoints.push_back({static_cast<double>(FPoints.size()), 0, Label, clTeeColor, true});
  Changed();
  return Count() - 1;
}

int TChartSeries::AddNullXY(double X, const std::string& Label) {
  FHasX = true;
  FPoints.push_back({X, 0, Label, clTeeColor, true});
  Changed();
  return Count() - 1;
}

void TChartSeries::Delete(int Index) {
  // Checked first because erasing at an iterator outside the vector is undefined behaviour.
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  FPoints.erase(FPoints.begin() + Index);
  // Positions must stay without gaps: after deleting index 1 of X 0, 1, 2, 3 the rest are
  // renumbered 0, 1, 2. Otherwise the next Add, which uses the size as X, would repeat the last X.
  if (!FHasX)
    for (std::size_t I = 0; I < FPoints.size(); ++I) FPoints[I].X = static_cast<double>(I);
  Changed();
}

void TChartSeries::Clear() {
  FPoints.clear();
  // An empty series starts over with positions, so Add after Clear counts from 0 again and Delete
  // renumbers.
  FHasX = false;
  Changed();
}

double TChartSeries::XValue(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  return FPoints[static_cast<std::size_t>(Index)].X;
}

// Gives 0 for a null point, which looks the same as a real zero; IsNull tells them apart. An index
// outside 0 to Count() - 1 raises EListError.
double TChartSeries::YValue(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  return FPoints[static_cast<std::size_t>(Index)].Y;
}

const std::string& TChartSeries::Label(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  return FPoints[static_cast<std::size_t>(Index)].Label;
}

bool TChartSeries::IsNull(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  return FPoints[static_cast<std::size_t>(Index)].Null;
}

// clTeeColor stands for "no colour of its own". The chart then picks one by the series' place in
// its list, so the result can change when the series moves; without a chart it is the first
// default palette colour.
TColor TChartSeries::DisplayColor() const {
  if (FSeriesColor != clTeeColor) return FSeriesColor;
  if (!FParentChart) return TCustomChart::DefaultColorPalette()[0];
  return FParentChart->FreeSeriesColorAt(FParentChart->SeriesList()->IndexOf(this));
}

// The first that applies wins: the point's own colour, then the palette by index with
// ColorEachPoint, then the colour of the series. The palette step needs a chart.
TColor TChartSeries::ValueColor(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Point index out of bounds (" + IntToStr(Index) + ")");
  const TColor Own = FPoints[static_cast<std::size_t>(Index)].Color;
  if (Own != clTeeColor) return Own;
  if (FColorEachPoint && FParentChart) {
    const auto& Palette = FParentChart->ColorPalette();
    // Wraps round when there are more points than colours: with 10 colours, point 12 gets colour
    // 2. The palette must not be empty, as the remainder by zero is undefined.
    return Palette[static_cast<std::size_t>(Index) % Palette.size()];
  }
  return DisplayColor();
}

// Builds the mark as two parts, since the renderer may shorten the label but has to keep the
// number whole. The total and the largest value are gathered over all points, because a percentage
// and the grouping of thousands depend on the whole series. Null and non-finite points are left
// out of both.
void TChartSeries::MarkParts(int Index, std::string& Text, std::string& Value) const {
  const double Y = YValue(Index);
  double Total = 0, Largest = 0;
  for (const TPointData& P : FPoints) {
    if (P.Null || !std::isfinite(P.Y)) continue;
    Total += ShareOf(P.Y);
    Largest = std::max(Largest, std::fabs(P.Y));
  }
  // Thousands are grouped in every mark of the series or in none.
  const bool Group = Largest >= 10000;
  // A value within 1e-9 of a whole number is formatted with step 1, any other with 0.01, so
  // rounding noise in a sum does not bring out decimals.
  const std::string Number =
      VynMath::FormatValue(Y, std::fabs(Y - std::round(Y)) < 1e-9 ? 1 : 0.01, Group);
  // Values 1 and 3 give 25% and 75%. A total of 0, as when every value is zero or null, gives "0%"
  // instead of a division by zero.
  const std::string Percent =
      Total > 0 ? VynMath::FormatValue(ShareOf(Y) * 100 / Total, 0.1) + "%" : std::string("0%");
  Text = Label(Index);
  switch (FMarks->Style()) {
    case smsValue:
      Text.clear();
      Value = Number;
      return;
    case smsPercent:
      Text.clear();
      Value = Percent;
      return;
    // A point without a label falls back to its number, so the mark is not blank.
    case smsLabel: Value = Text.empty() ? Number : std::string(); return;
    case smsLabelPercent: Value = Percent; return;
    case smsLabelValue: Value = Number; return;
  }
  // Reached only by a style outside the enumeration; it is treated like smsValue.
  Text.clear();
  Value = Number;
}

// Size counts, not sign: -30 and 10 make 75% and 25%. With signed values the total could cancel
// out to zero.
double TChartSeries::ShareOf(double Y) const { return std::fabs(Y); }

// Joins the parts with one space, and without a stray space when either is empty.
std::string TChartSeries::MarkText(int Index) const {
  std::string Text, Value;
  MarkParts(Index, Text, Value);
  if (Text.empty()) return Value;
  return Value.empty() ? Text : Text + " " + Value;
}

// Returns false when there is nothing to scale to, and callers must then ignore the outputs: they
// are untouched for an empty series and infinite when every point was skipped. Covers this series
// alone; sums of stacked series do not enter here.
bool TChartSeries::GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const {
  if (FPoints.empty()) return false;
  XMin = YMin = INFINITY;
  XMax = YMax = -INFINITY;
  for (const TPointData& P : FPoints) {
    if (P.Null || !std::isfinite(P.X) || !std::isfinite(P.Y)) continue;
    XMin = std::min(XMin, P.X);
    XMax = std::max(XMax, P.X);
    YMin = std::min(YMin, P.Y);
    YMax = std::max(YMax, P.Y);
  }
  // Still +infinity against -infinity if no point counted, so the test fails; a single point gives
  // equal bounds and passes.
  return XMin <= XMax;
}

void TChartSeries::AttachToChart(TCustomChart* Chart) {
  // Returning early keeps the series' place in the chart's list, which removing and adding again
  // could change.
  if (Chart == FParentChart) return;
  if (FParentChart) FParentChart->RemoveSeries(this);
  if (Chart) Chart->AddSeries(this);
}

TComponent* TChartSeries::GetParentComponent() const { return FParentChart; }

void TChartSeries::SetParentComponent(TComponent* Value) {
  // A parent that is not a chart becomes null in the cast, which detaches the series from its
  // present chart.
  AttachToChart(dynamic_cast<TCustomChart*>(Value));
}

// Copies data and settings but not the parent chart, so the target stays where it is.
void TChartSeries::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TChartSeries*>(Source);
  if (!S) return TComponent::Assign(Source);
  FPoints = S->FPoints;
  FHasX = S->FHasX;
  FActive = S->FActive;
  FTitle = S->FTitle;
  FSeriesColor = S->FSeriesColor;
  FColorFromPalette = S->FColorFromPalette;
  FColorEachPoint = S->FColorEachPoint;
  FShowInLegend = S->FShowInLegend;
  FMarks->Assign(S->FMarks);
  FHorizAxis = S->FHorizAxis;
  FVertAxis = S->FVertAxis;
  // The setter is used here, unlike for the plain fields, because the target has to register its
  // own watch on the source.
  SetDataSource(S->FDataSource);
  FXLabelsSource = S->FXLabelsSource;
  FXValues->Assign(S->FXValues);
  FYValues->Assign(S->FYValues);
  Changed();
}

// ---------------------------------------------------------------------------
// TVynBarSeries

VCL_IMPLEMENT_CLASS(TVynBarSeries) {
  Published.Property("BarPen", &TVynBarSeries::BarPen, &TVynBarSeries::SetBarPen);
  Published
      .Property("BarWidthPercent", &TVynBarSeries::BarWidthPercent,
                &TVynBarSeries::SetBarWidthPercent)
      .Default(70);
  Published.Property("Horizontal", &TVynBarSeries::Horizontal, &TVynBarSeries::SetHorizontal)
      .Default(false);
  Published.Property("MultiBar", &TVynBarSeries::MultiBar, &TVynBarSeries::SetMultiBar)
      .Default(mbSide);
}

TVynBarSeries::TVynBarSeries(TComponent* AOwner) : TChartSeries(AOwner), FBarPen(new TChartPen) {
  FBarPen->InitVisible(false);
  MarkDefaults({FBarPen});
  FBarPen->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  Marks()->SetVisible(false);
}
TVynBarSeries::~TVynBarSeries() { delete FBarPen; }

void TVynBarSeries::SetHorizontal(bool Value) {
  VynSet(FHorizontal, Value, [this] { Changed(); });
}
void TVynBarSeries::SetMultiBar(TMultiBar Value) {
  VynSet(FMultiBar, Value, [this] { Changed(); });
}
void TVynBarSeries::SetBarWidthPercent(int Value) {
  VynSet(FBarWidthPercent, std::clamp(Value, 1, 100), [this] { Changed(); });
}
void TVynBarSeries::SetBarPen(TChartPen* Value) { FBarPen->Assign(Value); }

// The bar settings are taken only from another bar series, but the base part is copied from any
// series, so points and titles carry over between kinds. The base call comes last and its Changed
// covers the fields set here.
void TVynBarSeries::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TVynBarSeries*>(Source)) {
    FHorizontal = B->FHorizontal;
    FMultiBar = B->FMultiBar;
    FBarWidthPercent = B->FBarWidthPercent;
    FBarPen->Assign(B->FBarPen);
  }
  TChartSeries::Assign(Source);
}

bool TVynBarSeries::GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const {
  if (!TChartSeries::GetExtents(XMin, XMax, YMin, YMax)) return false;
  // Bars grow from zero, and the outer bars need half a slot of room.
  YMin = std::min(YMin, 0.0);
  YMax = std::max(YMax, 0.0);
  // Categories 0 to 3 become -0.5 to 3.5, so the first and last bars are not cut in half. With
  // values 20 to 50 the value range becomes 0 to 50.
  XMin -= 0.5;
  XMax += 0.5;
  return true;
}

// ---------------------------------------------------------------------------
// Line, area, point

VCL_IMPLEMENT_CLASS(TVynLineSeries) {
  Published.Property("LinePen", &TVynLineSeries::LinePen, &TVynLineSeries::SetLinePen);
  Published.Property("Pointer", &TVynLineSeries::Pointer, &TVynLineSeries::SetPointer);
  Published.Property("Stairs", &TVynLineSeries::Stairs, &TVynLineSeries::SetStairs).Default(false);
  Published.Property("TreatNulls", &TVynLineSeries::TreatNulls, &TVynLineSeries::SetTreatNulls)
      .Default(tnBreak);
}

// PointerVisible lets derived kinds choose whether points are marked at the start, and the pointer
// remembers it as its default.
TVynLineSeries::TVynLineSeries(TComponent* AOwner, bool PointerVisible)
    : TChartSeries(AOwner),
      FLinePen(new TChartPen),
      FPointer(new TSeriesPointer(this, PointerVisible)) {
  FLinePen->SetWidth(2);
  MarkDefaults({FLinePen});
  FLinePen->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  FPointer->SetOnChange([this] { Changed(); });
}

TVynLineSeries::~TVynLineSeries() {
  delete FLinePen;
  delete FPointer;
}

void TVynLineSeries::SetLinePen(TChartPen* Value) { FLinePen->Assign(Value); }
void TVynLineSeries::SetPointer(TSeriesPointer* Value) { FPointer->Assign(Value); }
void TVynLineSeries::SetStairs(bool Value) {
  VynSet(FStairs, Value, [this] { Changed(); });
}
void TVynLineSeries::SetTreatNulls(TTreatNulls Value) {
  VynSet(FTreatNulls, Value, [this] { Changed(); });
}

void TVynLineSeries::Assign(TPersistent* Source) {
  if (auto* L = dynamic_cast<TVynLineSeries*>(Source)) {
    FLinePen->Assign(L->FLinePen);
    FPointer->Assign(L->FPointer);
    FStairs = L->FStairs;
    FTreatNulls = L->FTreatNulls;
  }
  TChartSeries::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TVynAreaSeries) {
  Published.Property("MultiArea", &TVynAreaSeries::MultiArea, &TVynAreaSeries::SetMultiArea)
      .Default(maNone);
  Published.Property("Transparency", &TVynAreaSeries::Transparency, &TVynAreaSeries::SetTransparency)
      .Default(45);
}

TVynAreaSeries::TVynAreaSeries(TComponent* AOwner) : TVynLineSeries(AOwner, false) {}

void TVynAreaSeries::SetMultiArea(TMultiArea Value) {
  VynSet(FMultiArea, Value, [this] { Changed(); });
}
void TVynAreaSeries::SetTransparency(int Value) {
  VynSet(FTransparency, std::clamp(Value, 0, 100), [this] { Changed(); });
}

void TVynAreaSeries::Assign(TPersistent* Source) {
  if (auto* A = dynamic_cast<TVynAreaSeries*>(Source)) {
    FMultiArea = A->FMultiArea;
    FTransparency = A->FTransparency;
  }
  TVynLineSeries::Assign(Source);
}

// Zero is always within the range, so values 20 to 50 give 0 to 50. Unlike bars, X gets no extra
// room.
bool TVynAreaSeries::GetExtents(double& XMin, double& XMax, double& YMin, double& YMax) const {
  if (!TChartSeries::GetExtents(XMin, XMax, YMin, YMax)) return false;
  YMin = std::min(YMin, 0.0);
  YMax = std::max(YMax, 0.0);
  return true;
}

VCL_IMPLEMENT_CLASS(TVynPointSeries) {}

// A line series with the opposite look: pointers shown, connecting line hidden.
TVynPointSeries::TVynPointSeries(TComponent* AOwner) : TVynLineSeries(AOwner, true) {
  LinePen()->InitVisible(false);
}

// ---------------------------------------------------------------------------
// TVynPieSeries

VCL_IMPLEMENT_CLASS(TVynPieSeries) {
  Published.Property("Circled", &TVynPieSeries::Circled, &TVynPieSeries::SetCircled).Default(true);
  Published.Property("PiePen", &TVynPieSeries::PiePen, &TVynPieSeries::SetPiePen);
  Published.Property("RotationAngle", &TVynPieSeries::RotationAngle, &TVynPieSeries::SetRotationAngle)
      .Default(90);
}

TVynPieSeries::TVynPieSeries(TComponent* AOwner) : TChartSeries(AOwner), FPiePen(new TChartPen) {
  FPiePen->SetColor(clWhite);
  MarkDefaults({FPiePen});
  FPiePen->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  SetColorEachPoint(true);
  Marks()->SetVisible(true);
  Marks()->SetStyle(smsLabelPercent);
}
TVynPieSeries::~TVynPieSeries() { delete FPiePen; }

void TVynPieSeries::SetRotationAngle(int Value) {
  // Brought into 0 to 359. The second step is needed because % keeps the sign in C++: -90 gives
  // -90, then 270; 450 gives 90.
  VynSet(FRotationAngle, ((Value % 360) + 360) % 360, [this] { Changed(); });
}
void TVynPieSeries::SetCircled(bool Value) {
  VynSet(FCircled, Value, [this] { Changed(); });
}
void TVynPieSeries::SetPiePen(TChartPen* Value) { FPiePen->Assign(Value); }

void TVynPieSeries::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TVynPieSeries*>(Source)) {
    FRotationAngle = P->FRotationAngle;
    FCircled = P->FCircled;
    FPiePen->Assign(P->FPiePen);
  }
  TChartSeries::Assign(Source);
}

// A pie has no extents along axes, so it reports none even when it has points.
bool TVynPieSeries::GetExtents(double&, double&, double&, double&) const { return false; }

// A slice cannot have a negative angle, so negative values count as nothing. NaN gives 0 too,
// since the comparison inside std::max is false and the first argument is returned.
double TVynPieSeries::ShareOf(double Y) const { return std::max(0.0, Y); }

// Start and Sweep are in degrees, with the slice running counter-clockwise from Start over Sweep.
// Every call adds up all points; an Index out of range raises EListError through IsNull.
void TVynPieSeries::SliceAngles(int Index, double& Start, double& Sweep) const {
  double Total = 0, Before = 0;
  auto Share = [this](int I) { return IsNull(I) ? 0.0 : ShareOf(YValue(I)); };
  for (int I = 0; I < Count(); ++I) {
    const double V = Share(I);
    // One infinite value would make the total infinite and spoil every slice, so it is left out
    // and gets a sweep of 0.
    if (!std::isfinite(V)) continue;
    if (I < Index) Before += V;
    Total += V;
  }
  const double V = Share(Index);
  // Slices run clockwise on the page from RotationAngle (12 o'clock at 90),
  // as readers expect; in counter-clockwise degrees that is a negative sweep
  // turned into the start of the slice.
  Sweep = Total > 0 && std::isfinite(V) ? V * 360 / Total : 0;
  // Values 1 and 3 at RotationAngle 90: the first has sweep 90 and start 90 - 0 - 90 = 0, the
  // second sweep 270 and start 90 - 90 - 270 = -270, which becomes 90 below.
  Start = FRotationAngle - (Total > 0 ? Before * 360 / Total : 0) - Sweep;
  // The inner fmod can be negative but stays above -360, so adding 360 and reducing once more
  // gives a start from 0 up to, but not including, 360.
  Start = std::fmod(std::fmod(Start, 360) + 360, 360);
}

// Values added in code are stored as a list of (X, Y, colour, label) groups;
// a series that reads a data source reads them again instead. The points
// without a value follow as the list of their indices, only when there are any.
void TChartSeries::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  const bool StorePoints = !FPoints.empty() && !FDataSource;
  Filer->DefineProperty(
      "Points", [this](TReader* R) { ReadPoints(R); }, [this](TWriter* W) { WritePoints(W); },
      StorePoints);
  // Has to stay after "Points": its indices are checked against the points already read.
  Filer->DefineProperty(
      "NullPoints", [this](TReader* R) { ReadNullPoints(R); },
      [this](TWriter* W) { WriteNullPoints(W); }, StorePoints && HasNullPoints());
}

bool TChartSeries::HasNullPoints() const {
  return std::any_of(FPoints.begin(), FPoints.end(), [](const TPointData& P) { return P.Null; });
}

void TChartSeries::ReadNullPoints(TReader* Reader) {
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    const std::int64_t Index = Reader->ReadInteger();
    // Refuses a list that does not match the points rather than writing outside the vector.
    if (Index < 0 || Index >= Count())
      Reader->Error("Series '" + Name() + "': NullPoints names point " + std::to_string(Index) +
                    ", but the series has " + std::to_string(Count()) + " points");
    FPoints[static_cast<std::size_t>(Index)].Null = true;
    // Restores the same filler that AddNull uses, whatever Y was stored with the point.
    FPoints[static_cast<std::size_t>(Index)].Y = 0;
  }
  Reader->ReadListEnd();
}

void TChartSeries::WriteNullPoints(TWriter* Writer) {
  Writer->WriteListBegin();
  for (std::size_t I = 0; I < FPoints.size(); ++I)
    if (FPoints[I].Null) Writer->WriteInteger(static_cast<std::int64_t>(I));
  Writer->WriteListEnd();
}

void TChartSeries::ReadPoints(TReader* Reader) {
  // Read into a local list first, so an exception halfway leaves the present points untouched.
  std::vector<TPointData> Points;
  bool HasX = false;
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    TPointData P;
    // The order X, Y, colour, label must match WritePoints, as the groups carry no names. Null is
    // not among them; it comes from "NullPoints".
    P.X = Reader->ReadDouble();
    P.Y = Reader->ReadDouble();
    P.Color = static_cast<TColor>(Reader->ReadInteger());
    P.Label = Reader->ReadString();
    // Whether X is data is not stored but worked out: X 0, 1, 2 equal their positions and leave
    // the flag false, while 0, 1, 5 set it at the third point.
    HasX = HasX || P.X != static_cast<double>(Points.size());
    Points.push_back(std::move(P));
  }
  Reader->ReadListEnd();
  FPoints = std::move(Points);
  FHasX = HasX;
}

void TChartSeries::WritePoints(TWriter* Writer) {
  Writer->WriteListBegin();
  for (const TPointData& P : FPoints) {
    Writer->WriteDouble(P.X);
    Writer->WriteDouble(P.Y);
    Writer->WriteInteger(P.Color);
    Writer->WriteString(P.Label);
  }
  Writer->WriteListEnd();
}
