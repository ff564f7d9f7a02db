// A design package for the tests: one component with a palette button, one
// without, their editors, and ActiveX exclusion.
#include "designide/ComponentPalette.h"
#include "designide/DesignEditors.h"
#include "vcl/Controls.h"
#include "vcl/Packages.h"

// Defines two components and two editors, then ties them together in one procedure,
// PkgReg::Register, which the package descriptor at the end lists by name and address. Both
// editors are bound to TPkgWidget; TPkgHidden gets neither.
class TPkgWidget : public TComponent {
  VCL_DECLARE_CLASS(TPkgWidget, TComponent)
 public:
  using TComponent::TComponent;
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value) { FSize = Value; }

 private:
  std::int32_t FSize = 1;
};
VCL_IMPLEMENT_CLASS(TPkgWidget) {
  // The accessors' type, std::int32_t, is also the type that the property editor below is
  // registered for; change the two together.
  Published.Property("Size", &TPkgWidget::Size, &TPkgWidget::SetSize);
}

class TPkgHidden : public TComponent {
  VCL_DECLARE_CLASS(TPkgHidden, TComponent)
 public:
  using TComponent::TComponent;
};
VCL_IMPLEMENT_CLASS(TPkgHidden) {}

class TPkgWidgetEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TPkgWidgetEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
  // With a count of 1 the sole verb index is 0, so GetVerb can ignore its argument.
  int GetVerbCount() override { return 1; }
  std::string GetVerb(int) override { return "Package verb"; }
  void ExecuteVerb(int) override {}
};
VCL_IMPLEMENT_CLASS(TPkgWidgetEditor) {}

// Adds no behaviour to TIntegerProperty: its own class identity is all that tells it from the base
// editor.
class TPkgSizeProperty : public TIntegerProperty {
  VCL_DECLARE_CLASS(TPkgSizeProperty, TIntegerProperty)
 public:
  using TIntegerProperty::TIntegerProperty;
};
VCL_IMPLEMENT_CLASS(TPkgSizeProperty) {}

namespace PkgReg {
void Register() {
  RegisterNoIcon({TPkgHidden::ClassInfo()});
  RegisterComponents("Package Page", {TPkgWidget::ClassInfo()});
  RegisterComponentEditor(TPkgWidget::ClassInfo(), ComponentEditorClassOf<TPkgWidgetEditor>());
  RegisterPropertyEditor(TypeInfo<std::int32_t>(), TPkgWidget::ClassInfo(), "",
                         PropertyEditorClassOf<TPkgSizeProperty>());
  // Both classes are listed, so TPkgWidget has a palette page and is still excluded.
  RegisterNonActiveX({TPkgHidden::ClassInfo(), TPkgWidget::ClassInfo()}, axrIncludeDescendants);
}
}  // namespace PkgReg

namespace {
constexpr const char* Requires[] = {"designide", "vcl"};
// The text and the address are separate: renaming Register means changing both.
constexpr TPackageRegistration Registrations[] = {{"PkgReg.Register", &PkgReg::Register}};
}  // namespace

VCL_PACKAGE(designidetestpkg, {
                                  .Kind = pkDesignTime,
                                  .Description = "Design-time interface test package",
                                  .Version = "1.0.0.0",
                                  .Requires = Requires,
                                  .Units = {},
                                  .Registrations = Registrations,
                                  .Resources = {},
                              });
