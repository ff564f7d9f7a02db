// Unit VynChartReg: the charting library's design-time support.
//
// TChartCompEditor is the component editor of every chart. Its verbs:
//   0  "Edit Chart..."            opens the chart designer (also the double-click)
//   1  "Export Chart..."          writes the chart as <Name>.png, .svg and .pdf
//                                 into the working directory
//   2  "About VynChart 8..."      shows the library's version
// A descendant that edits a chart held by another component (a report host)
// overrides EditedChart; every verb works on what it returns.
//
// The chart designer (EditChartDesign) is a text editor on the chart's form
// text: the chart with its series and tools is written to a private temporary
// file, the user's editor ($VISUAL, else $EDITOR, else vi; split into words
// by SplitShellWords, without a shell, so "code --wait" works) runs on it,
// and when the editor has closed the text is read back into the chart.
// Nothing of the chart changes unless the whole text reads: an error names
// the file and line at fault. Unchanged text changes nothing; an editor that fails changes
// nothing. The temporary file is removed in every case.
//
// The library's messages (the version, where an export went) are written to
// standard output, which is the design-time host's console.
#pragma once

#include <string>

#include "designide/DesignEditors.h"
#include "vynchart/VynChart.h"
#include "vynchartdesign/vynchartdesign_export.h"

class VYNCHARTDESIGN_EXPORT TChartCompEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TChartCompEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;

  // Opens the chart designer on EditedChart, then tells the designer that
  // the form changed.
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;

 protected:
  // The chart that Edit and the verbs work on: the edited component itself.
  virtual TCustomChart* EditedChart();
};

// Shows the chart designer for Chart and returns once the user has closed it.
// Raises EReadError (file and line) for text that does not read, EOSError when
// the editor cannot be started or fails; the chart is unchanged then.
VYNCHARTDESIGN_EXPORT void EditChartDesign(TCustomChart* Chart);

// The form text the designer shows for Chart (the chart with its series and
// tools), and the reading of such text back into Chart. SourceName names the
// text in error messages. Reading is all or nothing; text equal to
// ChartDesignText(Chart) changes nothing. Returns whether the chart changed.
VYNCHARTDESIGN_EXPORT std::string ChartDesignText(TCustomChart* Chart);
VYNCHARTDESIGN_EXPORT bool ReadChartDesignText(TCustomChart* Chart, const std::string& Text,
                                               const std::string& SourceName);

// The text of the "About" verb: library name, version and what it holds.
VYNCHARTDESIGN_EXPORT std::string VynChartAboutText();

namespace VynChartReg {
// Registers TChartCompEditor for TCustomChart and its descendants.
VYNCHARTDESIGN_EXPORT void Register();
}  // namespace VynChartReg
