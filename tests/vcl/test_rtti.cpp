// Type information: property tables, access by name, defaults and methods.
#include <gtest/gtest.h>

#include "FormSamples.h"

// Checks the type information that form files rest on. TypeInfoOf describes a type, the Get and
// Set functions reach a property of an object through its name and refuse a wrong kind, and the
// default values tell which properties need no storing. Published methods are looked up by name
// too and bound to an instance before an event can call them.
TEST(Rtti, KindsOfTheBuiltInTypes) {
  EXPECT_EQ(TypeInfoOf<std::int32_t>()->Kind, tkInteger);
  EXPECT_EQ(TypeInfoOf<std::int64_t>()->Kind, tkInt64);
  EXPECT_EQ(TypeInfoOf<bool>()->Kind, tkEnumeration);
  EXPECT_EQ(TypeInfoOf<bool>()->EnumName(1), "True");
  EXPECT_EQ(TypeInfoOf<float>()->FloatType, ftSingle);
  EXPECT_EQ(TypeInfoOf<long double>()->FloatType, ftExtended);
  EXPECT_EQ(TypeInfoOf<std::string>()->Kind, tkUString);
  EXPECT_EQ(TypeInfoOf<TSampleShape>()->Name, "TSampleShape");
  EXPECT_EQ(TypeInfoOf<TSampleShape>()->EnumNames,
            (std::vector<std::string>{"ssCircle", "ssSquare", "ssTriangle"}));
  EXPECT_EQ(TypeInfoOf<TSampleStyles>()->Kind, tkSet);
  EXPECT_EQ(TypeInfoOf<TSampleStyles>()->Name, "TSampleStyles");
  EXPECT_EQ(TypeInfoOf<TSampleStyles>()->CompType, TypeInfoOf<TSampleStyle>());
  EXPECT_EQ(TypeInfoOf<TNotifyEvent>()->Kind, tkMethod);
  // A pointer to a class shares the descriptor of the class itself, so the two can be compared by
  // address.
  EXPECT_EQ(TypeInfoOf<TSampleComponent*>(), TSampleComponent::ClassInfo());
}

TEST(Rtti, EnumerationNamesAreFoundIgnoringCase) {
  PTypeInfo T = TypeInfoOf<TSampleShape>();
  EXPECT_EQ(GetEnumValue(T, "SSSQUARE"), 1);
  // An unknown name gives -1, while a value out of range, as 9 below, gives an empty name; neither
  // throws.
  EXPECT_EQ(GetEnumValue(T, "ssHexagon"), -1);
  EXPECT_EQ(GetEnumName(T, 2), "ssTriangle");
  EXPECT_EQ(GetEnumName(T, 9), "");
}

TEST(Rtti, PropertiesAreReadAndWrittenByName) {
  TSampleComponent W(nullptr);
  SetOrdProp(&W, "count", 7);
  EXPECT_EQ(W.Count(), 7);
  // 2 to the power of 40 does not fit 32 bits, so a value cut short on the way would show.
  SetInt64Prop(&W, "Total", INT64_C(1) << 40);
  EXPECT_EQ(GetInt64Prop(&W, "Total"), INT64_C(1) << 40);
  SetEnumProp(&W, "Shape", "ssTriangle");
  EXPECT_EQ(W.Shape(), ssTriangle);
  EXPECT_EQ(GetEnumProp(&W, "Shape"), "ssTriangle");
  SetSetProp(&W, "Style", "[ssBold,ssStrikeOut]");
  EXPECT_EQ(W.Style(), (TSampleStyles{ssBold, ssStrikeOut}));
  EXPECT_EQ(GetSetProp(&W, "Style"), "[ssBold,ssStrikeOut]");
  // 0.5 is exact in binary, so it passes from long double to the property unchanged and can be
  // compared for equality.
  SetFloatProp(&W, "Ratio", 0.5L);
  EXPECT_EQ(W.Ratio(), 0.5);
  SetStrProp(&W, "Caption", "Sales");
  EXPECT_EQ(GetStrProp(&W, "Caption"), "Sales");
  EXPECT_EQ(GetObjectProp(&W, "Font"), W.Font());
  TSampleComponent Other(nullptr);
  SetObjectProp(&W, "Link", &Other);
  EXPECT_EQ(W.Link(), &Other);
  // Other is declared after W and destroyed before it, so the link is cleared while both still
  // exist.
  W.SetLink(nullptr);
}

TEST(Rtti, WrongNamesKindsAndClassesAreRefused) {
  TSampleComponent W(nullptr);
  try {
    GetOrdProp(&W, "Foo");
    FAIL();
  } catch (const EPropertyError& E) {
    EXPECT_STREQ(E.what(), "Property 'Foo' does not exist in TSampleComponent");
  }
  EXPECT_THROW(GetStrProp(&W, "Count"), EPropertyError);
  EXPECT_THROW(SetEnumProp(&W, "Shape", "ssHexagon"), EPropertyError);
  EXPECT_THROW(SetObjectProp(&W, "Font", nullptr), EPropertyError);  // read-only
  // A plain TComponent is an object but not of the class Link takes; the setter must not run, so
  // Link stays null.
  TComponent NotAWidget(nullptr);
  EXPECT_THROW(SetObjectProp(&W, "Link", &NotAWidget), EPropertyError);
  EXPECT_EQ(W.Link(), nullptr);
}

TEST(Rtti, DefaultsDecideWhatIsNotStored) {
  TSampleComponent W(nullptr);
  auto IsDefault = [&W](const char* Name) { return IsDefaultPropValue(&W, GetPropInfo(&W, Name)); };
  EXPECT_TRUE(IsDefault("Count"));
  EXPECT_TRUE(IsDefault("Enabled"));
  EXPECT_TRUE(IsDefault("Color"));
  EXPECT_TRUE(IsDefault("Caption"));
  EXPECT_TRUE(IsDefault("Ratio"));
  EXPECT_TRUE(IsDefault("OnClick"));
  W.SetCount(1);
  W.SetEnabled(false);
  W.SetCaption("x");
  W.SetRatio(0.1);
  EXPECT_FALSE(IsDefault("Count"));
  EXPECT_FALSE(IsDefault("Enabled"));
  EXPECT_FALSE(IsDefault("Caption"));
  EXPECT_FALSE(IsDefault("Ratio"));
  EXPECT_FALSE(IsStoredProp(&W, GetPropInfo(&W, "Name")));
}

TEST(Rtti, PublishedMethodsBindToTheInstance) {
  TSampleForm Root(nullptr);
  // Found in lower case, yet M->Name keeps the declared spelling, which GetMethodProp returns
  // below as SampleClick.
  const TMethodInfo* M = TSampleForm::ClassInfo()->FindMethod("sampleclick");
  ASSERT_NE(M, nullptr);
  TMethod Method;
  Method.Code = M->Bind(&Root);
  Method.Data = &Root;
  Method.Name = M->Name;
  TSampleComponent W(nullptr);
  SetMethodProp(&W, "OnClick", Method);
  ASSERT_TRUE(W.OnClick.Assigned());
  W.OnClick(&W);
  // The click was fired on W but recorded in Root, with W as its sender: the handler ran on the
  // instance it was bound to.
  EXPECT_EQ(Root.Clicks, std::vector<TObject*>{&W});
  EXPECT_EQ(GetMethodProp(&W, "OnClick").Name, "SampleClick");
  // A handler of other parameters does not fit the event.
  EXPECT_THROW(SetMethodProp(&W, "OnValue", Method), EInvalidCast);
}

namespace {
// Publishes Size again with another default, as a descendant may.
class TBigFont : public TSampleFont {
  VCL_DECLARE_CLASS(TBigFont, TSampleFont)
 public:
  // Must agree with the Default(10) below. A default only says which value is left out when
  // storing; it sets nothing, so a reader gets 10 back only if the constructor makes it so.
  TBigFont() { SetSize(10); }
};
}  // namespace
VCL_IMPLEMENT_CLASS(TBigFont) {
  Published.Property("Size", &TBigFont::Size, &TBigFont::SetSize).Default(10);
}

TEST(Rtti, ARedeclaredPropertyKeepsItsPlace) {
  auto Props = GetPropList(TBigFont::ClassInfo());
  // Size replaces the inherited entry at index 1 instead of being added as a fourth, and brings
  // its own declaring class and default.
  ASSERT_EQ(Props.size(), 3u);
  EXPECT_EQ(Props[1]->Name, "Size");
  EXPECT_EQ(Props[1]->DeclaringClass, TBigFont::ClassInfo());
  EXPECT_EQ(Props[1]->Default, 10);
  TBigFont F;
  EXPECT_TRUE(IsDefaultPropValue(&F, Props[1]));
  // The reverse case: a property that is not declared again still names the ancestor that
  // published it.
  EXPECT_EQ(GetPropInfo(TSampleComponent::ClassInfo(), "tag")->DeclaringClass,
            TComponent::ClassInfo());
}
