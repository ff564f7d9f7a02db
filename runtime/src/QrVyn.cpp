#include "repchart/QrVyn.h"

#include <cstdlib>
#include <memory>

#include "vclinternal/ScopeGuard.h"
#include "vynchart/VynTools.h"

namespace {

// Renders Chart as Method says into a new picture laid out in R; null for a
// method value that names no rendering.
TOwned<TGraphic> RenderChart(TCustomChart& Chart, TVynQuickMethod Method, const TRect& R) {
  switch (Method) {
    case qtmBitmap: return Chart.VynCreateBitmap(clWhite, R, pfDevice);
    case qtmMetafile: return Chart.VynCreateMetafile(true, R);
  }
  return nullptr;
}

// Printed charts are recorded at 96 x 150 units per inch: 200 to the point,
// so that pens and fonts given in points reach the page exactly, and 75 to
// the half pixel, so that pixel-wide lines keep to their pixels' middles.
constexpr int PrintScale = 150;

// The chart in ChartRect as a metafile for PaperRect, a rectangle of a
// canvas at Resolution dots per inch. Where PaperRect is the chart's own
// size but for the rounding of both rectangles to whole units (within one
// pixel of the layout), the picture's frame becomes PaperRect's size, so
// that replaying it does not stretch pens and fonts by that rounding.
TOwned<TGraphic> PrintMetafile(TCustomChart& Chart, const TRect& ChartRect, const TRect& PaperRect,
                               int Resolution) {
  TOwned<TMetafile> Picture = Chart.VynCreateMetafile(true, ChartRect, PrintScale);
  const long double UnitsPerDot = static_cast<long double>(Picture->PixelsPerInch()) / Resolution;
  const auto Width = static_cast<int>(Round(std::abs(PaperRect.Width()) * UnitsPerDot));
  const auto Height = static_cast<int>(Round(std::abs(PaperRect.Height()) * UnitsPerDot));
  if (std::abs(Width - Picture->Width()) <= PrintScale &&
      std::abs(Height - Picture->Height()) <= PrintScale) {
    Picture->SetWidth(Width);
    Picture->SetHeight(Height);
  }
  return Picture;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQRDBChart

VCL_IMPLEMENT_CLASS(TQRDBChart) {}

TQRDBChart::TQRDBChart(TComponent* AOwner) : TCustomDBChart(AOwner) {
  SetColor(clWhite);
  SetBevelOuter(bvNone);
  SetBufferedDisplay(false);
  SetBounds(-1, -1, 1, 1);
  Hide();
}

TRect TQRDBChart::GetRectangle() {
  // Checked: a form file can put the chart on any control.
  auto* Host = dynamic_cast<TQRChart*>(Parent());
  if (!Host) return GetClientRect();

  // A report refuses a zoom of 0 or less, so the factor is always finite.
  double Factor = 1.0;
  if (TQuickRep* Report = Host->ParentReport()) Factor = 100.0 / Report->Zoom();

  auto Scaled = [Factor](std::int32_t Width, std::int32_t Height) {
    return Rect(0, 0, static_cast<std::int32_t>(Round(Width * Factor)),
                static_cast<std::int32_t>(Round(Height * Factor)));
  };
  try {
    return Scaled(Host->ClientWidth(), Host->ClientHeight());
  } catch (const EOSError&) {
    return Scaled(Host->Width(), Host->Height());
  }
}

void TQRDBChart::Paint() {
  auto* Host = dynamic_cast<TQRChart*>(Parent());
  if (!Host) return;

  vcl_detail::TRepaintOff NoRepaint(this);
  const TVynQuickMethod Method = Host->VynPrintMethod();
  if (Method == qtmBitmap || Method == qtmMetafile) {
    TOwned<TGraphic> Picture = RenderChart(*this, Method, GetRectangle());
    TRect Target = Host->ClientRect();
    Target.Right += 1;
    Target.Bottom += 1;
    Host->Canvas()->StretchDraw(Target, Picture.get());
  }
}

void TQRDBChart::Invalidate() {
  if (!RepaintAllowed() || !Parent()) return;
  vcl_detail::TRepaintOff NoRepaint(this);
  Parent()->Invalidate();
}

// ---------------------------------------------------------------------------
// TQRChart

VCL_IMPLEMENT_CLASS(TQRChart) {
  Published.Property("Chart", &TQRChart::GetChart);
  Published.Field("VynPrintMethod", &TQRChart::FVynPrintMethod, &TQRChart::SetPrintMethod)
      .Default(qtmMetafile);
  Published.Field("OnPrint", &TQRChart::FOnPrint);
}

TQRChart::TQRChart(TComponent* AOwner) : TQRPrintable(AOwner) {
  FVynPrintMethod = qtmMetafile;
  SetWidth(350);
  SetHeight(200);
  // The chart is the host's only child: nothing may be dropped onto the host.
  SetControlStyle(ControlStyle() - csAcceptsControls);
}

void TQRChart::AfterConstruction() {
  inherited::AfterConstruction();
  const bool OwnerIsReading = Owner() && Owner()->ComponentState().Contains(csLoading);
  if (ComponentState().Contains(csDesigning) && !OwnerIsReading) CreateChart();
}

void TQRChart::CreateChart() {
  auto* NewChart = new TQRDBChart(Owner());
  NewChart->AfterConstruction();
  NewChart->SetParent(this);
  if (NewChart->Owner()) NewChart->SetName(VynGetUniqueName(NewChart->Owner(), "QRDBChart"));
  NewChart->Title()->Lines()->Clear();
  NewChart->Title()->Lines()->Add(ClassName());
}

TQRDBChart* TQRChart::GetChart() {
  if (ControlCount() == 0) CreateChart();
  // Checked: a crafted form could put another control first.
  return As<TQRDBChart>(Controls(0));
}

void TQRChart::ReadState(TReader* Reader) {
  TQRDBChart* Stale = GetChart();
  const TComponentState State = Stale->ComponentState();
  if (!State.Contains(csLoading) && !State.Contains(csAncestor)) Stale->Free();
  inherited::ReadState(Reader);
}

void TQRChart::SetPrintMethod(TVynQuickMethod Value) {
  if (Value == FVynPrintMethod) return;
  FVynPrintMethod = Value;
  Repaint();
}

void TQRChart::SetChart(TCustomChart* AChart) {
  if (!AChart) throw EInvalidOperation("SetChart of '" + Name() + "' needs a source chart");
  GetChart()->FreeAllSeries(nullptr);
  GetChart()->Assign(AChart);

  const int SeriesCount = AChart->SeriesCount();
  for (int I = 0; I < SeriesCount; ++I)
    CloneChartSeries(AChart->GetSeries(I))->AttachToChart(GetChart());

  const int ToolCount = AChart->Tools()->Count();
  for (int I = 0; I < ToolCount; ++I)
    CloneChartTool(AChart->Tools()->Get(I), Owner())->AttachToChart(GetChart());
}

void TQRChart::Paint() {
  TQRDBChart* Inner = GetChart();
  {
    vcl_detail::TRepaintOff NoRepaint(Inner,
                                      /*After=*/true);  // on afterwards, whatever it was before
    Inner->Paint();
  }
  if (ParentReport()) inherited::Paint();
}

void TQRChart::Print(int OfsX, int OfsY) {
  TQuickRep* Report = ParentReport();
  if (!Report || !Report->QRPrinter() || !QRPrinter())
    throw EInvalidOperation("Chart '" + Name() + "' (" + ClassName() +
                            ") can only print while its report prints");

  TQRDBChart* Inner = GetChart();
  Inner->RefreshData();

  TQRPrinter* Converter = Report->QRPrinter();
  const long double Height = Size()->GetValue(0);
  const long double Left = Size()->GetValue(1);
  const long double Top = Size()->GetValue(2);
  const long double Width = Size()->GetValue(3);
  const long double OffsetX = OfsX;
  const long double OffsetY = OfsY;
  TRect PaperRect;
  PaperRect.Left = Converter->XPos(Left + OffsetX);
  PaperRect.Top = Converter->YPos(Top + OffsetY);
  PaperRect.Right = Converter->XPos((Left + OffsetX) + Width);
  PaperRect.Bottom = Converter->YPos((Top + OffsetY) + Height);

  TRect ChartRect = Inner->GetRectangle();
  if (FOnPrint) FOnPrint(this, PaperRect, ChartRect);

  TOwned<TGraphic> Picture;
  if (FVynPrintMethod == qtmMetafile)
    Picture = PrintMetafile(*Inner, ChartRect, PaperRect, QRPrinter()->Resolution());
  else
    Picture = RenderChart(*Inner, FVynPrintMethod, ChartRect);
  if (Picture) QRPrinter()->GetCanvas()->StretchDraw(PaperRect, Picture.get());

  inherited::Print(OfsX, OfsY);
}

// ---------------------------------------------------------------------------
// Unit initialisation

namespace {
// Counts the unit's initialisations since the package was loaded.
int InitializationCount = 0;
}  // namespace

void QrVyn::Initialization() {
  if (InitializationCount++ == 0) RegisterClass(TQRDBChart::ClassInfo());
}

void QrVyn::Finalization() { --InitializationCount; }
