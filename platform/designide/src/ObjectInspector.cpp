/*
 * Turns the current selection into property editors and presents them as a flat list of rows or
 * looks them up by dotted path. SetSelection and Refresh rebuild the top-level editors, on which
 * Rows and FindEditor both work; nested editors are requested again from their parents on each
 * call. SetValue and Edit go through FindEditor, which raises an error for an unknown path, so
 * neither has to test for null.
 */
#include "designide/ObjectInspector.h"

namespace {

// Deep enough for Title.Font.Style.fsBold; stops a graph of objects that
// refer back to each other.
constexpr int MaxDepth = 8;

// Yields at least one part, even for an empty path, which is why FindEditor can call front()
// unchecked. "Font.Style" gives "Font" and "Style".
std::vector<std::string> SplitPath(std::string_view Path) {
  std::vector<std::string> Parts;
  std::size_t Start = 0;
  while (true) {
    const std::size_t Dot = Path.find('.', Start);
    Parts.emplace_back(Path.substr(Start, Dot == std::string_view::npos ? Dot : Dot - Start));
    if (Dot == std::string_view::npos) break;
    Start = Dot + 1;
  }
  return Parts;
}

TInspectorRow MakeRow(const TInterfacePtr<TPropertyEditor>& Editor, const std::string& Path,
                      int Level) {
  TInspectorRow Row;
  Row.Path = Path;
  Row.Level = Level;
  Row.Editor = Editor;
  Row.EditorClassName = Editor->ClassName();
  Row.Attributes = Editor->GetAttributes();
  Row.Value = Editor->GetVisualValue();
  return Row;
}

// Adds the editor's row before those of its children, so a parent directly precedes its subtree.
void AddRows(std::vector<TInspectorRow>& Rows, const TInterfacePtr<TPropertyEditor>& Editor,
             const std::string& Prefix, int Level, bool Expand) {
  const std::string Path = Prefix.empty() ? Editor->GetName() : Prefix + "." + Editor->GetName();
  Rows.push_back(MakeRow(Editor, Path, Level));
  // Levels run from 0 to MaxDepth - 1, so a row at level 7 is not expanded. The attributes are
  // read before the recursion, while back() is still this editor's row.
  if (!Expand || Level + 1 >= MaxDepth || !Rows.back().Attributes.Contains(paSubProperties)) return;
  Editor->GetProperties([&](const TInterfacePtr<TPropertyEditor>& Child) {
    AddRows(Rows, Child, Path, Level + 1, Expand);
  });
}

}  // namespace

TObjectInspector::TObjectInspector(IDesigner* ADesigner) : FDesigner(ADesigner) {}

void TObjectInspector::SetSelection(std::vector<TPersistent*> Selection) {
  FSelection = std::move(Selection);
  Refresh();
}

// Old editors are dropped first, since GetComponentProperties delivers the new ones by appending
// through the callback.
void TObjectInspector::Refresh() {
  FEditors.clear();
  GetComponentProperties(FSelection, FDesigner,
                         [this](const TInterfacePtr<TPropertyEditor>& E) { FEditors.push_back(E); });
}

std::vector<TInspectorRow> TObjectInspector::Rows(bool ExpandSubProperties) const {
  std::vector<TInspectorRow> Rows;
  for (const auto& Editor : FEditors) AddRows(Rows, Editor, {}, 0, ExpandSubProperties);
  return Rows;
}

TInterfacePtr<TPropertyEditor> TObjectInspector::FindEditor(std::string_view Path) const {
  const std::vector<std::string> Parts = SplitPath(Path);
  TInterfacePtr<TPropertyEditor> Current;
  for (const auto& Editor : FEditors)
    if (SameText(Editor->GetName(), Parts.front())) Current = Editor;
  // Descends one path part per pass. An editor without paSubProperties, or without a matching
  // child, leaves Next null, which ends the loop and leads to the error below.
  for (std::size_t I = 1; Current && I < Parts.size(); ++I) {
    TInterfacePtr<TPropertyEditor> Next;
    if (Current->GetAttributes().Contains(paSubProperties))
      Current->GetProperties([&](const TInterfacePtr<TPropertyEditor>& Child) {
        if (!Next && SameText(Child->GetName(), Parts[I])) Next = Child;
      });
    Current = Next;
  }
  if (!Current)
    throw EPropertyError("Property '" + std::string(Path) + "' is not offered for the selection");
  return Current;
}

void TObjectInspector::SetValue(std::string_view Path, const std::string& Value) {
  TInterfacePtr<TPropertyEditor> Editor = FindEditor(Path);
  if (Editor->GetAttributes().Contains(paReadOnly))
    throw EPropertyError("Property '" + std::string(Path) + "' is read-only");
  Editor->SetValue(Value);
}

void TObjectInspector::Edit(std::string_view Path) { FindEditor(Path)->Edit(); }
