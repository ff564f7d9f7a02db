/*
 * Implements the settings objects of a chart: pens, fills, fonts, titles, axes, legend, walls, 3D
 * view, pages and series groups, each with its published properties. A plain setter stores a value
 * and raises Changed, while a setter for a nested object copies into the instance the parent
 * already owns. Edits inside nested objects climb to the parent through callbacks hooked up in the
 * constructors, so one change can travel from a font to its axis title, then to the axis and on to
 * the axis's own listener. Constructors style the nested objects first, mark that look as the
 * default, and only then start listening.
 */
#include "vynchart/VynShapes.h"

#include <algorithm>
#include <cmath>

#include "VynInternal.h"
#include "vynchart/VynChart.h"

// ---------------------------------------------------------------------------
// TVynPersistent

VCL_IMPLEMENT_CLASS(TVynPersistent) {}

// ---------------------------------------------------------------------------
// TChartPen

VCL_IMPLEMENT_CLASS(TChartPen) {
  // With NoDefault there is no constant to compare against, so whether the colour is written to a
  // stream rests on IsColorStored. That lets two pens of this class have different defaults, as a
  // grid pen and a frame pen do.
  Published.Property("Color", TColorTypeInfo(), &TChartPen::Color, &TChartPen::SetColor)
      .NoDefault()
      .Stored(&TChartPen::IsColorStored);
  Published.Property("Style", &TChartPen::Style, &TChartPen::SetStyle)
      .NoDefault()
      .Stored(&TChartPen::IsStyleStored);
  Published.Property("Width", &TChartPen::Width, &TChartPen::SetWidth)
      .NoDefault()
      .Stored(&TChartPen::IsWidthStored);
  Published.Property("Visible", &TChartPen::Visible, &TChartPen::SetVisible)
      .Stored(&TChartPen::IsVisibleStored);
}

TChartPen::TChartPen() = default;

// Takes the values the pen holds at this moment as its defaults. It has to run after the pen has
// been styled: called earlier, it would record the bare pen's look, and the parent's own styling
// would count as a user change.
void TChartPen::MarkDefaults() {
  FDefaultVisible = FVisible;
  FDefaultColor = Color();
  FDefaultStyle = Style();
  FDefaultWidth = Width();
}

VCL_IMPLEMENT_CLASS(TChartBrush) {
  Published.Property("Color", TColorTypeInfo(), &TChartBrush::Color, &TChartBrush::SetColor)
      .NoDefault()
      .Stored(&TChartBrush::IsColorStored);
  Published.Property("Style", &TChartBrush::Style, &TChartBrush::SetStyle)
      .NoDefault()
      .Stored(&TChartBrush::IsStyleStored);
}

VCL_IMPLEMENT_CLASS(TChartFont) {
  Published.Property("Color", TColorTypeInfo(), &TChartFont::Color, &TChartFont::SetColor)
      .NoDefault()
      .Stored(&TChartFont::IsColorStored);
  Published.Property("Height", &TChartFont::Height, &TChartFont::SetHeight)
      .NoDefault()
      .Stored(&TChartFont::IsHeightStored);
  // Unlike the other font properties, Name is declared without NoDefault and relies on its Stored
  // predicate alone.
  Published.Property("Name", &TChartFont::Name, &TChartFont::SetName)
      .Stored(&TChartFont::IsNameStored);
  Published.Property("Style", &TChartFont::Style, &TChartFont::SetStyle)
      .NoDefault()
      .Stored(&TChartFont::IsStyleStored);
}

void TChartPen::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

// Visibility is the part a plain TPen lacks, so it is taken only from another TChartPen; any other
// source leaves FVisible as it was. It is copied ahead of the base call, so a notification raised
// while the base copies already sees the new visibility.
void TChartPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TChartPen*>(Source)) FVisible = P->FVisible;
  TPen::Assign(Source);
}

// ---------------------------------------------------------------------------
// TVynGradient

VCL_IMPLEMENT_CLASS(TVynGradient) {
  // Default only declares the value a stream may leave out; it does not set the field. The field's
  // initial value must therefore match it, or a gradient saved without the property would load
  // back differently. The same holds for the other Default clauses below.
  Published.Property("Direction", &TVynGradient::Direction, &TVynGradient::SetDirection)
      .Default(gdTopBottom);
  Published
      .Property("EndColor", TColorTypeInfo(), &TVynGradient::EndColor, &TVynGradient::SetEndColor)
      .Default(0xF0E8E0);
  Published
      .Property("StartColor", TColorTypeInfo(), &TVynGradient::StartColor,
                &TVynGradient::SetStartColor)
      .Default(clWhite);
  Published.Property("Visible", &TVynGradient::Visible, &TVynGradient::SetVisible).Default(false);
}

// The common pattern for plain values: VynSet receives the field, the new value and the callback
// that raises Changed.
void TVynGradient::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TVynGradient::SetStartColor(TColor Value) {
  VynSet(FStartColor, Value, [this] { Changed(); });
}
void TVynGradient::SetEndColor(TColor Value) {
  VynSet(FEndColor, Value, [this] { Changed(); });
}
void TVynGradient::SetDirection(TVynGradientDirection Value) {
  VynSet(FDirection, Value, [this] { Changed(); });
}

// A null source or one of another class makes the cast null and is left to TPersistent::Assign.
// Otherwise the fields are written directly rather than through the setters, so the whole copy
// ends in one Changed, raised when all four values are in place.
void TVynGradient::Assign(TPersistent* Source) {
  auto* G = dynamic_cast<TVynGradient*>(Source);
  if (!G) return TPersistent::Assign(Source);
  FVisible = G->FVisible;
  FStartColor = G->FStartColor;
  FEndColor = G->FEndColor;
  FDirection = G->FDirection;
  Changed();
}

// ---------------------------------------------------------------------------
// TVynShadow

VCL_IMPLEMENT_CLASS(TVynShadow) {
  Published.Property("Color", TColorTypeInfo(), &TVynShadow::Color, &TVynShadow::SetColor)
      .Default(0xA0A0A0);
  Published.Property("HorizSize", &TVynShadow::HorizSize, &TVynShadow::SetHorizSize).Default(0);
  Published.Property("VertSize", &TVynShadow::VertSize, &TVynShadow::SetVertSize).Default(0);
}

void TVynShadow::SetColor(TColor Value) {
  VynSet(FColor, Value, [this] { Changed(); });
}
void TVynShadow::SetHorizSize(int Value) {
  VynSet(FHorizSize, Value, [this] { Changed(); });
}
void TVynShadow::SetVertSize(int Value) {
  VynSet(FVertSize, Value, [this] { Changed(); });
}

void TVynShadow::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TVynShadow*>(Source);
  if (!S) return TPersistent::Assign(Source);
  FColor = S->FColor;
  FHorizSize = S->FHorizSize;
  FVertSize = S->FVertSize;
  Changed();
}

// ---------------------------------------------------------------------------
// TChartTitle

VCL_IMPLEMENT_CLASS(TChartTitle) {
  Published.Property("Alignment", &TChartTitle::Alignment, &TChartTitle::SetAlignment)
      .Default(taCenter);
  // Object properties carry no Default of their own. Their setters copy the contents of what they
  // are given, so the nested object's identity survives loading.
  Published.Property("Brush", &TChartTitle::Brush, &TChartTitle::SetBrush);
  Published.Property("Font", &TChartTitle::Font, &TChartTitle::SetFont);
  Published.Property("Frame", &TChartTitle::Frame, &TChartTitle::SetFrame);
  Published.Property("Lines", &TChartTitle::Lines, &TChartTitle::SetLines);
  Published.Property("Visible", &TChartTitle::Visible, &TChartTitle::SetVisible).Default(true);
}

// Main picks between two looks: 12 and the title colour for the main variant, 9 and the ordinary
// text colour otherwise. The nested objects are allocated here and released in the destructor.
TChartTitle::TChartTitle(TPersistent* AOwner, bool Main)
    : TVynPersistent(AOwner),
      FLines(new TStringList),
      FFont(NewChartFont(Main ? 12 : 9, Main ? VynColors::Title : VynColors::Text, Main)),
      FFrame(new TChartPen),
      FBrush(new TChartBrush) {
  FFrame->InitVisible(false);
  FFrame->SetColor(VynColors::Frame);
  FBrush->SetStyle(bsClear);
  // This must follow the styling above, so that the hidden frame, its colour and the clear brush
  // count as defaults, and it precedes the WatchChanges calls, so that none of the set-up is
  // reported as a change of the title.
  MarkDefaults({FFrame, FBrush});
  WatchChanges(FLines, this);
  WatchChanges(FFont, this);
  WatchChanges(FFrame, this);
  WatchChanges(FBrush, this);
}

TChartTitle::~TChartTitle() {
  delete FLines;
  delete FFont;
  delete FFrame;
  delete FBrush;
}

// The caller keeps ownership of Value, since only its contents are copied. No Changed is needed in
// these four setters, because the constructor already watches each nested object and forwards its
// notifications.
void TChartTitle::SetLines(TStrings* Value) { FLines->Assign(Value); }
void TChartTitle::SetFont(TFont* Value) { FFont->Assign(Value); }
void TChartTitle::SetFrame(TChartPen* Value) { FFrame->Assign(Value); }
void TChartTitle::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
void TChartTitle::SetAlignment(TAlignment Value) {
  VynSet(FAlignment, Value, [this] { Changed(); });
}
void TChartTitle::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}

// Joins the lines with single spaces: "Sales" and "North" give "Sales North". An empty line still
// adds its separator, so "A", "", "B" gives two spaces between A and B. No lines give an empty
// string.
std::string TChartTitle::Caption() const {
  std::string Text;
  for (int I = 0; I < FLines->Count(); ++I) {
    if (I > 0) Text += ' ';
    Text += FLines->Get(I);
  }
  return Text;
}

// The four nested objects are watched, so copying them can already notify listeners while
// alignment and visibility still hold old values. The closing Changed is the one that announces
// the complete title.
void TChartTitle::Assign(TPersistent* Source) {
  auto* T = dynamic_cast<TChartTitle*>(Source);
  if (!T) return TPersistent::Assign(Source);
  FLines->Assign(T->FLines);
  FFont->Assign(T->FFont);
  FFrame->Assign(T->FFrame);
  FBrush->Assign(T->FBrush);
  FAlignment = T->FAlignment;
  FVisible = T->FVisible;
  Changed();
}

// ---------------------------------------------------------------------------
// TChartAxisTitle

VCL_IMPLEMENT_CLASS(TChartAxisTitle) {
  Published.Property("Caption", &TChartAxisTitle::Caption, &TChartAxisTitle::SetCaption);
  Published.Property("Font", &TChartAxisTitle::Font, &TChartAxisTitle::SetFont);
}

// The font is watched from the start, so an edit such as Font()->SetColor reaches the axis title,
// and through its own callback the axis that holds it.
TChartAxisTitle::TChartAxisTitle(TPersistent* AOwner)
    : TVynPersistent(AOwner), FFont(NewChartFont(9, VynColors::Text, false)) {
  WatchChanges(FFont, this);
}
TChartAxisTitle::~TChartAxisTitle() { delete FFont; }
void TChartAxisTitle::SetCaption(const std::string& Value) {
  VynSet(FCaption, Value, [this] { Changed(); });
}
void TChartAxisTitle::SetFont(TFont* Value) { FFont->Assign(Value); }
void TChartAxisTitle::Assign(TPersistent* Source) {
  auto* T = dynamic_cast<TChartAxisTitle*>(Source);
  if (!T) return TPersistent::Assign(Source);
  FCaption = T->FCaption;
  FFont->Assign(T->FFont);
  Changed();
}

// ---------------------------------------------------------------------------
// TChartAxis

VCL_IMPLEMENT_CLASS(TChartAxis) {
  Published.Property("Automatic", &TChartAxis::Automatic, &TChartAxis::SetAutomatic).Default(true);
  Published.Property("Axis", &TChartAxis::Axis, &TChartAxis::SetAxis);
  Published.Property("AxisValuesFormat", &TChartAxis::AxisValuesFormat,
                     &TChartAxis::SetAxisValuesFormat);
  Published.Property("DateTimeFormat", &TChartAxis::DateTimeFormat, &TChartAxis::SetDateTimeFormat);
  Published.Property("Grid", &TChartAxis::Grid, &TChartAxis::SetGrid);
  Published.Property("Increment", &TChartAxis::Increment, &TChartAxis::SetIncrement);
  Published.Property("Inverted", &TChartAxis::Inverted, &TChartAxis::SetInverted).Default(false);
  Published.Property("LabelStyle", &TChartAxis::LabelStyle, &TChartAxis::SetLabelStyle)
      .Default(talAuto);
  Published.Property("Labels", &TChartAxis::Labels, &TChartAxis::SetLabels).Default(true);
  Published.Property("LabelsAngle", &TChartAxis::LabelsAngle, &TChartAxis::SetLabelsAngle).Default(0);
  Published.Property("LabelsFont", &TChartAxis::LabelsFont, &TChartAxis::SetLabelsFont);
  Published.Property("Logarithmic", &TChartAxis::Logarithmic, &TChartAxis::SetLogarithmic)
      .Default(false);
  Published.Property("Maximum", &TChartAxis::Maximum, &TChartAxis::SetMaximum);
  Published.Property("Minimum", &TChartAxis::Minimum, &TChartAxis::SetMinimum);
  Published.Property("TickLength", &TChartAxis::TickLength, &TChartAxis::SetTickLength).Default(4);
  Published.Property("Ticks", &TChartAxis::Ticks, &TChartAxis::SetTicks);
  Published.Property("Title", &TChartAxis::Title, &TChartAxis::SetTitle);
  // Visibility has no constant default here; IsVisibleStored decides for each axis whether the
  // value is written.
  Published.Property("Visible", &TChartAxis::Visible, &TChartAxis::SetVisible)
      .Stored(&TChartAxis::IsVisibleStored);
}

// Custom axes pass only the owner and take the declared defaults for Horizontal and OtherSide.
// Both flags describe where the axis sits, and Assign leaves them alone.
TChartAxis::TChartAxis(TPersistent* AOwner, bool Horizontal, bool OtherSide)
    : TVynPersistent(AOwner),
      FTitle(new TChartAxisTitle(this)),
      FLabelsFont(NewChartFont(8, VynColors::Text, false)),
      FGrid(new TChartPen),
      FAxis(new TChartPen),
      FTicks(new TChartPen),
      FHorizontal(Horizontal),
      FOtherSide(OtherSide) {
  FGrid->SetColor(VynColors::Grid);
  FAxis->SetColor(VynColors::Axis);
  FTicks->SetColor(VynColors::Axis);
  MarkDefaults({FGrid, FAxis, FTicks});
  // The title is itself a TVynPersistent, so it is hooked with SetOnChange, whereas the font and
  // the pens go through WatchChanges. Both routes end in this axis's Changed.
  FTitle->SetOnChange([this] { Changed(); });
  WatchChanges(FLabelsFont, this);
  WatchChanges(FGrid, this);
  WatchChanges(FAxis, this);
  WatchChanges(FTicks, this);
}

TChartAxis::~TChartAxis() {
  delete FTitle;
  delete FLabelsFont;
  delete FGrid;
  delete FAxis;
  delete FTicks;
}

void TChartAxis::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TChartAxis::SetAutomatic(bool Value) {
  VynSet(FAutomatic, Value, [this] { Changed(); });
}
void TChartAxis::SetMinimum(double Value) {
  VynSet(FMinimum, Value, [this] { Changed(); });
}
void TChartAxis::SetMaximum(double Value) {
  VynSet(FMaximum, Value, [this] { Changed(); });
}
void TChartAxis::SetIncrement(double Value) {
  // Negative steps become 0, so -2.5 is stored as 0. The argument order matters too: std::max
  // returns its first argument when the comparison fails, so a NaN also ends up as 0.
  VynSet(FIncrement, std::max(0.0, Value), [this] { Changed(); });
}
void TChartAxis::SetTitle(TChartAxisTitle* Value) { FTitle->Assign(Value); }
void TChartAxis::SetLabels(bool Value) {
  VynSet(FLabels, Value, [this] { Changed(); });
}
void TChartAxis::SetLabelsFont(TFont* Value) { FLabelsFont->Assign(Value); }
void TChartAxis::SetLabelStyle(TAxisLabelStyle Value) {
  VynSet(FLabelStyle, Value, [this] { Changed(); });
}
void TChartAxis::SetGrid(TChartPen* Value) { FGrid->Assign(Value); }
void TChartAxis::SetAxis(TChartPen* Value) { FAxis->Assign(Value); }
void TChartAxis::SetTicks(TChartPen* Value) { FTicks->Assign(Value); }
void TChartAxis::SetTickLength(int Value) {
  // The value is clamped before it is compared or stored, so 80 is kept as 50 and -3 as 0.
  VynSet(FTickLength, std::clamp(Value, 0, 50), [this] { Changed(); });
}
void TChartAxis::SetInverted(bool Value) {
  VynSet(FInverted, Value, [this] { Changed(); });
}
void TChartAxis::SetLogarithmic(bool Value) {
  VynSet(FLogarithmic, Value, [this] { Changed(); });
}
void TChartAxis::SetAxisValuesFormat(const std::string& Value) {
  VynSet(FAxisValuesFormat, Value, [this] { Changed(); });
}
void TChartAxis::SetDateTimeFormat(const std::string& Value) {
  VynSet(FDateTimeFormat, Value, [this] { Changed(); });
}
// In C++ the remainder takes the sign of the dividend, so one % is not enough for negative angles.
// For -90 the steps are -90, 270, 270; for 450 they are 90, 450, 90; for 360 the result is 0. The
// stored angle is thus between 0 and 359.
void TChartAxis::SetLabelsAngle(int Value) {
  // Whole turns change nothing: kept within one turn, as the designer shows it.
  VynSet(FLabelsAngle, ((Value % 360) + 360) % 360, [this] { Changed(); });
}

// Fixes both limits in one step and turns automatic scaling off, which SetMinimum and SetMaximum
// do not do. Reversed limits are swapped, so (10, 2) stores 2 and 10. Changed is raised once, even
// if nothing differs.
void TChartAxis::SetMinMax(double AMin, double AMax) {
  if (AMin > AMax) std::swap(AMin, AMax);
  FMinimum = AMin;
  FMaximum = AMax;
  FAutomatic = false;
  Changed();
}

// Copies the settings but not FHorizontal, FOtherSide or FState, so an axis keeps its own place
// and its computed scale when it takes over the look of another one. A newly added setting has to
// be added here by hand as well.
void TChartAxis::Assign(TPersistent* Source) {
  auto* A = dynamic_cast<TChartAxis*>(Source);
  if (!A) return TPersistent::Assign(Source);
  FVisible = A->FVisible;
  FAutomatic = A->FAutomatic;
  FMinimum = A->FMinimum;
  FMaximum = A->FMaximum;
  FIncrement = A->FIncrement;
  FTitle->Assign(A->FTitle);
  FLabels = A->FLabels;
  FLabelsFont->Assign(A->FLabelsFont);
  FLabelStyle = A->FLabelStyle;
  FGrid->Assign(A->FGrid);
  FAxis->Assign(A->FAxis);
  FTicks->Assign(A->FTicks);
  FTickLength = A->FTickLength;
  FInverted = A->FInverted;
  FLogarithmic = A->FLogarithmic;
  FAxisValuesFormat = A->FAxisValuesFormat;
  FDateTimeFormat = A->FDateTimeFormat;
  FLabelsAngle = A->FLabelsAngle;
  Changed();
}

// Maps a value to a position using the computed FState, not the published Minimum, Maximum,
// Inverted or Logarithmic, so a new property value shows only once FState has been updated. With a
// scale of 0 to 100 and positions 20 to 220, 25 gives T = 0.25 and position 70, or 170 when
// inverted. Values outside the scale are not clamped: 150 gives 320.
double TChartAxis::CalcPosValue(double Value) const {
  const TAxisScaleState& S = FState;
  double Lo = S.Scale.Minimum, Hi = S.Scale.Maximum;
  double T;
  if (S.Logarithmic) {
    // Zero, negatives and NaN have no usable logarithm, and the negated test catches all three.
    // They are moved to the lower limit, which makes T 0.
    if (!(Value > 0)) Value = Lo;
    // T is the share of decades covered: on a scale of 1 to 1000, the value 10 gives 1/3. This
    // needs both limits to be positive and different from each other.
    T = (std::log10(Value) - std::log10(Lo)) / (std::log10(Hi) - std::log10(Lo));
  } else {
    // A scale of zero width would divide by zero, so every value then gets T = 0 and lands on
    // StartPos, or on EndPos when inverted.
    T = Hi == Lo ? 0 : (Value - Lo) / (Hi - Lo);
  }
  if (S.Inverted) T = 1 - T;
  // The distance is signed, so an axis whose positions run downwards needs no special case: from
  // 300 to 100, T = 0.25 gives 250.
  return S.StartPos + T * (S.EndPos - S.StartPos);
}

// ---------------------------------------------------------------------------
// TChartLegend

VCL_IMPLEMENT_CLASS(TChartLegend) {
  Published.Property("Alignment", &TChartLegend::Alignment, &TChartLegend::SetAlignment)
      .Default(laRight);
  Published.Property("Brush", &TChartLegend::Brush, &TChartLegend::SetBrush);
  Published.Property("Font", &TChartLegend::Font, &TChartLegend::SetFont);
  Published.Property("Frame", &TChartLegend::Frame, &TChartLegend::SetFrame);
  Published.Property("Inverted", &TChartLegend::Inverted, &TChartLegend::SetInverted).Default(false);
  Published.Property("LegendStyle", &TChartLegend::LegendStyle, &TChartLegend::SetLegendStyle)
      .Default(lsAuto);
  Published
      .Property("MaxWidthPercent", &TChartLegend::MaxWidthPercent, &TChartLegend::SetMaxWidthPercent)
      .Default(35);
  Published.Property("Visible", &TChartLegend::Visible, &TChartLegend::SetVisible).Default(true);
}

// Follows the same order as the chart title: hide the frame and clear the brush, record that as
// the default, then start watching. By default the legend therefore draws with neither frame nor
// fill.
TChartLegend::TChartLegend(TPersistent* AOwner)
    : TVynPersistent(AOwner),
      FFont(NewChartFont(8, VynColors::Text, false)),
      FFrame(new TChartPen),
      FBrush(new TChartBrush) {
  FFrame->InitVisible(false);
  FFrame->SetColor(VynColors::Frame);
  FBrush->SetStyle(bsClear);
  MarkDefaults({FFrame, FBrush});
  WatchChanges(FFont, this);
  WatchChanges(FFrame, this);
  WatchChanges(FBrush, this);
}

TChartLegend::~TChartLegend() {
  delete FFont;
  delete FFrame;
  delete FBrush;
}

void TChartLegend::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TChartLegend::SetAlignment(TLegendAlignment Value) {
  VynSet(FAlignment, Value, [this] { Changed(); });
}
void TChartLegend::SetLegendStyle(TLegendStyle Value) {
  VynSet(FLegendStyle, Value, [this] { Changed(); });
}
void TChartLegend::SetFont(TFont* Value) { FFont->Assign(Value); }
void TChartLegend::SetFrame(TChartPen* Value) { FFrame->Assign(Value); }
void TChartLegend::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
void TChartLegend::SetInverted(bool Value) {
  VynSet(FInverted, Value, [this] { Changed(); });
}
void TChartLegend::SetMaxWidthPercent(int Value) {
  // Keeps the share between 5 and 90 percent, so 2 becomes 5 and 100 becomes 90.
  VynSet(FMaxWidthPercent, std::clamp(Value, 5, 90), [this] { Changed(); });
}

void TChartLegend::Assign(TPersistent* Source) {
  auto* L = dynamic_cast<TChartLegend*>(Source);
  if (!L) return TPersistent::Assign(Source);
  FVisible = L->FVisible;
  FAlignment = L->FAlignment;
  FLegendStyle = L->FLegendStyle;
  FFont->Assign(L->FFont);
  FFrame->Assign(L->FFrame);
  FBrush->Assign(L->FBrush);
  FInverted = L->FInverted;
  FMaxWidthPercent = L->FMaxWidthPercent;
  Changed();
}

// ---------------------------------------------------------------------------
// TChartWall

VCL_IMPLEMENT_CLASS(TChartWall) {
  Published.Property("Brush", &TChartWall::Brush, &TChartWall::SetBrush);
  Published.Property("Color", TColorTypeInfo(), &TChartWall::Color, &TChartWall::SetColor)
      .Stored(&TChartWall::IsColorStored);
  Published.Property("Gradient", &TChartWall::Gradient, &TChartWall::SetGradient);
  Published.Property("Pen", &TChartWall::Pen, &TChartWall::SetPen);
  Published.Property("Size", &TChartWall::Size, &TChartWall::SetSize).Default(0);
  Published.Property("Transparent", &TChartWall::Transparent, &TChartWall::SetTransparent)
      .Default(false);
  Published.Property("Visible", &TChartWall::Visible, &TChartWall::SetVisible).Default(true);
}

// AColor serves twice: as the brush's starting colour and as FDefaultColor, the wall's own
// default. Walls built with different colours thus each have their own default.
TChartWall::TChartWall(TPersistent* AOwner, TColor AColor)
    : TVynPersistent(AOwner),
      FBrush(new TChartBrush),
      FPen(new TChartPen),
      FGradient(new TVynGradient(this)),
      FDefaultColor(AColor) {
  FBrush->SetColor(AColor);
  FPen->SetColor(VynColors::Grid);
  MarkDefaults({FBrush, FPen});
  WatchChanges(FBrush, this);
  WatchChanges(FPen, this);
  FGradient->SetOnChange([this] { Changed(); });
}

TChartWall::~TChartWall() {
  delete FBrush;
  delete FPen;
  delete FGradient;
}

void TChartWall::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
// The wall has no colour field of its own; Color and Brush.Color are two views of the same value.
// SetColor raises no Changed itself, because the watched brush reports the edit.
TColor TChartWall::Color() const { return FBrush->Color(); }
void TChartWall::SetColor(TColor Value) { FBrush->SetColor(Value); }
void TChartWall::SetPen(TChartPen* Value) { FPen->Assign(Value); }
void TChartWall::SetGradient(TVynGradient* Value) { FGradient->Assign(Value); }
void TChartWall::SetSize(int Value) {
  VynSet(FSize, std::clamp(Value, 0, 100), [this] { Changed(); });
}
void TChartWall::SetVisible(bool Value) {
  VynSet(FVisible, Value, [this] { Changed(); });
}
void TChartWall::SetTransparent(bool Value) {
  VynSet(FTransparent, Value, [this] { Changed(); });
}

// The colour arrives with the brush. FDefaultColor is not copied, so the target goes on measuring
// against the colour it was built with.
void TChartWall::Assign(TPersistent* Source) {
  auto* W = dynamic_cast<TChartWall*>(Source);
  if (!W) return TPersistent::Assign(Source);
  FBrush->Assign(W->FBrush);
  FPen->Assign(W->FPen);
  FGradient->Assign(W->FGradient);
  FSize = W->FSize;
  FVisible = W->FVisible;
  FTransparent = W->FTransparent;
  Changed();
}

// ---------------------------------------------------------------------------
// TView3DOptions

VCL_IMPLEMENT_CLASS(TView3DOptions) {
  Published.Property("Elevation", &TView3DOptions::Elevation, &TView3DOptions::SetElevation)
      .Default(345);
  Published.Property("HorizOffset", &TView3DOptions::HorizOffset, &TView3DOptions::SetHorizOffset)
      .Default(0);
  Published.Property("OrthoAngle", &TView3DOptions::OrthoAngle, &TView3DOptions::SetOrthoAngle)
      .Default(45);
  Published.Property("Orthogonal", &TView3DOptions::Orthogonal, &TView3DOptions::SetOrthogonal)
      .Default(true);
  Published.Property("Perspective", &TView3DOptions::Perspective, &TView3DOptions::SetPerspective)
      .Default(15);
  Published.Property("Rotation", &TView3DOptions::Rotation, &TView3DOptions::SetRotation)
      .Default(345);
  Published.Property("VertOffset", &TView3DOptions::VertOffset, &TView3DOptions::SetVertOffset)
      .Default(0);
  Published.Property("Zoom", &TView3DOptions::Zoom, &TView3DOptions::SetZoom).Default(100);
}

// Elevation and rotation are stored as given, without wrapping to one turn: 705 stays 705,
// although it is the same direction as 345.
void TView3DOptions::SetElevation(int Value) {
  VynSet(FElevation, Value, [this] { Changed(); });
}
void TView3DOptions::SetRotation(int Value) {
  VynSet(FRotation, Value, [this] { Changed(); });
}
void TView3DOptions::SetOrthogonal(bool Value) {
  VynSet(FOrthogonal, Value, [this] { Changed(); });
}
void TView3DOptions::SetOrthoAngle(int Value) {
  VynSet(FOrthoAngle, std::clamp(Value, 0, 90), [this] { Changed(); });
}
void TView3DOptions::SetPerspective(int Value) {
  VynSet(FPerspective, std::clamp(Value, 0, 100), [this] { Changed(); });
}
void TView3DOptions::SetZoom(int Value) {
  // The lower bound of 10 keeps the zoom above zero; 5 is stored as 10 and 2000 as 1000.
  VynSet(FZoom, std::clamp(Value, 10, 1000), [this] { Changed(); });
}
void TView3DOptions::SetHorizOffset(int Value) {
  VynSet(FHorizOffset, Value, [this] { Changed(); });
}
void TView3DOptions::SetVertOffset(int Value) {
  VynSet(FVertOffset, Value, [this] { Changed(); });
}

// The values are copied without clamping, as the source's own setters have already applied the
// same limits.
void TView3DOptions::Assign(TPersistent* Source) {
  auto* O = dynamic_cast<TView3DOptions*>(Source);
  if (!O) return TPersistent::Assign(Source);
  FElevation = O->FElevation;
  FRotation = O->FRotation;
  FOrthogonal = O->FOrthogonal;
  FOrthoAngle = O->FOrthoAngle;
  FPerspective = O->FPerspective;
  FZoom = O->FZoom;
  FHorizOffset = O->FHorizOffset;
  FVertOffset = O->FVertOffset;
  Changed();
}

// ---------------------------------------------------------------------------
// TChartPages

VCL_IMPLEMENT_CLASS(TChartPages) {
  Published
      .Property("MaxPointsPerPage", &TChartPages::MaxPointsPerPage, &TChartPages::SetMaxPointsPerPage)
      .Default(0);
  Published.Property("ScaleLastPage", &TChartPages::ScaleLastPage, &TChartPages::SetScaleLastPage)
      .Default(true);
}

// The chart is passed on as the owner and also kept in FChart, which supplies the point count and
// receives page changes. Count and SetCurrent both cope with a null FChart.
TChartPages::TChartPages(TCustomAxisPanel* AChart) : TVynPersistent(AChart), FChart(AChart) {}

void TChartPages::SetMaxPointsPerPage(int Value) {
  // Negative sizes become 0, which Count treats as no paging at all.
  VynSet(FMaxPointsPerPage, std::max(0, Value), [this] { Changed(); });
  // Larger pages mean fewer of them, so the current page may no longer exist. With 100 points on
  // page 10 of 10, going from 10 to 25 points per page leaves 4 pages, and the current page
  // becomes 4. std::clamp needs its upper bound to be at least 1, which Count guarantees.
  FCurrent = std::clamp(FCurrent, 1, Count());
}

// Pages are numbered from 1 and there is at least one, even without points, a page size or a
// chart.
int TChartPages::Count() const {
  if (FMaxPointsPerPage <= 0 || !FChart) return 1;
  const int Points = FChart->MaxPointsCount();
  // Adding the page size less one rounds the division up: with 10 per page, 95 points give 104 /
  // 10 = 10 pages, 100 give 109 / 10 = 10, and 101 give 110 / 10 = 11. No points would give 0,
  // which max raises to 1.
  return std::max(1, (Points + FMaxPointsPerPage - 1) / FMaxPointsPerPage);
}

// Out-of-range pages go to the nearest real one, so 5 of 3 becomes 3. Because clamping comes
// before the comparison, asking for a page past the end while on the last page notifies nobody.
// Otherwise the chart hears PageChanged first, then the general Changed follows.
void TChartPages::SetCurrent(int Value) {
  Value = std::clamp(Value, 1, Count());
  if (Value == FCurrent) return;
  FCurrent = Value;
  if (FChart) FChart->PageChanged();
  Changed();
}

void TChartPages::SetScaleLastPage(bool Value) {
  VynSet(FScaleLastPage, Value, [this] { Changed(); });
}

// FChart is not copied, so Count keeps using the points of this object's own chart.
void TChartPages::Assign(TPersistent* Source) {
  auto* P = dynamic_cast<TChartPages*>(Source);
  if (!P) return TPersistent::Assign(Source);
  FMaxPointsPerPage = P->FMaxPointsPerPage;
  FCurrent = P->FCurrent;
  FScaleLastPage = P->FScaleLastPage;
  Changed();
}

// ---------------------------------------------------------------------------
// Custom axes

VCL_IMPLEMENT_CLASS(TChartCustomAxis) {
  Published.Property("Axis", &TChartCustomAxis::Axis, &TChartCustomAxis::SetAxis);
  Published.Property("Horizontal", &TChartCustomAxis::Horizontal, &TChartCustomAxis::SetHorizontal)
      .Default(false);
  Published
      .Property("PositionPercent", &TChartCustomAxis::PositionPercent,
                &TChartCustomAxis::SetPositionPercent)
      .Default(0);
}

TChartCustomAxis::TChartCustomAxis(TCollection* ACollection)
    : TCollectionItem(ACollection), FAxis(new TChartAxis(this)) {
  // An edit anywhere inside the axis marks this collection item as changed. Passing false means
  // that only this item is affected, not the whole collection.
  FAxis->SetOnChange([this] { Changed(false); });
}
TChartCustomAxis::~TChartCustomAxis() { delete FAxis; }
void TChartCustomAxis::SetAxis(TChartAxis* Value) { FAxis->Assign(Value); }
void TChartCustomAxis::SetHorizontal(bool Value) {
  if (FHorizontal == Value) return;
  FHorizontal = Value;
  Changed(false);
}
void TChartCustomAxis::SetPositionPercent(int Value) {
  // Clamping first means that 150 on an axis already at 100 counts as no change.
  Value = std::clamp(Value, 0, 100);
  if (FPositionPercent == Value) return;
  FPositionPercent = Value;
  Changed(false);
}
// The item is listed under its axis title's caption, and under the inherited name while that
// caption is empty.
std::string TChartCustomAxis::GetDisplayName() const {
  return FAxis->Title()->Caption().empty() ? TCollectionItem::GetDisplayName()
                                           : FAxis->Title()->Caption();
}
void TChartCustomAxis::Assign(TPersistent* Source) {
  auto* A = dynamic_cast<TChartCustomAxis*>(Source);
  if (!A) return TPersistent::Assign(Source);
  FAxis->Assign(A->FAxis);
  FHorizontal = A->FHorizontal;
  FPositionPercent = A->FPositionPercent;
  Changed(false);
}

VCL_IMPLEMENT_CLASS(TChartCustomAxes) {}
// Handing over the item class is what lets the collection create TChartCustomAxis items itself,
// for instance while loading.
TChartCustomAxes::TChartCustomAxes(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TChartCustomAxis::ClassInfo()) {}

// ---------------------------------------------------------------------------
// Series groups

VCL_IMPLEMENT_CLASS(TSeriesGroup) {
  Published.Property("Active", &TSeriesGroup::Active, &TSeriesGroup::SetActive).Default(true);
  Published.Property("Name", &TSeriesGroup::Name, &TSeriesGroup::SetName);
  Published.Property("Series", &TSeriesGroup::Series, &TSeriesGroup::SetSeries);
}

TSeriesGroup::TSeriesGroup(TCollection* ACollection)
    : TCollectionItem(ACollection), FSeries(new TStringList) {
  // This takes the list's OnChange handler, so replacing it elsewhere would cut the group off from
  // edits to its series names. The captured pointer stays valid because the destructor deletes the
  // list with the group.
  FSeries->OnChange = TNotifyEvent([this](TObject*) { Changed(false); });
}
TSeriesGroup::~TSeriesGroup() { delete FSeries; }
void TSeriesGroup::SetName(const std::string& Value) {
  if (FName == Value) return;
  FName = Value;
  Changed(false);
}
void TSeriesGroup::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  Changed(false);
}
void TSeriesGroup::SetSeries(TStrings* Value) { FSeries->Assign(Value); }
std::string TSeriesGroup::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}
void TSeriesGroup::Assign(TPersistent* Source) {
  auto* G = dynamic_cast<TSeriesGroup*>(Source);
  if (!G) return TPersistent::Assign(Source);
  FName = G->FName;
  FActive = G->FActive;
  // Name and Active are already copied by now, so a notification raised by the list copy sees the
  // group's new values.
  FSeries->Assign(G->FSeries);
  Changed(false);
}

VCL_IMPLEMENT_CLASS(TSeriesGroups) {}
TSeriesGroups::TSeriesGroups(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TSeriesGroup::ClassInfo()) {}

// A single inactive group that lists the name is enough to switch the series off, even if an
// active group lists it too. If A is active, B is inactive and both contain "Costs", the result is
// false. A name that no group lists counts as active.
bool TSeriesGroups::IsSeriesActive(const std::string& SeriesName) const {
  for (int I = 0; I < Count(); ++I) {
    const TSeriesGroup* G = Get(I);
    if (!G->Active() && G->Series()->IndexOf(SeriesName) >= 0) return false;
  }
  return true;
}
