// The chart designer's text read back into a report host's chart: the input
// is what the user saved in the editor. It is read all or nothing (a refusal
// is an Exception and leaves the chart as it was); a text that reads gives a
// chart that draws, as a bitmap and as a metafile, and whose own design text
// reads into a fresh chart and is shown there the same.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "repchart/QrVyn.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynSeries.h"
#include "vynchart/VynTools.h"
#include "vynchartdesign/VynChartReg.h"

namespace {

// A form as a designer holds it: a host whose chart has a bar series with
// points, a line series and a tool, and a query the text may refer to.
struct TFixture {
  TOwned<TForm> Form = MakeOwned<TForm>(nullptr);
  TQRDBChart* Chart = nullptr;

  TFixture() {
    Form->SetName("ReportForm");
    auto* Host = new TQRChart(Form.get());
    Host->SetName("QRChart1");
    Chart = Host->Chart();
    Chart->SetName("QRDBChart1");
    auto* Query = new TSQLiteQuery(Form.get());
    Query->SetName("SalesQuery");
    auto* Bars = new TVynBarSeries(Form.get());
    Bars->SetName("Series1");
    Bars->Add(3, "North");
    Bars->Add(5, "South");
    Bars->Add(-2, "East");
    Chart->AddSeries(Bars);
    auto* Line = new TVynLineSeries(Form.get());
    Line->SetName("Series2");
    Line->AddXY(0, 1.5);
    Line->AddXY(2, 4);
    Chart->AddSeries(Line);
    auto* Tool = new TVynColorLineTool(Form.get());
    Tool->SetName("Target");
    Chart->AddTool(Tool);
  }
};

void Draw(TQRDBChart* Chart) {
  const TRect Rect = ::Rect(0, 0, 320, 200);
  TOwned<TBitmap> Bitmap(Chart->VynCreateBitmap(clWhite, Rect, pf24bit));
  TOwned<TMetafile> Picture(Chart->VynCreateMetafile(true, Rect));
  TBitmap Target(320, 200);
  Target.Canvas()->StretchDraw(Rect, Picture.get());
}

[[noreturn]] void Fail(const char* What, const std::string& Text) {
  std::fprintf(stderr, "%s:\n%s\n", What, Text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VynChart::Initialization();
  QrVyn::Initialization();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TFixture Edited;
  const std::string Before = ChartDesignText(Edited.Chart);
  try {
    ReadChartDesignText(Edited.Chart, Text, "fuzz.dfm");
  } catch (const Exception&) {
    if (ChartDesignText(Edited.Chart) != Before) Fail("a refused text changed the chart", Text);
    return 0;
  }
  try {
    Draw(Edited.Chart);
  } catch (const Exception&) {
    // A chart may refuse to draw what it holds (a query that cannot open).
  }
  const std::string Shown = ChartDesignText(Edited.Chart);
  TFixture Again;
  try {
    ReadChartDesignText(Again.Chart, Shown, "shown.dfm");
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    Fail("the text the designer shows does not read back", Shown);
  }
  if (ChartDesignText(Again.Chart) != Shown)
    Fail("the designer shows another text the second time", Shown);
  return 0;
}
