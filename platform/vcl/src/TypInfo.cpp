// Run-time type information: the meta objects and property access by name.
#include "vcl/TypInfo.h"

#include "vcl/Classes.h"

// ---------------------------------------------------------------------------
// TTypeInfo

std::string TTypeInfo::EnumName(std::int64_t Value) const {
  // A value without a name gives an empty string and no error. SetToString relies on this to print
  // the bare number instead.
  if (Value < 0 || Value >= static_cast<std::int64_t>(EnumNames.size())) return {};
  return EnumNames[static_cast<std::size_t>(Value)];
}

// Answers the position of the first name that SameText accepts, so for Boolean "True" gives 1. An
// unknown name gives -1, which SetEnumProp and StringToSet turn into an EPropertyError.
std::int64_t TTypeInfo::EnumValue(std::string_view Ident) const {
  for (std::size_t I = 0; I < EnumNames.size(); ++I)
    if (SameText(EnumNames[I], Ident)) return static_cast<std::int64_t>(I);
  return -1;
}

// ---------------------------------------------------------------------------
// Type information of the built-in types

namespace vcl_detail {
namespace {
// Hands ownership to the caller. The functions below keep the result in a function-local static,
// so the raw pointer they give out stays valid while the program runs.
std::unique_ptr<TTypeInfo> MakeOrdinal(TTypeKind Kind, const char* Name, TOrdType Ord,
                                       std::int64_t Min, std::int64_t Max) {
  auto Info = std::make_unique<TTypeInfo>();
  Info->Kind = Kind;
  Info->Name = Name;
  Info->OrdType = Ord;
  Info->MinValue = Min;
  Info->MaxValue = Max;
  return Info;
}
}  // namespace

PTypeInfo IntegerTypeInfo() {
  // Built on the first call, not at program start, so the initialisers of other static objects can
  // ask for it in any order. Later calls return the same pointer.
  static const auto Info = MakeOrdinal(tkInteger, "Integer", otSLong, INT32_MIN, INT32_MAX);
  return Info.get();
}

PTypeInfo Int64TypeInfo() {
  // OrdType is the same as for Integer; the kind and the 64-bit range are what set this type
  // apart.
  static const auto Info = MakeOrdinal(tkInt64, "Int64", otSLong, INT64_MIN, INT64_MAX);
  return Info.get();
}

PTypeInfo CardinalTypeInfo() {
  // Shares tkInteger with Integer. Code that must tell them apart has to look at OrdType or at the
  // range, here 0 to 4294967295.
  static const auto Info = MakeOrdinal(tkInteger, "Cardinal", otULong, 0, UINT32_MAX);
  return Info.get();
}

PTypeInfo BooleanTypeInfo() {
  static const auto Info = [] {
    auto I = MakeOrdinal(tkEnumeration, "Boolean", otUByte, 0, 1);
    // The order matters, because a name's index is its ordinal: False is 0 and True is 1.
    I->EnumNames = {"False", "True"};
    return I;
  }();
  return Info.get();
}

PTypeInfo FloatTypeInfo(TFloatType Type) {
  static const auto Make = [](TFloatType T, const char* Name) {
    auto I = std::make_unique<TTypeInfo>();
    I->Kind = tkFloat;
    I->Name = Name;
    I->FloatType = T;
    return I;
  };
  // The first call builds all five objects, whichever one was asked for; the switch only picks
  // among them.
  static const auto Single = Make(ftSingle, "Single");
  static const auto Double = Make(ftDouble, "Double");
  static const auto Extended = Make(ftExtended, "Extended");
  static const auto Comp = Make(ftComp, "Comp");
  static const auto Currency = Make(ftCurr, "Currency");
  switch (Type) {
    case ftSingle: return Single.get();
    case ftDouble: return Double.get();
    case ftExtended: return Extended.get();
    case ftComp: return Comp.get();
    case ftCurr: return Currency.get();
  }
  // Reached only by a value outside the cases above, which is treated as Double.
  return Double.get();
}

PTypeInfo StringTypeInfo() {
  static const auto Info = [] {
    auto I = std::make_unique<TTypeInfo>();
    I->Kind = tkUString;
    I->Name = "string";
    return I;
  }();
  return Info.get();
}

// Splits the declared enumerator list at its commas, and each name's position becomes its ordinal.
// "dsInactive, dsBrowse" with Size 1 gives two names, the range 0 to 1 and otUByte.
std::unique_ptr<TTypeInfo> MakeEnumInfo(const char* Name, const char* CommaSeparatedNames,
                                        std::size_t Size) {
  auto Info = std::make_unique<TTypeInfo>();
  Info->Kind = tkEnumeration;
  Info->Name = Name;
  std::string_view Rest(CommaSeparatedNames);
  while (!Rest.empty()) {
    auto Comma = Rest.find(',');
    // With no comma left, Comma is npos and substr takes the whole remainder, which is the last
    // item.
    std::string_view Item = Rest.substr(0, Comma);
    // An enumerator may carry "= value" in its declaration; the name is what counts.
    if (auto Eq = Item.find('='); Eq != std::string_view::npos) Item = Item.substr(0, Eq);
    while (!Item.empty() && (Item.front() == ' ' || Item.front() == '\n')) Item.remove_prefix(1);
    while (!Item.empty() && (Item.back() == ' ' || Item.back() == '\n')) Item.remove_suffix(1);
    // A blank item, such as the one after a trailing comma, adds no name and so does not shift the
    // ordinals of the others.
    if (!Item.empty()) Info->EnumNames.emplace_back(Item);
    // Must come before the remove_prefix below: npos + 1 wraps to 0, nothing would be removed and
    // the loop would never end.
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  Info->OrdType = Size == 1 ? otUByte : Size == 2 ? otUWord : otULong;
  Info->MinValue = 0;
  // The cast comes before the subtraction so that an empty list yields -1, not a huge unsigned
  // number.
  Info->MaxValue = static_cast<std::int64_t>(Info->EnumNames.size()) - 1;
  return Info;
}

std::unique_ptr<TTypeInfo> MakeSetInfo(std::string Name, PTypeInfo Element) {
  auto Info = std::make_unique<TTypeInfo>();
  Info->Kind = tkSet;
  Info->Name = std::move(Name);
  // Only the pointer is kept, so the element type's information must outlive the set's.
  Info->CompType = Element;
  return Info;
}

std::unique_ptr<TTypeInfo> MakeMethodInfo(const char* Name, const std::type_info& Signature) {
  auto Info = std::make_unique<TTypeInfo>();
  Info->Kind = tkMethod;
  Info->Name = Name;
  // Keeping the address is enough, since the objects typeid refers to live until the program ends.
  Info->MethodSignature = &Signature;
  return Info;
}

void CheckObjectValue(const TObject* Value, TClass Expected, const std::string& PropName) {
  // Null passes for any class, so a reference can be cleared. Anything else must be of the
  // Expected class or a descendant.
  if (Value && !Value->InheritsFrom(Expected))
    throw EPropertyError("Invalid property value: " + Value->ClassName() + " is not a " +
                         ClassNameOf(Expected) + " for property '" + PropName + "'");
}
}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TMetaClass

bool TMetaClass::InheritsFrom(TClass AClass) const {
  // The walk starts at this class, so a class inherits from itself. A null AClass matches nothing,
  // because the loop stops before comparing null.
  for (TClass C = this; C; C = C->FParent)
    if (C == AClass) return true;
  return false;
}

void TMetaClass::AddProperty(TPropInfo Info) {
  // Each entry has its own allocation, so the PPropInfo pointers handed out survive growth of the
  // vector. Add properties before the first lookup on this class or a descendant: the merged list
  // is built once and nothing here resets it.
  FOwnProperties.push_back(std::make_unique<TPropInfo>(std::move(Info)));
}

// Merges the ancestors' properties with this class's own on the first call and caches the result.
// If the parent lists Name and Tag, and this class redeclares Tag and adds Color, the result is
// Name, Tag, Color, with Tag pointing at this class's entry.
const std::vector<PPropInfo>& TMetaClass::Properties() const {
  if (FResolved) return FAllProperties;
  std::vector<PPropInfo> All;
  // Takes a copy, so replacing entries below leaves the parent's cached list as it was.
  if (FParent) All = FParent->Properties();
  for (const auto& Own : FOwnProperties) {
    bool Replaced = false;
    // All also holds the own entries added so far, so a name added twice to one class ends up
    // once, with the later entry.
    for (PPropInfo& Existing : All) {
      if (SameText(Existing->Name, Own->Name)) {
        Existing = Own.get();  // a descendant's redeclaration keeps the ancestor's place
        Replaced = true;
        break;
      }
    }
    if (!Replaced) All.push_back(Own.get());
  }
  FAllProperties = std::move(All);
  FByName.clear();
  for (PPropInfo P : FAllProperties) FByName.emplace(P->Name, P);
  // Set last: if an exception interrupts the build, the next call starts over, and the clear above
  // drops any half-filled index.
  FResolved = true;
  return FAllProperties;
}

PPropInfo TMetaClass::FindProperty(std::string_view PropName) const {
  // Called for its side effect: it fills FByName on first use.
  Properties();
  auto It = FByName.find(PropName);
  return It == FByName.end() ? nullptr : It->second;
}

const TMethodInfo* TMetaClass::FindMethod(std::string_view MethodName) const {
  // Searches from this class upwards, so a descendant's method hides an ancestor's of the same
  // name. The result points into that class's FMethods.
  for (TClass C = this; C; C = C->FParent)
    for (const TMethodInfo& M : C->FMethods)
      if (SameText(M.Name, MethodName)) return &M;
  return nullptr;
}

TComponent* TMetaClass::Create(TComponent* AOwner) const {
  if (!FCreateComponent)
    throw EInvalidOperation("Cannot create an instance of " + Name +
                            ": it is abstract or not a component");
  TComponent* Instance = FCreateComponent(AOwner);
  try {
    // Runs once the factory has returned a fully constructed object. If it throws, the caller
    // never receives the pointer, so the instance is freed here before the exception travels on.
    Instance->AfterConstruction();
  } catch (...) {
    Instance->Free();
    throw;
  }
  return Instance;
}

TCollectionItem* TMetaClass::CreateItem(TCollection* ACollection) const {
  if (!FCreateItem)
    throw EInvalidOperation("Cannot create an instance of " + Name +
                            ": it is abstract or not a collection item");
  // Follows the same steps as Create, with a collection in place of the owner.
  TCollectionItem* Item = FCreateItem(ACollection);
  try {
    Item->AfterConstruction();
  } catch (...) {
    Item->Free();
    throw;
  }
  return Item;
}

// ---------------------------------------------------------------------------
// Property access

namespace {
// Entry point of the accessors that take a name: they get a valid description or an
// EPropertyError, so they use the result without a null test.
PPropInfo RequireProp(const TObject* Instance, std::string_view PropName) {
  if (!Instance) throw EPropertyError("Property '" + std::string(PropName) + "' of a nil object");
  PPropInfo P = Instance->ClassType()->FindProperty(PropName);
  if (!P)
    throw EPropertyError("Property '" + std::string(PropName) + "' does not exist in " +
                         Instance->ClassName());
  return P;
}

// Never returns, so callers can go on to use the accessor they have just tested without an else
// branch.
[[noreturn]] void WrongKind(PPropInfo P, const char* Wanted) {
  throw EPropertyError("Property '" + P->Name + "' of type " + P->PropType->Name + " is not " +
                       Wanted);
}

[[noreturn]] void ReadOnly(PPropInfo P) {
  throw EPropertyError("Property '" + P->Name + "' is read-only");
}
}  // namespace

PPropInfo GetPropInfo(TClass AClass, std::string_view PropName) {
  // A null class or an unknown name answers null here, where RequireProp would raise.
  return AClass ? AClass->FindProperty(PropName) : nullptr;
}

PPropInfo GetPropInfo(const TObject* Instance, std::string_view PropName) {
  return Instance ? Instance->ClassType()->FindProperty(PropName) : nullptr;
}

std::vector<PPropInfo> GetPropList(TClass AClass) {
  // Returns a copy, so the caller may sort or filter it without touching the class's cached list.
  return AClass ? AClass->Properties() : std::vector<PPropInfo>{};
}

bool IsPublishedProp(const TObject* Instance, std::string_view PropName) {
  return GetPropInfo(Instance, PropName) != nullptr;
}

bool IsStoredProp(const TObject* Instance, PPropInfo Prop) { return Prop->Stored(Instance); }

bool IsDefaultPropValue(const TObject* Instance, PPropInfo Prop) {
  switch (Prop->PropType->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    // Without a declared default, no value counts as the default, not even 0.
    case tkInt64: return Prop->Default.has_value() && Prop->GetOrd(Instance) == *Prop->Default;
    case tkFloat: return Prop->GetFloat(Instance) == 0;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return Prop->GetStr(Instance).empty();
    case tkMethod: {
      TMethod M = Prop->GetMethod(Instance);
      // A handler known only by its name, not yet assigned, still counts as a value.
      return !M.Assigned() && M.Name.empty();
    }
    // Object references travel as ordinals, so 0 is the null reference.
    case tkClass: return Prop->GetOrd(Instance) == 0;
    default: return false;
  }
}

std::int64_t GetOrdProp(const TObject* Instance, PPropInfo Prop) {
  if (!Prop->GetOrd) WrongKind(Prop, "an ordinal");
  return Prop->GetOrd(Instance);
}
std::int64_t GetOrdProp(const TObject* Instance, std::string_view PropName) {
  return GetOrdProp(Instance, RequireProp(Instance, PropName));
}

void SetOrdProp(TObject* Instance, PPropInfo Prop, std::int64_t Value) {
  // The getter shows whether the kind fits, and it is tested first so that a string property is
  // reported as not an ordinal, not as read-only.
  if (!Prop->GetOrd) WrongKind(Prop, "an ordinal");
  if (!Prop->SetOrd) ReadOnly(Prop);
  Prop->SetOrd(Instance, Value);
}
void SetOrdProp(TObject* Instance, std::string_view PropName, std::int64_t Value) {
  SetOrdProp(Instance, RequireProp(Instance, PropName), Value);
}

std::string GetEnumProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (P->PropType->Kind != tkEnumeration) WrongKind(P, "an enumeration");
  // An ordinal outside the type's names reads as an empty string.
  return P->PropType->EnumName(P->GetOrd(Instance));
}

void SetEnumProp(TObject* Instance, std::string_view PropName, const std::string& Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (P->PropType->Kind != tkEnumeration) WrongKind(P, "an enumeration");
  std::int64_t V = P->PropType->EnumValue(Value);
  if (V < 0)
    throw EPropertyError("Invalid property element: '" + Value + "' is not a " + P->PropType->Name);
  // Goes through the overload that takes a description, which also rejects read-only properties.
  SetOrdProp(Instance, P, V);
}

std::string GetSetProp(const TObject* Instance, std::string_view PropName, bool Brackets) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (P->PropType->Kind != tkSet) WrongKind(P, "a set");
  return SetToString(P->PropType, P->GetOrd(Instance), Brackets);
}

void SetSetProp(TObject* Instance, std::string_view PropName, const std::string& Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (P->PropType->Kind != tkSet) WrongKind(P, "a set");
  // The text is parsed in full before the setter runs, so an unknown element raises and leaves the
  // property unchanged.
  SetOrdProp(Instance, P, StringToSet(P->PropType, Value));
}

std::int64_t GetInt64Prop(const TObject* Instance, std::string_view PropName) {
  // GetOrd already carries 64 bits, so the ordinal path serves without loss.
  return GetOrdProp(Instance, PropName);
}
void SetInt64Prop(TObject* Instance, std::string_view PropName, std::int64_t Value) {
  SetOrdProp(Instance, PropName, Value);
}

long double GetFloatProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetFloat) WrongKind(P, "a real");
  return P->GetFloat(Instance);
}
void SetFloatProp(TObject* Instance, std::string_view PropName, long double Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetFloat) WrongKind(P, "a real");
  if (!P->SetFloat) ReadOnly(P);
  P->SetFloat(Instance, Value);
}

std::string GetStrProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetStr) WrongKind(P, "a string");
  return P->GetStr(Instance);
}
void SetStrProp(TObject* Instance, std::string_view PropName, const std::string& Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetStr) WrongKind(P, "a string");
  if (!P->SetStr) ReadOnly(P);
  P->SetStr(Instance, Value);
}

TObject* GetObjectProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo P = RequireProp(Instance, PropName);
  // Tests the kind, not the getter: integers have GetOrd too, and their value must not be turned
  // into a pointer.
  if (P->PropType->Kind != tkClass) WrongKind(P, "an object");
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(P->GetOrd(Instance)));
}
void SetObjectProp(TObject* Instance, std::string_view PropName, TObject* Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (P->PropType->Kind != tkClass) WrongKind(P, "an object");
  // The pointer goes through intptr_t into the 64-bit ordinal, the reverse of GetObjectProp; null
  // becomes 0.
  SetOrdProp(Instance, P, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(Value)));
}

TMethod GetMethodProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetMethod) WrongKind(P, "an event");
  return P->GetMethod(Instance);
}
void SetMethodProp(TObject* Instance, std::string_view PropName, const TMethod& Value) {
  PPropInfo P = RequireProp(Instance, PropName);
  if (!P->GetMethod) WrongKind(P, "an event");
  if (!P->SetMethod) ReadOnly(P);
  P->SetMethod(Instance, Value);
}

std::string GetEnumName(PTypeInfo Type, std::int64_t Value) { return Type->EnumName(Value); }
std::int64_t GetEnumValue(PTypeInfo Type, std::string_view Name) { return Type->EnumValue(Name); }

// Lists the set bits from the lowest up. With elements A, B, C, the value 5 has bits 0 and 2 and
// gives "[A,C]", or "A,C" without brackets; 0 gives "[]" or "".
std::string SetToString(PTypeInfo SetType, std::int64_t Value, bool Brackets) {
  std::string R;
  // Unsigned, so bit 63 is tested like the others.
  auto Bits = static_cast<std::uint64_t>(Value);
  PTypeInfo Element = SetType->CompType;
  for (unsigned I = 0; I < 64; ++I) {
    if (!(Bits & (std::uint64_t{1} << I))) continue;
    if (!R.empty()) R += ',';
    std::string Name = Element ? Element->EnumName(I) : std::string();
    R += Name.empty() ? std::to_string(I) : Name;
  }
  return Brackets ? "[" + R + "]" : R;
}

// Reads names with or without brackets and ORs their bits: for elements A, B, C, " [A, C] " gives
// 1 + 4 = 5. Empty text and "[]" give 0.
std::int64_t StringToSet(PTypeInfo SetType, std::string_view Value) {
  std::string_view Rest = Value;
  while (!Rest.empty() && Rest.front() == ' ') Rest.remove_prefix(1);
  while (!Rest.empty() && Rest.back() == ' ') Rest.remove_suffix(1);
  if (!Rest.empty() && Rest.front() == '[') Rest.remove_prefix(1);
  if (!Rest.empty() && Rest.back() == ']') Rest.remove_suffix(1);
  std::uint64_t Bits = 0;
  while (!Rest.empty()) {
    auto Comma = Rest.find(',');
    std::string_view Item = Rest.substr(0, Comma);
    while (!Item.empty() && Item.front() == ' ') Item.remove_prefix(1);
    while (!Item.empty() && Item.back() == ' ') Item.remove_suffix(1);
    if (!Item.empty()) {
      // A set type without an element type accepts no names, so any item that isn't blank raises.
      std::int64_t E = SetType->CompType ? SetType->CompType->EnumValue(Item) : -1;
      // The upper limit keeps the shift below within 64 bits; shifting by 64 or more is undefined.
      if (E < 0 || E > 63)
        throw EPropertyError("Invalid property element: '" + std::string(Item) + "' is not in " +
                             SetType->Name);
      // Naming an element twice changes nothing.
      Bits |= std::uint64_t{1} << E;
    }
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return static_cast<std::int64_t>(Bits);
}
