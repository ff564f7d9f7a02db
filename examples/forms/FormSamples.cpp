/*
 * Defines persistent classes, a component and a form whose published properties, events and
 * methods cover the kinds of value a form stream can hold. When a form is read, components get
 * their parent through SetParentComponent, their binary data through DefineProperties and a final
 * Loaded call, and they note the state flags they saw. When it is written, the two GetChildren
 * methods divide the tree between nested and top-level components. RegisterFormSamples must run
 * before a stream that names these classes is read.
 */
#include "FormSamples.h"

#include <algorithm>

#include "vcl/ComponentLinks.h"
#include "vcl/Filer.h"

VCL_IMPLEMENT_CLASS(TSampleFont) {
  Published.Property("Name", &TSampleFont::Name, &TSampleFont::SetName);
  Published.Property("Size", &TSampleFont::Size, &TSampleFont::SetSize).Default(8);
  Published.Property("Style", &TSampleFont::Style, &TSampleFont::SetStyle).Default(TSampleStyles{});
}

// Copies the fields directly, past the setters. Null or a source of another class fails the cast
// and goes to the inherited Assign.
void TSampleFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TSampleFont*>(Source)) {
    FName = F->FName;
    FSize = F->FSize;
    FStyle = F->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TSampleItem) {
  Published.Property("Caption", &TSampleItem::Caption, &TSampleItem::SetCaption);
  Published.Property("Value", &TSampleItem::Value, &TSampleItem::SetValue).Default(0);
}

void TSampleItem::Assign(TPersistent* Source) {
  if (auto* I = dynamic_cast<TSampleItem*>(Source)) {
    FCaption = I->FCaption;
    FValue = I->FValue;
    return;
  }
  TCollectionItem::Assign(Source);
}

namespace {
struct TSampleColorName {
  std::uint32_t Value;
  const char* Name;
};
// Searched by value and by name, so both columns must stay unique; the first match wins.
constexpr TSampleColorName SampleColors[] = {{0x000000, "clBlack"},
                                             {0xFFFFFF, "clWhite"},
                                             {0x0000FF, "clRed"}};
}  // namespace

// The description is built on the first call and lives until the program exits, so callers may
// keep the pointer but must not free it.
PTypeInfo SampleColorTypeInfo() {
  static const std::unique_ptr<TTypeInfo> Info = [] {
    auto I = std::make_unique<TTypeInfo>();
    I->Kind = tkInteger;
    I->Name = "TSampleColor";
    I->OrdType = otULong;
    I->MinValue = 0;
    I->MaxValue = UINT32_MAX;
    // 0x0000FF gives clRed, as red is the low byte; a value outside the table, such as 0x123456,
    // returns false and leaves Ident untouched.
    I->IntToIdent = [](std::int64_t V, std::string& Ident) {
      for (const auto& C : SampleColors)
        if (C.Value == V) {
          Ident = C.Name;
          return true;
        }
      return false;
    };
    I->IdentToInt = [](const std::string& Ident, std::int64_t& V) {
      for (const auto& C : SampleColors)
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

VCL_IMPLEMENT_CLASS(TSampleComponent) {
  // A default tells the writer which value to leave out and does not set the field, so it has to
  // equal the field's initial value.
  Published.Property("Count", &TSampleComponent::Count, &TSampleComponent::SetCount).Default(0);
  Published.Property("Total", &TSampleComponent::Total, &TSampleComponent::SetTotal).Default(0);
  Published
      .Property("Color", SampleColorTypeInfo(), &TSampleComponent::Color, &TSampleComponent::SetColor)
      .Default(0xFFFFFF);
  Published.Property("Ratio", &TSampleComponent::Ratio, &TSampleComponent::SetRatio);
  Published.Property("Scale", &TSampleComponent::Scale, &TSampleComponent::SetScale);
  Published.Property("Precise", &TSampleComponent::Precise, &TSampleComponent::SetPrecise);
  Published.Property("Price", vcl_detail::FloatTypeInfo(ftCurr), &TSampleComponent::Price,
                     &TSampleComponent::SetPrice);
  Published.Property("Caption", &TSampleComponent::Caption, &TSampleComponent::SetCaption);
  Published.Property("Enabled", &TSampleComponent::Enabled, &TSampleComponent::SetEnabled)
      .Default(true);
  Published.Property("Shape", &TSampleComponent::Shape, &TSampleComponent::SetShape)
      .Default(ssCircle);
  Published.Property("Style", &TSampleComponent::Style, &TSampleComponent::SetStyle)
      .Default(TSampleStyles{});
  // These three have no setter: the component owns the objects, and reading fills them in place.
  Published.Property("Font", &TSampleComponent::Font);
  Published.Property("Lines", &TSampleComponent::Lines);
  Published.Property("Items", &TSampleComponent::Items);
  Published.Property("Link", &TSampleComponent::Link, &TSampleComponent::SetLink);
  Published.Field("OnClick", &TSampleComponent::OnClick);
  Published.Field("OnValue", &TSampleComponent::OnValue);
}

TSampleComponent::TSampleComponent(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(std::make_unique<TSampleFont>()),
      FLines(std::make_unique<TStringList>()),
      FItems(std::make_unique<TOwnedCollection>(this, TSampleItem::ClassInfo())) {}

// The loop takes the last child afresh each time because a freed child erases itself from
// FChildren, which would invalidate an iterator.
TSampleComponent::~TSampleComponent() {
  // Children go with their parent, as windowed controls do.
  while (!FChildren.empty()) FChildren.back()->Free();
  // This removal is what lets the parent's loop end: with children A and B, freeing B leaves A,
  // and freeing A leaves none.
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
}

void TSampleComponent::SetLink(TSampleComponent* V) { SetWatchedComponent(this, FLink, V); }

void TSampleComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Keeps FLink from dangling once the linked component is destroyed.
  if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
}

// A null or a parent of another class leaves the component without a parent, so the form then
// lists it itself.
void TSampleComponent::SetParentComponent(TComponent* Value) {
  auto* NewParent = dynamic_cast<TSampleComponent*>(Value);
  // Setting the same parent again must not move the child to the end of the list.
  if (FParent == NewParent) return;
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
  FParent = NewParent;
  if (FParent) FParent->FChildren.push_back(this);
}

// Passes on only children owned by Root; the order of FChildren is the order in which they are
// reported.
void TSampleComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (TSampleComponent* Child : FChildren)
    if (Child->Owner() == Root) Proc(Child);
}

void TSampleComponent::ReadState(TReader* Reader) {
  ReadingSeenInReadState = ComponentState().Contains(csReading);
  TComponent::ReadState(Reader);
}

void TSampleComponent::Loaded() {
  // Read before the inherited call, which in the VCL takes csLoading out of the state.
  LoadingSeenInLoaded = ComponentState().Contains(csLoading);
  ++LoadedCount;
  TComponent::Loaded();
}

void TSampleComponent::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // The last argument says whether there is data, so an empty Icon is not written. Reading resizes
  // Icon to the stream first, replacing the old bytes.
  Filer->DefineBinaryProperty(
      "Icon",
      [this](TStream* S) {
        Icon.resize(static_cast<std::size_t>(S->Size()));
        S->ReadBuffer(Icon.data(), Icon.size());
      },
      [this](TStream* S) { S->WriteBuffer(Icon.data(), Icon.size()); }, !Icon.empty());
}

VCL_IMPLEMENT_CLASS(TSampleForm) {
  Published.Method("SampleClick", &TSampleForm::SampleClick);
  Published.Method("SampleValue", &TSampleForm::SampleValue);
}

// Takes only components without a parent, since the others are reported by their parent and would
// otherwise be written twice.
void TSampleForm::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (int I = 0; I < ComponentCount(); ++I)
    if (!Components(I)->GetParentComponent()) Proc(Components(I));
}

void RegisterFormSamples() {
  RegisterClasses(
      {TSampleForm::ClassInfo(), TSampleComponent::ClassInfo(), TDataModule::ClassInfo()});
}
