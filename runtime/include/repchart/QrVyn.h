// Unit QrVyn: a report printable that hosts a hidden, data-aware chart.
//
// TQRChart is dropped on a report band. It holds one TQRDBChart as its only
// child control (child control 0); the chart is owned by the host's owner,
// not by the host. The chart never shows a window of its own: whenever the
// host is drawn, on screen or on the report printer, the chart renders
// itself into a fresh bitmap or metafile (VynPrintMethod) that is stretched
// onto the host's or the printer's canvas and freed right after.
#pragma once

#include <cstdint>

#include "quickreport/QuickRpt.h"
#include "repchart/repchart_export.h"
#include "vynchartdb/DBChart.h"

// How the inner chart is rendered, on screen and in print.
VCL_ENUM(TVynQuickMethod, std::uint8_t, qtmBitmap, qtmMetafile)

class TQRChart;

// OnPrint: called before the chart is printed; the handler may change both
// rectangles: PaperRect, the target on the printer canvas, and ChartRect, the
// rectangle the chart is laid out in before it is stretched into PaperRect.
VCL_DECLARE_EVENT(TPrintChartEvent, TQRChart*, TRect&, TRect&);

// The chart inside every TQRChart. Hidden, one pixel large at (-1, -1); it
// draws only through its host and hands every invalidation up to the host.
class REPCHART_EXPORT TQRDBChart : public TCustomDBChart {
  VCL_DECLARE_CLASS(TQRDBChart, TCustomDBChart)
 public:
  explicit TQRDBChart(TComponent* AOwner);
  // Invalidates the host instead of itself, unless RepaintAllowed is off or
  // there is no host.
  void Invalidate() override;
  // Renders the chart at GetRectangle and stretches it over the host's client
  // area (one pixel larger right and bottom) on the host's canvas; draws
  // nothing when its parent is not a TQRChart.
  void Paint() override;
  // (0, 0, host client size * 100 / report Zoom), rounded half to even; the
  // host's outer size when its client size cannot be read (EOSError). Without
  // a host (no parent, or a parent that is not a TQRChart), the chart's own
  // client rectangle.
  TRect GetRectangle() override;
};

class REPCHART_EXPORT TQRChart : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRChart, TQRPrintable)
 private:
  TPrintChartEvent FOnPrint;
  TVynQuickMethod FVynPrintMethod = qtmMetafile;

 protected:
  // Frees an inner chart made before the reading, so that the stored one
  // becomes the only one; a chart that is being read too, or that an
  // ancestor form made (csAncestor, an inherited form), stays.
  void ReadState(TReader* Reader) override;

 public:
  // Width 350, Height 200, VynPrintMethod qtmMetafile.
  explicit TQRChart(TComponent* AOwner);
  // The end of the virtual constructor (TMetaClass::Create), where the host's
  // actual class is known: a host dropped in a designer (designing, owner not
  // being read) creates its inner chart here, titled with that class's name.
  // Otherwise the chart is created on first use.
  void AfterConstruction() override;

  // Published properties
  TQRDBChart* Chart() { return GetChart(); }
  TVynQuickMethod VynPrintMethod() const { return FVynPrintMethod; }
  // How application code (an OnPrint handler, say) changes VynPrintMethod;
  // the same as the property's own setter, SetPrintMethod.
  void SetVynPrintMethod(TVynQuickMethod Value) { SetPrintMethod(Value); }
  const TPrintChartEvent& OnPrint() const { return FOnPrint; }
  void SetOnPrint(const TPrintChartEvent& Value) { FOnPrint = Value; }

  // Copies AChart's settings, then copies of its series and tools, into the
  // inner chart. A null AChart raises EInvalidOperation and changes nothing.
  void SetChart(TCustomChart* AChart);

  void Paint() override;
  // Refreshes the chart's data, renders it at ChartRect and stretches it into
  // PaperRect on the printer canvas, then prints the printable itself.
  // Raises EInvalidOperation naming the host when it lies on no report or the
  // report has no printer.
  void Print(int OfsX, int OfsY) override;

 protected:
  void CreateChart();
  TQRDBChart* GetChart();
  void SetPrintMethod(TVynQuickMethod Value);
};

// The unit's initialisation registers TQRDBChart for streaming on its first
// run; finalisation only counts back (the class stays registered).
namespace QrVyn {
REPCHART_EXPORT void Initialization();
REPCHART_EXPORT void Finalization();
}  // namespace QrVyn
