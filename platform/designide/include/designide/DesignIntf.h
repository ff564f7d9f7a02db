// The IDE's design-time interface: reference-counted editor objects, the
// designer that editors talk to, property attributes, and the registries of
// component and property editors.
//
// Ownership: editors are reference counted. A host creates one when it needs
// it (GetComponentEditor, GetComponentProperties), holds it through
// TInterfacePtr, and the editor frees itself at its last Release. A designer
// belongs to the host and outlives every editor created with it.
//
// Every registration is tagged with the package that was registering when it
// was made (CurrentRegisteringModule) and dropped when that package unloads.
// An editor's code lives in its package: release a package's editors before
// unloading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "designide/designide_export.h"
#include "vcl/Classes.h"
#include "vcl/System.h"
#include "vcl/TypInfo.h"

class TComponentEditor;
class TPropertyEditor;

// ---------------------------------------------------------------------------
// Reference counting

// The interface every reference-counted object is released through.
class DESIGNIDE_EXPORT IInterface {
 public:
  virtual std::int32_t AddRef() = 0;
  // Frees the object when the count drops to zero; returns the new count.
  virtual std::int32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

// An object whose life is its reference count: it starts at zero, the first
// TInterfacePtr takes it to one, and the last Release frees the object. Create
// such objects with new (or MakeInterface), never on the stack.
class DESIGNIDE_EXPORT TInterfacedObject : public TObject, public IInterface {
  VCL_DECLARE_CLASS(TInterfacedObject, TObject)
 public:
  TInterfacedObject() = default;
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  std::int32_t RefCount() const { return FRefCount; }

 private:
  std::int32_t FRefCount = 0;
};

// A counted reference to an interfaced object (the platform's interface
// variable): copying adds a reference, destruction releases it.
template <class T>
class DESIGNIDE_EXPORT TInterfacePtr {
 public:
  TInterfacePtr() = default;
  TInterfacePtr(std::nullptr_t) {}
  // Takes a new reference to Obj.
  explicit TInterfacePtr(T* Obj) : FObj(Obj) {
    if (FObj) FObj->AddRef();
  }
  TInterfacePtr(const TInterfacePtr& Other) : TInterfacePtr(Other.FObj) {}
  TInterfacePtr(TInterfacePtr&& Other) noexcept : FObj(std::exchange(Other.FObj, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> TInterfacePtr(const TInterfacePtr<U>& Other)
      : TInterfacePtr(static_cast<T*>(Other.get())) {}
  ~TInterfacePtr() { reset(); }

  TInterfacePtr& operator=(TInterfacePtr Other) noexcept {
    std::swap(FObj, Other.FObj);
    return *this;
  }

  void reset() {
    if (T* Old = std::exchange(FObj, nullptr)) Old->Release();
  }
  T* get() const { return FObj; }
  T* operator->() const { return FObj; }
  T& operator*() const { return *FObj; }
  explicit operator bool() const { return FObj != nullptr; }
  friend bool operator==(const TInterfacePtr& A, const TInterfacePtr& B) { return A.FObj == B.FObj; }

 private:
  T* FObj = nullptr;
};

template <class T, class... Args>
TInterfacePtr<T> MakeInterface(Args&&... A) {
  return TInterfacePtr<T>(new T(std::forward<Args>(A)...));
}

// ---------------------------------------------------------------------------
// Property attributes: how the object inspector presents a property.

VCL_ENUM(TPropertyAttribute, std::uint8_t,
         paValueList,              // GetValues offers a list of values
         paSubProperties,          // GetProperties yields nested properties
         paDialog,                 // Edit opens a dialog (the "..." button)
         paMultiSelect,            // offered while several components are selected
         paAutoUpdate,             // SetValue after every keystroke
         paSortList,               // the value list is shown sorted
         paReadOnly,               // the text cannot be typed over
         paRevertable,             // can be reverted to the inherited value
         paFullWidthName,          // the name takes the whole row
         paVolatileSubProperties,  // sub-properties change with the value
         paVCL,                    // a component property of the platform
         paNotNestable,            // not shown inside an expanded reference
         paDisplayReadOnly,        // shown greyed
         paCustomDropDown,         // the editor draws its own list
         paValueEditable)          // a value-list text may also be typed
VCL_SET_NAME(TPropertyAttributes, TPropertyAttribute);

// "paDialog, paMultiSelect" (for messages and listings).
DESIGNIDE_EXPORT std::string AttributesToString(TPropertyAttributes Attributes);

// ---------------------------------------------------------------------------
// Menu items that a component editor may adjust before they are shown.

class DESIGNIDE_EXPORT IMenuItem {
 public:
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& Value) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool Value) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool Value) = 0;

 protected:
  ~IMenuItem() = default;
};

// A plain menu item for hosts without a real menu.
class DESIGNIDE_EXPORT TDesignMenuItem final : public IMenuItem {
 public:
  explicit TDesignMenuItem(std::string ACaption = {}) : FCaption(std::move(ACaption)) {}
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& Value) override { FCaption = Value; }
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  bool Checked() const override { return FChecked; }
  void SetChecked(bool Value) override { FChecked = Value; }
  bool Visible() const override { return FVisible; }
  void SetVisible(bool Value) override { FVisible = Value; }

 private:
  std::string FCaption;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
};

// ---------------------------------------------------------------------------
// The designer of one form: what editors need from the IDE.

class DESIGNIDE_EXPORT IDesigner {
 public:
  virtual ~IDesigner() = default;

  // The form changed: the IDE marks it for saving and repaints it.
  virtual void Modified() = 0;
  // The form or report being designed.
  virtual TComponent* GetRoot() const = 0;

  virtual std::vector<TPersistent*> GetSelections() const = 0;
  virtual void SetSelections(const std::vector<TPersistent*>& Selection) = 0;
  virtual void SelectComponent(TPersistent* Instance) = 0;

  // Components of the root, for component-reference properties.
  virtual TComponent* GetComponent(std::string_view Name) const = 0;  // null when absent
  virtual std::string GetComponentName(const TComponent* Component) const = 0;
  virtual void GetComponentNames(TClass ComponentClass,
                                 const std::function<void(const std::string&)>& Proc) const = 0;
  // A component name from BaseName ("QRChart" -> "QRChart1") not yet taken.
  virtual std::string UniqueName(const std::string& BaseName) const = 0;

  // Event handlers: published methods of the root.
  virtual bool MethodExists(const std::string& Name) const = 0;
  // The handler Name bound to the root; raises EPropertyError when the root has
  // no such method or its parameters differ from the event's.
  virtual TMethod CreateMethod(const std::string& Name, PTypeInfo EventType) = 0;
  virtual std::string GetMethodName(const TMethod& Method) const = 0;
  virtual void GetMethods(PTypeInfo EventType,
                          const std::function<void(const std::string&)>& Proc) const = 0;

  // The IDE's file-open dialog, for editors that load a file (a picture):
  // the chosen file, or nothing when the user cancels (the default).
  virtual std::optional<std::filesystem::path> OpenFileDialog(const std::string& Title) {
    (void)Title;
    return std::nullopt;
  }
};

// ---------------------------------------------------------------------------
// Editor class references: an editor's meta object with its virtual
// constructor. Take one with ComponentEditorClassOf<TMyEditor>() or
// PropertyEditorClassOf<TMyProperty>(); the editor class declares
// VCL_DECLARE_CLASS so that its name is its own.

struct DESIGNIDE_EXPORT TComponentEditorClassInfo {
  TClass EditorClass = nullptr;
  TComponentEditor* (*Create)(TComponent* AComponent, IDesigner* ADesigner) = nullptr;
};
using TComponentEditorClass = const TComponentEditorClassInfo*;

struct DESIGNIDE_EXPORT TPropertyEditorClassInfo {
  TClass EditorClass = nullptr;
  TPropertyEditor* (*Create)(IDesigner* ADesigner, int APropCount) = nullptr;
};
using TPropertyEditorClass = const TPropertyEditorClassInfo*;

template <class E>
DESIGNIDE_EXPORT TComponentEditorClass ComponentEditorClassOf() {
  static const TComponentEditorClassInfo Info{E::ClassInfo(),
                                              [](TComponent* AComponent,
                                                 IDesigner* ADesigner) -> TComponentEditor* {
                                                return new E(AComponent, ADesigner);
                                              }};
  return &Info;
}

template <class E>
DESIGNIDE_EXPORT TPropertyEditorClass PropertyEditorClassOf() {
  static const TPropertyEditorClassInfo Info{E::ClassInfo(),
                                             [](IDesigner* ADesigner,
                                                int APropCount) -> TPropertyEditor* {
                                               return new E(ADesigner, APropCount);
                                             }};
  return &Info;
}

DESIGNIDE_EXPORT std::string EditorClassName(TComponentEditorClass EditorClass);
DESIGNIDE_EXPORT std::string EditorClassName(TPropertyEditorClass EditorClass);

// ---------------------------------------------------------------------------
// Component editors

// The editor for components of ComponentClass and its descendants. Raises
// EComponentError for a null class or editor.
DESIGNIDE_EXPORT void RegisterComponentEditor(TComponentClass ComponentClass,
                                              TComponentEditorClass EditorClass);

// The registered editor class for Component's class: the registration for the
// nearest ancestor (or the class itself) wins, and among equals the latest.
// Null when none is registered.
DESIGNIDE_EXPORT TComponentEditorClass FindComponentEditorClass(TClass ComponentClass);

// A new editor for Component: the registered one, or TDefaultEditor.
DESIGNIDE_EXPORT TInterfacePtr<TComponentEditor> GetComponentEditor(TComponent* Component,
                                                                    IDesigner* Designer);

// ---------------------------------------------------------------------------
// Property editors

// The editor for properties of type PropertyType (and, for classes, of its
// descendant classes) on ComponentClass and its descendants; a null
// ComponentClass means every class. An empty PropertyName means every property
// of that type; otherwise only the property of that name (case-insensitive).
// Raises EPropertyError for a null type or editor.
DESIGNIDE_EXPORT void RegisterPropertyEditor(PTypeInfo PropertyType, TClass ComponentClass,
                                             const std::string& PropertyName,
                                             TPropertyEditorClass EditorClass);

// The editor class for property Prop on an instance of InstanceClass.
// Among the registrations that match, the most specific wins, judged in this
// order: a named one over an unnamed one; a component class over none, and a
// derived component class over its ancestor; the exact property type over an
// ancestor class type, and a nearer ancestor over a farther one. Among equally
// specific registrations the latest wins. Without a matching registration the
// default editor of the property's kind (TIntegerProperty, TEnumProperty,
// TSetProperty, TFloatProperty, TStringProperty, TClassProperty,
// TStringsProperty, TComponentProperty, TMethodProperty, TColorProperty for
// TColor, TComponentNameProperty for a component's Name, ...).
// Null only for a kind no editor handles.
DESIGNIDE_EXPORT TPropertyEditorClass GetEditorClass(PPropInfo Prop, TClass InstanceClass);

// Calls Proc with an initialised editor for every property that the whole
// Selection publishes with the same type and the same editor class, in the
// published order of the first instance's class. A property whose editor lacks
// paMultiSelect is left out while Selection holds two or more instances.
using TGetPropProc = std::function<void(const TInterfacePtr<TPropertyEditor>&)>;
DESIGNIDE_EXPORT void GetComponentProperties(const std::vector<TPersistent*>& Selection,
                                             IDesigner* Designer, const TGetPropProc& Proc);

// ---------------------------------------------------------------------------
// Package life

// Drops the palette entries and editors that Module registered. Runs by itself
// when a package unloads; callable directly for registrations made outside the
// package loader.
DESIGNIDE_EXPORT void UnregisterModuleDesignItems(TModuleHandle Module);

// Forgets every editor registration and the palette (tests).
DESIGNIDE_EXPORT void ResetDesignRegistries();
