// The classes of FormTestClasses.h, and the checks of their own plumbing.
#include <algorithm>

#include <gtest/gtest.h>

#include "FormTestClasses.h"
#include "vcl/Filer.h"

VCL_IMPLEMENT_CLASS(TTestFont) {
  Published.Property("Name", &TTestFont::Name, &TTestFont::SetName);
  Published.Property("Size", &TTestFont::Size, &TTestFont::SetSize).Default(8);
  Published.Property("Style", &TTestFont::Style, &TTestFont::SetStyle).Default(TTestOptions{});
}

void TTestFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TTestFont*>(Source)) {
    FName = F->FName;
    FSize = F->FSize;
    FStyle = F->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TTestItem) {
  Published.Property("Caption", &TTestItem::Caption, &TTestItem::SetCaption);
  Published.Property("Value", &TTestItem::Value, &TTestItem::SetValue).Default(0);
}

void TTestItem::Assign(TPersistent* Source) {
  if (auto* I = dynamic_cast<TTestItem*>(Source)) {
    FCaption = I->FCaption;
    FValue = I->FValue;
    return;
  }
  TCollectionItem::Assign(Source);
}

namespace {
struct TTestColorName {
  std::uint32_t Value;
  const char* Name;
};
constexpr TTestColorName TestColors[] = {{0x000000, "clBlack"}, {0xFFFFFF, "clWhite"}, {0x0000FF, "clRed"}};
}  // namespace

PTypeInfo TestColorTypeInfo() {
  static const std::unique_ptr<TTypeInfo> Info = [] {
    auto I = std::make_unique<TTypeInfo>();
    I->Kind = tkInteger;
    I->Name = "TTestColor";
    I->OrdType = otULong;
    I->MinValue = 0;
    I->MaxValue = UINT32_MAX;
    I->IntToIdent = [](std::int64_t V, std::string& Ident) {
      for (const auto& C : TestColors)
        if (C.Value == V) {
          Ident = C.Name;
          return true;
        }
      return false;
    };
    I->IdentToInt = [](const std::string& Ident, std::int64_t& V) {
      for (const auto& C : TestColors)
        if (SameText(C.Name, Ident)) {
          V = C.Value;
          return true;
        }
      return false;
    };
    return I;
  }();
  return Info.get();
}

VCL_IMPLEMENT_CLASS(TTestWidget) {
  Published.Property("Count", &TTestWidget::Count, &TTestWidget::SetCount).Default(0);
  Published.Property("Big", &TTestWidget::Big, &TTestWidget::SetBig).Default(0);
  Published.Property("Color", TestColorTypeInfo(), &TTestWidget::Color, &TTestWidget::SetColor)
      .Default(0xFFFFFF);
  Published.Property("Ratio", &TTestWidget::Ratio, &TTestWidget::SetRatio);
  Published.Property("Scale", &TTestWidget::Scale, &TTestWidget::SetScale);
  Published.Property("Precise", &TTestWidget::Precise, &TTestWidget::SetPrecise);
  Published.Property("Caption", &TTestWidget::Caption, &TTestWidget::SetCaption);
  Published.Property("Enabled", &TTestWidget::Enabled, &TTestWidget::SetEnabled).Default(true);
  Published.Property("Shape", &TTestWidget::Shape, &TTestWidget::SetShape).Default(tsCircle);
  Published.Property("Options", &TTestWidget::Options, &TTestWidget::SetOptions)
      .Default(TTestOptions{});
  Published.Property("Font", &TTestWidget::Font);
  Published.Property("Lines", &TTestWidget::Lines);
  Published.Property("Items", &TTestWidget::Items);
  Published.Property("Buddy", &TTestWidget::Buddy, &TTestWidget::SetBuddy);
  Published.Field("OnClick", &TTestWidget::OnClick);
  Published.Field("OnValue", &TTestWidget::OnValue);
}

TTestWidget::TTestWidget(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(std::make_unique<TTestFont>()),
      FLines(std::make_unique<TStringList>()),
      FItems(std::make_unique<TOwnedCollection>(this, TTestItem::ClassInfo())) {}

TTestWidget::~TTestWidget() {
  // Children go with their parent, as windowed controls do.
  while (!FChildren.empty()) FChildren.back()->Free();
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
}

void TTestWidget::SetBuddy(TTestWidget* V) {
  if (FBuddy == V) return;
  if (FBuddy) FBuddy->RemoveFreeNotification(this);
  FBuddy = V;
  if (V) V->FreeNotification(this);
}

void TTestWidget::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
}

void TTestWidget::SetParentComponent(TComponent* Value) {
  auto* NewParent = dynamic_cast<TTestWidget*>(Value);
  if (FParent == NewParent) return;
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
  FParent = NewParent;
  if (FParent) FParent->FChildren.push_back(this);
}

void TTestWidget::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (TTestWidget* Child : FChildren)
    if (Child->Owner() == Root) Proc(Child);
}

void TTestWidget::ReadState(TReader* Reader) {
  ReadingSeenInReadState = ComponentState().Contains(csReading);
  TComponent::ReadState(Reader);
}

void TTestWidget::Loaded() {
  LoadingSeenInLoaded = ComponentState().Contains(csLoading);
  ++LoadedCount;
  TComponent::Loaded();
}

void TTestWidget::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Blob",
      [this](TStream* S) {
        Blob.resize(static_cast<std::size_t>(S->Size()));
        S->ReadBuffer(Blob.data(), Blob.size());
      },
      [this](TStream* S) { S->WriteBuffer(Blob.data(), Blob.size()); }, !Blob.empty());
}

VCL_IMPLEMENT_CLASS(TTestRoot) {
  Published.Method("WidgetClick", &TTestRoot::WidgetClick);
  Published.Method("WidgetValue", &TTestRoot::WidgetValue);
}

void TTestRoot::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (int I = 0; I < ComponentCount(); ++I)
    if (!Components(I)->GetParentComponent()) Proc(Components(I));
}

void RegisterTestClasses() {
  RegisterClasses({TTestRoot::ClassInfo(), TTestWidget::ClassInfo(), TDataModule::ClassInfo()});
}

TEST(SampleClasses, WidgetPublishesItsPropertiesAfterTheComponentOnes) {
  std::vector<std::string> Names;
  for (PPropInfo P : TTestWidget::ClassInfo()->Properties()) Names.push_back(P->Name);
  std::vector<std::string> Expected{"Name",    "Tag",     "Count",   "Big",     "Color",
                                    "Ratio",   "Scale",   "Precise", "Caption", "Enabled",
                                    "Shape",   "Options", "Font",    "Lines",   "Items",
                                    "Buddy",   "OnClick", "OnValue"};
  EXPECT_EQ(Names, Expected);
}
