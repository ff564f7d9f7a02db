// The object inspector's model: for a selection of components, the rows of
// properties with their editors, value texts and attributes, and the actions
// a user takes on a row (type a value, press the dialog button).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designide/DesignEditors.h"
#include "designide/DesignIntf.h"
#include "designide/designide_export.h"

struct DESIGNIDE_EXPORT TInspectorRow {
  std::string Path;  // dotted from the top level: "Title.Font.Name"
  int Level = 0;     // 0 for a top-level property
  TInterfacePtr<TPropertyEditor> Editor;
  std::string EditorClassName;
  std::string Value;  // empty when the selected instances differ
  TPropertyAttributes Attributes;
};

class DESIGNIDE_EXPORT TObjectInspector {
 public:
  // Designer belongs to the caller and outlives the inspector.
  explicit TObjectInspector(IDesigner* ADesigner);

  // Builds the editors for Selection (which the caller keeps alive while the
  // inspector shows it); an empty selection shows nothing.
  void SetSelection(std::vector<TPersistent*> Selection);
  const std::vector<TPersistent*>& Selection() const { return FSelection; }
  // Builds the editors again, after the selected components changed.
  void Refresh();

  // The rows in published order; with ExpandSubProperties, the nested
  // properties follow their parent row (to a depth that stops cycles).
  std::vector<TInspectorRow> Rows(bool ExpandSubProperties = false) const;

  // The editor of the row at Path (case-insensitive); raises EPropertyError
  // "Property 'X' is not offered for the selection" when there is none.
  TInterfacePtr<TPropertyEditor> FindEditor(std::string_view Path) const;
  // Types Value into the row at Path.
  void SetValue(std::string_view Path, const std::string& Value);
  // Presses the row's dialog button: Edit, for an editor with paDialog.
  void Edit(std::string_view Path);

 private:
  IDesigner* FDesigner;
  std::vector<TPersistent*> FSelection;
  std::vector<TInterfacePtr<TPropertyEditor>> FEditors;
};
