// Which editor a component or a property gets.
#include <gtest/gtest.h>

#include <ostream>

#include "TestClasses.h"
#include "designide/DesignIntf.h"

namespace {

// Checks which editor class the design registries select for a property or a component. Both
// parameterised suites are driven by tables: a case registers its entries in order, looks up the
// editor for one class and compares the class name. For properties, a matching name outranks a
// nearer component class, which outranks a nearer property type, and the later registration wins a
// tie. Component editors go by the nearest class, then by the latest registration. The registries
// are shared by the whole process, so the fixture resets them before and after each test.
class EditorRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ResetDesignRegistries(); }
  void TearDown() override { ResetDesignRegistries(); }
};

// Arguments of one RegisterPropertyEditor call, held as functions instead of values. The tables
// are namespace-scope constants, so class and type information is not fetched until the test body
// calls these functions, after static initialisation.
struct TRegistration {
  PTypeInfo (*Type)();
  TClass (*ComponentClass)();
  const char* PropertyName;
  TPropertyEditorClass (*Editor)();
};

// One row of the property table: Registrations are applied in order, then PropertyName is looked
// up on InstanceClass. Expected is an editor class name, compared as text.
struct TMatchCase {
  const char* Name;
  std::vector<TRegistration> Registrations;
  TClass (*InstanceClass)();
  const char* PropertyName;
  const char* Expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const TMatchCase& Case, std::ostream* Out) { *Out << Case.Name; }

PTypeInfo Integer() { return TypeInfo<std::int32_t>(); }
PTypeInfo String() { return TypeInfo<std::string>(); }
PTypeInfo Color() { return TColorTypeInfo(); }
// For an object property the class information doubles as the property's type information.
PTypeInfo Font() { return TTestFont::ClassInfo(); }
PTypeInfo BigFont() { return TTestBigFont::ClassInfo(); }
// A null component class makes a registration apply whatever class the property belongs to.
TClass AnyClass() { return nullptr; }
TClass Widget() { return TWidget::ClassInfo(); }
TClass Fancy() { return TFancyWidget::ClassInfo(); }
TPropertyEditorClass A() { return PropertyEditorClassOf<TEditorA>(); }
TPropertyEditorClass B() { return PropertyEditorClassOf<TEditorB>(); }
TPropertyEditorClass C() { return PropertyEditorClassOf<TEditorC>(); }

class PropertyEditorMatching : public EditorRegistry,
                               public ::testing::WithParamInterface<TMatchCase> {};

TEST_P(PropertyEditorMatching, PicksTheMostSpecificLatestRegistration) {
  const TMatchCase& Case = GetParam();
  // The loop must keep the table's order, since order is all that separates otherwise equal
  // registrations.
  for (const TRegistration& R : Case.Registrations)
    RegisterPropertyEditor(R.Type(), R.ComponentClass(), R.PropertyName, R.Editor());
  TClass Instance = Case.InstanceClass();
  PPropInfo Prop = GetPropInfo(Instance, Case.PropertyName);
  // A property name that does not exist ends the test here, before the null pointer reaches
  // GetEditorClass.
  ASSERT_NE(Prop, nullptr);
  EXPECT_EQ(EditorClassName(GetEditorClass(Prop, Instance)), Case.Expected);
}

// Rows with an empty list show the built-in editor for a kind of property. In
// LatestWinsAmongEquals, A and B are both tied to TWidget, so the later B wins, and C loses
// although it comes last because it has no component class. In ComponentClassBeatsNearerType, B is
// registered for the ancestor type Font but with TWidget, and it beats A, which has the exact type
// BigFont and no class: the component class is weighed before the type.
const TMatchCase MatchCases[] = {
    {"DefaultForInteger", {}, Widget, "Width", "TIntegerProperty"},
    {"DefaultForColour", {}, Widget, "Color", "TColorProperty"},
    {"DefaultForEnumeration", {}, Widget, "Kind", "TEnumProperty"},
    {"DefaultForBoolean", {}, Widget, "Active", "TEnumProperty"},
    {"DefaultForSet", {}, Widget, "Options", "TSetProperty"},
    {"DefaultForString", {}, Widget, "Caption", "TStringProperty"},
    {"DefaultForReal", {}, Widget, "Ratio", "TFloatProperty"},
    {"DefaultForPersistent", {}, Widget, "Font", "TClassProperty"},
    {"DefaultForStringList", {}, Widget, "Lines", "TStringsProperty"},
    {"DefaultForComponentReference", {}, Widget, "Buddy", "TComponentProperty"},
    {"DefaultForEvent", {}, Widget, "OnClick", "TMethodProperty"},
    {"DefaultForComponentName", {}, Widget, "Name", "TComponentNameProperty"},
    {"StringRegistrationCoversName", {{String, AnyClass, "", A}}, Widget, "Name", "TEditorA"},
    {"TypeWithoutClassMatchesEveryClass", {{Integer, AnyClass, "", A}}, Widget, "Width", "TEditorA"},
    {"EmptyNameMatchesEveryPropertyOfTheType",
     {{Integer, Widget, "", A}},
     Widget,
     "Height",
     "TEditorA"},
    {"OtherTypeDoesNotMatch", {{String, AnyClass, "", A}}, Widget, "Width", "TIntegerProperty"},
    {"NamedRegistrationNeedsItsType",
     {{String, Widget, "Width", A}},
     Widget,
     "Width",
     "TIntegerProperty"},
    {"NameDoesNotMatchOtherProperty",
     {{Integer, Widget, "Height", A}},
     Widget,
     "Width",
     "TIntegerProperty"},
    {"NameIsCaseInsensitive", {{Integer, Widget, "wIdTh", A}}, Widget, "Width", "TEditorA"},
    {"ColourRegistrationLeavesIntegersAlone",
     {{Color, AnyClass, "", A}},
     Widget,
     "Width",
     "TIntegerProperty"},
    {"ColourRegistrationCatchesColours", {{Color, AnyClass, "", A}}, Widget, "Color", "TEditorA"},
    {"ComponentClassCoversDescendants", {{Integer, Widget, "", A}}, Fancy, "Width", "TEditorA"},
    {"ComponentClassLeavesAncestorsAlone",
     {{Integer, Fancy, "", A}},
     Widget,
     "Width",
     "TIntegerProperty"},
    {"ClassTypeCoversDerivedPropertyTypes", {{Font, AnyClass, "", A}}, Widget, "BigFont", "TEditorA"},
    {"DerivedClassTypeLeavesAncestorTypeAlone",
     {{BigFont, AnyClass, "", A}},
     Widget,
     "Font",
     "TClassProperty"},
    {"NamedBeatsUnnamedRegisteredLater",
     {{Integer, Widget, "Width", B}, {Integer, Widget, "", A}},
     Widget,
     "Width",
     "TEditorB"},
    {"UnnamedStillServesTheOthers",
     {{Integer, Widget, "Width", B}, {Integer, Widget, "", A}},
     Widget,
     "Height",
     "TEditorA"},
    {"NamedBeatsDerivedComponentClass",
     {{Integer, Widget, "Width", B}, {Integer, Fancy, "", A}},
     Fancy,
     "Width",
     "TEditorB"},
    {"ComponentClassBeatsNoneRegisteredLater",
     {{Integer, Widget, "", A}, {Integer, AnyClass, "", B}},
     Widget,
     "Width",
     "TEditorA"},
    {"DerivedComponentClassBeatsAncestorRegisteredLater",
     {{Integer, Fancy, "", B}, {Integer, Widget, "", A}},
     Fancy,
     "Width",
     "TEditorB"},
    {"ComponentClassBeatsNearerType",
     {{Font, Widget, "", B}, {BigFont, AnyClass, "", A}},
     Widget,
     "BigFont",
     "TEditorB"},
    {"ExactTypeBeatsAncestorTypeRegisteredLater",
     {{BigFont, AnyClass, "", B}, {Font, AnyClass, "", A}},
     Widget,
     "BigFont",
     "TEditorB"},
    {"LatestWinsAmongEquals",
     {{Integer, Widget, "", A}, {Integer, Widget, "", B}, {Integer, AnyClass, "", C}},
     Widget,
     "Width",
     "TEditorB"},
    {"LatestWinsAmongEqualNamed",
     {{Integer, Widget, "Width", A}, {Integer, Widget, "WIDTH", B}},
     Widget,
     "Width",
     "TEditorB"},
};

// The case name becomes part of the test name, so names must be unique within the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PropertyEditorMatching, ::testing::ValuesIn(MatchCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(EditorRegistry, RefusesRegistrationsWithoutTypeOrEditor) {
  EXPECT_THROW(RegisterPropertyEditor(nullptr, Widget(), "Width", A()), EPropertyError);
  EXPECT_THROW(RegisterPropertyEditor(Integer(), Widget(), "Width", nullptr), EPropertyError);
  // Unlike a property editor, a component editor cannot be registered without a component class:
  // null is an error here, not a wildcard.
  EXPECT_THROW(RegisterComponentEditor(nullptr, ComponentEditorClassOf<TWidgetEditor>()),
               EComponentError);
  EXPECT_THROW(RegisterComponentEditor(Widget(), nullptr), EComponentError);
}

// ---------------------------------------------------------------------------
// Component editors

struct TComponentEditorCase {
  const char* Name;
  // Pairs of component class and editor class, registered from first to last.
  std::vector<std::pair<TClass (*)(), TComponentEditorClass (*)()>> Registrations;
  TClass (*ComponentClass)();
  const char* Expected;
};
void PrintTo(const TComponentEditorCase& Case, std::ostream* Out) { *Out << Case.Name; }

TComponentEditorClass WidgetEd() { return ComponentEditorClassOf<TWidgetEditor>(); }
TComponentEditorClass FancyEd() { return ComponentEditorClassOf<TFancyWidgetEditor>(); }
TComponentEditorClass OtherEd() { return ComponentEditorClassOf<TOtherWidgetEditor>(); }

class ComponentEditorMatching : public EditorRegistry,
                                public ::testing::WithParamInterface<TComponentEditorCase> {};

TEST_P(ComponentEditorMatching, PicksTheNearestLatestRegistration) {
  const TComponentEditorCase& Case = GetParam();
  for (const auto& [Class, Editor] : Case.Registrations) RegisterComponentEditor(Class(), Editor());
  // Creating through the class reference lets one test body serve each class in the table. The
  // null owner leaves the object to Owned on the next line.
  TComponent* Component = Case.ComponentClass()->Create(nullptr);
  // Declared before Designer and Editor, so the component is destroyed after both, and their
  // pointers to it hold until then.
  TOwned<TComponent> Owned(Component);
  TFormDesigner Designer(Component);
  TInterfacePtr<TComponentEditor> Editor = GetComponentEditor(Component, &Designer);
  EXPECT_EQ(Editor->ClassName(), Case.Expected);
  // The right class is not enough: the editor must also be bound to this very component and
  // designer.
  EXPECT_EQ(Editor->Component(), Component);
  EXPECT_EQ(Editor->Designer(), &Designer);
}

// A TFancyWidget keeps its own editor even when TWidget's is registered afterwards, because
// distance in the class tree is compared before order. With two editors for TWidget the distance
// is equal, so the second one wins. Where nothing matches, the result is TDefaultEditor and not
// null.
const TComponentEditorCase ComponentEditorCases[] = {
    {"NoneRegisteredGivesTheDefault", {}, Widget, "TDefaultEditor"},
    {"RegistrationCoversDescendants", {{Widget, WidgetEd}}, Fancy, "TWidgetEditor"},
    {"RegistrationLeavesAncestorsAlone", {{Fancy, FancyEd}}, Widget, "TDefaultEditor"},
    {"DerivedBeatsAncestorRegisteredLater",
     {{Fancy, FancyEd}, {Widget, WidgetEd}},
     Fancy,
     "TFancyWidgetEditor"},
    {"LatestWinsForTheSameClass",
     {{Widget, WidgetEd}, {Widget, OtherEd}},
     Widget,
     "TOtherWidgetEditor"},
};

INSTANTIATE_TEST_SUITE_P(Rules, ComponentEditorMatching, ::testing::ValuesIn(ComponentEditorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Tagging with the registering package

TEST_F(EditorRegistry, UnregisteringAModuleDropsOnlyItsEditors) {
  // Only the addresses matter, as module handles. Two separate objects have different addresses
  // even though both hold 0.
  static const int PackageA = 0, PackageB = 0;
  // The current module is global state, so it is saved here and put back once the registrations
  // are made.
  const TModuleHandle Previous = CurrentRegisteringModule();
  SetCurrentRegisteringModule(&PackageA);
  RegisterPropertyEditor(Integer(), Widget(), "", A());
  RegisterComponentEditor(Widget(), WidgetEd());
  SetCurrentRegisteringModule(&PackageB);
  RegisterPropertyEditor(Integer(), Widget(), "Height", B());
  SetCurrentRegisteringModule(Previous);

  // Drops the unnamed Integer editor and the component editor, both tagged with PackageA. Width
  // falls back to the built-in editor, while Height keeps TEditorB, which carries PackageB's tag.
  UnregisterModuleDesignItems(&PackageA);

  EXPECT_EQ(EditorClassName(GetEditorClass(GetPropInfo(Widget(), "Width"), Widget())),
            "TIntegerProperty");
  EXPECT_EQ(EditorClassName(GetEditorClass(GetPropInfo(Widget(), "Height"), Widget())), "TEditorB");
  // This lookup reports null when nothing is registered, whereas GetComponentEditor would hand out
  // a TDefaultEditor.
  EXPECT_EQ(FindComponentEditorClass(Widget()), nullptr);
}

}  // namespace
