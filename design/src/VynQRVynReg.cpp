#include "repchartide/VynQRVynReg.h"

#include <cstdint>

#include "vynchart/VynConst.h"

VCL_IMPLEMENT_CLASS(TQRChartCompEditor) {}
VCL_IMPLEMENT_CLASS(TQRChartProperty) {}

// The editor is registered for TQRChart only, so the component is one.
TCustomChart* TQRChartCompEditor::EditedChart() {
  return static_cast<TQRChart*>(Component())->Chart();
}

void TQRChartProperty::Edit() {
  auto* Chart = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(GetOrdValue()));
  EditChartDesign(As<TCustomChart>(Chart));
  Designer()->Modified();
}

TPropertyAttributes TQRChartProperty::GetAttributes() { return {paDialog}; }

std::string TQRChartProperty::GetValue() { return Format("(%s)", GetPropType()->Name); }

namespace VynQRVynReg {
void Register() {
  RegisterNoIcon({TQRDBChart::ClassInfo()});
  RegisterComponents(tcQReport, {TQRChart::ClassInfo()});
  RegisterComponentEditor(TQRChart::ClassInfo(), ComponentEditorClassOf<TQRChartCompEditor>());
  RegisterPropertyEditor(TQRDBChart::ClassInfo(), TQRChart::ClassInfo(), "",
                         PropertyEditorClassOf<TQRChartProperty>());
  RegisterNonActiveX({TQRDBChart::ClassInfo(), TQRChart::ClassInfo()}, axrIncludeDescendants);
}
}  // namespace VynQRVynReg
