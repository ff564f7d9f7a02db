// The two form formats at the level of values: one decoder and one encoder
// per format, with the same grammar, so the reader, the writer and the
// converters do not care which format they handle.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Filer.h"

namespace vcl_detail {

struct TObjectHeader {
  TFilerFlags Flags;
  std::int64_t Position = -1;  // with ffChildPos
  std::string ClassName;
  std::string Name;
};

// Deep nesting comes only from hostile input; refuse it before the stack does.
constexpr int MaxNesting = 400;

// The binary form stores a name (class, component, property, identifier,
// set element; a dotted path is one name) as a short string: a length byte,
// so the text refuses a longer one at its line.
constexpr std::size_t MaxNameLength = 255;
// A binary object header whose first byte has these four bits set starts
// with a flags prefix; a class name of 240 bytes or more is written behind
// an empty prefix, so that its length byte is not taken for one.
constexpr std::uint8_t PrefixMark = 0xF0;

class TFormDecoder {
 public:
  explicit TFormDecoder(std::string SourceName) : FSourceName(std::move(SourceName)) {}
  virtual ~TFormDecoder() = default;

  virtual TStreamOriginalFormat Format() const = 0;
  virtual void ReadSignature() = 0;
  virtual TObjectHeader ReadObjectHeader() = 0;
  // A view of the form's bytes, valid while the decoder lives.
  virtual std::string_view ReadPropName() = 0;
  virtual TValueType NextValue() = 0;
  virtual std::int64_t ReadInt() = 0;
  // Any real or integer; Kind tells which real type was stored.
  virtual long double ReadFloat(TValueType& Kind) = 0;
  virtual std::string ReadString() = 0;
  // Identifiers, and False, True, nil.
  virtual std::string ReadIdent() = 0;
  // The members, kept until the next ReadSet (a form reads many sets).
  virtual const std::vector<std::string>& ReadSet() = 0;
  virtual std::string ReadBinary() = 0;
  virtual void ReadListBegin() = 0;
  virtual void ReadCollectionBegin() = 0;
  // An item of a collection, with its order when one is stored.
  virtual std::optional<std::int64_t> ReadItemBegin() = 0;
  virtual bool EndOfList() = 0;
  virtual void ReadListEnd() = 0;
  // True when nothing but blanks follows.
  virtual bool AtEnd() = 0;
  // Bytes consumed so far, so that a stream can be left after the form.
  virtual std::size_t Consumed() const = 0;
  // "Line 12" or "Offset 345"
  virtual std::string Where() const = 0;
  // A cheap mark of the current place (a line or an offset), turned into
  // text only when an error needs it.
  virtual std::size_t Mark() const = 0;
  virtual std::string WhereAt(std::size_t Mark) const = 0;
  std::string LocatedAt(std::size_t Mark, const std::string& Message) const;

  void SkipValue();
  const std::string& SourceName() const { return FSourceName; }
  // Bytes the decoder reads, kept as long as it lives.
  void Keep(std::unique_ptr<std::string> Bytes) { FKept = std::move(Bytes); }
  // "form.dfm: Line 12: Message" (without the file name when there is none).
  std::string Located(const std::string& Message) const;
  [[noreturn]] void Fail(const std::string& Message) const;

 protected:
  void Enter();
  void Leave() { --FDepth; }

 private:
  std::string FSourceName;
  int FDepth = 0;
  std::unique_ptr<std::string> FKept;
};

class TFormEncoder {
 public:
  virtual ~TFormEncoder() = default;
  virtual void WriteSignature() = 0;
  virtual void WriteObjectHeader(const TObjectHeader& Header) = 0;
  virtual void WritePropName(const std::string& Name) = 0;
  virtual void WriteInt(std::int64_t Value) = 0;
  virtual void WriteFloat(long double Value, TValueType Kind) = 0;
  virtual void WriteString(const std::string& Value) = 0;
  virtual void WriteIdent(const std::string& Ident) = 0;
  virtual void WriteSet(const std::vector<std::string>& Members) = 0;
  virtual void WriteBinary(std::string_view Bytes) = 0;
  virtual void WriteListBegin() = 0;
  virtual void WriteCollectionBegin() = 0;
  virtual void WriteItemBegin(std::optional<std::int64_t> Order) = 0;
  // Ends the innermost open list: properties, children, list, collection or item.
  virtual void WriteListEnd() = 0;

  std::string& Output() { return FOut; }

 protected:
  std::string FOut;
};

// A decoder for Bytes by their content (binary when they start with "TPF0"),
// which keeps them.
std::unique_ptr<TFormDecoder> MakeDecoder(std::string Bytes, std::string SourceName);
// The same reading the caller's Bytes where they are, without a copy: they
// must outlive the decoder (and, being a std::string's, end in its zero).
std::unique_ptr<TFormDecoder> MakeDecoderOver(const std::string& Bytes, std::string SourceName);
std::unique_ptr<TFormEncoder> MakeEncoder(TStreamOriginalFormat Format);

// Copies one object with everything it holds, value by value.
void CopyObject(TFormDecoder& From, TFormEncoder& To);
void CopyValue(TFormDecoder& From, TFormEncoder& To);

// The shortest text that reads back as the same value of that real type.
std::string FloatText(long double Value, TValueType Kind);

}  // namespace vcl_detail
