// The default property editors: texts shown, texts typed, refusals.
#include <gtest/gtest.h>

#include <ostream>

#include <map>

#include "TestClasses.h"
#include "designide/ObjectInspector.h"

namespace {

// Checks the built-in property editors on a real widget: how values are shown, how typed text is
// read and written back, and which texts are refused. EditorFor fetches the editor for a path, and
// two tables feed SetValue. An accepted text must read back in its normal form and report one
// "Modified"; a refused one must raise the given message, keep the old value and report nothing.
// The remaining tests cover attributes, value lists, events, stepping, wide text and defaults.
class PropertyEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesignRegistries();
    Form = MakeOwned<TTestForm>(nullptr);
    Form->SetName("Form1");
    Widget = new TWidget(Form.get());
    Widget->SetName("Widget1");
    Other = new TWidget(Form.get());
    Other->SetName("Widget2");
    Gadget = new TGadget(Form.get());
    Gadget->SetName("Gadget1");
    Designer = std::make_unique<TRecordingDesigner>(Form.get());
  }
  void TearDown() override { ResetDesignRegistries(); }

  // The inspector is local and gone when this returns; the returned interface pointer alone keeps
  // the editor alive. Path may lead into a sub-object or a set, as in Font.Size or Options.woGlow.
  TInterfacePtr<TPropertyEditor> EditorFor(std::vector<TPersistent*> Selection,
                                           const std::string& Path) {
    TObjectInspector Inspector(Designer.get());
    Inspector.SetSelection(std::move(Selection));
    return Inspector.FindEditor(Path);
  }

  TOwned<TTestForm> Form;
  TWidget* Widget = nullptr;
  TWidget* Other = nullptr;
  TGadget* Gadget = nullptr;
  std::unique_ptr<TRecordingDesigner> Designer;
};

struct TTextCase {
  const char* Name;
  const char* Property;
  const char* Typed;
  const char* Shown;  // GetValue after SetValue(Typed)
};
void PrintTo(const TTextCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TypedText : public PropertyEditors, public ::testing::WithParamInterface<TTextCase> {};

TEST_P(TypedText, ReadsBackAsShown) {
  const TTextCase& Case = GetParam();
  auto Editor = EditorFor({Widget}, Case.Property);
  Editor->SetValue(std::string(Case.Typed));
  EXPECT_EQ(Editor->GetValue(), Case.Shown);
  EXPECT_EQ(Designer->Calls, std::vector<std::string>{"Modified"});
}

// Shown is the editor's normal form of Typed, not an echo. $10 is hexadecimal and shows as 16,
// outer spaces are dropped, and 255 is the value of clRed and shows as that name. Set members come
// back in the set's own order, so [woGlow,woBorder] reads [woBorder,woGlow]. Enumeration and
// handler names are accepted in any case and shown in their declared spelling.
const TTextCase TextCases[] = {
    {"Integer", "Width", "250", "250"},
    {"NegativeInteger", "Width", "-3", "-3"},
    {"IntegerWithSpaces", "Width", " 42 ", "42"},
    {"HexInteger", "Width", "$10", "16"},
    {"LowestInteger", "Width", "-2147483648", "-2147483648"},
    {"ColourIdentifier", "Color", "clRed", "clRed"},
    {"ColourWithoutIdentifier", "Color", "$00123456", "$00123456"},
    {"ColourAsDecimal", "Color", "255", "clRed"},
    {"SystemColour", "Color", "clBtnFace", "clBtnFace"},
    {"Enumeration", "Kind", "wkSquare", "wkSquare"},
    {"EnumerationAnyCase", "Kind", "WKROUND", "wkRound"},
    {"Boolean", "Active", "True", "True"},
    {"Set", "Options", "[woGlow,woBorder]", "[woBorder,woGlow]"},
    {"SetWithoutBrackets", "Options", "woShadow", "[woShadow]"},
    {"EmptySet", "Options", "[]", "[]"},
    {"Real", "Ratio", "0.25", "0.25"},
    {"String", "Caption", "Sales 2026", "Sales 2026"},
    {"EmptyString", "Caption", "", ""},
    {"NestedString", "Font.Name", "Serif", "Serif"},
    {"NestedInteger", "Font.Size", "14", "14"},
    {"SetMember", "Options.woGlow", "True", "True"},
    {"ComponentReference", "Buddy", "Gadget1", "Gadget1"},
    {"ComponentReferenceCleared", "Buddy", "", ""},
    {"Event", "OnClick", "WidgetClick", "WidgetClick"},
    {"EventAnyCase", "OnClick", "widgetclick", "WidgetClick"},
};

// Each row runs under its own name, such as Kinds/TypedText.ReadsBackAsShown/HexInteger, so it can
// be filtered and run alone.
INSTANTIATE_TEST_SUITE_P(Kinds, TypedText, ::testing::ValuesIn(TextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TRefusalCase {
  const char* Name;
  const char* Property;
  const char* Typed;
  const char* Message;
};
void PrintTo(const TRefusalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RefusedText : public PropertyEditors, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(RefusedText, RaisesNamingThePropertyAndChangesNothing) {
  const TRefusalCase& Case = GetParam();
  auto Editor = EditorFor({Widget}, Case.Property);
  // Taken before the attempt, to prove that a refused text is not applied in part.
  const std::string Before = Editor->GetValue();
  try {
    Editor->SetValue(std::string(Case.Typed));
    // Reached only when nothing was thrown. FAIL returns from the test, so the checks after the
    // block are skipped.
    FAIL() << "accepted '" << Case.Typed << "'";
  } catch (const EPropertyError& E) {
    EXPECT_EQ(E.Message(), Case.Message);
  }
  EXPECT_EQ(Editor->GetValue(), Before);
  EXPECT_TRUE(Designer->Calls.empty());
}

// Width has two kinds of refusal: 2147483648 is a readable number one above the 32-bit maximum, so
// the range is reported, while the twenty-digit number does not even fit 64 bits and counts as no
// integer. One unknown member refuses a whole set, so woBorder is not applied either. An unknown
// handler is reported against the form's class, because handlers are the form's published methods.
const TRefusalCase RefusalCases[] = {
    {"NotANumber", "Width", "wide", "Width: 'wide' is not a valid integer value"},
    {"TrailingJunk", "Width", "12px", "Width: '12px' is not a valid integer value"},
    {"Empty", "Width", "", "Width: '' is not a valid integer value"},
    {"AboveRange", "Width", "2147483648", "Width: Value must be between -2147483648 and 2147483647"},
    {"BeyondInt64", "Width", "99999999999999999999",
     "Width: '99999999999999999999' is not a valid integer value"},
    {"UnknownEnumeration", "Kind", "wkOval", "Kind: 'wkOval' is not a value of TWidgetKind"},
    {"UnknownBoolean", "Active", "Yes", "Active: 'Yes' is not a value of Boolean"},
    {"UnknownSetMember", "Options", "[woBorder,woSparkle]",
     "Options: Invalid property element: 'woSparkle' is not in TWidgetOptions"},
    {"NotAReal", "Ratio", "1,5", "Ratio: '1,5' is not a valid floating point value"},
    {"InfiniteReal", "Ratio", "inf", "Ratio: 'inf' is not a valid floating point value"},
    {"NotAColour", "Color", "clSunset", "Color: 'clSunset' is not a colour"},
    {"UnknownComponent", "Buddy", "Widget9", "Buddy: there is no component named 'Widget9'"},
    {"ComponentOfWrongClass", "Buddy", "Widget2", "Buddy: 'Widget2' is a TWidget, not a TGadget"},
    {"UnknownHandler", "OnClick", "Missing",
     "TTestForm has no published method 'Missing' to handle the event"},
    {"HandlerWithOtherParameters", "OnClick", "Resized",
     "Method 'Resized' of TTestForm does not match the parameters of TNotifyEvent"},
    {"HandlerNotAnIdentifier", "OnClick", "1st", "OnClick: '1st' is not a valid method name"},
    {"SetMemberNotBoolean", "Options.woGlow", "maybe", "woGlow: 'maybe' is neither True nor False"},
    {"ReadOnlyProperty", "Serial", "9", "Property Serial is read-only"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedText, ::testing::ValuesIn(RefusalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PropertyEditors, ShowsTheCurrentValues) {
  // Apart from the name given in SetUp, only Color and Options are changed; the other expected
  // texts are the widget's initial values.
  Widget->SetColor(clBtnFace);
  Widget->SetOptions({woShadow});
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({Widget});
  std::map<std::string, std::string> Shown;
  // Expanded rows list a set twice over: once whole, as [woShadow], and once per member, as True
  // or False under a path of its own.
  for (const TInspectorRow& Row : Inspector.Rows(true)) Shown[Row.Path] = Row.Value;
  EXPECT_EQ(Shown["Width"], "100");
  EXPECT_EQ(Shown["Color"], "clBtnFace");
  EXPECT_EQ(Shown["Kind"], "wkPlain");
  EXPECT_EQ(Shown["Options"], "[woShadow]");
  EXPECT_EQ(Shown["Options.woShadow"], "True");
  EXPECT_EQ(Shown["Options.woGlow"], "False");
  EXPECT_EQ(Shown["Ratio"], "1.5");
  EXPECT_EQ(Shown["Font"], "(TTestFont)");
  EXPECT_EQ(Shown["Font.Name"], "Sans");
  EXPECT_EQ(Shown["Buddy"], "");
  EXPECT_EQ(Shown["OnClick"], "");
  EXPECT_EQ(Shown["Name"], "Widget1");
}

TEST_F(PropertyEditors, AttributesFollowTheKind) {
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({Widget});
  std::map<std::string, TPropertyAttributes> Attrs;
  for (const TInspectorRow& Row : Inspector.Rows()) Attrs[Row.Path] = Row.Attributes;
  // Compares the whole set, so an extra attribute fails too. Font is read-only as a row, yet its
  // sub-properties can still be typed into.
  EXPECT_EQ(Attrs["Font"], (TPropertyAttributes{paMultiSelect, paSubProperties, paReadOnly}));
  EXPECT_TRUE(Attrs["Kind"].Contains(paValueList));
  EXPECT_TRUE(Attrs["Options"].Contains(paSubProperties));
  EXPECT_TRUE(Attrs["Serial"].Contains(paReadOnly));
  EXPECT_FALSE(Attrs["Width"].Contains(paReadOnly));
  EXPECT_TRUE(Attrs["OnClick"].Contains(paValueList));
}

TEST_F(PropertyEditors, ValueListsOfferWhatFits) {
  auto Collect = [](TPropertyEditor& E) {
    std::vector<std::string> V;
    // The editor passes its choices to the callback one at a time; collecting them in sequence
    // lets the comparisons below check order as well.
    E.GetValues([&V](const std::string& S) { V.push_back(S); });
    return V;
  };
  // The temporary interface pointer lives until the end of the full expression, so the editor
  // exists while Collect uses it.
  EXPECT_EQ(Collect(*EditorFor({Widget}, "Kind")),
            (std::vector<std::string>{"wkPlain", "wkRound", "wkSquare"}));
  // The form also owns two widgets, but Buddy takes a TGadget, so they are not offered.
  EXPECT_EQ(Collect(*EditorFor({Widget}, "Buddy")), std::vector<std::string>{"Gadget1"});
  // Resized is a published method too, but its parameters do not match the event, so it is left
  // out.
  EXPECT_EQ(Collect(*EditorFor({Widget}, "OnClick")),
            (std::vector<std::string>{"WidgetClick", "OtherClick"}));
}

TEST_F(PropertyEditors, BoundEventCallsTheFormsHandler) {
  EditorFor({Widget}, "OnClick")->SetValue(std::string("WidgetClick"));
  ASSERT_TRUE(Widget->FOnClick.Assigned());
  // Firing the event shows that the typed name was bound to the form's method, which records the
  // sender in Clicked.
  Widget->FOnClick(Widget);
  EXPECT_EQ(Form->Clicked, std::vector<TObject*>{Widget});
  EditorFor({Widget}, "OnClick")->SetValue(std::string(""));
  EXPECT_FALSE(Widget->FOnClick.Assigned());
}

TEST_F(PropertyEditors, EditStepsThroughAValueList) {
  auto Editor = EditorFor({Widget}, "Kind");
  // The widget starts at wkPlain. One step gives wkRound, and two more pass wkSquare and return to
  // the start.
  Editor->Edit();
  EXPECT_EQ(Widget->Kind(), wkRound);
  Editor->Edit();
  Editor->Edit();
  EXPECT_EQ(Widget->Kind(), wkPlain);  // wraps around
}

TEST_F(PropertyEditors, WideTextsRoundTrip) {
  auto Editor = EditorFor({Widget}, "Caption");
  Editor->SetValue(std::u16string(u"Umsatz \u00fcber \U0001F4C8"));
  // The expected text is UTF-8: U+00FC takes two bytes, and U+1F4C8, a surrogate pair in UTF-16,
  // takes four. The literal is split after \xbc because a hex escape runs on while hex digits
  // follow, and the b of "ber" is one.
  EXPECT_EQ(Widget->Caption(),
            "Umsatz \xc3\xbc"
            "ber \xf0\x9f\x93\x88");
  EXPECT_EQ(Editor->GetValueW(), u"Umsatz \u00fcber \U0001F4C8");
}

TEST_F(PropertyEditors, DefaultStateIsReported) {
  EXPECT_TRUE(EditorFor({Widget}, "Width")->GetIsDefault());
  // The initial width of 100 counts as the default and 7 does not.
  Widget->SetWidth(7);
  EXPECT_FALSE(EditorFor({Widget}, "Width")->GetIsDefault());
}

}  // namespace
