/*
 * Implements the chart control as a chain of classes: a panel that paints itself and exports
 * pictures, a layer with back image and gradient, one with axes, walls, series and tools, and the
 * chart with titles, legend and palette. Painting, bitmaps and metafiles go through Draw, where
 * the chart hands its canvas to a TChartRenderer. Owned parts report edits through their change
 * handlers to Changed. Series and tools are only listed here, not owned, so list entry, back
 * pointer and free notification must be set and cleared together. Helpers at the end clone series
 * and tools, stream the palette and register the classes.
 */
#include "vynchart/VynChart.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "VynInternal.h"
#include "VynRender.h"
#include "vcl/Filer.h"
#include "vclinternal/ScopeGuard.h"
#include "vynchart/VynChartProps.h"
#include "vynchart/VynSeries.h"
#include "vynchart/VynTools.h"

// ---------------------------------------------------------------------------
// TCustomVynPanel

VCL_IMPLEMENT_CLASS(TCustomVynPanel) {
  // The control properties every chart publishes, after Name and Tag.
  Published.Property("Left", &TCustomVynPanel::Left, &TCustomVynPanel::SetLeft);
  Published.Property("Top", &TCustomVynPanel::Top, &TCustomVynPanel::SetTop);
  Published.Property("Width", &TCustomVynPanel::Width, &TCustomVynPanel::SetWidth);
  Published.Property("Height", &TCustomVynPanel::Height, &TCustomVynPanel::SetHeight);
  // Default only tells the streaming code which value to leave out of a form. It sets nothing, so
  // the member itself must start at the same value, or a control read back from a form would
  // differ from the one written.
  Published
      .Property("Cursor", TCursorTypeInfo(), &TCustomVynPanel::Cursor, &TCustomVynPanel::SetCursor)
      .Default(crDefault);
  Published.Property("Hint", &TCustomVynPanel::Hint, &TCustomVynPanel::SetHint);
  Published.Property("HelpType", &TCustomVynPanel::HelpType, &TCustomVynPanel::SetHelpType)
      .Default(htContext);
  Published.Property("HelpKeyword", &TCustomVynPanel::HelpKeyword, &TCustomVynPanel::SetHelpKeyword);
  Published.Property("HelpContext", &TCustomVynPanel::HelpContext, &TCustomVynPanel::SetHelpContext)
      .Default(0);
  Published.Property("Constraints", &TCustomVynPanel::Constraints, &TCustomVynPanel::SetConstraints);
  Published.Property("TabOrder", &TCustomVynPanel::TabOrder, &TCustomVynPanel::SetTabOrder)
      .Default(-1);
  Published.Property("TabStop", &TCustomVynPanel::TabStop, &TCustomVynPanel::SetTabStop)
      .Default(false);
  Published.Property("Padding", &TCustomVynPanel::Padding, &TCustomVynPanel::SetPadding);
}

// The pen gets its hidden state and colour before its OnChange is attached, so setting it up does
// not call Changed on a panel that is still being built.
TCustomVynPanel::TCustomVynPanel(TComponent* AOwner)
    : TCustomPanel(AOwner), FBorder(new TChartPen), FShadow(new TVynShadow(this)) {
  SetColor(clWhite);
  SetBevelOuter(bvNone);
  FBorder->InitVisible(false);
  FBorder->SetColor(VynColors::Frame);
  MarkDefaults({FBorder});
  FBorder->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  FShadow->SetOnChange([this] { Changed(); });
}

TCustomVynPanel::~TCustomVynPanel() {
  delete FBorder;
  delete FShadow;
}

void TCustomVynPanel::SetBufferedDisplay(bool Value) { FBufferedDisplay = Value; }

// Index runs 0 to 3 for left, top, right and bottom, the order in which ApplyMargins reads the
// array. Anything else throws instead of reading past its end.
int TCustomVynPanel::GetMargin(int Index) const {
  if (Index < 0 || Index > 3)
    throw EListError("Margin index out of bounds (" + IntToStr(Index) + ")");
  return FMargins[Index];
}

void TCustomVynPanel::SetMargin(int Index, int Value) {
  if (Index < 0 || Index > 3)
    throw EListError("Margin index out of bounds (" + IntToStr(Index) + ")");
  // A negative margin is stored as 0, so ApplyMargins can only shrink a rectangle, not grow it.
  VynSet(FMargins[Index], std::max(0, Value), [this] { Changed(); });
}

void TCustomVynPanel::SetMarginUnits(TVynUnits Value) {
  VynSet(FMarginUnits, Value, [this] { Changed(); });
}
// As with the other object setters here, Value is assigned to the panel's own pen and not adopted:
// the caller keeps Value, and FBorder stays the same object until the destructor deletes it.
void TCustomVynPanel::SetBorder(TChartPen* Value) { FBorder->Assign(Value); }
void TCustomVynPanel::SetBorderRound(int Value) {
  VynSet(FBorderRound, std::max(0, Value), [this] { Changed(); });
}
void TCustomVynPanel::SetShadow(TVynShadow* Value) { FShadow->Assign(Value); }

TRect TCustomVynPanel::GetRectangle() { return GetClientRect(); }

// Draws straight to the window, or first into a bitmap when FBufferedDisplay is set. An empty
// client area returns before any bitmap or renderer is made.
void TCustomVynPanel::Paint() {
  const TRect R = GetRectangle();
  if (R.IsEmpty()) return;
  // Changes made while drawing (say, by an event handler) must not start
  // another paint of the same window.
  vcl_detail::TRepaintOff NoRepaint(this);
  if (FBufferedDisplay) {
    // The bitmap is drawn from its own origin at 0, 0, so the position of R matters only when the
    // finished picture is copied to the window in one step.
    TOwned<TBitmap> Picture = VynCreateBitmap(Color(), R, pfDevice);
    Canvas()->Draw(R.Left, R.Top, Picture.get());
  } else {
    Draw(Canvas(), R);
  }
}

// A request that arrives while FRepaintAllowed is false is dropped, not queued. A change made
// during painting therefore shows only when something asks for a later paint.
void TCustomVynPanel::Invalidate() {
  if (!FRepaintAllowed) return;
  TCustomPanel::Invalidate();
}

// Plain fill with the panel colour, which is all a panel without chart content shows.
void TCustomVynPanel::Draw(TCanvas* ACanvas, const TRect& Rect) {
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->Brush()->SetColor(Color());
  ACanvas->FillRect(Rect);
}

// Only the size of Rect counts: a Rect from 10, 20 to 110, 70 gives a 100 by 50 bitmap drawn from
// 0, 0. The bitmap is at least 1 by 1 pixel even for an empty Rect, while Draw still receives the
// real size. The caller owns the result.
TOwned<TBitmap> TCustomVynPanel::VynCreateBitmap(TColor BackColor, const TRect& Rect,
                                                 TPixelFormat PixelFormat) {
  auto Picture = MakeOwned<TBitmap>();
  Picture->SetPixelFormat(PixelFormat);
  Picture->SetSize(std::max(1, Rect.Width()), std::max(1, Rect.Height()));
  TCanvas* C = Picture->Canvas();
  // The background shows only where the chart leaves the picture uncovered:
  // beside a shadow or a rounded border (a new bitmap is white already).
  if (FShadow->Visible() || FBorderRound > 0 || ColorToRGB(BackColor) != clWhite) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(BackColor);
    C->FillRect(::Rect(0, 0, Picture->Width(), Picture->Height()));
  }
  Draw(C, ::Rect(0, 0, Rect.Width(), Rect.Height()));
  return Picture;
}

// Scale enlarges the picture but not the drawing coordinates. With a 200 by 100 Rect and Scale 3
// the metafile measures 600 by 300, while Draw still works in 200 by 100 and the recorder is given
// the factor. A Scale below 1 counts as 1 for the size.
TOwned<TMetafile> TCustomVynPanel::VynCreateMetafile(bool Enhanced, const TRect& Rect, int Scale) {
  auto Picture = MakeOwned<TMetafile>();
  Picture->SetWidth(std::max(1, Rect.Width()) * std::max(Scale, 1));
  Picture->SetHeight(std::max(1, Rect.Height()) * std::max(Scale, 1));
  Picture->SetEnhanced(Enhanced);
  {
    // A metafile canvas hands its recording to the metafile when it is destroyed. The inner block
    // ends its life before Picture is returned; without it the drawing would not yet be in the
    // picture at that point.
    TMetafileCanvas Recorder(Picture.get(), nullptr, Scale);
    if (Enhanced) {
      Draw(&Recorder, ::Rect(0, 0, Rect.Width(), Rect.Height()));
    } else {
      // The older format gets the chart as one 24-bit bitmap instead of separate drawing commands,
      // so it looks the same but does not scale as sharply as an enhanced one.
      TOwned<TBitmap> Flat = VynCreateBitmap(Color(), Rect, pf24bit);
      Recorder.StretchDraw(::Rect(0, 0, Rect.Width(), Rect.Height()), Flat.get());
    }
  }
  return Picture;
}

// Percent margins are taken from the full Rect, not from what the previous side left over, so the
// order of the sides does not matter. Integer division drops fractions: 3 percent of a width of
// 250 is 750 / 100, or 7 pixels.
TRect TCustomVynPanel::ApplyMargins(const TRect& Rect) const {
  TRect R = Rect;
  if (FMarginUnits == muPercent) {
    R.Left += Rect.Width() * FMargins[0] / 100;
    R.Top += Rect.Height() * FMargins[1] / 100;
    R.Right -= Rect.Width() * FMargins[2] / 100;
    R.Bottom -= Rect.Height() * FMargins[3] / 100;
  } else {
    R.Left += FMargins[0];
    R.Top += FMargins[1];
    R.Right -= FMargins[2];
    R.Bottom -= FMargins[3];
  }
  // Margins that overlap collapse the rectangle to zero size instead of turning it inside out. On
  // a width of 100 starting at 0, 60 percent on both sides gives Left 60 and Right 40, and Right
  // is then raised to 60.
  if (R.Right < R.Left) R.Right = R.Left;
  if (R.Bottom < R.Top) R.Bottom = R.Top;
  return R;
}

// Plain fields are copied directly, past the setters and their limits, which holds because the
// source's own setters have already applied them. The closing Changed reports those fields. A
// source of another type is left to the base class.
void TCustomVynPanel::Assign(TPersistent* Source) {
  auto* P = dynamic_cast<TCustomVynPanel*>(Source);
  if (!P) return TCustomPanel::Assign(Source);
  FBufferedDisplay = P->FBufferedDisplay;
  std::copy(std::begin(P->FMargins), std::end(P->FMargins), std::begin(FMargins));
  FMarginUnits = P->FMarginUnits;
  FBorder->Assign(P->FBorder);
  FBorderRound = P->FBorderRound;
  FShadow->Assign(P->FShadow);
  SetColor(P->Color());
  SetParentColor(P->ParentColor());
  SetBevelInner(P->BevelInner());
  SetBevelOuter(P->BevelOuter());
  SetBevelWidth(P->BevelWidth());
  SetBorderWidth(P->BorderWidth());
  Changed();
}

// ---------------------------------------------------------------------------
// TCustomVynPanelExtended

VCL_IMPLEMENT_CLASS(TCustomVynPanelExtended) {}

TCustomVynPanelExtended::TCustomVynPanelExtended(TComponent* AOwner)
    : TCustomVynPanel(AOwner), FBackImage(new TPicture), FGradient(new TVynGradient(this)) {
  FBackImage->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  FGradient->SetOnChange([this] { Changed(); });
}

TCustomVynPanelExtended::~TCustomVynPanelExtended() {
  delete FBackImage;
  delete FGradient;
}

void TCustomVynPanelExtended::SetBackImage(TPicture* Value) { FBackImage->Assign(Value); }
void TCustomVynPanelExtended::SetBackImageInside(bool Value) {
  VynSet(FBackImageInside, Value, [this] { Changed(); });
}
void TCustomVynPanelExtended::SetBackImageMode(TVynBackImageMode Value) {
  VynSet(FBackImageMode, Value, [this] { Changed(); });
}
void TCustomVynPanelExtended::SetBackImageTransp(bool Value) {
  VynSet(FBackImageTransp, Value, [this] { Changed(); });
}
void TCustomVynPanelExtended::SetGradient(TVynGradient* Value) { FGradient->Assign(Value); }

// Own fields come first and the base call last, because the base ends with Changed and by then the
// whole state should be in place. The classes below keep the same order. A source that is only a
// TCustomVynPanel still passes on the part both share.
void TCustomVynPanelExtended::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TCustomVynPanelExtended*>(Source)) {
    FBackImage->Assign(P->FBackImage);
    FBackImageInside = P->FBackImageInside;
    FBackImageMode = P->FBackImageMode;
    FBackImageTransp = P->FBackImageTransp;
    FGradient->Assign(P->FGradient);
  }
  TCustomVynPanel::Assign(Source);
}

// ---------------------------------------------------------------------------
// Lists

VCL_IMPLEMENT_CLASS(TChartSeriesList) {}

TChartSeries* TChartSeriesList::Get(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Series index out of bounds (" + IntToStr(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

// Compares pointers in a linear search and returns -1 when the series is not listed, which
// AddSeries uses to turn away duplicates.
int TChartSeriesList::IndexOf(const TChartSeries* Series) const {
  auto It = std::find(FItems.begin(), FItems.end(), Series);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

TPersistent* TChartSeriesList::GetOwner() const { return FChart; }

VCL_IMPLEMENT_CLASS(TChartTools) {}

TVynCustomTool* TChartTools::Get(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Tool index out of bounds (" + IntToStr(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

int TChartTools::IndexOf(const TVynCustomTool* Tool) const {
  auto It = std::find(FItems.begin(), FItems.end(), Tool);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

TPersistent* TChartTools::GetOwner() const { return FChart; }

// ---------------------------------------------------------------------------
// TCustomAxisPanel

VCL_IMPLEMENT_CLASS(TCustomAxisPanel) {}

TCustomAxisPanel::TCustomAxisPanel(TComponent* AOwner)
    : TCustomVynPanelExtended(AOwner),
      FBottomAxis(new TChartAxis(this, true, false)),
      FLeftAxis(new TChartAxis(this, false, false)),
      FRightAxis(new TChartAxis(this, false, true)),
      FTopAxis(new TChartAxis(this, true, true)),
      FDepthAxis(new TChartAxis(this, false, false)),
      FDepthTopAxis(new TChartAxis(this, false, true)),
      FCustomAxes(new TChartCustomAxes(this)),
      FPages(new TChartPages(this)),
      FSeriesGroups(new TSeriesGroups(this)),
      FSeriesList(new TChartSeriesList(this)),
      FTools(new TChartTools(this)),
      FView3DOptions(new TView3DOptions(this)),
      FBackWall(new TChartWall(this, clWhite)),
      FBottomWall(new TChartWall(this, RGB(0xF2, 0xF4, 0xF5))),
      FLeftWall(new TChartWall(this, RGB(0xF2, 0xF4, 0xF5))),
      FRightWall(new TChartWall(this, RGB(0xF2, 0xF4, 0xF5))) {
  // Category axes read best without vertical grid lines; the depth axes are
  // only drawn on request.
  FBottomAxis->Grid()->InitVisible(false);
  FTopAxis->Grid()->InitVisible(false);
  FDepthAxis->InitVisible(false);
  FDepthTopAxis->InitVisible(false);
  // Attached after the visibility settings above, so those do not call Changed. The series and
  // tool lists are not among these parts: the methods that add and remove entries call Changed
  // themselves.
  for (TVynPersistent* Part :
       std::initializer_list<TVynPersistent*>{FBottomAxis, FLeftAxis, FRightAxis, FTopAxis,
                                              FDepthAxis, FDepthTopAxis, FPages, FView3DOptions,
                                              FBackWall, FBottomWall, FLeftWall, FRightWall})
    Part->SetOnChange([this] { Changed(); });
}

TCustomAxisPanel::~TCustomAxisPanel() {
  // Series and tools outlive their chart when their owner frees them later.
  for (TChartSeries* S : FSeriesList->FItems) S->FParentChart = nullptr;
  // Clearing the back pointer keeps a surviving tool from reaching into a chart that is gone. This
  // has to happen while the lists still exist, so it comes before the deletes.
  for (TVynCustomTool* T : FTools->FItems) T->FParentChart = nullptr;
  delete FBottomAxis;
  delete FLeftAxis;
  delete FRightAxis;
  delete FTopAxis;
  delete FDepthAxis;
  delete FDepthTopAxis;
  delete FCustomAxes;
  delete FPages;
  delete FSeriesGroups;
  delete FSeriesList;
  delete FTools;
  delete FView3DOptions;
  delete FBackWall;
  delete FBottomWall;
  delete FLeftWall;
  delete FRightWall;
}

void TCustomAxisPanel::SetAxisBehind(bool Value) {
  VynSet(FAxisBehind, Value, [this] { Changed(); });
}
void TCustomAxisPanel::SetAxisVisible(bool Value) {
  VynSet(FAxisVisible, Value, [this] { Changed(); });
}
void TCustomAxisPanel::SetBottomAxis(TChartAxis* Value) { FBottomAxis->Assign(Value); }
void TCustomAxisPanel::SetLeftAxis(TChartAxis* Value) { FLeftAxis->Assign(Value); }
void TCustomAxisPanel::SetRightAxis(TChartAxis* Value) { FRightAxis->Assign(Value); }
void TCustomAxisPanel::SetTopAxis(TChartAxis* Value) { FTopAxis->Assign(Value); }
void TCustomAxisPanel::SetDepthAxis(TChartAxis* Value) { FDepthAxis->Assign(Value); }
void TCustomAxisPanel::SetDepthTopAxis(TChartAxis* Value) { FDepthTopAxis->Assign(Value); }
// Limited to 1 to 100, so 0 is stored as 1 and 250 as 100.
void TCustomAxisPanel::SetChart3DPercent(int Value) {
  VynSet(FChart3DPercent, std::clamp(Value, 1, 100), [this] { Changed(); });
}
void TCustomAxisPanel::SetClipPoints(bool Value) {
  VynSet(FClipPoints, Value, [this] { Changed(); });
}
void TCustomAxisPanel::SetCustomAxes(TChartCustomAxes* Value) { FCustomAxes->Assign(Value); }
// Tells streaming to write the collection only when it has entries, which keeps an empty list out
// of the form.
bool TCustomAxisPanel::IsCustomAxesStored() const { return FCustomAxes->Count() > 0; }
void TCustomAxisPanel::SetPages(TChartPages* Value) { FPages->Assign(Value); }
void TCustomAxisPanel::SetSeriesGroups(TSeriesGroups* Value) { FSeriesGroups->Assign(Value); }
bool TCustomAxisPanel::IsSeriesGroupsStored() const { return FSeriesGroups->Count() > 0; }
void TCustomAxisPanel::SetView3D(bool Value) {
  VynSet(FView3D, Value, [this] { Changed(); });
}
void TCustomAxisPanel::SetView3DOptions(TView3DOptions* Value) { FView3DOptions->Assign(Value); }
void TCustomAxisPanel::SetView3DWalls(bool Value) {
  VynSet(FView3DWalls, Value, [this] { Changed(); });
}
void TCustomAxisPanel::SetBackWall(TChartWall* Value) { FBackWall->Assign(Value); }
void TCustomAxisPanel::SetBottomWall(TChartWall* Value) { FBottomWall->Assign(Value); }
void TCustomAxisPanel::SetLeftWall(TChartWall* Value) { FLeftWall->Assign(Value); }
void TCustomAxisPanel::SetRightWall(TChartWall* Value) { FRightWall->Assign(Value); }

// Null and a series already listed are ignored, so adding twice neither duplicates the entry nor
// fires the event again. A series belongs to one chart at most: it leaves its old chart first,
// because RemoveSeries clears FParentChart and would wipe the new value if it ran later.
void TCustomAxisPanel::AddSeries(TChartSeries* Series) {
  if (!Series || FSeriesList->IndexOf(Series) >= 0) return;
  if (Series->FParentChart && Series->FParentChart != this)
    Series->FParentChart->RemoveSeries(Series);
  FSeriesList->FItems.push_back(Series);
  // The cast is unchecked and relies on the object being a TCustomChart, so a class derived
  // directly from TCustomAxisPanel must not take series or tools.
  Series->FParentChart = static_cast<TCustomChart*>(this);
  // Asks the series to report when it is freed. The chart needs this because the series may have a
  // different owner; Notification then takes it off the list before the pointer goes stale.
  Series->FreeNotification(this);
  SeriesAdded(Series);
  Changed();
}

// Takes the series off the chart without freeing it. An unlisted series returns early, so a second
// call for the same one, from its destructor and from Notification for instance, does nothing.
void TCustomAxisPanel::RemoveSeries(TChartSeries* Series) {
  auto& Items = FSeriesList->FItems;
  auto It = std::find(Items.begin(), Items.end(), Series);
  if (It == Items.end()) return;
  Items.erase(It);
  // The series is fully detached before SeriesRemoved runs, so an OnRemoveSeries handler sees it
  // without a parent and can add it to another chart.
  Series->FParentChart = nullptr;
  Series->RemoveFreeNotification(this);
  SeriesRemoved(Series);
  Changed();
}

// A null SeriesClass frees the whole list; otherwise series of that class and of classes derived
// from it go. This destroys the objects, unlike RemoveSeries, so pointers to them held elsewhere
// become invalid.
void TCustomAxisPanel::FreeAllSeries(TClass SeriesClass) {
  // Copy first: each freed series leaves the list.
  std::vector<TChartSeries*> Doomed;
  for (TChartSeries* S : FSeriesList->FItems)
    if (!SeriesClass || S->InheritsFrom(SeriesClass)) Doomed.push_back(S);
  for (TChartSeries* S : Doomed) S->Free();
}

// The longest series decides; a chart without series gives 0.
int TCustomAxisPanel::MaxPointsCount() const {
  int Result = 0;
  for (const TChartSeries* S : FSeriesList->FItems) Result = std::max(Result, S->Count());
  return Result;
}

// Follows the same steps as AddSeries, including leaving the old chart first, but there is no
// colour to choose and no event to fire.
void TCustomAxisPanel::AddTool(TVynCustomTool* Tool) {
  if (!Tool || FTools->IndexOf(Tool) >= 0) return;
  if (Tool->FParentChart && Tool->FParentChart != this) Tool->FParentChart->RemoveTool(Tool);
  FTools->FItems.push_back(Tool);
  Tool->FParentChart = static_cast<TCustomChart*>(this);
  Tool->FreeNotification(this);
  Changed();
}

void TCustomAxisPanel::RemoveTool(TVynCustomTool* Tool) {
  auto& Items = FTools->FItems;
  auto It = std::find(Items.begin(), Items.end(), Tool);
  if (It == Items.end()) return;
  Items.erase(It);
  Tool->FParentChart = nullptr;
  Tool->RemoveFreeNotification(this);
  Changed();
}

// Acts only on removal. The Remove methods look the component up first, so a series or tool of
// another chart passes through without effect.
void TCustomAxisPanel::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomVynPanelExtended::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A series or tool being freed leaves the lists (its destructor also
  // asks, but this covers a free that runs while the chart is busy).
  if (auto* S = dynamic_cast<TChartSeries*>(AComponent)) RemoveSeries(S);
  if (auto* T = dynamic_cast<TVynCustomTool*>(AComponent)) RemoveTool(T);
}

// Streaming asks here for the components to write inside the chart. Only series and tools owned by
// Root are reported, so those created in code with another owner stay out of the form.
void TCustomAxisPanel::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  TCustomVynPanelExtended::GetChildren(Proc, Root);
  for (TChartSeries* S : FSeriesList->FItems)
    if (S->Owner() == Root) Proc(S);
  for (TVynCustomTool* T : FTools->FItems)
    if (T->Owner() == Root) Proc(T);
}

// Copies settings only. The series and tools of the source stay where they are, since each can be
// listed by one chart; use CloneChartSeries and CloneChartTool to duplicate them.
void TCustomAxisPanel::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TCustomAxisPanel*>(Source)) {
    FAxisBehind = P->FAxisBehind;
    FAxisVisible = P->FAxisVisible;
    FBottomAxis->Assign(P->FBottomAxis);
    FLeftAxis->Assign(P->FLeftAxis);
    FRightAxis->Assign(P->FRightAxis);
    FTopAxis->Assign(P->FTopAxis);
    FDepthAxis->Assign(P->FDepthAxis);
    FDepthTopAxis->Assign(P->FDepthTopAxis);
    FChart3DPercent = P->FChart3DPercent;
    FClipPoints = P->FClipPoints;
    FCustomAxes->Assign(P->FCustomAxes);
    FPages->Assign(P->FPages);
    FSeriesGroups->Assign(P->FSeriesGroups);
    FView3D = P->FView3D;
    FView3DOptions->Assign(P->FView3DOptions);
    FView3DWalls = P->FView3DWalls;
    FBackWall->Assign(P->FBackWall);
    FBottomWall->Assign(P->FBottomWall);
    FLeftWall->Assign(P->FLeftWall);
    FRightWall->Assign(P->FRightWall);
  }
  TCustomVynPanelExtended::Assign(Source);
}

// ---------------------------------------------------------------------------
// TCustomChart

VCL_IMPLEMENT_CLASS(TCustomChart) {}

TCustomChart::TCustomChart(TComponent* AOwner)
    : TCustomAxisPanel(AOwner),
      FTitle(new TChartTitle(this, true)),
      FSubTitle(new TChartTitle(this, false)),
      FFoot(new TChartTitle(this, false)),
      FSubFoot(new TChartTitle(this, false)),
      FLegend(new TChartLegend(this)),
      FFrame(new TChartPen),
      FColorPalette(DefaultColorPalette()) {
  FFrame->SetColor(VynColors::Frame);
  MarkDefaults({FFrame});
  FFrame->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  for (TVynPersistent* Part :
       std::initializer_list<TVynPersistent*>{FTitle, FSubTitle, FFoot, FSubFoot, FLegend})
    Part->SetOnChange([this] { Changed(); });
}

TCustomChart::~TCustomChart() {
  delete FTitle;
  delete FSubTitle;
  delete FFoot;
  delete FSubFoot;
  delete FLegend;
  delete FFrame;
}

void TCustomChart::SetTitle(TChartTitle* Value) { FTitle->Assign(Value); }
void TCustomChart::SetSubTitle(TChartTitle* Value) { FSubTitle->Assign(Value); }
void TCustomChart::SetFoot(TChartTitle* Value) { FFoot->Assign(Value); }
void TCustomChart::SetSubFoot(TChartTitle* Value) { FSubFoot->Assign(Value); }
void TCustomChart::SetLegend(TChartLegend* Value) { FLegend->Assign(Value); }
void TCustomChart::SetFrame(TChartPen* Value) { FFrame->Assign(Value); }

// Built once on first use and shared by reference. DefineProperties compares against it, so
// changing a colour here also changes which palettes count as default when a form is written.
const std::vector<TColor>& TCustomChart::DefaultColorPalette() {
  // Calm, distinguishable hues that print well in colour and stay apart in grey.
  static const std::vector<TColor> Palette = {RGB(0x4E, 0x79, 0xA7), RGB(0xF2, 0x8E, 0x2B),
                                              RGB(0x59, 0xA1, 0x4F), RGB(0xE1, 0x57, 0x59),
                                              RGB(0x76, 0xB7, 0xB2), RGB(0xED, 0xC9, 0x48),
                                              RGB(0xB0, 0x7A, 0xA1), RGB(0xFF, 0x9D, 0xA7),
                                              RGB(0x9C, 0x75, 0x5F), RGB(0xBA, 0xB0, 0xAC)};
  return Palette;
}

// An empty list restores the default palette. FColorPalette must not be empty, because
// FreeSeriesColorAt divides by its size. Colours already given to series are not reassigned here.
void TCustomChart::SetColorPalette(std::vector<TColor> Colors) {
  FColorPalette = Colors.empty() ? DefaultColorPalette() : std::move(Colors);
  Changed();
}

TColor TCustomChart::GetFreeSeriesColor() const { return FreeSeriesColorAt(SeriesCount()); }

// Returns the first palette colour not used by the series before Index. If series 0 has the first
// colour and series 1 the third, Index 2 gets the second. Index is limited to 0 up to the series
// count.
TColor TCustomChart::FreeSeriesColorAt(int Index) const {
  const int Before = std::clamp(Index, 0, SeriesCount());
  for (TColor C : FColorPalette) {
    bool Used = false;
    for (int I = 0; I < Before; ++I) Used = Used || GetSeries(I)->SeriesColor() == C;
    if (!Used) return C;
  }
  // With the whole palette in use, colours repeat by position: with ten colours taken by the first
  // ten series, Index 10 gives 10 % 10, or 0, the first colour again.
  return FColorPalette[static_cast<std::size_t>(Before) % FColorPalette.size()];
}

// clTeeColor marks a series without a colour of its own; any other colour is kept. The event fires
// after the choice, so outside loading a handler already sees the final colour.
void TCustomChart::SeriesAdded(TChartSeries* Series) {
  // A series read from a form file gets its colour when the chart is loaded.
  if (Series->SeriesColor() == clTeeColor && !Series->ComponentState().Contains(csLoading))
    Series->SetSeriesColor(GetFreeSeriesColor());
  if (OnAddSeries) OnAddSeries(this, Series);
}

void TCustomChart::Loaded() {
  TCustomAxisPanel::Loaded();
  // In series order, as a chart built in code colours them; the colour is
  // not stored, so reading and writing a form leaves it as it was.
  for (int I = 0; I < SeriesCount(); ++I) {
    TChartSeries* S = GetSeries(I);
    // Colours set explicitly are kept. Writing the fields directly bypasses SetSeriesColor, and
    // the flag records that the colour came from the palette. Only earlier series are compared, so
    // a stored colour further down the list does not influence the choice.
    if (S->FSeriesColor != clTeeColor) continue;
    S->FSeriesColor = FreeSeriesColorAt(I);
    S->FColorFromPalette = true;
  }
}

void TCustomChart::SeriesRemoved(TChartSeries* Series) {
  if (OnRemoveSeries) OnRemoveSeries(this, Series);
}

void TCustomChart::PageChanged() {
  if (OnPageChange) OnPageChange(this);
}

void TCustomChart::RefreshData() {}

// The text boxes and plot rectangle describe the latest drawing, whether on screen or into an
// exported picture, in the coordinates of the Rect passed in. Both are read after Run, once the
// renderer has done its layout.
void TCustomChart::Draw(TCanvas* ACanvas, const TRect& Rect) {
  TChartRenderer Renderer(this, ACanvas, Rect);
  Renderer.Run();
  FLastTextBoxes = Renderer.TextBoxes().Boxes();
  FChartRect = Renderer.PlotRect();
}

void TCustomChart::Assign(TPersistent* Source) {
  if (auto* C = dynamic_cast<TCustomChart*>(Source)) {
    FTitle->Assign(C->FTitle);
    FSubTitle->Assign(C->FSubTitle);
    FFoot->Assign(C->FFoot);
    FSubFoot->Assign(C->FSubFoot);
    FLegend->Assign(C->FLegend);
    FFrame->Assign(C->FFrame);
    FColorPalette = C->FColorPalette;
  }
  TCustomAxisPanel::Assign(Source);
}

// ---------------------------------------------------------------------------
// TVynChart

VCL_IMPLEMENT_CLASS(TVynChart) { PublishChartProperties(Published); }

// ---------------------------------------------------------------------------
// Helpers

std::string VynGetUniqueName(TComponent* Owner, const std::string& Base) {
  // Counts up from 1 and takes the first free number, so gaps are filled: with Base1 and Base3
  // taken the result is Base2. Without an owner there is nothing to clash with and the number is
  // 1.
  for (int N = 1;; ++N) {
    std::string Name = Base + IntToStr(N);
    if (!Owner || !Owner->FindComponent(Name)) return Name;
  }
}

namespace {
// Drops the leading T of the class name, so TVynBarSeries gives VynBarSeries and its first clone
// is named VynBarSeries1. A name that is just T stays whole, as a component name cannot start
// empty.
std::string BaseNameOf(const TObject* Obj) {
  std::string Name = Obj->ClassName();
  if (Name.size() > 1 && Name[0] == 'T') Name.erase(0, 1);
  return Name;
}
}  // namespace

// Creates the copy from the runtime class of Source, so a bar series yields a bar series even
// through a base pointer. The copy gets the same owner as Source, and a fresh name because names
// must be unique within an owner.
TChartSeries* CloneChartSeries(TChartSeries* Source) {
  if (!Source) throw EInvalidOperation("Cannot clone a nil series");
  TComponent* Owner = Source->Owner();
  // Holds the new component until everything has succeeded: if Assign or SetName throws, it is
  // freed. The release below then hands it to the caller or its owner.
  TOwned<TComponent> Made(Source->ClassType()->Create(Owner));
  auto* Copy = As<TChartSeries>(Made.get());
  Copy->Assign(Source);
  if (Owner) Copy->SetName(VynGetUniqueName(Owner, BaseNameOf(Source)));
  Made.release();
  return Copy;
}

// Works like CloneChartSeries, except that the caller picks the owner. With a null Owner the copy
// stays unnamed and the caller has to free it.
TVynCustomTool* CloneChartTool(TVynCustomTool* Source, TComponent* Owner) {
  if (!Source) throw EInvalidOperation("Cannot clone a nil tool");
  TOwned<TComponent> Made(Source->ClassType()->Create(Owner));
  auto* Copy = As<TVynCustomTool>(Made.get());
  Copy->Assign(Source);
  if (Owner) Copy->SetName(VynGetUniqueName(Owner, BaseNameOf(Source)));
  Made.release();
  return Copy;
}

// The palette is stored only when it differs from the default, as a list of
// colour values.
void TCustomChart::DefineProperties(TFiler* Filer) {
  TCustomAxisPanel::DefineProperties(Filer);
  // The last argument governs writing only; a palette found in a form is read whatever the current
  // one is.
  Filer->DefineProperty(
      "ColorPalette", [this](TReader* R) { ReadPalette(R); }, [this](TWriter* W) { WritePalette(W); },
      FColorPalette != DefaultColorPalette());
}

// Collects the whole list before setting it, so Changed runs once and an empty list falls back to
// the default palette.
void TCustomChart::ReadPalette(TReader* Reader) {
  std::vector<TColor> Colors;
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) Colors.push_back(static_cast<TColor>(Reader->ReadInteger()));
  Reader->ReadListEnd();
  SetColorPalette(std::move(Colors));
}

// Writes plain integers between list markers, in palette order. ReadPalette expects exactly this
// layout, so the two must change together.
void TCustomChart::WritePalette(TWriter* Writer) {
  Writer->WriteListBegin();
  for (TColor C : FColorPalette) Writer->WriteInteger(C);
  Writer->WriteListEnd();
}

// Form reading finds classes by name among the registered ones, so a new series or tool class has
// to be added here before a form that contains it can load.
void VynChart::Initialization() {
  RegisterClasses({TVynChart::ClassInfo(), TChartSeries::ClassInfo(), TVynBarSeries::ClassInfo(),
                   TVynLineSeries::ClassInfo(), TVynAreaSeries::ClassInfo(),
                   TVynPointSeries::ClassInfo(), TVynPieSeries::ClassInfo(),
                   TVynColorLineTool::ClassInfo(), TVynAnnotationTool::ClassInfo()});
}
