// The run-time basics every unit stands on: the object root with its meta
// object, exceptions, rectangles, rounding, formatting, sets and events.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vcl/vcl_export.h"

class TMetaClass;
class TObject;
template <class C>
class TClassBuilder;

// A class reference: a pointer to the class's meta object (name, parent,
// virtual constructor, published properties and methods; see TypInfo.h).
using TClass = const TMetaClass*;

// Declares the meta-object plumbing of a class. Put it first in the class body;
// the class's published properties are described once, in its .cpp, with
// VCL_IMPLEMENT_CLASS (TypInfo.h).
#define VCL_DECLARE_CLASS(ClassName_, Parent_)                          \
 public:                                                                \
  using inherited = Parent_;                                            \
  static TClass ClassInfo();                                            \
  TClass ClassType() const override { return ClassName_::ClassInfo(); } \
  static void DescribeClass(TClassBuilder<ClassName_>& Published);      \
                                                                        \
 private:

// ---------------------------------------------------------------------------
// TObject

class VCL_EXPORT TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass ClassInfo();
  virtual TClass ClassType() const { return TObject::ClassInfo(); }
  std::string ClassName() const;
  bool InheritsFrom(TClass AClass) const;

  // Runs after the whole constructor chain and before destruction, where a
  // virtual call still reaches the most derived override.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // BeforeDestruction, then delete. Free on a null pointer is allowed through
  // the free function ::Free below.
  void Free();
};

// Frees an object that may be null.
inline void Free(TObject* Obj) {
  if (Obj) Obj->Free();
}
template <class T>
void FreeAndNil(T*& Obj) {
  T* Old = Obj;
  Obj = nullptr;
  Free(Old);
}

// The owning pointer for platform objects that no owner holds (a form's root,
// a picture made for one drawing): it frees with Free, so BeforeDestruction
// runs, which the delete of a plain std::unique_ptr would skip. Every factory
// that hands an object to its caller returns one.
struct VCL_EXPORT TFreeObject {
  void operator()(TObject* Obj) const { Free(Obj); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeObject>;

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... A) {
  return TOwned<T>(new T(std::forward<Args>(A)...));
}

VCL_EXPORT std::string ClassNameOf(TClass AClass);

// Checked downcast of an object reference ("as" in Object Pascal): raises
// EInvalidCast when the object is not of class T. Null stays null.
template <class T>
T* As(TObject* Obj);
// "is": true when Obj is not null and of class T or a descendant.
template <class T>
bool Is(const TObject* Obj) {
  return Obj && Obj->InheritsFrom(T::ClassInfo());
}

// ---------------------------------------------------------------------------
// Exceptions. Messages are plain English and name what is wrong.

class VCL_EXPORT Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string Value) { FMessage = std::move(Value); }

 private:
  std::string FMessage;
};

// An exception class. Visible in every library, whichever declares it, so
// that it is thrown and caught across libraries by one type information.
#define VCL_EXCEPTION(Name, Base)       \
  class VCL_EXPORT Name : public Base { \
   public:                              \
    using Base::Base;                   \
  }

VCL_EXCEPTION(EAbort, Exception);
VCL_EXCEPTION(EOSError, Exception);
VCL_EXCEPTION(EConvertError, Exception);
VCL_EXCEPTION(EInvalidCast, Exception);
VCL_EXCEPTION(EInvalidOperation, Exception);
VCL_EXCEPTION(EInvalidPointer, Exception);
VCL_EXCEPTION(EOutOfMemory, Exception);
VCL_EXCEPTION(EListError, Exception);
VCL_EXCEPTION(EStringListError, Exception);
VCL_EXCEPTION(EComponentError, Exception);
VCL_EXCEPTION(EPropertyError, Exception);
VCL_EXCEPTION(EStreamError, Exception);
VCL_EXCEPTION(EFCreateError, EStreamError);
VCL_EXCEPTION(EFOpenError, EStreamError);
VCL_EXCEPTION(EFilerError, EStreamError);
VCL_EXCEPTION(EReadError, EFilerError);
VCL_EXCEPTION(EWriteError, EFilerError);
VCL_EXCEPTION(EClassNotFound, EFilerError);
VCL_EXCEPTION(EMethodNotFound, EFilerError);
VCL_EXCEPTION(EPackageError, Exception);

template <class T>
T* As(TObject* Obj) {
  if (!Obj) return nullptr;
  if (!Obj->InheritsFrom(T::ClassInfo()))
    throw EInvalidCast("Invalid class typecast: " + Obj->ClassName() + " is not a " +
                       ClassNameOf(T::ClassInfo()));
  return static_cast<T*>(Obj);
}

// ---------------------------------------------------------------------------
// Geometry: the platform's integer rectangle and point.

struct VCL_EXPORT TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct VCL_EXPORT TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(std::int32_t X, std::int32_t Y) { return {X, Y}; }
inline TRect Rect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom) {
  return {Left, Top, Right, Bottom};
}
inline TRect Bounds(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height) {
  return {Left, Top, Left + Width, Top + Height};
}
VCL_EXPORT std::string ToString(const TRect& R);  // "(0, 0, 300, 150)"

// ---------------------------------------------------------------------------
// Numbers and text

// The platform's Round: to the nearest integer, an exact half to the even
// neighbour (the default floating-point rounding mode). Raises EInvalidOperation
// for a value outside the 64-bit range or not a number.
VCL_EXPORT std::int64_t Round(long double Value);

// Format with the patterns the system uses: %s %d %x %.Nf (and %%). Arguments
// are taken in order; a mismatch raises EConvertError naming the pattern.
template <class... Args>
std::string Format(const std::string& Pattern, const Args&... A);

VCL_EXPORT bool SameText(std::string_view A, std::string_view B);  // ASCII, case-insensitive
VCL_EXPORT std::string UpperCase(std::string_view S);
VCL_EXPORT std::string LowerCase(std::string_view S);
// Every letter of a UTF-8 text, by Unicode's case rules ("müller" -> "MÜLLER").
VCL_EXPORT std::string AnsiUpperCase(std::string_view S);
VCL_EXPORT std::string AnsiLowerCase(std::string_view S);
VCL_EXPORT bool IsValidIdent(std::string_view Ident);
VCL_EXPORT std::string IntToStr(std::int64_t Value);
VCL_EXPORT std::int64_t StrToInt(
    const std::string& S);  // EConvertError "'x' is not a valid integer value"
VCL_EXPORT std::string FloatToStr(long double Value);  // shortest text that reads back equal

// Splits a command line into words as a shell does, without expansions:
// blanks separate, '...' and "..." quote their text as it is, a backslash
// outside quotes takes the next character as it is, and a # that starts a
// word starts a comment. An unbalanced quote raises EConvertError
// "unbalanced quote".
VCL_EXPORT std::vector<std::string> SplitShellWords(std::string_view Line);

namespace vcl_detail {
// ASCII case-insensitive hashing and equality, for tables of names that are
// looked up with a std::string_view (components by name, properties).
struct VCL_EXPORT TTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view S) const noexcept;
};
struct VCL_EXPORT TTextEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return SameText(A, B); }
};
}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// Sets: a bit set over an enumeration of at most 64 values. Its ordinal value
// (Bits) has bit N set for the member of ordinal N, as the platform stores it.

template <class E>
class VCL_EXPORT TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Members) {
    for (E M : Members) FBits |= Bit(M);
  }
  static constexpr TSet FromBits(std::uint64_t Bits) {
    TSet S;
    S.FBits = Bits;
    return S;
  }
  constexpr std::uint64_t Bits() const { return FBits; }
  constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E M) {
    FBits |= Bit(M);
    return *this;
  }
  constexpr TSet& Exclude(E M) {
    FBits &= ~Bit(M);
    return *this;
  }
  constexpr TSet operator+(TSet O) const { return FromBits(FBits | O.FBits); }
  constexpr TSet operator-(TSet O) const { return FromBits(FBits & ~O.FBits); }
  constexpr TSet operator*(TSet O) const { return FromBits(FBits & O.FBits); }
  constexpr TSet operator+(E M) const { return FromBits(FBits | Bit(M)); }
  constexpr TSet operator-(E M) const { return FromBits(FBits & ~Bit(M)); }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  static constexpr std::uint64_t Bit(E M) { return std::uint64_t{1} << static_cast<unsigned>(M); }
  std::uint64_t FBits = 0;
};

// ---------------------------------------------------------------------------
// Events (method pointers).
//
// A TMethod is the type-erased form that RTTI and streaming move around: the
// callable (a std::function<void(Args...)> inside a std::any), the object it
// is called on and the handler's method name, which is what a form file stores.

struct VCL_EXPORT TMethod {
  std::any Code;
  TObject* Data = nullptr;
  std::string Name;
  bool Assigned() const { return Code.has_value(); }
};

template <class... Args>
class VCL_EXPORT TEvent {
 public:
  using Signature = void(Args...);
  using Function = std::function<void(Args...)>;

  TEvent() = default;
  TEvent(Function F) : FCode(std::move(F)) {}
  TEvent(const TEvent& Other) : FCode(Other.FCode), FTarget(CopyTarget(Other)) {}
  TEvent(TEvent&&) noexcept = default;
  TEvent& operator=(const TEvent& Other) {
    if (this != &Other) {
      FCode = Other.FCode;
      FTarget = CopyTarget(Other);
    }
    return *this;
  }
  TEvent& operator=(TEvent&&) noexcept = default;

  // Binds a method of an object, as the platform's method pointers do.
  template <class C>
  void Bind(C* Obj, void (C::*Method)(Args...), std::string MethodName = {}) {
    FCode = [Obj, Method](Args... A) { (Obj->*Method)(std::forward<Args>(A)...); };
    SetTarget(Obj, std::move(MethodName));
  }
  void Clear() {
    FCode = nullptr;
    FTarget.reset();
  }

  bool Assigned() const { return static_cast<bool>(FCode); }
  explicit operator bool() const { return Assigned(); }
  void operator()(Args... A) const { FCode(std::forward<Args>(A)...); }

  const std::string& MethodName() const { return FTarget ? FTarget->Name : NoName(); }
  TObject* Data() const { return FTarget ? FTarget->Data : nullptr; }

  TMethod ToMethod() const {
    TMethod M;
    if (FCode) M.Code = FCode;
    M.Data = Data();
    M.Name = MethodName();
    return M;
  }
  // Raises EInvalidCast when the method's code is not of this event's signature.
  void FromMethod(const TMethod& M) {
    if (!M.Code.has_value()) {
      FCode = nullptr;
    } else if (const Function* F = std::any_cast<Function>(&M.Code)) {
      FCode = *F;
    } else {
      throw EInvalidCast("Method '" + M.Name + "' does not match the event's parameters");
    }
    SetTarget(M.Data, M.Name);
  }

 private:
  // The object and the method name of a handler bound as a method. Kept
  // apart, as most events (a control's own change handlers) have neither,
  // and a control holds several events.
  struct TTarget {
    TObject* Data;
    std::string Name;
  };
  static std::unique_ptr<TTarget> CopyTarget(const TEvent& Other) {
    return Other.FTarget ? std::make_unique<TTarget>(*Other.FTarget) : nullptr;
  }
  void SetTarget(TObject* Data, std::string Name) {
    if (!Data && Name.empty())
      FTarget.reset();
    else
      FTarget = std::make_unique<TTarget>(TTarget{Data, std::move(Name)});
  }
  static const std::string& NoName() {
    static const std::string Empty;
    return Empty;
  }

  Function FCode;
  std::unique_ptr<TTarget> FTarget;
};

// Declares an event type with its own type information (name and signature),
// so that two events with the same parameters are still distinct types:
//   VCL_DECLARE_EVENT(TNotifyEvent, TObject*);
// Visible in every library, as its type information is one per process.
#define VCL_DECLARE_EVENT(Name, ...)                    \
  struct VCL_EXPORT Name : TEvent<__VA_ARGS__> {        \
    using TEvent<__VA_ARGS__>::TEvent;                  \
    static constexpr const char* EventTypeName = #Name; \
  }

VCL_DECLARE_EVENT(TNotifyEvent, TObject*);

// ---------------------------------------------------------------------------

namespace vcl_detail {
VCL_EXPORT std::string FormatImpl(const std::string& Pattern, const std::vector<std::any>& Args);
}

template <class... Args>
std::string Format(const std::string& Pattern, const Args&... A) {
  std::vector<std::any> Packed;
  Packed.reserve(sizeof...(A));
  auto Pack = [&Packed](const auto& V) {
    using V_t = std::decay_t<decltype(V)>;
    if constexpr (std::is_same_v<V_t, std::string>)
      Packed.emplace_back(V);
    else if constexpr (std::is_convertible_v<V_t, std::string_view>)
      Packed.emplace_back(std::string(std::string_view(V)));
    else if constexpr (std::is_floating_point_v<V_t>)
      Packed.emplace_back(static_cast<long double>(V));
    else if constexpr (std::is_integral_v<V_t> || std::is_enum_v<V_t>)
      Packed.emplace_back(static_cast<std::int64_t>(V));
    else
      static_assert(sizeof(V_t) == 0, "Format takes strings, integers and reals");
  };
  (Pack(A), ...);
  return vcl_detail::FormatImpl(Pattern, Packed);
}
