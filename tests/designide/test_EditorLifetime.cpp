// Editors live as long as someone holds them, and talk to their designer.
#include <gtest/gtest.h>

#include "TestClasses.h"
#include "designide/ObjectInspector.h"

namespace {

// Checks how long component and property editors live and how their actions reach the designer.
// Two editor classes count themselves in LiveEditors, so a test can compare the references it
// holds with the objects alive; two more editors log the verbs they ran or fail on demand. The
// fixture builds a form, a widget and a recording designer, and most tests get their editors
// through GetComponentEditor or an inspector. LiveEditors, TVerbEditor::Ran and
// TDialogProperty::Fail are shared by the whole process, so SetUp resets them.
int LiveEditors = 0;

class TTrackedComponentEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TTrackedComponentEditor, TComponentEditor)
 public:
  TTrackedComponentEditor(TComponent* C, IDesigner* D) : TComponentEditor(C, D) { ++LiveEditors; }
  ~TTrackedComponentEditor() override { --LiveEditors; }
};
VCL_IMPLEMENT_CLASS(TTrackedComponentEditor) {}

class TTrackedProperty : public TIntegerProperty {
  VCL_DECLARE_CLASS(TTrackedProperty, TIntegerProperty)
 public:
  TTrackedProperty(IDesigner* D, int N) : TIntegerProperty(D, N) { ++LiveEditors; }
  ~TTrackedProperty() override { --LiveEditors; }
};
VCL_IMPLEMENT_CLASS(TTrackedProperty) {}

// Two verbs; records what ran.
class TVerbEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TVerbEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
  int GetVerbCount() override { return 2; }
  std::string GetVerb(int Index) override { return Index == 0 ? "Design..." : "About"; }
  // Each run leaves one entry in Ran and one "Modified" in the recording designer's Calls.
  void ExecuteVerb(int Index) override {
    Ran.push_back(Index);
    Designer()->Modified();
  }
  void PrepareItem(int Index, IMenuItem* Item) override {
    if (Index == 1) Item->SetEnabled(false);
  }
  // Static, since the tests read it while holding the editor through its base type only.
  static inline std::vector<int> Ran;
};
VCL_IMPLEMENT_CLASS(TVerbEditor) {}

// A dialog property editor whose dialog may fail.
class TDialogProperty : public TIntegerProperty {
  VCL_DECLARE_CLASS(TDialogProperty, TIntegerProperty)
 public:
  using TIntegerProperty::TIntegerProperty;
  TPropertyAttributes GetAttributes() override { return {paDialog}; }
  void Edit() override {
    // Throws before Modified() is reached, so a failed dialog reports no change.
    if (Fail) throw EInvalidOperation("dialog failed");
    Modified();
  }
  static inline bool Fail = false;
};
VCL_IMPLEMENT_CLASS(TDialogProperty) {}

class EditorLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registrations outlive a test, and a leftover one would change which editor a lookup picks.
    ResetDesignRegistries();
    LiveEditors = 0;
    TVerbEditor::Ran.clear();
    TDialogProperty::Fail = false;
    Form = MakeOwned<TTestForm>(nullptr);
    // The form owns the widget and deletes it, so the raw pointer is valid as long as Form is.
    Widget = new TWidget(Form.get());
    Widget->SetName("Widget1");
    Designer = std::make_unique<TRecordingDesigner>(Form.get());
  }
  void TearDown() override { ResetDesignRegistries(); }

  // Declared before Designer, which gets a raw pointer to the form, so the designer is destroyed
  // first.
  TOwned<TTestForm> Form;
  TWidget* Widget = nullptr;
  std::unique_ptr<TRecordingDesigner> Designer;
};

TEST_F(EditorLifetime, ComponentEditorIsFreedAtItsLastRelease) {
  RegisterComponentEditor(TWidget::ClassInfo(), ComponentEditorClassOf<TTrackedComponentEditor>());
  TInterfacePtr<TComponentEditor> Editor = GetComponentEditor(Widget, Designer.get());
  EXPECT_EQ(LiveEditors, 1);
  EXPECT_EQ(Editor->RefCount(), 1);
  {
    TInterfacePtr<TComponentEditor> Copy = Editor;
    EXPECT_EQ(Editor->RefCount(), 2);
  }
  EXPECT_EQ(LiveEditors, 1);
  // A move hands over the reference without adding one, so the count stays 1 and the reset below
  // drops it to zero, which destroys the editor.
  TInterfacePtr<TComponentEditor> Moved = std::move(Editor);
  EXPECT_EQ(Moved->RefCount(), 1);
  Moved.reset();
  EXPECT_EQ(LiveEditors, 0);
}

TEST_F(EditorLifetime, InspectorReleasesPropertyEditorsWithTheSelection) {
  RegisterPropertyEditor(TypeInfo<std::int32_t>(), TWidget::ClassInfo(), "",
                         PropertyEditorClassOf<TTrackedProperty>());
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({Widget});
  EXPECT_EQ(LiveEditors, 3);  // Width, Height, Serial
  // Kept adds its own reference. Clearing the selection then frees the other two editors and
  // leaves this one, so 3 becomes 1.
  TInterfacePtr<TPropertyEditor> Kept = Inspector.FindEditor("Width");
  Inspector.SetSelection({});
  EXPECT_EQ(LiveEditors, 1);
  EXPECT_EQ(Kept->GetValue(), "100");
  Kept.reset();
  EXPECT_EQ(LiveEditors, 0);
}

TEST_F(EditorLifetime, ReleaseWithoutReferenceIsRefused) {
  // A newly built editor has no reference yet, so Release has nothing to give back and throws
  // without deleting. The object survives and can still be held below.
  auto* Editor = new TVerbEditor(Widget, Designer.get());
  EXPECT_THROW(Editor->Release(), EInvalidPointer);
  TInterfacePtr<TComponentEditor> Held(Editor);  // frees it at the end
}

TEST_F(EditorLifetime, DoubleClickRunsTheFirstVerb) {
  RegisterComponentEditor(TWidget::ClassInfo(), ComponentEditorClassOf<TVerbEditor>());
  auto Editor = GetComponentEditor(Widget, Designer.get());
  ASSERT_EQ(Editor->GetVerbCount(), 2);
  EXPECT_EQ(Editor->GetVerb(0), "Design...");
  // Edit runs verb 0 and the direct call runs verb 1, which gives Ran {0, 1} and two reports to
  // the designer.
  Editor->Edit();
  Editor->ExecuteVerb(1);
  EXPECT_EQ(TVerbEditor::Ran, (std::vector<int>{0, 1}));
  EXPECT_EQ(Designer->Calls, (std::vector<std::string>{"Modified", "Modified"}));
  TDesignMenuItem Item("About");
  Editor->PrepareItem(1, &Item);
  EXPECT_FALSE(Item.Enabled());
}

TEST_F(EditorLifetime, DefaultEditorHasNoVerbs) {
  auto Editor = GetComponentEditor(Widget, Designer.get());
  EXPECT_EQ(Editor->GetVerbCount(), 0);
  // Without verbs Edit quietly does nothing, while index 0 is already out of range for the calls
  // below.
  EXPECT_NO_THROW(Editor->Edit());
  EXPECT_THROW(Editor->ExecuteVerb(0), EListError);
  EXPECT_THROW(Editor->GetVerb(0), EListError);
  EXPECT_TRUE(Designer->Calls.empty());
}

TEST_F(EditorLifetime, DialogEditModifiesOnlyWhenItReturns) {
  RegisterPropertyEditor(TypeInfo<std::int32_t>(), TWidget::ClassInfo(), "Width",
                         PropertyEditorClassOf<TDialogProperty>());
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({Widget});
  Inspector.Edit("Width");
  EXPECT_EQ(Designer->Calls, std::vector<std::string>{"Modified"});
  TDialogProperty::Fail = true;
  // The exception passes through the inspector to the caller, and Calls keeps just the entry from
  // the first edit.
  EXPECT_THROW(Inspector.Edit("Width"), EInvalidOperation);
  EXPECT_EQ(Designer->Calls, std::vector<std::string>{"Modified"});
  // Not offered for two: it lacks paMultiSelect.
  auto* Second = new TWidget(Form.get());
  Inspector.SetSelection({Widget, Second});
  EXPECT_THROW(Inspector.FindEditor("Width"), EPropertyError);
}

}  // namespace
