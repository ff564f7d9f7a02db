#include "vynchartdesign/VynChartReg.h"

#include <iostream>

#include "vynchart/VynConst.h"
#include "vynchartui/VynExport.h"

VCL_IMPLEMENT_CLASS(TChartCompEditor) {}

namespace {

enum TChartVerb { cvEdit, cvExport, cvAbout, cvCount };

// A chart that has never been laid out (or a hidden one) still exports at
// a size a page can use.
constexpr int MinExportSide = 16;
constexpr int DefaultExportWidth = 400;
constexpr int DefaultExportHeight = 250;

void ExportChart(TCustomChart* Chart) {
  TRect R = Chart->GetRectangle();
  int Width = R.Width();
  int Height = R.Height();
  if (Width < MinExportSide || Height < MinExportSide) {
    Width = DefaultExportWidth;
    Height = DefaultExportHeight;
  }
  const std::string Base = Chart->Name().empty() ? std::string("Chart") : Chart->Name();
  std::string Written;
  for (const char* Extension : {".png", ".svg", ".pdf"}) {
    VynExportChart(Chart, Base + Extension, Width, Height);
    Written += (Written.empty() ? "" : ", ") + Base + Extension;
  }
  std::cout << "Exported " << Base << " (" << Width << " x " << Height << ") as " << Written
            << std::endl;
}

}  // namespace

std::string VynChartAboutText() {
  return VynChartVersion + ": charts, series and tools for forms and reports";
}

TCustomChart* TChartCompEditor::EditedChart() { return As<TCustomChart>(Component()); }

// The designer's text may have changed anything of the chart: the form is
// marked as changed whenever the designer returns.
void TChartCompEditor::Edit() {
  EditChartDesign(EditedChart());
  if (Designer()) Designer()->Modified();
}

void TChartCompEditor::ExecuteVerb(int Index) {
  switch (Index) {
    case cvEdit: Edit(); return;
    case cvExport: ExportChart(EditedChart()); return;
    case cvAbout: std::cout << VynChartAboutText() << std::endl; return;
    default: throw EListError("Verb index out of bounds (" + std::to_string(Index) + ")");
  }
}

std::string TChartCompEditor::GetVerb(int Index) {
  switch (Index) {
    case cvEdit: return "Edit Chart...";
    case cvExport: return "Export Chart...";
    case cvAbout: return "About " + VynChartVersion + "...";
    default: throw EListError("Verb index out of bounds (" + std::to_string(Index) + ")");
  }
}

int TChartCompEditor::GetVerbCount() { return cvCount; }

namespace VynChartReg {
void Register() {
  RegisterComponentEditor(TCustomChart::ClassInfo(), ComponentEditorClassOf<TChartCompEditor>());
}
}  // namespace VynChartReg
