/*
 * Publishes the properties of a few sample classes, so that the form reader and writer can handle
 * them, and implements the component and form that tie them together. A component holds a font,
 * lines and items of its own, a link to another component that it does not own, and a list of
 * children. Parent and child lists change only through SetParentComponent, which GetChildren then
 * follows when a form is written. RegisterFormSamples has to run before a form naming these
 * classes is read.
 */
#include "FormSamples.h"

#include <algorithm>

#include "vcl/Filer.h"

VCL_IMPLEMENT_CLASS(TSampleFont) {
  Published.Property("Name", &TSampleFont::Name, &TSampleFont::SetName);
  // A value equal to its default is left out of a written form, so the default has to match what a
  // new object starts with.
  Published.Property("Size", &TSampleFont::Size, &TSampleFont::SetSize).Default(10);
  Published.Property("Style", &TSampleFont::Style, &TSampleFont::SetStyle).Default(TSampleStyles{});
}

VCL_IMPLEMENT_CLASS(TSampleItem) {
  Published.Property("Caption", &TSampleItem::Caption, &TSampleItem::SetCaption);
  Published.Property("Value", &TSampleItem::Value, &TSampleItem::SetValue).Default(0);
}

VCL_IMPLEMENT_CLASS(TSampleComponent) {
  Published.Property("Count", &TSampleComponent::Count, &TSampleComponent::SetCount).Default(0);
  Published.Property("Total", &TSampleComponent::Total, &TSampleComponent::SetTotal).Default(0);
  Published.Property("Ratio", &TSampleComponent::Ratio, &TSampleComponent::SetRatio);
  Published.Property("Scale", &TSampleComponent::Scale, &TSampleComponent::SetScale);
  Published.Property("Precise", &TSampleComponent::Precise, &TSampleComponent::SetPrecise);
  // The type is given explicitly because a floating-point getter alone does not mark the property
  // as currency.
  Published.Property("Price", vcl_detail::FloatTypeInfo(ftCurr), &TSampleComponent::Price,
                     &TSampleComponent::SetPrice);
  Published.Property("Caption", &TSampleComponent::Caption, &TSampleComponent::SetCaption);
  Published.Property("Enabled", &TSampleComponent::Enabled, &TSampleComponent::SetEnabled)
      .Default(true);
  Published.Property("Shape", &TSampleComponent::Shape, &TSampleComponent::SetShape)
      .Default(ssCircle);
  // Font, Lines and Items have no setter: the constructor creates them, and a reader fills the
  // existing objects.
  Published.Property("Font", &TSampleComponent::Font);
  Published.Property("Lines", &TSampleComponent::Lines);
  Published.Property("Items", &TSampleComponent::Items);
  Published.Property("Link", &TSampleComponent::Link, &TSampleComponent::SetLink);
  Published.Field("OnClick", &TSampleComponent::OnClick);
}

TSampleComponent::TSampleComponent(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(std::make_unique<TSampleFont>()),
      FLines(std::make_unique<TStringList>()),
      FItems(std::make_unique<TOwnedCollection>(this, TSampleItem::ClassInfo())) {}

// Freeing a child runs this destructor for it, and its SetParentComponent(nullptr) takes it out of
// FChildren, so the loop ends. Taking the last one each time leaves no iterator to go stale.
TSampleComponent::~TSampleComponent() {
  while (!FChildren.empty()) FChildren.back()->Free();
  SetParentComponent(nullptr);
}

// The notification tells this component when the linked one is destroyed, so it is withdrawn from
// the old link before the new one is stored.
void TSampleComponent::SetLink(TSampleComponent* V) {
  if (FLink == V) return;
  if (FLink) FLink->RemoveFreeNotification(this);
  FLink = V;
  if (V) V->FreeNotification(this);
}

void TSampleComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Clears the link without SetLink, since the linked component is already going away.
  if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
}

void TSampleComponent::SetParentComponent(TComponent* Value) {
  // A value of another class casts to null and so means no parent.
  auto* NewParent = dynamic_cast<TSampleComponent*>(Value);
  if (FParent == NewParent) return;
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
  FParent = NewParent;
  if (FParent) FParent->FChildren.push_back(this);
}

void TSampleComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (TSampleComponent* Child : FChildren)
    if (Child->Owner() == Root) Proc(Child);
}

void TSampleComponent::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // The last argument says whether there is anything to write; an empty icon leaves no entry.
  Filer->DefineBinaryProperty(
      "Icon", [this](TStream* S) { FIcon = S->ReadRest(); },
      [this](TStream* S) { S->WriteString(FIcon); }, !FIcon.empty());
}

VCL_IMPLEMENT_CLASS(TSampleForm) {}

void TSampleForm::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  // A component with a parent is skipped, since that parent passes it on.
  for (int I = 0; I < ComponentCount(); ++I)
    if (!Components(I)->GetParentComponent()) Proc(Components(I));
}

void RegisterFormSamples() {
  RegisterClasses({TSampleForm::ClassInfo(), TSampleComponent::ClassInfo(), TDataModule::ClassInfo()});
}
