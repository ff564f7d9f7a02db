// Component editors and property editors: the base classes that design
// packages derive from, and the default property editors of the usual kinds.
//
// Editors are reference counted (TInterfacedObject, DesignIntf.h) and hold no
// state beyond what they were created with: the edited component or the
// property entries of the selection, and the designer.
//
// A design package derives, declares the class, and registers it:
//
//   class TMyChartProperty : public TClassProperty {
//     VCL_DECLARE_CLASS(TMyChartProperty, TClassProperty)
//    public:
//     using TClassProperty::TClassProperty;
//     TPropertyAttributes GetAttributes() override { return {paDialog}; }
//     void Edit() override;  // reads GetOrdValue(), shows a dialog, then Modified()
//   };
//   VCL_IMPLEMENT_CLASS(TMyChartProperty) {}
//
//   RegisterPropertyEditor(TypeInfo<TMyChart>(), TMyHost::ClassInfo(), "",
//                          PropertyEditorClassOf<TMyChartProperty>());
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "designide/DesignIntf.h"
#include "designide/designide_export.h"

// ---------------------------------------------------------------------------
// Component editors: the verbs of a component's context menu and its
// double-click action.

class DESIGNIDE_EXPORT TComponentEditor : public TInterfacedObject {
  VCL_DECLARE_CLASS(TComponentEditor, TInterfacedObject)
 public:
  TComponentEditor(TComponent* AComponent, IDesigner* ADesigner);

  // The double-click action: the first verb, when there is one.
  virtual void Edit();
  // Runs verb Index (0 to GetVerbCount - 1); raises EListError outside.
  virtual void ExecuteVerb(int Index);
  virtual std::string GetVerb(int Index);
  virtual int GetVerbCount();
  // Copies the component to the clipboard in extra formats; nothing by default.
  virtual void Copy();
  // Adjusts the menu item of verb Index before the menu is shown.
  virtual void PrepareItem(int Index, IMenuItem* AItem);

  TComponent* Component() const { return FComponent; }
  TComponent* GetComponent() const { return FComponent; }
  IDesigner* Designer() const { return FDesigner; }
  IDesigner* GetDesigner() const { return FDesigner; }

 private:
  TComponent* FComponent;
  IDesigner* FDesigner;
};

// The editor of components without one of their own: no verbs.
class DESIGNIDE_EXPORT TDefaultEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TDefaultEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
};

// ---------------------------------------------------------------------------
// Property editors

using TGetStrProc = std::function<void(const std::string&)>;

class DESIGNIDE_EXPORT TBasePropertyEditor : public TInterfacedObject {
  VCL_DECLARE_CLASS(TBasePropertyEditor, TInterfacedObject)
 public:
  // After every entry is set: the editor may look at its selection.
  virtual void Initialize() = 0;
  // Entry Index (0 to PropCount - 1): the instance and its property.
  virtual void SetPropEntry(int Index, TPersistent* AInstance, PPropInfo APropInfo) = 0;
};

// Edits one property of a selection of PropCount instances. The value texts
// are those of the first instance; a change goes to every instance and then
// tells the designer (Modified).
//
// A descendant that overrides one SetValue should bring the other into scope
// (using TPropertyEditor::SetValue).
class DESIGNIDE_EXPORT TPropertyEditor : public TBasePropertyEditor {
  VCL_DECLARE_CLASS(TPropertyEditor, TBasePropertyEditor)
 public:
  void Initialize() override;
  void SetPropEntry(int Index, TPersistent* AInstance, PPropInfo APropInfo) override;
  TPropertyEditor(IDesigner* ADesigner, int APropCount);
  // True when every instance holds the property's default.
  virtual bool GetIsDefault();
  // The inspector selected this property's row.
  virtual void Activate();
  // True when every instance holds the same value (always for one instance).
  virtual bool AllEqual();
  // Whether a typed prefix may be completed from GetValues.
  virtual bool AutoFill();
  // The dialog behind paDialog; nothing by default.
  virtual void Edit();
  virtual TPropertyAttributes GetAttributes();
  // The longest text the inspector lets the user type; 0 for no limit.
  virtual int GetEditLimit();
  virtual std::string GetName();
  // The nested properties behind paSubProperties; none by default.
  virtual void GetProperties(const TGetPropProc& Proc);
  virtual PPropInfo GetPropInfo();
  // The value of the first instance as text.
  virtual std::string GetValue();
  virtual std::u16string GetValueW();
  // The values offered behind paValueList; none by default.
  virtual void GetValues(const TGetStrProc& Proc);
  // Sets the value from text on every instance; raises EPropertyError for a
  // text that does not fit the property or for a read-only property.
  virtual void SetValue(const std::string& Value);
  virtual void SetValue(const std::u16string& Value);

  IDesigner* Designer() const { return FDesigner; }
  int PropCount() const { return static_cast<int>(FEntries.size()); }
  TPersistent* GetComponent(int Index) const;  // EListError out of range
  PPropInfo GetPropInfoAt(int Index) const;    // the property on instance Index
  PTypeInfo GetPropType() const;
  // GetValue when AllEqual, otherwise empty (what the inspector shows).
  std::string GetVisualValue();
  bool IsReadOnlyProperty() const;

  // Typed access to the property on the first instance (Get...Value) or on
  // instance Index (Get...ValueAt); Set...Value writes every instance, then
  // calls Modified. Object references read as their address.
  std::int64_t GetOrdValue() const { return GetOrdValueAt(0); }
  std::int64_t GetOrdValueAt(int Index) const;
  void SetOrdValue(std::int64_t Value);
  long double GetFloatValue() const { return GetFloatValueAt(0); }
  long double GetFloatValueAt(int Index) const;
  void SetFloatValue(long double Value);
  std::string GetStrValue() const { return GetStrValueAt(0); }
  std::string GetStrValueAt(int Index) const;
  void SetStrValue(const std::string& Value);
  TMethod GetMethodValue() const { return GetMethodValueAt(0); }
  TMethod GetMethodValueAt(int Index) const;
  void SetMethodValue(const TMethod& Value);
  TObject* GetObjectValueAt(int Index) const;

  // Tells the designer that the form changed.
  void Modified();

 private:
  struct TEntry {
    TPersistent* Instance = nullptr;
    PPropInfo Prop = nullptr;
  };
  const TEntry& Entry(int Index) const;
  void CheckWritable() const;

  IDesigner* FDesigner;
  std::vector<TEntry> FEntries;
};

// Integers, characters and enumerations.
class DESIGNIDE_EXPORT TOrdinalProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TOrdinalProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
};

// Integer: decimal text; a text outside the type's range is refused.
class DESIGNIDE_EXPORT TIntegerProperty : public TOrdinalProperty {
  VCL_DECLARE_CLASS(TIntegerProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TOrdinalProperty::SetValue;
};

// 64-bit integer.
class DESIGNIDE_EXPORT TInt64Property : public TPropertyEditor {
  VCL_DECLARE_CLASS(TInt64Property, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// A character: the character itself, or #N for a control character.
class DESIGNIDE_EXPORT TCharProperty : public TOrdinalProperty {
  VCL_DECLARE_CLASS(TCharProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TOrdinalProperty::SetValue;
};

// Enumeration (Boolean included): the value's identifier, chosen from a list.
class DESIGNIDE_EXPORT TEnumProperty : public TOrdinalProperty {
  VCL_DECLARE_CLASS(TEnumProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
  using TOrdinalProperty::SetValue;
};

// Set: "[a,b]"; typed as such, or member by member through the sub-properties.
class DESIGNIDE_EXPORT TSetProperty : public TOrdinalProperty {
  VCL_DECLARE_CLASS(TSetProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  void GetProperties(const TGetPropProc& Proc) override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TOrdinalProperty::SetValue;
};

// One member of a set, shown as True or False under the set.
class DESIGNIDE_EXPORT TSetElementProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TSetElementProperty, TPropertyEditor)
 public:
  TSetElementProperty(TSetProperty* AParent, int AElement);
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetName() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;

 private:
  bool Contains(int Index) const;
  int FElement;
};

// Real: the shortest text that reads back as the same value.
class DESIGNIDE_EXPORT TFloatProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TFloatProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// String: the text itself.
class DESIGNIDE_EXPORT TStringProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TStringProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// A component's Name: one selected component at a time, since names are
// unique within their form.
class DESIGNIDE_EXPORT TComponentNameProperty : public TStringProperty {
  VCL_DECLARE_CLASS(TComponentNameProperty, TStringProperty)
 public:
  using TStringProperty::TStringProperty;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
};

// An object held by the instance (a Font, a Title): its class name in
// parentheses, its own properties nested beneath.
class DESIGNIDE_EXPORT TClassProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TClassProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  void GetProperties(const TGetPropProc& Proc) override;
  std::string GetValue() override;
};

// A string list (a title's Lines): shown as its class in parentheses like
// any object; typed text replaces the lines, one per line break.
class DESIGNIDE_EXPORT TStringsProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TStringsProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;

 private:
  TStrings* LinesAt(int Index) const;
};

// A reference to another component of the form: its name, chosen from the
// form's components of the property's class.
class DESIGNIDE_EXPORT TComponentProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TComponentProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// An event: the handler's method name, chosen from the form's published
// methods of the event's parameters; an empty text clears the event.
class DESIGNIDE_EXPORT TMethodProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TMethodProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  // There is no code editor to show the handler in: nothing happens.
  void Edit() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// A picture (TPicture): "(None)" or its graphic's class in parentheses. Its
// dialog loads a picture file, PNG, BMP or metafile, chosen in the designer's
// file dialog, into every selected instance; it cannot be typed in.
class DESIGNIDE_EXPORT TPictureProperty : public TPropertyEditor {
  VCL_DECLARE_CLASS(TPictureProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  void Edit() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TPropertyEditor::SetValue;
};

// A colour: its identifier (clWhite) where it has one, else $00BBGGRR; typed
// as an identifier, $hex or decimal.
class DESIGNIDE_EXPORT TColorProperty : public TIntegerProperty {
  VCL_DECLARE_CLASS(TColorProperty, TIntegerProperty)
 public:
  using TIntegerProperty::TIntegerProperty;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  using TIntegerProperty::SetValue;
};
