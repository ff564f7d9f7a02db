/*
 * Holds one process-wide record of the component classes registered for design time: palette pages
 * with their buttons, classes without an icon, and non-ActiveX marks. RegisterPackage names a
 * package as the current module and runs its registration procedures; the registrar handed over by
 * InstallDesignRegistrar receives lists of classes, checks a whole list first, then stores each
 * class with the current module. UnregisterModulePalette later finds a module's entries by that
 * stamp. The Get functions return copies, so a caller's list does not follow later registrations.
 */
#include "designide/ComponentPalette.h"

#include <algorithm>

#include "PaletteRegistry.h"
#include "vcl/Packages.h"
#include "vclinternal/ScopeGuard.h"

namespace {

// A class has at most one button over all pages and at most one NoIcon entry, but may stand in
// NonActiveX several times. Pages keep the order in which they were first needed.
struct TPalette {
  std::vector<TPalettePage> Pages;
  std::vector<TPaletteEntry> NoIcon;
  std::vector<TNonActiveXEntry> NonActiveX;
};

TPalette& Palette() {
  static TPalette Instance;
  return Instance;
}
// Made when this library is loaded, so that it outlives the packages that
// register in it, those linked into a program (unmapped at its exit) too.
[[maybe_unused]] const bool PaletteMade = (Palette(), true);

// Refuses the whole call before anything of it is registered.
void CheckClasses(const std::vector<TComponentClass>& Classes, const char* Routine) {
  for (TComponentClass C : Classes) {
    if (!C) throw EComponentError(std::string(Routine) + ": the class list holds a null class");
    if (!C->InheritsFrom(TComponent::ClassInfo()))
      throw EComponentError(std::string(Routine) + ": " + C->Name + " is not a component class");
  }
}

void RemoveButton(TComponentClass C) {
  for (TPalettePage& Page : Palette().Pages)
    std::erase_if(Page.Buttons, [C](const TPaletteEntry& E) { return E.ComponentClass == C; });
}

void DropEmptyPages() {
  std::erase_if(Palette().Pages, [](const TPalettePage& P) { return P.Buttons.empty(); });
}

class TDesignRegistrar : public IComponentRegistrar {
 public:
  void RegisterComponents(const std::string& Page,
                          const std::vector<TComponentClass>& ComponentClasses) override {
    if (Page.empty()) throw EComponentError("RegisterComponents: the palette page needs a name");
    CheckClasses(ComponentClasses, "RegisterComponents");
    const TModuleHandle Module = CurrentRegisteringModule();
    for (TComponentClass C : ComponentClasses) {
      // A class registered again moves: its old button goes, on whatever page it was, and the new
      // one is appended under the current module.
      RemoveButton(C);
      auto& Pages = Palette().Pages;
      auto It = std::find_if(Pages.begin(), Pages.end(),
                             [&Page](const TPalettePage& P) { return P.Name == Page; });
      if (It == Pages.end()) It = Pages.insert(Pages.end(), TPalettePage{Page, {}});
      It->Buttons.push_back({C, Module});
      // A form that holds the component must be readable in the designer.
      RegisterClass(C);
    }
    // Only now, not inside the loop: if page "Samples" holds just one class and that class is
    // registered there again, the page is empty for a moment but keeps its place among the pages.
    DropEmptyPages();
  }

  void RegisterNoIcon(const std::vector<TComponentClass>& ComponentClasses) override {
    CheckClasses(ComponentClasses, "RegisterNoIcon");
    const TModuleHandle Module = CurrentRegisteringModule();
    auto& NoIcon = Palette().NoIcon;
    for (TComponentClass C : ComponentClasses) {
      auto Same = [C](const TPaletteEntry& E) { return E.ComponentClass == C; };
      // A repeated class keeps its first entry, so the module that registered it first stays its
      // owner.
      if (std::none_of(NoIcon.begin(), NoIcon.end(), Same)) NoIcon.push_back({C, Module});
      RegisterClass(C);
    }
  }

  void RegisterNonActiveX(const std::vector<TComponentClass>& ComponentClasses,
                          TActiveXRegType AxRegType) override {
    CheckClasses(ComponentClasses, "RegisterNonActiveX");
    if (AxRegType != axrComponentOnly && AxRegType != axrIncludeDescendants)
      throw EComponentError("RegisterNonActiveX: unknown registration type " +
                            std::to_string(static_cast<int>(AxRegType)));
    const TModuleHandle Module = CurrentRegisteringModule();
    for (TComponentClass C : ComponentClasses) Palette().NonActiveX.push_back({C, AxRegType, Module});
  }
};

}  // namespace

IComponentRegistrar* DesignComponentRegistrar() {
  static TDesignRegistrar Instance;
  return &Instance;
}

IComponentRegistrar* InstallDesignRegistrar() {
  return SetComponentRegistrar(DesignComponentRegistrar());
}

std::vector<TPalettePage> GetPalettePages() { return Palette().Pages; }

std::string PalettePageOf(TComponentClass ComponentClass) {
  for (const TPalettePage& Page : Palette().Pages)
    for (const TPaletteEntry& E : Page.Buttons)
      if (E.ComponentClass == ComponentClass) return Page.Name;
  return {};
}

std::vector<TPaletteEntry> GetNoIconClasses() { return Palette().NoIcon; }

std::vector<TNonActiveXEntry> GetNonActiveXClasses() { return Palette().NonActiveX; }

bool IsNonActiveX(TClass ComponentClass) {
  if (!ComponentClass) return false;
  for (const TNonActiveXEntry& E : Palette().NonActiveX) {
    // An exact match counts for both registration types; a descendant counts only through an
    // axrIncludeDescendants entry. With several entries for a class, one match is enough.
    if (E.ComponentClass == ComponentClass) return true;
    if (E.AxRegType == axrIncludeDescendants && ComponentClass->InheritsFrom(E.ComponentClass))
      return true;
  }
  return false;
}

void RegisterPackage(TModuleHandle Package) {
  const TPackageDescriptor& Descriptor = GetPackageDescriptor(Package);
  const TModuleHandle Previous = CurrentRegisteringModule();
  SetCurrentRegisteringModule(Package);
  // Puts the previous module back even when a procedure throws, so later registrations are not
  // credited to this package.
  vcl_detail::TScopeExit Restore([Previous] { SetCurrentRegisteringModule(Previous); });
  for (const TPackageRegistration& R : Descriptor.Contents.Registrations)
    if (R.Procedure) R.Procedure();
}

namespace designide_detail {

// Pages whose last button came from Module disappear with it.
void UnregisterModulePalette(TModuleHandle Module) {
  auto& P = Palette();
  for (TPalettePage& Page : P.Pages)
    std::erase_if(Page.Buttons, [Module](const TPaletteEntry& E) { return E.Module == Module; });
  DropEmptyPages();
  std::erase_if(P.NoIcon, [Module](const TPaletteEntry& E) { return E.Module == Module; });
  std::erase_if(P.NonActiveX, [Module](const TNonActiveXEntry& E) { return E.Module == Module; });
}

void ResetPalette() {
  auto& P = Palette();
  P.Pages.clear();
  P.NoIcon.clear();
  P.NonActiveX.clear();
}

}  // namespace designide_detail
