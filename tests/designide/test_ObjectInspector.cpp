// What the object inspector offers for one and for several components.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <map>

#include "TestClasses.h"
#include "designide/ObjectInspector.h"

namespace {

// An editor that the inspector must not offer for several components.
class TSingleOnlyProperty : public TStringProperty {
  VCL_DECLARE_CLASS(TSingleOnlyProperty, TStringProperty)
 public:
  using TStringProperty::TStringProperty;
  // Returning paDialog alone leaves out paMultiSelect, and that absence is what removes the row
  // for two objects.
  TPropertyAttributes GetAttributes() override { return {paDialog}; }
};
VCL_IMPLEMENT_CLASS(TSingleOnlyProperty) {}

// Fixture with a form that owns two widgets and a gadget, so tests can select one object, two of a
// class or a mixture. The inspector works through a recording designer, whose Calls list shows
// whether and how often a change was reported.
class ObjectInspector : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesignRegistries();
    Form = MakeOwned<TTestForm>(nullptr);
    Form->SetName("Form1");
    First = new TWidget(Form.get());
    First->SetName("Widget1");
    Second = new TWidget(Form.get());
    Second->SetName("Widget2");
    Gadget = new TGadget(Form.get());
    Gadget->SetName("Gadget1");
    Designer = std::make_unique<TRecordingDesigner>(Form.get());
    Inspector = std::make_unique<TObjectInspector>(Designer.get());
  }
  void TearDown() override {
    // Releases the inspector and its editors first, while the registrations they came from still
    // exist.
    Inspector.reset();
    ResetDesignRegistries();
  }

  // Row paths in the order the inspector lists them. With Expand set, nested rows such as
  // Font.Size are included.
  std::vector<std::string> Paths(bool Expand = false) const {
    std::vector<std::string> P;
    for (const TInspectorRow& Row : Inspector->Rows(Expand)) P.push_back(Row.Path);
    return P;
  }
  bool Offers(const std::string& Path) const {
    auto P = Paths(true);
    return std::find(P.begin(), P.end(), Path) != P.end();
  }

  // Members are destroyed in reverse order: Inspector, Designer, then Form. Each of the later two
  // was built from a raw pointer to the one before it, so this order must stay.
  TOwned<TTestForm> Form;
  TWidget* First = nullptr;
  TWidget* Second = nullptr;
  TGadget* Gadget = nullptr;
  std::unique_ptr<TRecordingDesigner> Designer;
  std::unique_ptr<TObjectInspector> Inspector;
};

TEST_F(ObjectInspector, ListsPublishedPropertiesInOrder) {
  Inspector->SetSelection({First});
  auto P = Paths();
  auto Width = std::find(P.begin(), P.end(), "Width");
  auto OnClick = std::find(P.begin(), P.end(), "OnClick");
  // The test stops if either name is missing, since the end iterator must not be advanced or
  // dereferenced below.
  ASSERT_NE(Width, P.end());
  ASSERT_NE(OnClick, P.end());
  EXPECT_LT(Width, OnClick);
  EXPECT_EQ(*(Width + 1), "Height");
}

TEST_F(ObjectInspector, EmptySelectionShowsNothing) {
  Inspector->SetSelection({});
  EXPECT_TRUE(Inspector->Rows().empty());
  // A lookup that finds no row throws instead of returning a null editor.
  EXPECT_THROW(Inspector->FindEditor("Width"), EPropertyError);
}

TEST_F(ObjectInspector, DifferingValuesShowBlankAndOneTextSetsAll) {
  First->SetWidth(10);
  Second->SetWidth(20);
  Inspector->SetSelection({First, Second});
  auto Editor = Inspector->FindEditor("Width");
  // With widths 10 and 20 there is no common value, so the editor shows blank rather than the
  // first object's value.
  EXPECT_FALSE(Editor->AllEqual());
  EXPECT_EQ(Editor->GetVisualValue(), "");
  // One call writes 30 to both widgets but reports a single "Modified": the report is per edit,
  // not per object.
  Inspector->SetValue("Width", "30");
  EXPECT_EQ(First->Width(), 30);
  EXPECT_EQ(Second->Width(), 30);
  EXPECT_TRUE(Inspector->FindEditor("Width")->AllEqual());
  EXPECT_EQ(Designer->Calls, std::vector<std::string>{"Modified"});
}

TEST_F(ObjectInspector, NestedTextSetsEverySelectedObject) {
  Inspector->SetSelection({First, Second});
  // The path is followed in each widget separately, so both Font objects change and not just the
  // first one's.
  Inspector->SetValue("Font.Name", "Mono");
  EXPECT_EQ(First->Font()->Name(), "Mono");
  EXPECT_EQ(Second->Font()->Name(), "Mono");
}

TEST_F(ObjectInspector, TypedTextReplacesTheLinesOfEveryList) {
  First->Lines()->SetText("Old");
  Inspector->SetSelection({First, Second});
  EXPECT_FALSE(Inspector->FindEditor("Lines")->AllEqual());
  Inspector->SetValue("Lines", "North\nSouth");
  // The line break splits the text into North at index 0 and South at index 1, and "Old" is gone.
  EXPECT_EQ(First->Lines()->Count(), 2);
  EXPECT_EQ(Second->Lines()->Get(1), "South");
  auto Editor = Inspector->FindEditor("Lines");
  EXPECT_TRUE(Editor->AllEqual());
  // The shown value stays the class name in parentheses even when all lists hold the same lines.
  EXPECT_EQ(Editor->GetValue(), "(TStrings)");
  EXPECT_EQ(Designer->Calls, std::vector<std::string>{"Modified"});
}

TEST_F(ObjectInspector, SetMemberKeepsEachInstancesOtherMembers) {
  First->SetOptions({woBorder});
  Second->SetOptions({woShadow});
  Inspector->SetSelection({First, Second});
  // Adds one member to each widget's own set instead of copying the first widget's set to both:
  // {woBorder} becomes {woBorder, woGlow} and {woShadow} becomes {woShadow, woGlow}.
  Inspector->SetValue("Options.woGlow", "True");
  EXPECT_EQ(First->Options(), (TWidgetOptions{woBorder, woGlow}));
  EXPECT_EQ(Second->Options(), (TWidgetOptions{woShadow, woGlow}));
}

// One row of the selection table. The first widget is selected in each case, the two flags add the
// other objects, and Offered says whether Path must then be among the expanded rows.
struct TSelectionCase {
  const char* Name;
  bool WithSecondWidget;
  bool WithGadget;
  const char* Path;
  bool Offered;
};
void PrintTo(const TSelectionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SelectionFilter : public ObjectInspector,
                        public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(SelectionFilter, OffersOnlyWhatFitsTheWholeSelection) {
  const TSelectionCase& Case = GetParam();
  // Registered for each case, but tied to Caption, so the rows for other properties still meet the
  // built-in editors.
  RegisterPropertyEditor(TypeInfo<std::string>(), TWidget::ClassInfo(), "Caption",
                         PropertyEditorClassOf<TSingleOnlyProperty>());
  std::vector<TPersistent*> Selection{First};
  if (Case.WithSecondWidget) Selection.push_back(Second);
  if (Case.WithGadget) Selection.push_back(Gadget);
  Inspector->SetSelection(Selection);
  EXPECT_EQ(Offers(Case.Path), Case.Offered);
}

// A path must suit the whole selection. For a widget with a gadget, Width stays while Height and
// Kind drop out, and Tag remains even for all three objects. Name is offered for one component but
// not for two, although both have it.
const TSelectionCase SelectionCases[] = {
    {"SingleOnlyEditorForOne", false, false, "Caption", true},
    {"SingleOnlyEditorNotForTwo", true, false, "Caption", false},
    {"MultiSelectEditorForTwo", true, false, "Width", true},
    {"SubObjectForTwo", true, false, "Font.Size", true},
    {"SharedNameAndTypeAcrossClasses", false, true, "Width", true},
    {"SharedNameOtherType", false, true, "Height", false},
    {"MissingOnOneClass", false, true, "Kind", false},
    {"TagOfEveryComponent", true, true, "Tag", true},
    {"NameOfOneComponent", false, false, "Name", true},
    {"NameNotForTwo", true, false, "Name", false},
};

INSTANTIATE_TEST_SUITE_P(Rules, SelectionFilter, ::testing::ValuesIn(SelectionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ObjectInspector, DifferentEditorsForTheSameNameAreNotMixed) {
  auto* Fancy = new TFancyWidget(Form.get());
  RegisterPropertyEditor(TypeInfo<std::int32_t>(), TFancyWidget::ClassInfo(), "Width",
                         PropertyEditorClassOf<TEditorA>());
  // Width resolves to the default editor for First and to TEditorA for Fancy, so the row
  // disappears. Height gets the same editor class on both and stays.
  Inspector->SetSelection({First, Fancy});
  EXPECT_FALSE(Offers("Width"));
  EXPECT_TRUE(Offers("Height"));
}

TEST_F(ObjectInspector, ReadOnlyRowsRefuseTypedText) {
  Inspector->SetSelection({First});
  // Font and Serial are refused as read-only and the third name because it has no row. The
  // exception type is the same for all three.
  EXPECT_THROW(Inspector->SetValue("Font", "(TTestFont)"), EPropertyError);
  EXPECT_THROW(Inspector->SetValue("Serial", "3"), EPropertyError);
  EXPECT_THROW(Inspector->SetValue("NoSuchProperty", "3"), EPropertyError);
  EXPECT_TRUE(Designer->Calls.empty());
}

TEST_F(ObjectInspector, RowsNameTheirEditors) {
  Inspector->SetSelection({First});
  std::map<std::string, std::string> Editors;
  // Keyed by path, so row order does not matter. A missing row reads as an empty string below and
  // fails its comparison.
  for (const TInspectorRow& Row : Inspector->Rows()) Editors[Row.Path] = Row.EditorClassName;
  EXPECT_EQ(Editors["Color"], "TColorProperty");
  EXPECT_EQ(Editors["Font"], "TClassProperty");
  EXPECT_EQ(Editors["Buddy"], "TComponentProperty");
}

}  // namespace
