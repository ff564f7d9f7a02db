// Unit VynQRVynReg: the report chart host in the designer.
//
// Register puts TQRChart on the palette page named by tcQReport, makes
// TQRDBChart known without a button, attaches the two editors below to the
// host and keeps both classes, and their descendants, out of ActiveX
// wrapping. A series' DataSource gets an editor that offers and takes the
// form's datasets and data sources only, as the data-aware chart reads no
// other. The unit holds no state.
#pragma once

#include <string>

#include "designide/DesignEditors.h"
#include "repchart/QrVyn.h"
#include "repchartide/repchartide_export.h"
#include "vynchartdesign/VynChartReg.h"

// The host's component editor: the chart editor's verbs and double-click,
// applied to the host's inner chart.
class REPCHARTIDE_EXPORT TQRChartCompEditor : public TChartCompEditor {
  VCL_DECLARE_CLASS(TQRChartCompEditor, TChartCompEditor)
 public:
  using TChartCompEditor::TChartCompEditor;

 protected:
  // The host's Chart, created on the spot when the host has none.
  TCustomChart* EditedChart() override;
};

// The editor of the host's Chart property: "(TQRDBChart)" and a dialog
// button that opens the chart designer on the inner chart.
class REPCHARTIDE_EXPORT TQRChartProperty : public TClassProperty {
  VCL_DECLARE_CLASS(TQRChartProperty, TClassProperty)
 public:
  using TClassProperty::TClassProperty;
  // Opens the chart designer on the property's value, then tells the
  // designer that the form changed (also when nothing was changed).
  void Edit() override;
  // Exactly paDialog.
  TPropertyAttributes GetAttributes() override;
  // The property type's name in parentheses.
  std::string GetValue() override;
};

namespace VynQRVynReg {
REPCHARTIDE_EXPORT void Register();
}  // namespace VynQRVynReg
