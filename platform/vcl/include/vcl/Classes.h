// The component model: persistent objects, components with owners and names,
// string lists, collections, the class registry, streams and form streaming.
//
// Ownership: an owner frees the components it owns (Components, in insertion
// order, freed last-inserted first). A component that is freed leaves its
// owner and sends opRemove to the owner's components and to everyone that
// asked with FreeNotification. Roots are held by callers (TOwned, which frees
// with Free, or Free by hand); everything inside a tree is a raw pointer.
//
// Notifications: opInsert reaches the owner only (so that filling a form of
// thousands of components stays linear); opRemove reaches the owner, which
// passes it to all it owns. While an owner is being destroyed its components
// are not told about each other: a component that keeps a pointer to another
// one, in the same tree or not, asks with FreeNotification, which works both
// ways and in every order of destruction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcl/System.h"
#include "vcl/TypInfo.h"
#include "vcl/vcl_export.h"

class TFiler;
class TReader;
class TWriter;
class TStream;
class TComponent;

// ---------------------------------------------------------------------------
// TPersistent

class VCL_EXPORT TPersistent : public TObject {
  VCL_DECLARE_CLASS(TPersistent, TObject)
 public:
  // Copies Source's state into this object: asks Source's AssignTo when this
  // class does not know the source. Raises EConvertError
  // "Cannot assign a TX to a TY" when neither side knows the other.
  virtual void Assign(TPersistent* Source);
  // The object that owns this one in a streaming path (a sub-object's owner).
  virtual TPersistent* GetOwner() const { return nullptr; }
  // A name for messages: the owner's path and this object's name or class.
  virtual std::string GetNamePath() const;

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
  // Data beyond the published properties (TFiler::DefineProperty).
  virtual void DefineProperties(TFiler* Filer);
  friend class TReader;
  friend class TWriter;
};

// ---------------------------------------------------------------------------
// TComponent

VCL_ENUM(TComponentStateItem, std::uint8_t, csLoading, csReading, csWriting, csDestroying,
         csDesigning, csAncestor, csUpdating, csFixups, csFreeNotification, csInline,
         csDesignInstance)
VCL_SET_NAME(TComponentState, TComponentStateItem);

VCL_ENUM(TComponentStyleItem, std::uint8_t, csInheritable, csCheckPropAvail, csSubComponent,
         csTransient)
VCL_SET_NAME(TComponentStyle, TComponentStyleItem);

VCL_ENUM(TOperation, std::uint8_t, opInsert, opRemove)

class VCL_EXPORT TComponent : public TPersistent {
  VCL_DECLARE_CLASS(TComponent, TPersistent)
 public:
  // Inserts itself into AOwner's Components (and becomes csDesigning there
  // and then when AOwner is designing).
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;  // EListError out of range
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view AName) const;  // case-insensitive

  const std::string& Name() const { return FName; }
  // A valid identifier, unique among the owner's components (case-insensitive);
  // EComponentError "A component named X already exists" or
  // "'1x' is not a valid component name" otherwise. Empty is allowed.
  virtual void SetName(const std::string& NewName);
  std::int64_t Tag() const { return FTag; }
  void SetTag(std::int64_t Value) { FTag = Value; }

  // csDestroying also while an owner (or its owner) is being destroyed.
  TComponentState ComponentState() const {
    TComponentState State = FComponentState;
    for (const TComponent* O = FOwner; O && !State.Contains(csDestroying); O = O->FOwner)
      if (O->FComponentState.Contains(csDestroying)) State.Include(csDestroying);
    return State;
  }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  void SetSubComponent(bool IsSubComponent);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Sets csDestroying here, which the owned components then report too
  // (without a walk over them: freeing a form of 10^5 stays one pass).
  void Destroying();

  // Asks to be told (Notification opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Streaming hooks.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
  virtual TComponent* GetChildOwner();
  virtual TComponent* GetChildParent();
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* Value);
  virtual void SetChildOrder(TComponent* Child, int Order);
  virtual void ReadState(TReader* Reader);
  virtual void WriteState(TWriter* Writer);
  virtual void Loaded();

  std::string GetNamePath() const override;
  TPersistent* GetOwner() const override { return FOwner; }

  // Design mode for this component and, through SetDesigning(true, true), all
  // it owns. Components inserted later into a designing owner inherit it.
  void SetDesigning(bool Value, bool SetChildren = true);
  void SetInline(bool Value);
  void SetDesignInstance(bool Value);
  // Lets the reader mark components while it works (csLoading, csReading...).
  void SetComponentStateItem(TComponentStateItem Item, bool On);

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName,
                              const std::string& NewName);
  virtual void ValidateInsert(TComponent* AComponent);
  virtual void Updating() { FComponentState.Include(csUpdating); }
  virtual void Updated() { FComponentState.Exclude(csUpdating); }

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  // Makes the name index, with room for one more name.
  void ReserveName();

  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  TComponent* FOwner = nullptr;
  // The owned components by name (any case), so that naming and lookups stay
  // fast in forms with thousands of components; made with the first name.
  // One flat table of (hash of the name, component), the component's own
  // Name being the key: no allocation per name, and a lookup reads the
  // component only where the hashes agree.
  struct TNameIndex;
  std::unique_ptr<TNameIndex> FNameIndex;
  // Who is told when this component goes, in the order they asked. Each
  // link is held by both components, and each side's entry knows where the
  // other side's entry is: a link is looked for in the shorter of the two
  // lists and dropped in O(1) wherever it lies, so a dataset that thousands
  // of data-aware texts watch, or a reader tracking a whole form, needs no
  // hash index (only two long lists linked to each other are searched).
  struct TFreeNotifyLink {
    TComponent* Other;  // null where a link was dropped
    std::size_t Back;   // the index of Other's entry for this component
  };
  // The first link lives inside the component: most components that have
  // links have one (a text watching its dataset, a component tracked by a
  // reader), and a form of thousands then needs no list per component.
  class TFreeNotifyList {
   public:
    std::size_t Size() const { return FSize; }
    TFreeNotifyLink& operator[](std::size_t I) { return I == 0 ? FFirst : FMore[I - 1]; }
    const TFreeNotifyLink& operator[](std::size_t I) const { return I == 0 ? FFirst : FMore[I - 1]; }
    void PushBack(const TFreeNotifyLink& Link) {
      if (FSize > 0)
        FMore.push_back(Link);
      else
        FFirst = Link;
      ++FSize;
    }
    void Shrink(std::size_t NewSize) {  // to NewSize <= Size()
      FMore.resize(NewSize > 0 ? NewSize - 1 : 0);
      FSize = static_cast<std::uint32_t>(NewSize);
    }
    std::uint32_t Live = 0;  // entries that are not holes

   private:
    TFreeNotifyLink FFirst{nullptr, 0};
    std::vector<TFreeNotifyLink> FMore;
    std::uint32_t FSize = 0;
  };
  // Where B is in A's list, found in the shorter of the two lists; npos when
  // they are not linked.
  static std::size_t FindLink(const TComponent* A, const TComponent* B);
  void DropLinkAt(std::size_t Index);
  TFreeNotifyList FFreeNotifies;
  std::string FName;
  std::int64_t FTag = 0;
  TComponentStyle FComponentStyle{csInheritable};
};
using TComponentClass = TClass;

// A root for non-visual components: its children in a form file are the
// components it owns that have no parent of their own.
class VCL_EXPORT TDataModule : public TComponent {
  VCL_DECLARE_CLASS(TDataModule, TComponent)
 public:
  explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
};

// ---------------------------------------------------------------------------
// TList: an ordered list of pointers.

class VCL_EXPORT TList : public TObject {
  VCL_DECLARE_CLASS(TList, TObject)
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void* Items(int Index) const;  // EListError "List index out of bounds (5)"
  int Add(void* Item);
  void Insert(int Index, void* Item);
  void Delete(int Index);
  int Remove(void* Item);
  int IndexOf(void* Item) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<void*> FItems;
};

// ---------------------------------------------------------------------------
// Strings

class VCL_EXPORT TStrings : public TPersistent {
  VCL_DECLARE_CLASS(TStrings, TPersistent)
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S) = 0;
  virtual TObject* GetObject(int Index) const {
    (void)Index;
    return nullptr;
  }
  virtual void PutObject(int Index, TObject* AObject) {
    (void)Index;
    (void)AObject;
  }
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int Index) const { return Get(Index); }
  virtual int Add(const std::string& S);
  int AddObject(const std::string& S, TObject* AObject);
  void AddStrings(const TStrings& Strings);
  int IndexOf(const std::string& S) const;  // case-insensitive
  // Lines joined with "\n" after each (as the platform's line break on Linux);
  // SetText splits on \r\n, \n and \r.
  std::string Text() const;
  void SetText(const std::string& Value);
  std::string CommaText() const;
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  void Assign(TPersistent* Source) override;
  bool Equals(const TStrings& Other) const;

  // Called after every change once no update is pending.
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
  // Streams the lines as the "Strings" list (Lines.Strings = ( 'a' 'b' )).
  void DefineProperties(TFiler* Filer) override;

 private:
  int FUpdateCount = 0;
};

class VCL_EXPORT TStringList : public TStrings {
  VCL_DECLARE_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> Lines);

  int Count() const override { return static_cast<int>(FLines.size()); }
  std::string Get(int Index) const override;
  void Put(int Index, const std::string& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;

 private:
  struct TLine {
    std::string Text;
    TObject* Object = nullptr;
  };
  std::vector<TLine> FLines;
};

// ---------------------------------------------------------------------------
// Collections: owned, ordered items of one class, streamed as < item ... end >.

class VCL_EXPORT TCollectionItem : public TPersistent {
  VCL_DECLARE_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* Value);
  int Index() const;
  void SetIndex(int Value);
  int ID() const { return FID; }
  virtual std::string GetDisplayName() const;
  std::string GetNamePath() const override;
  TPersistent* GetOwner() const override;

 protected:
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class VCL_EXPORT TCollection : public TPersistent {
  VCL_DECLARE_CLASS(TCollection, TPersistent)
 public:
  explicit TCollection(TClass ItemClass);
  ~TCollection() override;

  TClass ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;  // EListError out of range
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const;
  void BeginUpdate();
  void EndUpdate();
  void Assign(TPersistent* Source) override;
  std::string GetNamePath() const override;

 protected:
  virtual void Update(TCollectionItem* Item) { (void)Item; }
  virtual void Notify(TCollectionItem* Item, bool Added) {
    (void)Item;
    (void)Added;
  }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void Changed();

  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// A collection whose owner is a persistent object (the usual case).
class VCL_EXPORT TOwnedCollection : public TCollection {
  VCL_DECLARE_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* AOwner, TClass ItemClass) : TCollection(ItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// ---------------------------------------------------------------------------
// Class registry. Registrations are tagged with the module (package) that was
// initialising when they were made, so that unloading it can drop them.

using TModuleHandle = const void*;  // a package handle; null for the program itself

VCL_EXPORT void RegisterClass(TClass AClass);
VCL_EXPORT void RegisterClasses(std::initializer_list<TClass> Classes);
VCL_EXPORT void UnRegisterClass(TClass AClass);
VCL_EXPORT TClass GetClass(std::string_view ClassName);   // null when not registered
VCL_EXPORT TClass FindClass(std::string_view ClassName);  // EClassNotFound "Class TX not found"
// The module whose registrations are being made; the package loader sets it
// around a package's unit initialisation.
VCL_EXPORT TModuleHandle CurrentRegisteringModule();
VCL_EXPORT void SetCurrentRegisteringModule(TModuleHandle Module);
VCL_EXPORT void UnRegisterModuleClasses(TModuleHandle Module);
// Forgets every registration (tests).
VCL_EXPORT void ResetClassRegistry();
