// Run-time type information: one meta object per class with its published
// properties and methods, read by form streaming, the object inspector and
// property editors alike. Nothing else knows a property's name.
//
// A class declares its meta object with VCL_DECLARE_CLASS (System.h) and
// describes its published list once, in its .cpp:
//
//   VCL_IMPLEMENT_CLASS(TQRChart) {
//     Published.Property("Chart", &TQRChart::GetChart);
//     Published.Property("VynPrintMethod", &TQRChart::VynPrintMethod, &TQRChart::SetPrintMethod)
//         .Default(static_cast<int>(qtmMetafile));
//     Published.Field("OnPrint", &TQRChart::FOnPrint);
//   }
//
// The describing function is a static member of the class, so it may name
// protected accessors of ancestors (a descendant publishing them).
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "vcl/System.h"
#include "vcl/vcl_export.h"

class TComponent;
class TPersistent;
class TCollection;
class TCollectionItem;

enum class TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString
};
using enum TTypeKind;

enum class TOrdType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
using enum TOrdType;

enum class TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };
using enum TFloatType;

// Type information of one type. Classes have a TMetaClass, which is a TTypeInfo
// of kind tkClass.
struct VCL_EXPORT TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;

  // tkInteger, tkEnumeration, tkInt64
  TOrdType OrdType = otSLong;
  std::int64_t MinValue = INT32_MIN;
  std::int64_t MaxValue = INT32_MAX;
  std::vector<std::string> EnumNames;  // tkEnumeration, ordinal order
  // tkInteger types written as identifiers where one fits (TColor: clWhite).
  std::function<bool(std::int64_t, std::string&)> IntToIdent;
  std::function<bool(const std::string&, std::int64_t&)> IdentToInt;

  // tkSet: the element type
  const TTypeInfo* CompType = nullptr;

  // tkFloat
  TFloatType FloatType = ftDouble;

  // tkMethod: the signature's type, std::function<void(Args...)>
  const std::type_info* MethodSignature = nullptr;

  // Enumeration names; -1 / "" when out of range or unknown (case-insensitive).
  std::string EnumName(std::int64_t Value) const;
  std::int64_t EnumValue(std::string_view Ident) const;

  virtual ~TTypeInfo() = default;
};
using PTypeInfo = const TTypeInfo*;

// One published property of a class. The accessors are type-erased once, when
// the class is described; which group is set depends on the kind:
// ordinals, sets and object references go through GetOrd/SetOrd (an object
// reference as its address), reals through GetFloat, strings through GetStr,
// events through GetMethod.
struct VCL_EXPORT TPropInfo {
  static constexpr int NoIndex = INT_MIN;

  std::string Name;
  PTypeInfo PropType = nullptr;
  TClass DeclaringClass = nullptr;
  int Index = NoIndex;
  std::optional<std::int64_t> Default;           // ordinals and sets only; none = "nodefault"
  std::function<bool(const TObject*)> IsStored;  // empty: always stored

  std::function<std::int64_t(const TObject*)> GetOrd;
  std::function<void(TObject*, std::int64_t)> SetOrd;
  std::function<long double(const TObject*)> GetFloat;
  std::function<void(TObject*, long double)> SetFloat;
  std::function<std::string(const TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<TMethod(const TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;

  bool HasWriter() const { return SetOrd || SetFloat || SetStr || SetMethod; }
  bool Stored(const TObject* Instance) const { return !IsStored || IsStored(Instance); }
};
using PPropInfo = const TPropInfo*;

// A published method that an event stored by name binds to.
struct VCL_EXPORT TMethodInfo {
  std::string Name;
  const std::type_info* Signature = nullptr;
  // Returns the callable bound to Instance, as std::function<void(Args...)>.
  std::function<std::any(TObject* Instance)> Bind;
};

template <class C>
class TClassBuilder;

// The meta object of a class. Built once, on first use of C::ClassInfo().
class VCL_EXPORT TMetaClass : public TTypeInfo {
 public:
  TClass Parent() const { return FParent; }
  bool InheritsFrom(TClass AClass) const;

  // Published properties, the ancestors' first. A property that a descendant
  // declares again keeps its place and takes the descendant's entry.
  const std::vector<PPropInfo>& Properties() const;
  PPropInfo FindProperty(std::string_view PropName) const;  // case-insensitive
  const std::vector<TMethodInfo>& OwnMethods() const { return FMethods; }
  const TMethodInfo* FindMethod(std::string_view MethodName) const;  // searches ancestors

  // The virtual constructor. Raises EInvalidOperation for a class that cannot be
  // created this way (abstract, or not a component). Runs AfterConstruction.
  bool CanCreate() const { return FCreateComponent != nullptr; }
  TComponent* Create(TComponent* AOwner) const;
  // Collection items are created by their collection's item class.
  bool CanCreateItem() const { return FCreateItem != nullptr; }
  TCollectionItem* CreateItem(TCollection* ACollection) const;

  template <class C>
  static const TMetaClass* Build(const char* Name, void (*Describe)(TClassBuilder<C>&),
                                 const TMetaClass** Early);

 private:
  template <class C>
  friend class TClassBuilder;
  friend class TObject;  // builds the root meta object, which has no parent
  TMetaClass() = default;
  void AddProperty(TPropInfo Info);

  TClass FParent = nullptr;
  std::vector<std::unique_ptr<TPropInfo>> FOwnProperties;
  std::vector<TMethodInfo> FMethods;
  mutable std::vector<PPropInfo> FAllProperties;
  mutable std::unordered_map<std::string, PPropInfo, vcl_detail::TTextHash, vcl_detail::TTextEqual>
      FByName;
  mutable bool FResolved = false;
  TComponent* (*FCreateComponent)(TComponent*) = nullptr;
  TCollectionItem* (*FCreateItem)(TCollection*) = nullptr;
};

// The meta object is published through Early before its properties are
// described, so a class may publish a property of its own class type.
#define VCL_IMPLEMENT_CLASS(ClassName_)                                                  \
  TClass ClassName_::ClassInfo() {                                                       \
    static const TMetaClass* Early = nullptr;                                            \
    if (Early) return Early;                                                             \
    static const std::unique_ptr<const TMetaClass> Meta(                                 \
        TMetaClass::Build<ClassName_>(#ClassName_, &ClassName_::DescribeClass, &Early)); \
    return Meta.get();                                                                   \
  }                                                                                      \
  void ClassName_::DescribeClass([[maybe_unused]] TClassBuilder<ClassName_>& Published)

// ---------------------------------------------------------------------------
// Type information of C++ types.
//
//   int32_t -> Integer, int64_t -> Int64, bool -> Boolean, float -> Single,
//   double -> Double, long double -> Extended, std::string -> string,
//   T* (T an object class) -> T's meta object, events declared with
//   VCL_DECLARE_EVENT -> a method type, enumerations declared with VCL_ENUM,
//   TSet<E> -> a set of E (name given with VCL_SET_NAME).

template <class T>
PTypeInfo TypeInfoOf();

namespace vcl_detail {
VCL_EXPORT PTypeInfo IntegerTypeInfo();
VCL_EXPORT PTypeInfo Int64TypeInfo();
VCL_EXPORT PTypeInfo CardinalTypeInfo();
VCL_EXPORT PTypeInfo BooleanTypeInfo();
VCL_EXPORT PTypeInfo FloatTypeInfo(TFloatType Type);
VCL_EXPORT PTypeInfo StringTypeInfo();
VCL_EXPORT std::unique_ptr<TTypeInfo> MakeEnumInfo(const char* Name, const char* CommaSeparatedNames,
                                                   std::size_t Size);
VCL_EXPORT std::unique_ptr<TTypeInfo> MakeSetInfo(std::string Name, PTypeInfo Element);
VCL_EXPORT std::unique_ptr<TTypeInfo> MakeMethodInfo(const char* Name,
                                                     const std::type_info& Signature);

template <class T>
struct VCL_EXPORT SetName {
  static constexpr const char* Value = nullptr;
};
template <class T>
struct VCL_EXPORT IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Element = E;
};
template <class T>
concept EventType = requires {
  T::EventTypeName;
  typename T::Function;
};
}  // namespace vcl_detail

// Declares an enumeration (held in Under) with its type information:
//   VCL_ENUM(TBevelCut, std::uint8_t, bvNone, bvLowered, bvRaised, bvSpace);
// The values are contiguous from 0 and usable unqualified, as on the platform.
// Type information is one object per process, whichever library asks for it:
// the enumeration and its TypeInfoOf stay visible in every library.
#define VCL_ENUM(Name, Under, ...)                                   \
  enum class VCL_EXPORT Name : Under { __VA_ARGS__ };                \
  using enum Name;                                                   \
  template <>                                                        \
  inline VCL_EXPORT PTypeInfo TypeInfoOf<Name>() {                   \
    static const std::unique_ptr<TTypeInfo> Info =                   \
        vcl_detail::MakeEnumInfo(#Name, #__VA_ARGS__, sizeof(Name)); \
    return Info.get();                                               \
  }

// Names a set type: VCL_SET_NAME(TAnchors, TAnchorKind) after VCL_ENUM(TAnchorKind...)
// gives `using TAnchors = TSet<TAnchorKind>` the type name "TAnchors".
#define VCL_SET_NAME(Name, Element)             \
  using Name = TSet<Element>;                   \
  template <>                                   \
  struct vcl_detail::SetName<TSet<Element>> {   \
    static constexpr const char* Value = #Name; \
  }

template <class T>
VCL_EXPORT PTypeInfo TypeInfoOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return vcl_detail::BooleanTypeInfo();
  } else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, std::uint64_t>) {
    return vcl_detail::Int64TypeInfo();
  } else if constexpr (std::is_same_v<U, std::uint32_t>) {
    return vcl_detail::CardinalTypeInfo();
  } else if constexpr (std::is_integral_v<U>) {
    return vcl_detail::IntegerTypeInfo();
  } else if constexpr (std::is_same_v<U, float>) {
    return vcl_detail::FloatTypeInfo(ftSingle);
  } else if constexpr (std::is_same_v<U, double>) {
    return vcl_detail::FloatTypeInfo(ftDouble);
  } else if constexpr (std::is_same_v<U, long double>) {
    return vcl_detail::FloatTypeInfo(ftExtended);
  } else if constexpr (std::is_same_v<U, std::string>) {
    return vcl_detail::StringTypeInfo();
  } else if constexpr (std::is_pointer_v<U> &&
                       std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<U>>>) {
    return std::remove_cv_t<std::remove_pointer_t<U>>::ClassInfo();
  } else if constexpr (vcl_detail::EventType<U>) {
    static const std::unique_ptr<TTypeInfo> Info =
        vcl_detail::MakeMethodInfo(U::EventTypeName, typeid(typename U::Function));
    return Info.get();
  } else if constexpr (vcl_detail::IsSet<U>::value) {
    using E = typename vcl_detail::IsSet<U>::Element;
    static const std::unique_ptr<TTypeInfo> Info =
        vcl_detail::MakeSetInfo(vcl_detail::SetName<U>::Value ? vcl_detail::SetName<U>::Value
                                                              : "set of " + TypeInfoOf<E>()->Name,
                                TypeInfoOf<E>());
    return Info.get();
  } else {
    static_assert(sizeof(U) == 0, "no type information for this type: declare it with VCL_ENUM");
  }
}

// TypeInfo(X) as on the platform: the meta object of a class.
template <class T>
PTypeInfo TypeInfo() {
  if constexpr (std::is_base_of_v<TObject, T>)
    return T::ClassInfo();
  else
    return TypeInfoOf<T>();
}

// ---------------------------------------------------------------------------
// Describing a class

namespace vcl_detail {
template <class M>
struct MemberTraits;
template <class B, class R>
struct MemberTraits<R (B::*)() const> {
  using Base = B;
  using Value = std::remove_cvref_t<R>;
  static constexpr bool IsConst = true;
};
// A reader that may create what it returns (a sub-object made on first use)
// is not const; reading the property still goes through it.
template <class B, class R>
struct MemberTraits<R (B::*)()> {
  using Base = B;
  using Value = std::remove_cvref_t<R>;
  static constexpr bool IsConst = false;
};
template <class B, class R>
struct MemberTraits<R (B::*)(int) const> {
  using Base = B;
  using Value = std::remove_cvref_t<R>;
};
template <class B, class A>
struct MemberTraits<void (B::*)(A)> {
  using Base = B;
  using Value = std::remove_cvref_t<A>;
};
template <class B, class A>
struct MemberTraits<void (B::*)(int, A)> {
  using Base = B;
  using Value = std::remove_cvref_t<A>;
};

template <class T>
std::int64_t ToOrd(const T& V) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(static_cast<const TObject*>(V)));
  else if constexpr (IsSet<T>::value)
    return static_cast<std::int64_t>(V.Bits());
  else
    return static_cast<std::int64_t>(V);
}

// Raises EPropertyError when the object is not of the property's class.
VCL_EXPORT void CheckObjectValue(const TObject* Value, TClass Expected, const std::string& PropName);

template <class T>
T FromOrd(std::int64_t V, const std::string& PropName) {
  if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    auto* Obj = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(V));
    CheckObjectValue(Obj, Pointee::ClassInfo(), PropName);
    return static_cast<T>(Obj);
  } else if constexpr (IsSet<T>::value) {
    return T::FromBits(static_cast<std::uint64_t>(V));
  } else {
    return static_cast<T>(V);
  }
}

template <class T>
constexpr bool IsOrdinalLike =
    std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || IsSet<T>::value;
}  // namespace vcl_detail

template <class C>
class VCL_EXPORT TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo& Info) : FInfo(Info) {}
  // The value that is not written to a form file (ordinals and sets).
  template <class V>
  TPropBuilder& Default(V Value) {
    FInfo.Default = vcl_detail::ToOrd(Value);
    return *this;
  }
  TPropBuilder& NoDefault() {
    FInfo.Default.reset();
    return *this;
  }
  // A stored predicate: a member function of C (or an ancestor) returning bool.
  template <class B>
  TPropBuilder& Stored(bool (B::*Predicate)() const) {
    FInfo.IsStored = [Predicate](const TObject* O) {
      return (static_cast<const C*>(O)->*Predicate)();
    };
    return *this;
  }
  TPropBuilder& Stored(bool Value) {
    FInfo.IsStored = [Value](const TObject*) { return Value; };
    return *this;
  }

 private:
  TPropInfo& FInfo;
};

template <class C>
class VCL_EXPORT TClassBuilder {
 public:
  explicit TClassBuilder(TMetaClass& Meta) : FMeta(Meta) {}

  // A property read by Getter (a const member function) and written by Setter
  // (a member function taking the value), or read-only when Setter is nullptr.
  template <class Getter, class Setter = std::nullptr_t>
  TPropBuilder<C> Property(std::string Name, Getter G, Setter S = nullptr) {
    using V = typename vcl_detail::MemberTraits<Getter>::Value;
    return Property(std::move(Name), TypeInfoOf<V>(), G, S);
  }

  // The same with explicit type information, for named integer types such as
  // TColor whose C++ type is a plain integer.
  template <class Getter, class Setter = std::nullptr_t>
  TPropBuilder<C> Property(std::string Name, PTypeInfo Type, Getter G, Setter S = nullptr) {
    using V = typename vcl_detail::MemberTraits<Getter>::Value;
    TPropInfo Info = Begin(std::move(Name), Type);
    auto Get = [G](const TObject* O) -> decltype(auto) {
      if constexpr (vcl_detail::MemberTraits<Getter>::IsConst)
        return (static_cast<const C*>(O)->*G)();
      else
        return (const_cast<C*>(static_cast<const C*>(O))->*G)();
    };
    if constexpr (std::is_same_v<Setter, std::nullptr_t>) {
      Wire<V>(Info, Get, nullptr);
    } else {
      Wire<V>(Info, Get, [S](TObject* O, const V& Value) { (static_cast<C*>(O)->*S)(Value); });
    }
    return Add(std::move(Info));
  }

  // An indexed accessor pair, as the margins use: Getter(Index), Setter(Index, V).
  template <class Getter, class Setter>
  TPropBuilder<C> IndexedProperty(std::string Name, int Index, Getter G, Setter S) {
    using V = typename vcl_detail::MemberTraits<Getter>::Value;
    TPropInfo Info = Begin(std::move(Name), TypeInfoOf<V>());
    Info.Index = Index;
    Wire<V>(
        Info, [G, Index](const TObject* O) { return (static_cast<const C*>(O)->*G)(Index); },
        [S, Index](TObject* O, const V& Value) { (static_cast<C*>(O)->*S)(Index, Value); });
    return Add(std::move(Info));
  }

  // A property read and written directly through a field (FOnPrint).
  template <class B, class V>
  TPropBuilder<C> Field(std::string Name, V B::*Member) {
    TPropInfo Info = Begin(std::move(Name), TypeInfoOf<V>());
    Wire<V>(
        Info, [Member](const TObject* O) -> const V& { return static_cast<const C*>(O)->*Member; },
        [Member](TObject* O, const V& Value) { static_cast<C*>(O)->*Member = Value; });
    return Add(std::move(Info));
  }
  // A property read through a field and written by a setter (FVynPrintMethod / SetPrintMethod).
  template <class B, class V, class Setter>
  TPropBuilder<C> Field(std::string Name, V B::*Member, Setter S) {
    TPropInfo Info = Begin(std::move(Name), TypeInfoOf<V>());
    Wire<V>(
        Info, [Member](const TObject* O) -> const V& { return static_cast<const C*>(O)->*Member; },
        [S](TObject* O, const V& Value) { (static_cast<C*>(O)->*S)(Value); });
    return Add(std::move(Info));
  }

  // A published method, so that an event stored by name binds to it.
  template <class B, class... Args>
  void Method(std::string Name, void (B::*M)(Args...)) {
    TMethodInfo Info;
    Info.Name = std::move(Name);
    Info.Signature = &typeid(std::function<void(Args...)>);
    Info.Bind = [M](TObject* Instance) {
      C* Self = static_cast<C*>(Instance);
      return std::any(std::function<void(Args...)>(
          [Self, M](Args... A) { (Self->*M)(std::forward<Args>(A)...); }));
    };
    FMeta.FMethods.push_back(std::move(Info));
  }

 private:
  TPropInfo Begin(std::string Name, PTypeInfo Type) {
    TPropInfo Info;
    Info.Name = std::move(Name);
    Info.PropType = Type;
    Info.DeclaringClass = &FMeta;
    return Info;
  }
  TPropBuilder<C> Add(TPropInfo Info) {
    FMeta.AddProperty(std::move(Info));
    return TPropBuilder<C>(*FMeta.FOwnProperties.back());
  }

  template <class V, class Get, class Set>
  static void Wire(TPropInfo& Info, Get G, Set S) {
    constexpr bool HasSet = !std::is_same_v<Set, std::nullptr_t>;
    if constexpr (vcl_detail::IsOrdinalLike<V>) {
      Info.GetOrd = [G](const TObject* O) { return vcl_detail::ToOrd<V>(G(O)); };
      if constexpr (HasSet) {
        std::string PropName = Info.Name;
        Info.SetOrd = [S, PropName](TObject* O, std::int64_t Value) {
          S(O, vcl_detail::FromOrd<V>(Value, PropName));
        };
      }
    } else if constexpr (std::is_floating_point_v<V>) {
      Info.GetFloat = [G](const TObject* O) { return static_cast<long double>(G(O)); };
      if constexpr (HasSet)
        Info.SetFloat = [S](TObject* O, long double Value) { S(O, static_cast<V>(Value)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
      Info.GetStr = [G](const TObject* O) { return std::string(G(O)); };
      if constexpr (HasSet) Info.SetStr = [S](TObject* O, const std::string& Value) { S(O, Value); };
    } else if constexpr (vcl_detail::EventType<V>) {
      Info.GetMethod = [G](const TObject* O) { return G(O).ToMethod(); };
      if constexpr (HasSet)
        Info.SetMethod = [S](TObject* O, const TMethod& M) {
          V Event;
          Event.FromMethod(M);
          S(O, Event);
        };
    } else {
      static_assert(sizeof(V) == 0, "unsupported published property type");
    }
  }

  TMetaClass& FMeta;
};

namespace vcl_detail {
template <class C>
TComponent* CreateComponentOf(TComponent* AOwner) {
  return new C(AOwner);
}
template <class C>
TCollectionItem* CreateItemOf(TCollection* ACollection) {
  return new C(ACollection);
}
}  // namespace vcl_detail

template <class C>
const TMetaClass* TMetaClass::Build(const char* Name, void (*Describe)(TClassBuilder<C>&),
                                    const TMetaClass** Early) {
  auto* Meta = new TMetaClass();  // held by the class's ClassInfo for the life of its module
  Meta->Kind = tkClass;
  Meta->Name = Name;
  Meta->FParent = C::inherited::ClassInfo();
  if constexpr (!std::is_abstract_v<C> && std::is_base_of_v<TComponent, C> &&
                std::is_constructible_v<C, TComponent*>)
    Meta->FCreateComponent = &vcl_detail::CreateComponentOf<C>;
  if constexpr (!std::is_abstract_v<C> && std::is_base_of_v<TCollectionItem, C> &&
                std::is_constructible_v<C, TCollection*>)
    Meta->FCreateItem = &vcl_detail::CreateItemOf<C>;
  *Early = Meta;
  TClassBuilder<C> Builder(*Meta);
  Describe(Builder);
  return Meta;
}

// ---------------------------------------------------------------------------
// Property access by name or by entry. Names are case-insensitive; an unknown
// name raises EPropertyError "Property 'Foo' does not exist in TQRChart".

VCL_EXPORT PPropInfo GetPropInfo(TClass AClass, std::string_view PropName);  // null when absent
VCL_EXPORT PPropInfo GetPropInfo(const TObject* Instance, std::string_view PropName);
VCL_EXPORT std::vector<PPropInfo> GetPropList(TClass AClass);
VCL_EXPORT bool IsPublishedProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT bool IsStoredProp(const TObject* Instance, PPropInfo Prop);
// True when the property holds its default (ordinals and sets with a default,
// empty strings, zero reals, unassigned events, null references).
VCL_EXPORT bool IsDefaultPropValue(const TObject* Instance, PPropInfo Prop);

VCL_EXPORT std::int64_t GetOrdProp(const TObject* Instance, PPropInfo Prop);
VCL_EXPORT std::int64_t GetOrdProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetOrdProp(TObject* Instance, PPropInfo Prop, std::int64_t Value);
VCL_EXPORT void SetOrdProp(TObject* Instance, std::string_view PropName, std::int64_t Value);
VCL_EXPORT std::string GetEnumProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetEnumProp(TObject* Instance, std::string_view PropName, const std::string& Value);
VCL_EXPORT std::string GetSetProp(const TObject* Instance, std::string_view PropName,
                                  bool Brackets = true);
VCL_EXPORT void SetSetProp(TObject* Instance, std::string_view PropName, const std::string& Value);
VCL_EXPORT std::int64_t GetInt64Prop(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetInt64Prop(TObject* Instance, std::string_view PropName, std::int64_t Value);
VCL_EXPORT long double GetFloatProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetFloatProp(TObject* Instance, std::string_view PropName, long double Value);
VCL_EXPORT std::string GetStrProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetStrProp(TObject* Instance, std::string_view PropName, const std::string& Value);
VCL_EXPORT TObject* GetObjectProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetObjectProp(TObject* Instance, std::string_view PropName, TObject* Value);
VCL_EXPORT TMethod GetMethodProp(const TObject* Instance, std::string_view PropName);
VCL_EXPORT void SetMethodProp(TObject* Instance, std::string_view PropName, const TMethod& Value);

VCL_EXPORT std::string GetEnumName(PTypeInfo Type, std::int64_t Value);
VCL_EXPORT std::int64_t GetEnumValue(PTypeInfo Type, std::string_view Name);  // -1 when unknown
VCL_EXPORT std::string SetToString(PTypeInfo SetType, std::int64_t Value, bool Brackets = true);
VCL_EXPORT std::int64_t StringToSet(PTypeInfo SetType,
                                    std::string_view Value);  // EPropertyError on a bad name
