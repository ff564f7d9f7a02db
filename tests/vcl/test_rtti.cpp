// Type information: property tables, access by name, defaults and methods.
#include <gtest/gtest.h>

#include "FormTestClasses.h"

TEST(Rtti, KindsOfTheBuiltInTypes) {
  EXPECT_EQ(TypeInfoOf<std::int32_t>()->Kind, tkInteger);
  EXPECT_EQ(TypeInfoOf<std::int64_t>()->Kind, tkInt64);
  EXPECT_EQ(TypeInfoOf<bool>()->Kind, tkEnumeration);
  EXPECT_EQ(TypeInfoOf<bool>()->EnumName(1), "True");
  EXPECT_EQ(TypeInfoOf<float>()->FloatType, ftSingle);
  EXPECT_EQ(TypeInfoOf<long double>()->FloatType, ftExtended);
  EXPECT_EQ(TypeInfoOf<std::string>()->Kind, tkUString);
  EXPECT_EQ(TypeInfoOf<TTestShape>()->Name, "TTestShape");
  EXPECT_EQ(TypeInfoOf<TTestShape>()->EnumNames,
            (std::vector<std::string>{"tsCircle", "tsSquare", "tsTriangle"}));
  EXPECT_EQ(TypeInfoOf<TTestOptions>()->Kind, tkSet);
  EXPECT_EQ(TypeInfoOf<TTestOptions>()->Name, "TTestOptions");
  EXPECT_EQ(TypeInfoOf<TTestOptions>()->CompType, TypeInfoOf<TTestOption>());
  EXPECT_EQ(TypeInfoOf<TNotifyEvent>()->Kind, tkMethod);
  EXPECT_EQ(TypeInfoOf<TTestWidget*>(), TTestWidget::ClassInfo());
}

TEST(Rtti, EnumerationNamesAreFoundIgnoringCase) {
  PTypeInfo T = TypeInfoOf<TTestShape>();
  EXPECT_EQ(GetEnumValue(T, "TSSQUARE"), 1);
  EXPECT_EQ(GetEnumValue(T, "tsHexagon"), -1);
  EXPECT_EQ(GetEnumName(T, 2), "tsTriangle");
  EXPECT_EQ(GetEnumName(T, 9), "");
}

TEST(Rtti, PropertiesAreReadAndWrittenByName) {
  TTestWidget W(nullptr);
  SetOrdProp(&W, "count", 7);
  EXPECT_EQ(W.Count(), 7);
  SetInt64Prop(&W, "Big", INT64_C(1) << 40);
  EXPECT_EQ(GetInt64Prop(&W, "Big"), INT64_C(1) << 40);
  SetEnumProp(&W, "Shape", "tsTriangle");
  EXPECT_EQ(W.Shape(), tsTriangle);
  EXPECT_EQ(GetEnumProp(&W, "Shape"), "tsTriangle");
  SetSetProp(&W, "Options", "[toBold,toStrike]");
  EXPECT_EQ(W.Options(), (TTestOptions{toBold, toStrike}));
  EXPECT_EQ(GetSetProp(&W, "Options"), "[toBold,toStrike]");
  SetFloatProp(&W, "Ratio", 0.5L);
  EXPECT_EQ(W.Ratio(), 0.5);
  SetStrProp(&W, "Caption", "Sales");
  EXPECT_EQ(GetStrProp(&W, "Caption"), "Sales");
  EXPECT_EQ(GetObjectProp(&W, "Font"), W.Font());
  TTestWidget Other(nullptr);
  SetObjectProp(&W, "Buddy", &Other);
  EXPECT_EQ(W.Buddy(), &Other);
  W.SetBuddy(nullptr);
}

TEST(Rtti, WrongNamesKindsAndClassesAreRefused) {
  TTestWidget W(nullptr);
  try {
    GetOrdProp(&W, "Foo");
    FAIL();
  } catch (const EPropertyError& E) {
    EXPECT_STREQ(E.what(), "Property 'Foo' does not exist in TTestWidget");
  }
  EXPECT_THROW(GetStrProp(&W, "Count"), EPropertyError);
  EXPECT_THROW(SetEnumProp(&W, "Shape", "tsHexagon"), EPropertyError);
  EXPECT_THROW(SetObjectProp(&W, "Font", nullptr), EPropertyError);  // read-only
  TComponent NotAWidget(nullptr);
  EXPECT_THROW(SetObjectProp(&W, "Buddy", &NotAWidget), EPropertyError);
  EXPECT_EQ(W.Buddy(), nullptr);
}

TEST(Rtti, DefaultsDecideWhatIsNotStored) {
  TTestWidget W(nullptr);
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
  TTestRoot Root(nullptr);
  const TMethodInfo* M = TTestRoot::ClassInfo()->FindMethod("widgetclick");
  ASSERT_NE(M, nullptr);
  TMethod Method;
  Method.Code = M->Bind(&Root);
  Method.Data = &Root;
  Method.Name = M->Name;
  TTestWidget W(nullptr);
  SetMethodProp(&W, "OnClick", Method);
  ASSERT_TRUE(W.OnClick.Assigned());
  W.OnClick(&W);
  EXPECT_EQ(Root.Clicks, std::vector<TObject*>{&W});
  EXPECT_EQ(GetMethodProp(&W, "OnClick").Name, "WidgetClick");
  // A handler of other parameters does not fit the event.
  EXPECT_THROW(SetMethodProp(&W, "OnValue", Method), EInvalidCast);
}

namespace {
// Publishes Size again with another default, as a descendant may.
class TBigFont : public TTestFont {
  VCL_DECLARE_CLASS(TBigFont, TTestFont)
 public:
  TBigFont() { SetSize(10); }
};
}  // namespace
VCL_IMPLEMENT_CLASS(TBigFont) { Published.Property("Size", &TBigFont::Size, &TBigFont::SetSize).Default(10); }

TEST(Rtti, ARedeclaredPropertyKeepsItsPlace) {
  auto Props = GetPropList(TBigFont::ClassInfo());
  ASSERT_EQ(Props.size(), 3u);
  EXPECT_EQ(Props[1]->Name, "Size");
  EXPECT_EQ(Props[1]->DeclaringClass, TBigFont::ClassInfo());
  EXPECT_EQ(Props[1]->Default, 10);
  TBigFont F;
  EXPECT_TRUE(IsDefaultPropValue(&F, Props[1]));
  EXPECT_EQ(GetPropInfo(TTestWidget::ClassInfo(), "tag")->DeclaringClass, TComponent::ClassInfo());
}
