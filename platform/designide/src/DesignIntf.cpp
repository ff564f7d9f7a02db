/*
 * Decides which editor serves a component or a property and builds the editors for a selection.
 * Registrations are appended to one registry together with the module current at the time; lookups
 * scan it and take the closest fit, the later registration among equals, and fall back to the
 * standard editors. GetComponentProperties uses the property lookup for the properties of the
 * first selected object and hands one ready editor per shared property to its callback. When a
 * module unloads, UnregisterModuleDesignItems removes its editors here and its classes from the
 * palette. A reference count that frees its object at zero is implemented here too.
 */
#include "designide/DesignIntf.h"

#include <tuple>

#include "PaletteRegistry.h"
#include "designide/DesignEditors.h"
#include "vcl/Graphics.h"

VCL_IMPLEMENT_CLASS(TInterfacedObject) {}

std::int32_t TInterfacedObject::AddRef() { return ++FRefCount; }

std::int32_t TInterfacedObject::Release() {
  if (FRefCount <= 0) throw EInvalidPointer(ClassName() + " released without a reference");
  // The count is copied first because Free at zero destroys the object and FRefCount with it.
  const std::int32_t Count = --FRefCount;
  if (Count == 0) Free();
  return Count;
}

std::string AttributesToString(TPropertyAttributes Attributes) {
  std::string Text;
  PTypeInfo Element = TypeInfoOf<TPropertyAttribute>();
  for (std::size_t I = 0; I < Element->EnumNames.size(); ++I) {
    if (!Attributes.Contains(static_cast<TPropertyAttribute>(I))) continue;
    if (!Text.empty()) Text += ", ";
    Text += Element->EnumNames[I];
  }
  return Text;
}

std::string EditorClassName(TComponentEditorClass EditorClass) {
  return EditorClass ? ClassNameOf(EditorClass->EditorClass) : std::string();
}

std::string EditorClassName(TPropertyEditorClass EditorClass) {
  return EditorClass ? ClassNameOf(EditorClass->EditorClass) : std::string();
}

namespace {

struct TComponentEditorEntry {
  TClass ComponentClass;
  TComponentEditorClass EditorClass;
  TModuleHandle Module;
};

// A null ComponentClass stands for any class and an empty PropertyName for any property of the
// type; GetEditorClass ranks such entries below the specific ones.
struct TPropertyEditorEntry {
  PTypeInfo PropertyType;
  TClass ComponentClass;
  std::string PropertyName;
  TPropertyEditorClass EditorClass;
  TModuleHandle Module;
};

struct TEditorRegistry {
  std::vector<TComponentEditorEntry> ComponentEditors;
  std::vector<TPropertyEditorEntry> PropertyEditors;
};

TEditorRegistry& Registry() {
  static TEditorRegistry Instance;
  return Instance;
}
// Made when this library is loaded, so that it outlives the packages that
// register in it, those linked into a program (unmapped at its exit) too.
[[maybe_unused]] const bool RegistryMade = (Registry(), true);

// Counts the class itself and its ancestors: 1 for a root class, 0 for null. So a registration for
// some class scores above one for any class, which counts as 0.
int ClassDepth(TClass C) {
  int Depth = 0;
  for (; C; C = C->Parent()) ++Depth;
  return Depth;
}

TClass AsClass(PTypeInfo Type) {
  return Type && Type->Kind == tkClass ? static_cast<TClass>(Type) : nullptr;
}

// The same type: one type information, or (for types whose information a
// header makes once per library) the same kind and name.
bool SameType(PTypeInfo A, PTypeInfo B) {
  return A == B || (A && B && A->Kind != tkClass && A->Kind == B->Kind && A->Name == B->Name);
}

// How closely a registration's type fits a property's type: -1 for no fit;
// for classes the depth of the registered class, so the nearest ancestor
// (the class itself) fits best.
int TypeFit(PTypeInfo Registered, PTypeInfo PropType) {
  if (TClass PropClass = AsClass(PropType)) {
    TClass RegClass = AsClass(Registered);
    if (!RegClass || !PropClass->InheritsFrom(RegClass)) return -1;
    return ClassDepth(RegClass);
  }
  return SameType(Registered, PropType) ? 0 : -1;
}

TPropertyEditorClass DefaultEditorClass(PTypeInfo Type) {
  switch (Type->Kind) {
    case tkInteger:
      if (Type == TColorTypeInfo() || Type->Name == "TColor")
        return PropertyEditorClassOf<TColorProperty>();
      return PropertyEditorClassOf<TIntegerProperty>();
    case tkChar:
    case tkWChar: return PropertyEditorClassOf<TCharProperty>();
    case tkEnumeration: return PropertyEditorClassOf<TEnumProperty>();
    case tkSet: return PropertyEditorClassOf<TSetProperty>();
    case tkFloat: return PropertyEditorClassOf<TFloatProperty>();
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return PropertyEditorClassOf<TStringProperty>();
    case tkInt64: return PropertyEditorClassOf<TInt64Property>();
    case tkClass:
      // Special classes come before the general fallback, TClassProperty, which opens the object's
      // own properties. A nullptr from the default branch makes GetComponentProperties pass over
      // the property.
      if (AsClass(Type)->InheritsFrom(TStrings::ClassInfo()))
        return PropertyEditorClassOf<TStringsProperty>();
      if (AsClass(Type)->InheritsFrom(TPicture::ClassInfo()))
        return PropertyEditorClassOf<TPictureProperty>();
      if (AsClass(Type)->InheritsFrom(TComponent::ClassInfo()))
        return PropertyEditorClassOf<TComponentProperty>();
      return PropertyEditorClassOf<TClassProperty>();
    case tkMethod: return PropertyEditorClassOf<TMethodProperty>();
    default: return nullptr;
  }
}

bool SameEditorClass(TPropertyEditorClass A, TPropertyEditorClass B) {
  return A == B || (A && B && A->EditorClass == B->EditorClass);
}

}  // namespace

// ---------------------------------------------------------------------------
// Component editors

void RegisterComponentEditor(TComponentClass ComponentClass, TComponentEditorClass EditorClass) {
  if (!ComponentClass) throw EComponentError("A component editor needs a component class");
  if (!EditorClass || !EditorClass->Create)
    throw EComponentError("The component editor for " + ComponentClass->Name + " is missing");
  Registry().ComponentEditors.push_back({ComponentClass, EditorClass, CurrentRegisteringModule()});
}

TComponentEditorClass FindComponentEditorClass(TClass ComponentClass) {
  TComponentEditorClass Best = nullptr;
  int BestDepth = -1;
  if (!ComponentClass) return nullptr;
  for (const TComponentEditorEntry& E : Registry().ComponentEditors) {
    if (!ComponentClass->InheritsFrom(E.ComponentClass)) continue;
    const int Depth = ClassDepth(E.ComponentClass);
    // With >= a later registration replaces an earlier one for the same class. Depth decides
    // first: an editor for an ancestor at depth 3 loses to one for a class at depth 4, in
    // whichever order they came.
    if (Depth >= BestDepth) {
      Best = E.EditorClass;
      BestDepth = Depth;
    }
  }
  return Best;
}

TInterfacePtr<TComponentEditor> GetComponentEditor(TComponent* Component, IDesigner* Designer) {
  if (!Component) throw EInvalidOperation("A component editor needs a component to edit");
  TComponentEditorClass EditorClass = FindComponentEditorClass(Component->ClassType());
  if (!EditorClass) EditorClass = ComponentEditorClassOf<TDefaultEditor>();
  return TInterfacePtr<TComponentEditor>(EditorClass->Create(Component, Designer));
}

// ---------------------------------------------------------------------------
// Property editors

void RegisterPropertyEditor(PTypeInfo PropertyType, TClass ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass) {
  if (!PropertyType)
    throw EPropertyError("A property editor needs a property type (for property '" + PropertyName +
                         "')");
  if (!EditorClass || !EditorClass->Create)
    throw EPropertyError("The property editor for " + PropertyType->Name + " is missing");
  Registry().PropertyEditors.push_back(
      {PropertyType, ComponentClass, PropertyName, EditorClass, CurrentRegisteringModule()});
}

TPropertyEditorClass GetEditorClass(PPropInfo Prop, TClass InstanceClass) {
  if (!Prop || !Prop->PropType) return nullptr;
  TPropertyEditorClass Best = nullptr;
  // Tuples compare from left to right: a named property outranks a closer component class, and
  // that outranks a closer type. An entry for property "Caption" of any class scores (1, 0, 0) and
  // beats one for a class at depth 5 without a name, (0, 5, 0). The start value lies below every
  // real score, so the first entry that fits is taken.
  std::tuple<int, int, int> BestFit{-1, -1, -1};
  for (const TPropertyEditorEntry& E : Registry().PropertyEditors) {
    const int TypeScore = TypeFit(E.PropertyType, Prop->PropType);
    if (TypeScore < 0) continue;
    if (E.ComponentClass && !(InstanceClass && InstanceClass->InheritsFrom(E.ComponentClass)))
      continue;
    if (!E.PropertyName.empty() && !SameText(E.PropertyName, Prop->Name)) continue;
    const std::tuple<int, int, int> Fit{E.PropertyName.empty() ? 0 : 1,
                                        E.ComponentClass ? ClassDepth(E.ComponentClass) : 0,
                                        TypeScore};
    if (Fit >= BestFit) {  // later registrations win among equals
      Best = E.EditorClass;
      BestFit = Fit;
    }
  }
  if (Best) return Best;
  const TTypeKind Kind = Prop->PropType->Kind;
  const bool IsString =
      Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString;
  // Reached only when no registration fits, so a registered string editor that fits takes
  // precedence over the component name editor.
  if (SameText(Prop->Name, "Name") && IsString && InstanceClass &&
      InstanceClass->InheritsFrom(TComponent::ClassInfo()))
    return PropertyEditorClassOf<TComponentNameProperty>();
  return DefaultEditorClass(Prop->PropType);
}

void GetComponentProperties(const std::vector<TPersistent*>& Selection, IDesigner* Designer,
                            const TGetPropProc& Proc) {
  if (Selection.empty()) return;
  for (TPersistent* Instance : Selection)
    if (!Instance) throw EInvalidOperation("The selection holds a null object");
  const int Count = static_cast<int>(Selection.size());
  TPersistent* First = Selection.front();

  // The rows are the properties common to the whole selection, in the order of the first object.
  // Objects of different classes can share a row if name, type and editor class agree.
  for (PPropInfo Prop : First->ClassType()->Properties()) {
    TPropertyEditorClass EditorClass = GetEditorClass(Prop, First->ClassType());
    if (!EditorClass) continue;

    std::vector<PPropInfo> Props{Prop};
    for (int I = 1; I < Count; ++I) {
      PPropInfo Other = Selection[static_cast<std::size_t>(I)]->ClassType()->FindProperty(Prop->Name);
      // A mismatch leaves Props shorter than Count, and the test after the loop drops the
      // property.
      if (!Other || !(Other->PropType == Prop->PropType || SameType(Other->PropType, Prop->PropType)))
        break;
      // One editor object serves all instances, so each must lead to the same editor class by
      // itself.
      if (!SameEditorClass(GetEditorClass(Other, Selection[static_cast<std::size_t>(I)]->ClassType()),
                           EditorClass))
        break;
      Props.push_back(Other);
    }
    if (static_cast<int>(Props.size()) < Count) continue;

    TInterfacePtr<TPropertyEditor> Editor(EditorClass->Create(Designer, Count));
    for (int I = 0; I < Count; ++I)
      Editor->SetPropEntry(I, Selection[static_cast<std::size_t>(I)],
                           Props[static_cast<std::size_t>(I)]);
    // Initialize and GetAttributes come after all entries are set:
    // TOrdinalProperty::GetAttributes, for one, looks through the entries for a missing writer,
    // and Entry throws for an unset one.
    Editor->Initialize();
    // Some editors allow one instance only, such as TComponentNameProperty; the attributes are
    // asked of a finished editor, which is then dropped unused.
    if (Count > 1 && !Editor->GetAttributes().Contains(paMultiSelect)) continue;
    Proc(Editor);
  }
}

// ---------------------------------------------------------------------------
// Package life

void UnregisterModuleDesignItems(TModuleHandle Module) {
  // The entries may point to classes and Create functions inside the module, so they have to go
  // before its code does.
  auto& R = Registry();
  std::erase_if(R.ComponentEditors, [Module](const auto& E) { return E.Module == Module; });
  std::erase_if(R.PropertyEditors, [Module](const auto& E) { return E.Module == Module; });
  designide_detail::UnregisterModulePalette(Module);
}

void ResetDesignRegistries() {
  // Clears the entries of all modules, not just one; a package that stays loaded has to register
  // again for its editors to be found.
  auto& R = Registry();
  R.ComponentEditors.clear();
  R.PropertyEditors.clear();
  designide_detail::ResetPalette();
}
