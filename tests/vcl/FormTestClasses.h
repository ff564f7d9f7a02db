// A small class set that exercises every kind of published property, for the
// component-model and form-file tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"

VCL_ENUM(TTestShape, std::uint8_t, tsCircle, tsSquare, tsTriangle)
VCL_ENUM(TTestOption, std::uint8_t, toBold, toItalic, toUnderline, toStrike)
VCL_SET_NAME(TTestOptions, TTestOption);
VCL_DECLARE_EVENT(TTestValueEvent, TObject*, int&);

// A non-component sub-object, written as Font.Name, Font.Size, ...
class TTestFont : public TPersistent {
  VCL_DECLARE_CLASS(TTestFont, TPersistent)
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }
  TTestOptions Style() const { return FStyle; }
  void SetStyle(TTestOptions V) { FStyle = V; }
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
  std::int32_t FSize = 8;
  TTestOptions FStyle;
};

class TTestItem : public TCollectionItem {
  VCL_DECLARE_CLASS(TTestItem, TCollectionItem)
 public:
  explicit TTestItem(TCollection* C) : TCollectionItem(C) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t V) { FValue = V; }
  void Assign(TPersistent* Source) override;

 private:
  std::string FCaption;
  std::int32_t FValue = 0;
};

// A component with a property of every kind, a parent/child relation like
// controls have, and a binary defined property "Blob".
class TTestWidget : public TComponent {
  VCL_DECLARE_CLASS(TTestWidget, TComponent)
 public:
  explicit TTestWidget(TComponent* AOwner);
  ~TTestWidget() override;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t V) { FCount = V; }
  std::int64_t Big() const { return FBig; }
  void SetBig(std::int64_t V) { FBig = V; }
  std::uint32_t Color() const { return FColor; }
  void SetColor(std::uint32_t V) { FColor = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  float Scale() const { return FScale; }
  void SetScale(float V) { FScale = V; }
  long double Precise() const { return FPrecise; }
  void SetPrecise(long double V) { FPrecise = V; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TTestShape Shape() const { return FShape; }
  void SetShape(TTestShape V) { FShape = V; }
  TTestOptions Options() const { return FOptions; }
  void SetOptions(TTestOptions V) { FOptions = V; }
  TTestFont* Font() const { return FFont.get(); }
  TStrings* Lines() const { return FLines.get(); }
  TCollection* Items() const { return FItems.get(); }
  TTestWidget* Buddy() const { return FBuddy; }
  void SetBuddy(TTestWidget* V);
  TNotifyEvent OnClick;
  TTestValueEvent OnValue;

  std::vector<std::uint8_t> Blob;
  int LoadedCount = 0;
  bool LoadingSeenInLoaded = false;
  bool ReadingSeenInReadState = false;

  // Parent/child as controls have it.
  TTestWidget* ParentWidget() const { return FParent; }
  const std::vector<TTestWidget*>& Children() const { return FChildren; }
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void ReadState(TReader* Reader) override;
  void Loaded() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;

 private:
  std::int32_t FCount = 0;
  std::int64_t FBig = 0;
  std::uint32_t FColor = 0xFFFFFF;
  double FRatio = 0;
  float FScale = 0;
  long double FPrecise = 0;
  std::string FCaption;
  bool FEnabled = true;
  TTestShape FShape = tsCircle;
  TTestOptions FOptions;
  std::unique_ptr<TTestFont> FFont;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TOwnedCollection> FItems;
  TTestWidget* FBuddy = nullptr;
  TTestWidget* FParent = nullptr;
  std::vector<TTestWidget*> FChildren;
};

// A colour-like integer type written as an identifier where one fits.
PTypeInfo TestColorTypeInfo();

// A form root: yields its parentless components as children and publishes
// the handlers that events stored by name bind to.
class TTestRoot : public TComponent {
  VCL_DECLARE_CLASS(TTestRoot, TComponent)
 public:
  explicit TTestRoot(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void WidgetClick(TObject* Sender) { Clicks.push_back(Sender); }
  void WidgetValue(TObject*, int& V) { V = 42; }
  std::vector<TObject*> Clicks;
};

// Registers the classes above (tests reset the registry around themselves).
void RegisterTestClasses();
