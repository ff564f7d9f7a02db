#include "repchartide/VynQRVynReg.h"

#include <cstdint>

#include "vynchart/VynConst.h"

VCL_IMPLEMENT_CLASS(TQRChartCompEditor) {}
VCL_IMPLEMENT_CLASS(TQRChartProperty) {}

namespace {

// A series' DataSource: a dataset or a data source of the form, as the data-
// aware chart reads it. Anything else (the report, a label) the chart refuses
// when the form is read, so the inspector refuses it too, and lists only
// those.
class TSeriesDataSourceProperty : public TComponentProperty {
  VCL_DECLARE_CLASS(TSeriesDataSourceProperty, TComponentProperty)
 public:
  using TComponentProperty::TComponentProperty;
  void GetValues(const TGetStrProc& Proc) override {
    if (!Designer()) return;
    Designer()->GetComponentNames(TDataSet::ClassInfo(), Proc);
    Designer()->GetComponentNames(TDataSource::ClassInfo(), Proc);
  }
  void SetValue(const std::string& Value) override {
    const std::size_t First = Value.find_first_not_of(" \t");
    const std::string Name = First == std::string::npos
                                 ? ""
                                 : Value.substr(First, Value.find_last_not_of(" \t") + 1 - First);
    if (TComponent* Source = Designer() && !Name.empty() ? Designer()->GetComponent(Name) : nullptr;
        Source && !Is<TDataSet>(Source) && !Is<TDataSource>(Source))
      throw EPropertyError(GetName() + ": '" + Source->Name() + "' is a " + Source->ClassName() +
                           ", not a dataset or a data source");
    TComponentProperty::SetValue(Value);
  }
  using TComponentProperty::SetValue;
};

VCL_IMPLEMENT_CLASS(TSeriesDataSourceProperty) {}

}  // namespace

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
  RegisterPropertyEditor(TComponent::ClassInfo(), TChartSeries::ClassInfo(), "DataSource",
                         PropertyEditorClassOf<TSeriesDataSourceProperty>());
  RegisterNonActiveX({TQRDBChart::ClassInfo(), TQRChart::ClassInfo()}, axrIncludeDescendants);
}
}  // namespace VynQRVynReg
