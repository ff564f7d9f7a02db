// The sample classes compiled into vynform, so that the bundled example form
// (examples/forms/every-value.dfm) can be read and checked without any
// package: one component with a published property of every kind the form
// format stores, an item class for its collection and a sub-object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"

VCL_ENUM(TSampleShape, std::uint8_t, ssCircle, ssSquare, ssTriangle)
VCL_ENUM(TSampleStyle, std::uint8_t, ssBold, ssItalic, ssUnderline)
VCL_SET_NAME(TSampleStyles, TSampleStyle);

class TSampleFont : public TPersistent {
  VCL_DECLARE_CLASS(TSampleFont, TPersistent)
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }
  TSampleStyles Style() const { return FStyle; }
  void SetStyle(TSampleStyles V) { FStyle = V; }

 private:
  std::string FName;
  // A font that nobody has set reads as size 10 with an empty name.
  std::int32_t FSize = 10;
  TSampleStyles FStyle;
};

class TSampleItem : public TCollectionItem {
  VCL_DECLARE_CLASS(TSampleItem, TCollectionItem)
 public:
  // An item hands its collection straight to TCollectionItem. There is no default constructor, so
  // code that creates items has to pass the collection.
  explicit TSampleItem(TCollection* C) : TCollectionItem(C) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t V) { FValue = V; }

 private:
  std::string FCaption;
  std::int32_t FValue = 0;
};

// Children nest through SetParentComponent, as controls do.
class TSampleComponent : public TComponent {
  VCL_DECLARE_CLASS(TSampleComponent, TComponent)
 public:
  explicit TSampleComponent(TComponent* AOwner);
  ~TSampleComponent() override;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t V) { FCount = V; }
  std::int64_t Total() const { return FTotal; }
  void SetTotal(std::int64_t V) { FTotal = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  float Scale() const { return FScale; }
  void SetScale(float V) { FScale = V; }
  long double Precise() const { return FPrecise; }
  void SetPrecise(long double V) { FPrecise = V; }
  long double Price() const { return FPrice; }
  void SetPrice(long double V) { FPrice = V; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TSampleShape Shape() const { return FShape; }
  void SetShape(TSampleShape V) { FShape = V; }
  // Font, Lines and Items hand out plain pointers to objects that this component owns: callers
  // edit them in place and must not free them or keep them past the component's life.
  TSampleFont* Font() const { return FFont.get(); }
  TStrings* Lines() const { return FLines.get(); }
  TCollection* Items() const { return FItems.get(); }
  TSampleComponent* Link() const { return FLink; }
  void SetLink(TSampleComponent* V);
  TNotifyEvent OnClick;

  // The answer is true even while FParent is still null, so a caller must be ready for
  // GetParentComponent to return nullptr.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;

 private:
  std::int32_t FCount = 0;
  std::int64_t FTotal = 0;
  double FRatio = 0;
  float FScale = 0;
  // Precise and Price share the C++ type long double, so the type alone cannot tell the two kinds
  // of property apart.
  long double FPrecise = 0;
  long double FPrice = 0;
  std::string FCaption;
  bool FEnabled = true;
  TSampleShape FShape = ssCircle;
  // The three sub-objects belong to the component. Unless reset earlier they are freed after the
  // destructor's body has run, in reverse order: FItems, FLines, FFont.
  std::unique_ptr<TSampleFont> FFont;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TOwnedCollection> FItems;
  // FLink, FParent and the entries of FChildren are plain pointers: destroying these fields frees
  // none of the components they point to.
  TSampleComponent* FLink = nullptr;
  TSampleComponent* FParent = nullptr;
  std::vector<TSampleComponent*> FChildren;
  // Unlike the other stored values of the class, this string has no public getter or setter.
  std::string FIcon;
};

// A root that yields its parentless components, for files whose root class
// vynform does not know.
class TSampleForm : public TComponent {
  // The class adds no fields, so it keeps no child list of its own as TSampleComponent does.
  VCL_DECLARE_CLASS(TSampleForm, TComponent)
 public:
  explicit TSampleForm(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
};

// main calls this before it runs a command, because check looks the root class up by name with
// GetClass and falls back to TForm when the name is unknown.
void RegisterFormSamples();
