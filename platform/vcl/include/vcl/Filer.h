// Form files: reading and writing component trees in the platform's text and
// binary form formats.
//
// Text form, as written (two spaces of indentation per level), here for the
// sample classes of examples/forms/FormSamples.h:
//
//   object Sample1: TSampleComponent
//     Caption = 'Sales ''2024'''          strings in quotes, '' for a quote
//     Count = 12                           integers (the reader also takes $1F)
//     Ratio = 0.25                         reals; Single 1.5s, Currency 1.5c
//     Style = [ssBold, ssItalic]           sets
//     Font.Name = 'DejaVu Sans'            sub-objects as dotted paths
//     Lines.Strings = (                    lists, one value per line
//       'first'
//       'second')
//     Items = <                            collections
//       item
//         Caption = 'a'
//       end>
//     Icon = {                             binary data, 32 bytes per line
//       0102FF}
//     OnClick = SampleClick                method names and references
//     object Child1: TSampleComponent      children
//     end
//   end
//
// Line wrapping: a string of more than 64 characters starts on a line of its
// own, one level deeper, and is cut into pieces of at most 64 characters that
// are joined by " +" at the end of each line. Characters below a space are
// written as #N between the quoted pieces; other bytes (UTF-8) are written as
// they are. Binary data is written 32 bytes (64 hex digits) per line.
//
// The binary form is the platform's: "TPF0", then per object an optional prefix
// byte $F0 | flags (1 inherited, 2 child position followed by the position as
// an integer value, 4 inline), the class and object names as short strings,
// (name, value) pairs of properties ended by a zero byte, the children, and a
// zero byte. Integers take the smallest value tag that holds them; multi-byte
// values are little-endian.
//
// Reading creates classes through the class registry (RegisterClass), marks
// every component csLoading and csReading while it reads, resolves component
// references when the whole tree has been read, binds method names to the
// root's published methods and finally calls Loaded on every component read.
// A form whose root header says `inherited` is read over what the root holds
// already (what its class's ancestor form made): the root and the components
// it owns are marked csAncestor first, and the writer writes a csAncestor
// component with an `inherited` header again.
// A failed read raises EReadError (or EClassNotFound) naming the input, the
// line and what is wrong ("form.dfm: Line 12: property 'Foo' does not exist in
// TQRChart"; binary forms name the offset). The components it created are
// freed, a root it created is freed with them, and objects that existed before
// (an existing root, inherited components) get back the values of their
// published properties, collections and string lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Streams.h"
#include "vcl/vcl_export.h"

VCL_ENUM(TValueType, std::uint8_t, vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString,
         vaIdent, vaFalse, vaTrue, vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle,
         vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String, vaDouble)

VCL_ENUM(TFilerFlag, std::uint8_t, ffInherited, ffChildPos, ffInline)
VCL_SET_NAME(TFilerFlags, TFilerFlag);

VCL_ENUM(TStreamOriginalFormat, std::uint8_t, sofUnknown, sofBinary, sofText, sofUTF8Text)

namespace vcl_detail {
class TFormDecoder;
class TFormEncoder;
}  // namespace vcl_detail

class VCL_EXPORT TFiler : public TObject {
  VCL_DECLARE_CLASS(TFiler, TObject)
 public:
  ~TFiler() override;

  // Data of an object beyond its published properties. The reader calls
  // ReadData when it meets Name; the writer writes Name and calls WriteData
  // when HasData is true.
  virtual void DefineProperty(const std::string& Name, std::function<void(TReader*)> ReadData,
                              std::function<void(TWriter*)> WriteData, bool HasData) = 0;
  // The same for raw bytes, stored as binary data ({ hex } in text).
  virtual void DefineBinaryProperty(const std::string& Name, std::function<void(TStream*)> ReadData,
                                    std::function<void(TStream*)> WriteData, bool HasData) = 0;

  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* Value) { FRoot = Value; }

 protected:
  TComponent* FRoot = nullptr;
};

struct VCL_EXPORT TReadOptions {
  // Keep method names that the root does not publish (design mode, tools
  // that run without the application's code) instead of failing.
  bool KeepUnboundMethods = false;
  // ReadRootComponentAs(RootClass) reads into the class the form declares
  // when that class is registered and descends from RootClass (an
  // application's form class, which an inherited form needs); RootClass
  // stands in for any other.
  bool DeclaredClassIfRegistered = false;
  // Other roots whose components references may name as Owner.Name, or by
  // their bare name when the root being read has no component of that name.
  std::vector<TComponent*> LookupRoots;
  // Nothing opens while the form is read: a stored Connected = True or
  // Active = True (database connections and datasets) is dropped, so that
  // the caller can point the form at its data first and open it afterwards
  // (vcldb's FormData.h).
  bool HoldConnectionsClosed = false;
};

class VCL_EXPORT TReader : public TFiler {
  VCL_DECLARE_CLASS(TReader, TFiler)
 public:
  // Reads Stream from its position, text or binary by its content. SourceName
  // names the input in error messages (usually the file name).
  explicit TReader(TStream* Stream, std::string SourceName = {});
  // Reads bytes already in memory.
  TReader(std::string Bytes, std::string SourceName);
  // Reads bytes that stay the caller's, where they are (no copy is made):
  // they must outlive the reader.
  struct TBorrowed {
    const std::string& Bytes;
  };
  TReader(TBorrowed Bytes, std::string SourceName);
  ~TReader() override;

  TStreamOriginalFormat Format() const;
  const TReadOptions& Options() const { return FOptions; }
  void SetOptions(TReadOptions Value) { FOptions = std::move(Value); }
  const std::string& SourceName() const { return FSourceName; }

  // Where read components go: their owner and parent.
  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* Value) { FOwner = Value; }
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* Value) { FParent = Value; }

  // Reads a whole form into Root, which stays the caller's (EReadError for
  // none). Resolves references, calls Loaded. On failure frees what the read
  // created and rethrows.
  void ReadRootComponent(TComponent* Root);
  void ReadRootComponent(std::nullptr_t) = delete;  // a new root: the overload below
  // The same into a new root of the class the form names, the caller's to own.
  TOwned<TComponent> ReadRootComponent();
  // Reads a root into a new instance of RootClass whatever class name the
  // form declares; the declared name is kept in DeclaredClassName().
  TOwned<TComponent> ReadRootComponentAs(TClass RootClass);
  const std::string& DeclaredClassName() const { return FDeclaredClassName; }
  // Reads one object (properties and children) with Owner and Parent; an
  // inherited or inline object is read into the existing component of that name.
  // Called on its own (not from a component's ReadState), it is a whole read:
  // references are resolved, Loaded runs, and a failure frees what it created.
  TComponent* ReadComponent(TComponent* Component);
  // The properties and children of Instance (what TComponent::ReadState does).
  void ReadData(TComponent* Instance);
  void ReadProperty(TPersistent* Instance);

  // Values, as DefineProperty callbacks use them.
  TValueType NextValue();
  void SkipValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  std::int32_t ReadInteger();
  std::int64_t ReadInt64();
  long double ReadFloat();
  float ReadSingle();
  double ReadDouble();
  std::string ReadString();
  bool ReadBoolean();
  std::string ReadIdent();
  std::string ReadBinary();  // the bytes of a binary value

  void DefineProperty(const std::string& Name, std::function<void(TReader*)> ReadData,
                      std::function<void(TWriter*)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, std::function<void(TStream*)> ReadData,
                            std::function<void(TStream*)> WriteData, bool HasData) override;

  // While the read changes objects that existed before it (an existing root,
  // an inherited component and what they hold), a DefineProperty reader
  // registers how to put its data back; a failed read runs these in reverse.
  bool ChangesExisting() const { return FReadingExisting; }
  void AddUndo(std::function<void()> Undo);

  // "file.dfm: Line 12" (text) or "file.dfm: Offset 345" (binary).
  std::string Where() const;
  // EReadError "file.dfm: Line 12: Message".
  [[noreturn]] void Error(const std::string& Message) const;

 private:
  struct TFixup;
  class TTracker;
  void Init(std::string Bytes);
  TComponent* ReadRoot(TComponent* Root, TClass ForcedClass);
  void ReadPropValue(TPersistent* Instance, PPropInfo Prop, std::string_view Path, std::size_t Mark);
  std::string At(std::size_t Mark) const;  // "file: Line 12: " for a mark of the decoder
  void ReadCollection(TCollection* Collection);
  PPropInfo FindNextProperty(TClass Class, std::string_view Name);
  TComponent* FindComponentPath(const std::string& Path) const;
  void ResolveFixups();
  void RememberOld(TPersistent* Instance, PPropInfo Prop);
  // Marks Root and the components it owns csAncestor (undone if the read fails).
  void MarkAncestor(TComponent* Root);
  // Frees what the read created, except Keep (a root its caller frees).
  void Rollback(TComponent* Keep);
  void Finish();

  std::unique_ptr<vcl_detail::TFormDecoder> FDecoder;
  TStream* FStream = nullptr;
  std::int64_t FStreamStart = 0;
  std::string FSourceName;
  TReadOptions FOptions;
  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  std::string FDeclaredClassName;
  // While a property that is not published is offered to DefineProperties.
  std::string FPropName;
  bool FPropFound = false;
  std::vector<std::unique_ptr<TFixup>> FFixups;
  bool FReadingExisting = false;
  // Where the last property of each of the last few classes was found (a
  // component, its font, its collection's items), so that the next one is
  // looked for there before the name table.
  struct TLastFound {
    TClass Class = nullptr;
    std::size_t Index = 0;
  };
  TLastFound FLastFound[4];
  std::size_t FNextLastFound = 0;
  std::vector<std::function<void()>> FUndo;
  std::unique_ptr<TTracker> FTracker;  // the components this read created or read
};

class VCL_EXPORT TWriter : public TFiler {
  VCL_DECLARE_CLASS(TWriter, TFiler)
 public:
  // Writes to Stream at its position, in Format (sofBinary or sofText), when
  // the writer is flushed or destroyed.
  TWriter(TStream* Stream, TStreamOriginalFormat Format = sofBinary);
  ~TWriter() override;

  // Signature, Root with everything it holds, flush.
  void WriteRootComponent(TComponent* Root);
  // Writes Root under another class name (a form read into a stand-in class).
  void SetRootClassName(std::string Value) { FRootClassName = std::move(Value); }
  void WriteComponent(TComponent* Component);
  // The properties and children of Instance (what TComponent::WriteState does).
  void WriteData(TComponent* Instance);
  void WriteProperties(TPersistent* Instance);
  void FlushBuffer();

  void WritePropName(const std::string& Name);
  void WriteListBegin();
  void WriteListEnd();
  void WriteInteger(std::int64_t Value);
  void WriteFloat(long double Value);
  void WriteSingle(float Value);
  void WriteDouble(double Value);
  void WriteCurrency(long double Value);
  void WriteString(const std::string& Value);
  void WriteBoolean(bool Value);
  void WriteIdent(const std::string& Ident);
  void WriteBinary(std::string_view Bytes);

  void DefineProperty(const std::string& Name, std::function<void(TReader*)> ReadData,
                      std::function<void(TWriter*)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, std::function<void(TStream*)> ReadData,
                            std::function<void(TStream*)> WriteData, bool HasData) override;

 private:
  void WriteProperty(TPersistent* Instance, PPropInfo Prop);
  std::string ComponentReference(TComponent* Component) const;
  // A new instance of Class as its constructor makes it (null for a class the
  // writer cannot create), made once per write.
  TComponent* FreshInstance(TClass Class);

  // What a value is compared with before it is written: the same object of a
  // fresh instance. A value the constructor gives is not stored, so reading
  // the form back gives it again and a form keeps the properties it stores.
  TPersistent* FAncestor = nullptr;
  std::vector<std::pair<TClass, TOwned<TComponent>>> FFresh;

  std::unique_ptr<vcl_detail::TFormEncoder> FEncoder;
  TStream* FStream;
  std::string FPropPath;  // "Font." while the properties of a sub-object are written
  std::string FRootClassName;
  int FDepth = 0;
};

// ---------------------------------------------------------------------------
// Entry points

// sofBinary when the bytes start with the signature "TPF0", else sofText.
VCL_EXPORT TStreamOriginalFormat TestStreamFormat(std::string_view Bytes);
VCL_EXPORT TStreamOriginalFormat TestStreamFormat(TStream* Stream);  // keeps the position

// Translate between the formats; they need no class registry. Input is read
// from its position; errors name SourceName and the line or offset.
VCL_EXPORT void ObjectTextToBinary(TStream* Input, TStream* Output,
                                   const std::string& SourceName = {});
VCL_EXPORT void ObjectBinaryToText(TStream* Input, TStream* Output,
                                   const std::string& SourceName = {});
VCL_EXPORT std::string ObjectTextToBinary(std::string_view Text, const std::string& SourceName = {});
VCL_EXPORT std::string ObjectBinaryToText(std::string_view Binary,
                                          const std::string& SourceName = {});

// A form file's bytes. Refused, with EFOpenError naming the file, when it is
// not a regular file (a FIFO, a device, a folder) or is larger than
// FormFileSizeLimit(). Every reader of form files below reads through it.
VCL_EXPORT std::string LoadFormFile(const std::filesystem::path& FileName);
// 64 MiB, or the environment's REPCHART_MAX_FORM_SIZE: a number of bytes,
// with K, M or G for KiB, MiB or GiB ("128M"). EConvertError names the
// variable when its value is not such a size.
VCL_EXPORT std::uint64_t FormFileSizeLimit();

// A form file (text or binary by content) read into a new root of the class it names.
VCL_EXPORT TOwned<TComponent> ReadComponentFile(const std::filesystem::path& FileName,
                                                const TReadOptions& Options = {});
// ... into an existing root instance.
VCL_EXPORT void ReadComponentFile(const std::filesystem::path& FileName, TComponent* Root,
                                  const TReadOptions& Options = {});
// ... into a new instance of RootClass whatever class the file declares;
// DeclaredClassName receives the declared name, for writing the file back.
VCL_EXPORT TOwned<TComponent> ReadComponentFileAs(const std::filesystem::path& FileName,
                                                  TClass RootClass, std::string* DeclaredClassName,
                                                  const TReadOptions& Options = {});
// The same from bytes in memory, read where they are; SourceName names them
// in messages.
VCL_EXPORT TOwned<TComponent> ReadComponentBytes(const std::string& Bytes,
                                                 const std::string& SourceName,
                                                 const TReadOptions& Options = {});
VCL_EXPORT void ReadComponentBytes(const std::string& Bytes, TComponent* Root,
                                   const std::string& SourceName, const TReadOptions& Options = {});

// Root as a form in Format (sofText or sofBinary), optionally under another
// class name. The file is written whole or not at all (through a TSafeFile).
VCL_EXPORT std::string WriteComponentBytes(TComponent* Root, TStreamOriginalFormat Format = sofText,
                                           const std::string& RootClassName = {});
VCL_EXPORT void WriteComponentFile(const std::filesystem::path& FileName, TComponent* Root,
                                   TStreamOriginalFormat Format = sofText,
                                   const std::string& RootClassName = {});
