// The sample classes of the example form examples/forms/every-value.dfm: one
// component with a published property of every kind the form format stores,
// an item class for its collection, a sub-object and a form root. vynform
// compiles them in, so that the example reads without any package; the
// component-model tests and the form benchmark use the same set, which is
// why the component also counts what the reader did to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"

VCL_ENUM(TSampleShape, std::uint8_t, ssCircle, ssSquare, ssTriangle)
VCL_ENUM(TSampleStyle, std::uint8_t, ssBold, ssItalic, ssUnderline, ssStrikeOut)
VCL_SET_NAME(TSampleStyles, TSampleStyle);
VCL_DECLARE_EVENT(TSampleValueEvent, TObject*, int&);

// A colour-like integer type written as an identifier where one fits
// (clBlack, clWhite, clRed).
PTypeInfo SampleColorTypeInfo();

// A non-component sub-object, written as Font.Name, Font.Size, ...
class TSampleFont : public TPersistent {
  VCL_DECLARE_CLASS(TSampleFont, TPersistent)
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }
  TSampleStyles Style() const { return FStyle; }
  void SetStyle(TSampleStyles V) { FStyle = V; }
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
  std::int32_t FSize = 8;
  TSampleStyles FStyle;
};

class TSampleItem : public TCollectionItem {
  VCL_DECLARE_CLASS(TSampleItem, TCollectionItem)
 public:
  explicit TSampleItem(TCollection* C) : TCollectionItem(C) {}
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
// controls have (children nest through SetParentComponent and go with their
// parent) and a binary defined property "Icon".
class TSampleComponent : public TComponent {
  VCL_DECLARE_CLASS(TSampleComponent, TComponent)
 public:
  explicit TSampleComponent(TComponent* AOwner);
  ~TSampleComponent() override;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t V) { FCount = V; }
  std::int64_t Total() const { return FTotal; }
  void SetTotal(std::int64_t V) { FTotal = V; }
  std::uint32_t Color() const { return FColor; }
  void SetColor(std::uint32_t V) { FColor = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  float Scale() const { return FScale; }
  void SetScale(float V) { FScale = V; }
  long double Precise() const { return FPrecise; }
  void SetPrecise(long double V) { FPrecise = V; }
  long double Price() const { return FPrice; }  // a currency
  void SetPrice(long double V) { FPrice = V; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TSampleShape Shape() const { return FShape; }
  void SetShape(TSampleShape V) { FShape = V; }
  TSampleStyles Style() const { return FStyle; }
  void SetStyle(TSampleStyles V) { FStyle = V; }
  TSampleFont* Font() const { return FFont.get(); }
  TStrings* Lines() const { return FLines.get(); }
  TCollection* Items() const { return FItems.get(); }
  TSampleComponent* Link() const { return FLink; }
  void SetLink(TSampleComponent* V);
  TNotifyEvent OnClick;
  TSampleValueEvent OnValue;

  std::vector<std::uint8_t> Icon;  // the binary defined property

  // What the reader did, for the tests to check.
  int LoadedCount = 0;
  bool LoadingSeenInLoaded = false;
  bool ReadingSeenInReadState = false;

  TSampleComponent* Parent() const { return FParent; }
  const std::vector<TSampleComponent*>& Children() const { return FChildren; }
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
  std::int64_t FTotal = 0;
  std::uint32_t FColor = 0xFFFFFF;
  double FRatio = 0;
  float FScale = 0;
  long double FPrecise = 0;
  long double FPrice = 0;
  std::string FCaption;
  bool FEnabled = true;
  TSampleShape FShape = ssCircle;
  TSampleStyles FStyle;
  std::unique_ptr<TSampleFont> FFont;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TOwnedCollection> FItems;
  TSampleComponent* FLink = nullptr;
  TSampleComponent* FParent = nullptr;
  std::vector<TSampleComponent*> FChildren;
};

// A form root: yields its parentless components as children and publishes
// the handlers that events stored by name bind to. vynform reads a file whose
// root class it does not know into one.
class TSampleForm : public TComponent {
  VCL_DECLARE_CLASS(TSampleForm, TComponent)
 public:
  explicit TSampleForm(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void SampleClick(TObject* Sender) { Clicks.push_back(Sender); }
  void SampleValue(TObject*, int& V) { V = 42; }
  std::vector<TObject*> Clicks;
};

// Registers TSampleForm, TSampleComponent and TDataModule (tests reset the
// registry around themselves).
void RegisterFormSamples();
