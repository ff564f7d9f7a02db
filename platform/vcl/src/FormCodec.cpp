// Decoders and encoders of the text and binary form formats.
#include "FormCodec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace vcl_detail {

// ---------------------------------------------------------------------------
// Shared

std::string TFormDecoder::Located(const std::string& Message) const {
  std::string Where = this->Where();
  if (FSourceName.empty()) return Where + ": " + Message;
  return FSourceName + ": " + Where + ": " + Message;
}

// Reports a place noted earlier with Mark(), for errors found only after reading has moved on.
// What a mark counts depends on the decoder: byte offsets in a binary form, lines in a text.
std::string TFormDecoder::LocatedAt(std::size_t Mark, const std::string& Message) const {
  std::string Where = WhereAt(Mark);
  if (FSourceName.empty()) return Where + ": " + Message;
  return FSourceName + ": " + Where + ": " + Message;
}

// Does not return. Many callers rely on that: their switch defaults and value branches end in Fail
// without a return statement.
void TFormDecoder::Fail(const std::string& Message) const { throw EReadError(Located(Message)); }

// Counts one more open list and refuses input that nests past the limit, which also bounds the
// recursion of CopyValue and CopyObject. Every Enter must be matched by the Leave of a
// ReadListEnd, or the count creeps up over a long form.
void TFormDecoder::Enter() {
  if (++FDepth > MaxNesting) Fail("nesting deeper than " + std::to_string(MaxNesting) + " levels");
}

namespace {

// Takes every value and keeps none: skipping a value is copying it to nowhere.
class TDiscardEncoder final : public TFormEncoder {
 public:
  void WriteSignature() override {}
  void WriteObjectHeader(const TObjectHeader&) override {}
  void WritePropName(const std::string&) override {}
  void WriteInt(std::int64_t) override {}
  void WriteFloat(long double, TValueType) override {}
  void WriteString(const std::string&) override {}
  void WriteIdent(const std::string&) override {}
  void WriteSet(const std::vector<std::string>&) override {}
  void WriteBinary(std::string_view) override {}
  void WriteListBegin() override {}
  void WriteCollectionBegin() override {}
  void WriteItemBegin(std::optional<std::int64_t>) override {}
  void WriteListEnd() override {}
};

}  // namespace

// Running the normal copy means nested lists and collections are consumed to their ends and
// malformed values still raise the same errors as when they are kept.
void TFormDecoder::SkipValue() {
  TDiscardEncoder Discard;
  CopyValue(*this, Discard);
}

// Moves exactly one value, recursing into lists and collections. NextValue only looks at the type,
// so each Read method still finds its own tag or token. Begin and end calls must stay paired on
// both sides, because decoder and encoder each keep track of what is open.
void CopyValue(TFormDecoder& From, TFormEncoder& To) {
  switch (From.NextValue()) {
    case vaList:
      From.ReadListBegin();
      To.WriteListBegin();
      while (!From.EndOfList()) CopyValue(From, To);
      From.ReadListEnd();
      To.WriteListEnd();
      break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: To.WriteInt(From.ReadInt()); break;
    case vaExtended:
    case vaSingle:
    case vaCurrency:
    case vaDate:
    case vaDouble: {
      // ReadFloat fills in Kind, and it is passed on so that a single, date or currency stays that
      // type in the output instead of becoming a plain extended.
      TValueType Kind;
      long double V = From.ReadFloat(Kind);
      To.WriteFloat(V, Kind);
      break;
    }
    // The different string tags merge here. The encoder picks a tag again from the content, so a
    // short ASCII string stored as vaLString is written as vaString in binary.
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: To.WriteString(From.ReadString()); break;
    // The constants travel as their names, and an encoder that has special tags for them
    // recognises the names again.
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil: To.WriteIdent(From.ReadIdent()); break;
    case vaBinary: To.WriteBinary(From.ReadBinary()); break;
    case vaSet: To.WriteSet(From.ReadSet()); break;
    case vaCollection:
      From.ReadCollectionBegin();
      To.WriteCollectionBegin();
      while (!From.EndOfList()) {
        // The order number is optional and is passed on as it was found, so an item without one
        // does not gain one. The item then holds property pairs until its own end.
        To.WriteItemBegin(From.ReadItemBegin());
        while (!From.EndOfList()) {
          To.WritePropName(std::string(From.ReadPropName()));
          CopyValue(From, To);
        }
        // Closes the item; the pair of calls after the outer loop closes the collection itself.
        From.ReadListEnd();
        To.WriteListEnd();
      }
      From.ReadListEnd();
      To.WriteListEnd();
      break;
    // The text decoder does not return this type. In a binary form it stands where a value should
    // be, and stopping here avoids writing a property name with nothing after it.
    case vaNull: From.Fail("a value is missing");
  }
}

// An object is a header followed by two lists, properties and then children, and each needs its
// own ReadListEnd and WriteListEnd. The first pair must be made even when there are no properties:
// in the text classes it is what switches from properties to children, and in binary it is a byte
// of its own.
void CopyObject(TFormDecoder& From, TFormEncoder& To) {
  To.WriteObjectHeader(From.ReadObjectHeader());
  while (!From.EndOfList()) {
    To.WritePropName(std::string(From.ReadPropName()));
    CopyValue(From, To);
  }
  From.ReadListEnd();
  To.WriteListEnd();
  while (!From.EndOfList()) CopyObject(From, To);
  From.ReadListEnd();
  To.WriteListEnd();
}

namespace {

// Picks the narrowest tag that holds the value: 127 gives vaInt8, 128 gives vaInt16 and 32768
// gives vaInt32. The text decoder and the binary encoder share it, so the type reported for a
// number in a text is the one its binary form gets.
TValueType IntTag(std::int64_t V) {
  if (V >= INT8_MIN && V <= INT8_MAX) return vaInt8;
  if (V >= INT16_MIN && V <= INT16_MAX) return vaInt16;
  if (V >= INT32_MIN && V <= INT32_MAX) return vaInt32;
  return vaInt64;
}

// Decides whether a string needs the UTF-8 tag. An empty string counts as ASCII.
bool IsAscii(std::string_view S) {
  for (char C : S)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

// Splits a code into six-bit groups behind a lead byte that tells the length: 0x20AC becomes E2 82
// AC. The code must not exceed 0x10FFFF, which is not checked here; LexString tests it first and
// the surrogate arithmetic in ReadString cannot go beyond it.
void AppendUtf8(std::string& Out, std::uint32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// The lexer's hot loops look each byte up once instead of testing ranges.
enum : std::uint8_t { ccBlank = 1, ccIdentStart = 2, ccIdentChar = 4, ccSymbol = 8 };
// Builds the table at compile time. Letters carry both identifier bits but digits only
// ccIdentChar, so a name cannot start with a digit. Byte 0 has no class at all, which is what
// stops the lexer's unchecked loops at the end of the text. Bytes from 0x80 up have none either,
// so outside strings they end in the "unexpected character" error.
constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> T{};
  for (int C = 0; C < 256; ++C) {
    bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    bool Digit = C >= '0' && C <= '9';
    T[C] = static_cast<std::uint8_t>(
        (Letter ? ccIdentStart | ccIdentChar : 0) | (Digit ? ccIdentChar : 0) |
        (C == ' ' || C == '\t' || C == '\r' || C == '\n' ? ccBlank : 0) |
        (C != 0 &&
                 std::string_view("=:[](),<>{}").find(static_cast<char>(C)) != std::string_view::npos
             ? ccSymbol
             : 0));
  }
  return T;
}
constexpr std::array<std::uint8_t, 256> CharClasses = MakeCharClasses();
// The cast matters where char is signed: a byte such as 0xE2 would otherwise be a negative index.
bool HasClass(char C, std::uint8_t Class) {
  return (CharClasses[static_cast<unsigned char>(C)] & Class) != 0;
}

bool IsIdentStart(char C) { return HasClass(C, ccIdentStart); }
bool IsIdentChar(char C) { return HasClass(C, ccIdentChar); }

// A name as the text lexer reads one: identifiers joined by single dots.
// Binary forms are checked against it so that every binary form that reads
// also converts to a text that reads back.
bool IsIdentPath(std::string_view S) {
  // True wherever a new piece of the path must begin. A second dot in a row fails as a piece that
  // starts with no letter, so "A..B" and ".A" are refused.
  bool Start = true;
  for (char C : S) {
    if (Start) {
      if (!IsIdentStart(C)) return false;
      Start = false;
    } else if (C == '.') {
      Start = true;
    } else if (!IsIdentChar(C)) {
      return false;
    }
  }
  // Still waiting for a piece means that the name was empty or ended in a dot, as in "Font.".
  return !Start;
}
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Returns -1 for anything that is no hex digit; the reading loops use that as their stop test.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Text as a real of type T, all of it. A value below T's normal range (the
// writer gives one for a denormal) is out of range to from_chars, which then
// leaves the value unset: strto* gives the denormal. Too large a value fails.
template <class T>
bool ParseReal(std::string_view Text, T& Value) {
  auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The pointer is tested before the error code, so an out-of-range result goes on to the fallback
  // only if the whole text was a number.
  if (R.ptr != Text.data() + Text.size()) return false;
  if (R.ec == std::errc()) return true;
  if (R.ec != std::errc::result_out_of_range) return false;
  // strto* needs a terminating zero, and Text is usually a piece from the middle of the form.
  const std::string Copy(Text);
  T Tiny;
  if constexpr (std::is_same_v<T, float>)
    Tiny = std::strtof(Copy.c_str(), nullptr);
  else if constexpr (std::is_same_v<T, double>)
    Tiny = std::strtod(Copy.c_str(), nullptr);
  else
    Tiny = std::strtold(Copy.c_str(), nullptr);
  // from_chars reports too small and too large alike, and the size of the fallback's result tells
  // them apart. For a double, "1e-400" gives 0 and is accepted, while "1e400" gives infinity and
  // fails.
  if (!std::isfinite(Tiny) || std::fabs(Tiny) >= 1) return false;
  Value = Tiny;
  return true;
}

// ---------------------------------------------------------------------------
// Binary decoder

class TBinaryDecoder final : public TFormDecoder {
 public:
  // Only a view of the bytes is kept, so their owner must outlive the decoder.
  TBinaryDecoder(std::string_view Bytes, std::string SourceName)
      : TFormDecoder(std::move(SourceName)), FBytes(Bytes) {}

  TStreamOriginalFormat Format() const override { return sofBinary; }
  bool AtEnd() override { return FPos >= FBytes.size(); }
  std::size_t Consumed() const override { return FPos; }
  std::string Where() const override { return WhereAt(FPos); }
  std::size_t Mark() const override { return FPos; }
  std::string WhereAt(std::size_t Mark) const override { return "Offset " + std::to_string(Mark); }

  void ReadSignature() override {
    // compare uses at most the bytes that exist, so input shorter than four bytes is reported as
    // having no signature instead of being read past its end.
    if (FBytes.compare(0, 4, "TPF0") != 0) Fail("not a binary form (no TPF0 signature)");
    FPos = 4;
  }

  TObjectHeader ReadObjectHeader() override {
    TObjectHeader H;
    // This byte is either a prefix with flags or already the length of the class name. It is only
    // peeked at, so that ShortString can still read it as a length.
    std::uint8_t B = Peek();
    if ((B & PrefixMark) == PrefixMark) {
      ++FPos;
      H.Flags = TFilerFlags::FromBits(B & 0x07);
      // The position exists only when its flag is set, and is an ordinary tagged integer of any
      // width.
      if (H.Flags.Contains(ffChildPos)) H.Position = ReadInt();
    }
    H.ClassName = ShortString();
    H.Name = ShortString();
    // The component name may be empty, the class name may not: a zero length in this place is what
    // marks the end of a list of children.
    if (H.ClassName.empty()) Fail("an object without a class name");
    CheckName(H.ClassName, "a class name");
    if (!H.Name.empty()) CheckName(H.Name, "a component name");
    // Two levels are entered at once because two zero bytes will follow, one after the properties
    // and one after the children, and ReadListEnd leaves a level for each.
    Enter();  // properties
    Enter();  // children
    return H;
  }

  // The returned view points into the form's bytes, not into the decoder, so it stays valid while
  // those bytes do.
  std::string_view ReadPropName() override {
    std::string_view Name = ShortView();
    if (Name.empty()) Fail("an empty property name");
    CheckName(Name, "a property name");
    // The words that structure a text form cannot name a property.
    static constexpr std::string_view Keywords[] = {"object", "inherited", "inline", "end"};
    // "item" is not in the list because the text decoder looks for it only where a collection's
    // next item must start, so a property can carry that name.
    for (std::string_view Keyword : Keywords)
      if (Name.size() == Keyword.size() && SameText(Name, Keyword))
        Fail("'" + std::string(Name) + "' cannot be a property name");
    return Name;
  }

  // Looks without consuming. Bytes beyond vaDouble are refused before the cast, so callers switch
  // only over the tags up to it.
  TValueType NextValue() override {
    std::uint8_t B = Peek();
    if (B > static_cast<std::uint8_t>(vaDouble)) Fail("unknown value type " + std::to_string(B));
    return static_cast<TValueType>(B);
  }

  std::int64_t ReadInt() override {
    switch (TakeTag()) {
      // Each value goes through the signed type of its own width before it is widened. The byte
      // 0xFF thus becomes -1 and not 255.
      case vaInt8: return static_cast<std::int8_t>(Fixed<std::uint8_t>());
      case vaInt16: return static_cast<std::int16_t>(Fixed<std::uint16_t>());
      case vaInt32: return static_cast<std::int32_t>(Fixed<std::uint32_t>());
      case vaInt64: return static_cast<std::int64_t>(Fixed<std::uint64_t>());
      // Stepping back first makes the reported offset that of the offending tag rather than of the
      // byte after it. The other readers do the same.
      default: Back(); Fail("an integer value was expected");
    }
  }

  // Integers are accepted where a real is wanted and reported as vaExtended. Kind is peeked at
  // first, so ReadInt still finds the tag in place.
  long double ReadFloat(TValueType& Kind) override {
    Kind = NextValue();
    switch (Kind) {
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64: Kind = vaExtended; return static_cast<long double>(ReadInt());
      default: break;
    }
    TakeTag();
    switch (Kind) {
      case vaExtended: {
        Need(10);
        long double V = 0;
        static_assert(sizeof(long double) >= 10, "the 80-bit extended type is needed");
        // Copies the ten stored bytes to the start of the long double. This relies on the x87
        // layout, where the value occupies the first ten bytes and the rest is padding.
        std::memcpy(&V, FBytes.data() + FPos, 10);
        FPos += 10;
        return V;
      }
      case vaSingle: {
        // Fixed assembles the little-endian bits and memcpy then moves the pattern into the float;
        // a cast would convert the number instead.
        auto Bits = Fixed<std::uint32_t>();
        float F;
        std::memcpy(&F, &Bits, 4);
        return F;
      }
      case vaDouble:
      // A date is stored exactly like a double. Only Kind keeps the two apart, and with it the
      // suffix in the text form.
      case vaDate: {
        auto Bits = Fixed<std::uint64_t>();
        double D;
        std::memcpy(&D, &Bits, 8);
        return D;
      }
      case vaCurrency:
        // A currency is an integer count of ten-thousandths: 125000 stands for 12.5. The 64-bit
        // mantissa of an extended holds every int64 exactly before the division.
        return static_cast<long double>(static_cast<std::int64_t>(Fixed<std::uint64_t>())) / 10000;
      default: Back(); Fail("a real value was expected");
    }
  }

  std::string ReadString() override {
    switch (TakeTag()) {
      case vaString: return ShortString();
      case vaLString:
      case vaUTF8String: return Counted(1);
      case vaWString: {
        // The count is in 16-bit units, so the byte length is even and the loop can take two bytes
        // per step, low byte first.
        std::string Units = Counted(2);
        std::string Out;
        for (std::size_t I = 0; I + 1 < Units.size(); I += 2) {
          std::uint32_t U =
              static_cast<std::uint8_t>(Units[I]) |
              (static_cast<std::uint32_t>(static_cast<std::uint8_t>(Units[I + 1])) << 8);
          // Joins a surrogate pair into one code. D83D followed by DE00 gives 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600. The extra step of two skips the second unit, which would
          // otherwise be encoded again.
          if (U >= 0xD800 && U < 0xDC00 && I + 3 < Units.size()) {
            std::uint32_t L =
                static_cast<std::uint8_t>(Units[I + 2]) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(Units[I + 3])) << 8);
            if (L >= 0xDC00 && L < 0xE000) {
              U = 0x10000 + ((U - 0xD800) << 10) + (L - 0xDC00);
              I += 2;
            }
          }
          AppendUtf8(Out, U);
        }
        return Out;
      }
      default: Back(); Fail("a string value was expected");
    }
  }

  // The tag-only constants come back under fixed spellings, so callers treat them like any other
  // identifier.
  std::string ReadIdent() override {
    switch (TakeTag()) {
      case vaIdent: {
        std::string Ident = ShortString();
        if (Ident.empty()) Fail("an empty identifier");
        CheckName(Ident, "an identifier value");
        return Ident;
      }
      case vaFalse: return "False";
      case vaTrue: return "True";
      case vaNil: return "nil";
      default: Back(); Fail("an identifier was expected");
    }
  }

  // The result refers to a member that the next ReadSet clears, so a caller that needs it longer
  // must copy it.
  const std::vector<std::string>& ReadSet() override {
    if (TakeTag() != vaSet) {
      Back();
      Fail("a set value was expected");
    }
    FSetMembers.clear();
    for (;;) {
      std::string M = ShortString();
      // A zero length byte ends the set, which is why an element cannot have an empty name.
      if (M.empty()) break;
      CheckName(M, "a set element");
      FSetMembers.push_back(std::move(M));
    }
    return FSetMembers;
  }

  std::string ReadBinary() override {
    if (TakeTag() != vaBinary) {
      Back();
      Fail("binary data was expected");
    }
    return Counted(1);
  }

  void ReadListBegin() override {
    if (TakeTag() != vaList) {
      Back();
      Fail("a list was expected");
    }
    Enter();
  }

  void ReadCollectionBegin() override {
    if (TakeTag() != vaCollection) {
      Back();
      Fail("a collection was expected");
    }
    Enter();
  }

  // An item is an optional integer followed by a vaList tag. Because ReadListBegin takes that tag
  // and enters the level, the item is closed by a normal ReadListEnd.
  std::optional<std::int64_t> ReadItemBegin() override {
    std::optional<std::int64_t> Order;
    TValueType T = NextValue();
    if (T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64) Order = ReadInt();
    ReadListBegin();
    return Order;
  }

  // Every kind of list ends in a zero byte, which in the same place would otherwise be an empty
  // name. On truncated input Peek throws, so the copying loops cannot run on past the end.
  bool EndOfList() override { return Peek() == 0; }

  void ReadListEnd() override {
    if (Peek() != 0) Fail("the end of a list was expected");
    ++FPos;
    Leave();
  }

 private:
  std::uint8_t Peek() {
    Need(1);
    return static_cast<std::uint8_t>(FBytes[FPos]);
  }
  TValueType TakeTag() {
    TValueType T = NextValue();
    ++FPos;
    return T;
  }
  // Undoes TakeTag and is meant only for the moment right after it, before anything else has been
  // read.
  void Back() { --FPos; }
  void CheckName(std::string_view Name, const char* What) const {
    if (!IsIdentPath(Name)) Fail(std::string("invalid characters in ") + What);
  }
  // Compares with what is left instead of adding N to the position, so a huge N cannot overflow.
  // The subtraction cannot wrap because FPos stays within the input.
  void Need(std::size_t N) const {
    if (FBytes.size() - FPos < N) Fail("the binary form is truncated");
  }
  template <class T>
  T Fixed() {
    // Builds the value byte by byte, lowest first, independent of the host's byte order: 34 12
    // gives 0x1234.
    Need(sizeof(T));
    T V = 0;
    for (std::size_t I = 0; I < sizeof(T); ++I)
      V |= static_cast<T>(static_cast<T>(static_cast<std::uint8_t>(FBytes[FPos + I])) << (8 * I));
    FPos += sizeof(T);
    return V;
  }
  // A length byte and then that many bytes, so at most 255. The result is a view; ShortString
  // makes a copy of it.
  std::string_view ShortView() {
    std::size_t Length = Peek();
    ++FPos;
    Need(Length);
    std::string_view S = FBytes.substr(FPos, Length);
    FPos += Length;
    return S;
  }
  std::string ShortString() { return std::string(ShortView()); }
  // An int32 count of units of UnitSize bytes, then the units. The count is
  // checked against what is left before anything is allocated.
  std::string Counted(std::size_t UnitSize) {
    auto Count = static_cast<std::int32_t>(Fixed<std::uint32_t>());
    if (Count < 0) {
      // Goes back over the four count bytes so that the error names the offset of the count
      // itself.
      FPos -= 4;
      Fail("a negative length " + std::to_string(Count));
    }
    // The count is widened before the multiplication. The largest product, 2 * (2^31 - 1), still
    // fits in 32 bits.
    std::size_t Bytes = static_cast<std::size_t>(Count) * UnitSize;
    if (FBytes.size() - FPos < Bytes) {
      FPos -= 4;
      Fail("a length of " + std::to_string(Count) + " runs past the end of the input");
    }
    std::string S(FBytes.substr(FPos, Bytes));
    FPos += Bytes;
    return S;
  }

  std::string_view FBytes;
  std::vector<std::string> FSetMembers;
  // Next unread byte. Every advance is preceded by a check of what is left.
  std::size_t FPos = 0;
};

// ---------------------------------------------------------------------------
// Text decoder

enum class TTokenKind : std::uint8_t { Eof, Ident, Integer, Float, String, Symbol };

// The single token of lookahead. Only the field that belongs to Kind means anything; the others
// may still hold values from earlier tokens. Text is a view of the form's bytes, while String owns
// its content because quotes and character codes have to be decoded.
struct TToken {
  TTokenKind Kind = TTokenKind::Eof;
  std::string_view Text;  // identifiers
  char Symbol = 0;
  std::int64_t Integer = 0;
  long double Float = 0;
  TValueType FloatKind = vaExtended;
  std::string String;  // decoded
  int Line = 1;
};

// What the innermost open list of the text is, so that "end", ")" and ">"
// can be told apart from the start of the next entry.
enum class TContext : std::uint8_t { Properties, Children, List, Collection, Item };

// Works with one token of lookahead: FTok is the next token to use, and FPos stands just past it.
// Each Read method checks FTok, takes its value and calls NextToken. FContexts records which lists
// are open, since the same word can end one list and be plain content in another. Binary data is
// the one value read straight from the bytes instead of through tokens.
class TTextDecoder final : public TFormDecoder {
 public:
  TTextDecoder(std::string_view Bytes, std::string SourceName)
      : TFormDecoder(std::move(SourceName)), FBytes(Bytes) {
    // A UTF-8 byte order mark is not part of the form.
    if (FBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) FPos = 3;
    // Lookahead must be filled before any Read method runs. A bad first token therefore throws out
    // of the constructor.
    NextToken();
  }

  TStreamOriginalFormat Format() const override { return sofText; }
  bool AtEnd() override { return FTok.Kind == TTokenKind::Eof; }
  // The pending token has been lexed but not used, so its start is reported and not FPos.
  std::size_t Consumed() const override { return FTokenStart; }
  std::string Where() const override { return WhereAt(Mark()); }
  std::size_t Mark() const override { return static_cast<std::size_t>(FTok.Line); }
  std::string WhereAt(std::size_t Mark) const override { return "Line " + std::to_string(Mark); }

  void ReadSignature() override {}

  TObjectHeader ReadObjectHeader() override {
    TObjectHeader H;
    if (FTok.Kind != TTokenKind::Ident) Fail("'object' expected" + Found());
    if (IsKeyword("inherited"))
      H.Flags.Include(ffInherited);
    else if (IsKeyword("inline"))
      H.Flags.Include(ffInline);
    else if (!IsKeyword("object"))
      Fail("'object' expected" + Found());
    NextToken();
    // Whether this first name is the component or the class is known only once the next token is
    // seen. "object Button1: TButton [2]" gives name, class and position 2, while "object TButton"
    // gives a class without a name.
    std::string First = TakeIdent("a class name");
    if (IsSymbol(':')) {
      NextToken();
      H.Name = First;
      H.ClassName = TakeIdent("a class name");
    } else {
      H.ClassName = First;
    }
    if (IsSymbol('[')) {
      NextToken();
      if (FTok.Kind != TTokenKind::Integer) Fail("a child position expected" + Found());
      H.Flags.Include(ffChildPos);
      H.Position = FTok.Integer;
      NextToken();
      Expect(']');
    }
    // One entry serves both lists of the object: ReadListEnd turns it from Properties into
    // Children, and the final "end" removes it.
    Push(TContext::Properties);
    return H;
  }

  std::string_view ReadPropName() override {
    if (FTok.Kind != TTokenKind::Ident) Fail("a property name expected" + Found());
    // The view points into the form's text, so it survives the two token steps that follow.
    std::string_view Name = FTok.Text;
    NextToken();
    Expect('=');
    return Name;
  }

  TValueType NextValue() override {
    switch (FTok.Kind) {
      // Texts do not spell out widths, so the type comes from the value, as it would in a binary
      // form.
      case TTokenKind::Integer: return IntTag(FTok.Integer);
      case TTokenKind::Float: return FTok.FloatKind;
      case TTokenKind::String:
        if (!IsAscii(FTok.String)) return vaUTF8String;
        // 255 is the most that the single length byte of a vaString can express.
        return FTok.String.size() > 255 ? vaLString : vaString;
      case TTokenKind::Ident:
        if (IsKeyword("False")) return vaFalse;
        if (IsKeyword("True")) return vaTrue;
        if (IsKeyword("nil")) return vaNil;
        return vaIdent;
      case TTokenKind::Symbol:
        switch (FTok.Symbol) {
          case '(': return vaList;
          case '[': return vaSet;
          case '<': return vaCollection;
          case '{': return vaBinary;
          default: break;
        }
        break;
      case TTokenKind::Eof: Fail("unexpected end of file");
    }
    Fail("a value expected" + Found());
  }

  std::int64_t ReadInt() override {
    if (FTok.Kind != TTokenKind::Integer) Fail("an integer expected" + Found());
    std::int64_t V = FTok.Integer;
    NextToken();
    return V;
  }

  long double ReadFloat(TValueType& Kind) override {
    // A real may be written without a fraction, as in "5", and then counts as an extended.
    if (FTok.Kind == TTokenKind::Integer) {
      Kind = vaExtended;
      return static_cast<long double>(ReadInt());
    }
    if (FTok.Kind != TTokenKind::Float) Fail("a number expected" + Found());
    Kind = FTok.FloatKind;
    long double V = FTok.Float;
    NextToken();
    return V;
  }

  std::string ReadString() override {
    if (FTok.Kind != TTokenKind::String) Fail("a string expected" + Found());
    // The string may be moved out because NextToken clears the field before using it again.
    std::string S = std::move(FTok.String);
    NextToken();
    return S;
  }

  std::string ReadIdent() override {
    if (FTok.Kind != TTokenKind::Ident) Fail("an identifier expected" + Found());
    std::string S(FTok.Text);
    NextToken();
    return S;
  }

  const std::vector<std::string>& ReadSet() override {
    Expect('[');
    FSetMembers.clear();
    // The empty set needs its own test, since the loop demands an element first. For the same
    // reason a comma right before ']' is an error.
    if (IsSymbol(']')) {
      NextToken();
      return FSetMembers;
    }
    for (;;) {
      FSetMembers.push_back(TakeIdent("a set element"));
      if (IsSymbol(']')) break;
      Expect(',');
    }
    NextToken();
    return FSetMembers;
  }

  std::string ReadBinary() override {
    if (!IsSymbol('{')) Fail("binary data expected" + Found());
    // The lexer stopped right after '{': the hex digits are read raw.
    std::string Bytes;
    // First digit of a pair, or -1 between pairs. It survives blanks and line ends, so a byte may
    // be split: "4", a line end and "1" still give 0x41.
    int High = -1;
    for (;;) {
      if (FPos >= FBytes.size()) Fail("binary data without its closing '}'");
      char C = FBytes[FPos++];
      if (C == '}') break;
      if (C == '\n') {
        // SkipBlanks is not involved here, so line ends have to be counted by hand or later errors
        // would name the wrong line.
        ++FLine;
        continue;
      }
      if (C == ' ' || C == '\t' || C == '\r') continue;
      int D = HexDigit(C);
      if (D < 0) {
        // Errors take their line from the token, which is still the opening '{' and may be many
        // lines above.
        FTok.Line = FLine;
        Fail(std::string("invalid character '") + C + "' in binary data");
      }
      if (High < 0) {
        High = D;
      } else {
        Bytes += static_cast<char>(High * 16 + D);
        High = -1;
      }
    }
    if (High >= 0) Fail("binary data with an odd number of hex digits");
    // FPos is now past the '}', and the ordinary lexer takes over again.
    NextToken();
    return Bytes;
  }

  void ReadListBegin() override {
    Expect('(');
    Push(TContext::List);
  }

  void ReadCollectionBegin() override {
    Expect('<');
    Push(TContext::Collection);
  }

  // Accepts "item" and "item [3]"; the number is handed back as the order, and no number as an
  // empty optional.
  std::optional<std::int64_t> ReadItemBegin() override {
    if (!IsKeyword("item")) Fail("'item' expected" + Found());
    NextToken();
    std::optional<std::int64_t> Order;
    if (IsSymbol('[')) {
      NextToken();
      Order = ReadInt();
      Expect(']');
    }
    Push(TContext::Item);
    return Order;
  }

  // Says whether the lookahead token closes the innermost list, without consuming it. Running out
  // of text is an error here, so loops of the form "while not EndOfList" end even when an "end" is
  // missing.
  bool EndOfList() override {
    if (FTok.Kind == TTokenKind::Eof) Fail("unexpected end of file" + Missing());
    switch (Top()) {
      // Properties have no closing word of their own. They are over when the object ends or when
      // the first child begins.
      case TContext::Properties:
        return IsKeyword("end") || IsKeyword("object") || IsKeyword("inherited") ||
               IsKeyword("inline");
      case TContext::Children:
      case TContext::Item: return IsKeyword("end");
      case TContext::List: return IsSymbol(')');
      case TContext::Collection: return IsSymbol('>');
    }
    return false;
  }

  void ReadListEnd() override {
    switch (Top()) {
      // Nothing is consumed and no level is left: the object stays open, and the token that ended
      // its properties is either its first child or its "end".
      case TContext::Properties: FContexts.back() = TContext::Children; return;
      case TContext::Children:
      case TContext::Item:
        if (!IsKeyword("end")) Fail("'end' expected" + Found());
        break;
      case TContext::List:
        if (!IsSymbol(')')) Fail("')' expected" + Found());
        break;
      case TContext::Collection:
        if (!IsSymbol('>')) Fail("'>' expected" + Found());
        break;
    }
    FContexts.pop_back();
    Leave();
    NextToken();
  }

 private:
  // Being asked about a list when none is open means that reading went on after the root object's
  // "end".
  TContext Top() const {
    if (FContexts.empty()) Fail("text after the end of the form");
    return FContexts.back();
  }
  // Enter comes first, so when the nesting limit is hit no entry is added.
  void Push(TContext C) {
    Enter();
    FContexts.push_back(C);
  }
  bool IsSymbol(char C) const { return FTok.Kind == TTokenKind::Symbol && FTok.Symbol == C; }
  // Most tokens differ from a keyword in length, which is tried first.
  bool IsKeyword(std::string_view K) const {
    return FTok.Kind == TTokenKind::Ident && FTok.Text.size() == K.size() && SameText(FTok.Text, K);
  }
  void Expect(char C) {
    if (!IsSymbol(C)) Fail(std::string("'") + C + "' expected" + Found());
    NextToken();
  }
  std::string TakeIdent(const char* What) {
    if (FTok.Kind != TTokenKind::Ident) Fail(std::string(What) + " expected" + Found());
    std::string S(FTok.Text);
    NextToken();
    return S;
  }
  // Tail of the error messages, describing the lookahead token, as in "')' expected but found
  // 'end'".
  std::string Found() const {
    switch (FTok.Kind) {
      case TTokenKind::Eof: return " but the file ended";
      case TTokenKind::Ident: return " but found '" + std::string(FTok.Text) + "'";
      case TTokenKind::Integer: return " but found " + std::to_string(FTok.Integer);
      case TTokenKind::Float: return " but found a number";
      case TTokenKind::String: return " but found a string";
      case TTokenKind::Symbol: return std::string(" but found '") + FTok.Symbol + "'";
    }
    return {};
  }
  // Names the closing mark that the innermost open list still lacks, as a hint when the text stops
  // early.
  std::string Missing() const {
    if (FContexts.empty()) return {};
    switch (FContexts.back()) {
      case TContext::List: return " (a list misses its ')')";
      case TContext::Collection: return " (a collection misses its '>')";
      default: return " (an 'end' is missing)";
    }
  }

  // The hot loops need no bounds test: the bytes end in the string's
  // terminating null, which is no blank, no name character and ends a string.
  void SkipBlanks() {
    const char* Bytes = FBytes.data();
    std::size_t Pos = FPos;
    int Line = FLine;
    while (HasClass(Bytes[Pos], ccBlank)) {
      // Only the line feed counts, so a CR LF pair is one line.
      if (Bytes[Pos] == '\n') ++Line;
      ++Pos;
    }
    FPos = Pos;
    FLine = Line;
  }

  // Replaces the lookahead token. Start and line are recorded after the blanks, so they belong to
  // the token itself and not to the end of the one before.
  void NextToken() {
    SkipBlanks();
    FTokenStart = FPos;
    FTok.Line = FLine;
    FTok.String.clear();
    const char* const Bytes = FBytes.data();
    const std::size_t Size = FBytes.size();
    if (FPos >= Size) {
      FTok.Kind = TTokenKind::Eof;
      return;
    }
    char C = Bytes[FPos];
    if (IsIdentStart(C)) {
      // Walked with a local position: the members would be stored per byte.
      const std::size_t Start = FPos;
      std::size_t Pos = Start + 1;
      for (;;) {
        while (IsIdentChar(Bytes[Pos])) ++Pos;
        // Dotted paths: Font.Name, Owner.Button1.
        if (Bytes[Pos] == '.' && IsIdentStart(Bytes[Pos + 1])) {
          // Takes the dot together with the letter already seen behind it. In "Font." the name
          // stops before the dot, and the dot then fails as an unexpected character.
          Pos += 2;
          continue;
        }
        break;
      }
      FPos = Pos;
      if (Pos - Start > MaxNameLength)
        Fail("a name longer than " + std::to_string(MaxNameLength) + " characters");
      FTok.Kind = TTokenKind::Ident;
      FTok.Text = std::string_view(Bytes + Start, Pos - Start);
      return;
    }
    if (HasClass(C, ccSymbol)) {
      FTok.Kind = TTokenKind::Symbol;
      FTok.Symbol = C;
      // One character exactly. ReadBinary depends on this: after '{' the position must be at the
      // first raw byte.
      ++FPos;
      return;
    }
    if (IsDigit(C) || C == '$' ||
        (C == '-' && FPos + 1 < FBytes.size() &&
         (IsDigit(FBytes[FPos + 1]) || FBytes[FPos + 1] == '$'))) {
      // A '-' gets here only with a digit or '$' right behind it; alone it is an unexpected
      // character.
      LexNumber();
      return;
    }
    if (C == '\'' || C == '#') {
      LexString();
      return;
    }
    Fail(std::string("unexpected character ") +
         ((static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) >= 0x7F)
              ? "#" + std::to_string(static_cast<unsigned char>(C))
              : std::string("'") + C + "'"));
  }

  void LexNumber() {
    std::size_t Start = FPos;
    bool Negative = FBytes[FPos] == '-';
    if (Negative) ++FPos;
    if (FBytes[FPos] == '$') {
      ++FPos;
      std::uint64_t V = 0;
      std::size_t Digits = 0;
      while (FPos < FBytes.size() && HexDigit(FBytes[FPos]) >= 0) {
        // Sixteen digits fill 64 bits, so V cannot overflow. Leading zeros count towards the
        // limit.
        if (++Digits > 16) Fail("hexadecimal number too large");
        V = V * 16 + static_cast<std::uint64_t>(HexDigit(FBytes[FPos++]));
      }
      if (Digits == 0) Fail("a hexadecimal number without digits");
      // Hex spells a bit pattern: $FFFFFFFF is the 32-bit -1 when 8 digits are given.
      std::int64_t S =
          Digits <= 8 && V > INT32_MAX ? static_cast<std::int32_t>(V) : static_cast<std::int64_t>(V);
      FTok.Kind = TTokenKind::Integer;
      FTok.Integer = Negative ? -S : S;
      CheckNumberEnd();
      return;
    }
    while (FPos < FBytes.size() && IsDigit(FBytes[FPos])) ++FPos;
    bool IsFloat = false;
    // The dot belongs to the number only if a digit follows. In "1." it is left behind, and
    // CheckNumberEnd then refuses it.
    if (FPos + 1 < FBytes.size() && FBytes[FPos] == '.' && IsDigit(FBytes[FPos + 1])) {
      IsFloat = true;
      ++FPos;
      while (FPos < FBytes.size() && IsDigit(FBytes[FPos])) ++FPos;
    }
    if (FPos < FBytes.size() && (FBytes[FPos] == 'E' || FBytes[FPos] == 'e')) {
      // Looks ahead with its own position and commits only when the exponent has a digit. "1e"
      // therefore stays at the 'e' and is refused at the end.
      std::size_t E = FPos + 1;
      if (E < FBytes.size() && (FBytes[E] == '+' || FBytes[E] == '-')) ++E;
      if (E < FBytes.size() && IsDigit(FBytes[E])) {
        IsFloat = true;
        FPos = E;
        while (FPos < FBytes.size() && IsDigit(FBytes[FPos])) ++FPos;
      }
    }
    std::string_view Text = std::string_view(FBytes).substr(Start, FPos - Start);
    TValueType Kind = vaExtended;
    if (FPos < FBytes.size()) {
      char Suffix = static_cast<char>(std::tolower(static_cast<unsigned char>(FBytes[FPos])));
      if (Suffix == 's' || Suffix == 'c' || Suffix == 'd') {
        // The letter is a type suffix only if no name character follows: "5d" is a date, while
        // "5dx" is left for CheckNumberEnd to refuse. A suffix makes a real even without a dot or
        // exponent.
        if (FPos + 1 >= FBytes.size() || !IsIdentChar(FBytes[FPos + 1])) {
          IsFloat = true;
          Kind = Suffix == 's' ? vaSingle : Suffix == 'c' ? vaCurrency : vaDate;
          ++FPos;
        }
      }
    }
    if (IsFloat) {
      long double V = 0;
      // Read as extended first. This is the final value for plain reals and currencies.
      if (!ParseReal(Text, V)) Fail("invalid number '" + std::string(Text) + "'");
      // A single or a date is read as its own type: the shortest text of a
      // float or double, read as extended and then narrowed, can round to a
      // neighbour. A value its type cannot hold would become infinite.
      if (Kind == vaSingle || Kind == vaDate) {
        float F = 0;
        double D = 0;
        if (Kind == vaSingle ? !ParseReal(Text, F) : !ParseReal(Text, D))
          Fail("number '" + std::string(Text) + "' out of range");
        V = Kind == vaSingle ? F : D;
      }
      FTok.Kind = TTokenKind::Float;
      FTok.Float = V;
      FTok.FloatKind = Kind;
    } else {
      std::int64_t V = 0;
      // Without a dot, exponent or suffix the number must fit an int64; a larger one is an error
      // and does not turn into a real.
      auto R = std::from_chars(Text.data(), Text.data() + Text.size(), V);
      if (R.ec != std::errc() || R.ptr != Text.data() + Text.size())
        Fail("integer '" + std::string(Text) + "' out of range");
      FTok.Kind = TTokenKind::Integer;
      FTok.Integer = V;
    }
    CheckNumberEnd();
  }

  // Keeps "12abc" from being read as the number 12 followed by a name.
  void CheckNumberEnd() {
    if (FPos < FBytes.size() && (IsIdentChar(FBytes[FPos]) || FBytes[FPos] == '.'))
      Fail(std::string("invalid character '") + FBytes[FPos] + "' in a number");
  }

  // Quoted pieces and #N characters, joined by + across lines.
  void LexString() {
    // Collects all pieces of one string into FTok.String. The text 'It''s'#13#10 + 'me' gives
    // It's, a CR, an LF and then me.
    FTok.Kind = TTokenKind::String;
    std::string& Out = FTok.String;
    for (;;) {
      char C = FBytes[FPos];
      if (C == '\'') {
        ++FPos;
        for (;;) {
          // find_first_of would call memchr once per byte of the text
          const char* const Bytes = FBytes.data();
          std::size_t Quote = FPos;
          for (;; ++Quote) {
            const char Q = Bytes[Quote];
            // A zero byte ends the scan only at the very end of the text; one inside the string is
            // kept as content.
            if (Q == '\'' || Q == '\n' || (Q == 0 && Quote == FBytes.size())) break;
          }
          if (Quote == FBytes.size() || FBytes[Quote] == '\n') {
            // The pieces may span several lines, so the token's starting line would point at the
            // wrong one.
            FTok.Line = FLine;
            Fail("unterminated string");
          }
          Out.append(FBytes, FPos, Quote - FPos);
          FPos = Quote + 1;
          // Two quotes in a row mean one quote character, and the same quoted piece goes on.
          if (FPos < FBytes.size() && FBytes[FPos] == '\'') {
            Out += '\'';
            ++FPos;
            continue;
          }
          break;
        }
      } else {  // '#'
        ++FPos;
        std::uint32_t Code = 0;
        std::size_t Digits = 0;
        if (FPos < FBytes.size() && FBytes[FPos] == '$') {
          ++FPos;
          // Eight digits at most keep Code within 32 bits, in hex and in decimal alike; the range
          // is tested afterwards.
          while (FPos < FBytes.size() && HexDigit(FBytes[FPos]) >= 0 && Digits < 8) {
            Code = Code * 16 + static_cast<std::uint32_t>(HexDigit(FBytes[FPos++]));
            ++Digits;
          }
        } else {
          while (FPos < FBytes.size() && IsDigit(FBytes[FPos]) && Digits < 8) {
            Code = Code * 10 + static_cast<std::uint32_t>(FBytes[FPos++] - '0');
            ++Digits;
          }
        }
        // Surrogate values are refused because UTF-8 has no encoding for them. Characters beyond
        // 0xFFFF are written with their full code.
        if (Digits == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code < 0xE000))
          Fail("invalid character code after '#'");
        AppendUtf8(Out, Code);
      }
      if (FPos < FBytes.size() && (FBytes[FPos] == '\'' || FBytes[FPos] == '#')) continue;
      // A '+' joins the next piece, on this line or the next.
      std::size_t Save = FPos;
      // The search for '+' may cross line ends. If there is none, position and line go back
      // together; restoring the position alone would count those line ends twice.
      int SaveLine = FLine;
      SkipBlanks();
      if (FPos < FBytes.size() && FBytes[FPos] == '+') {
        ++FPos;
        SkipBlanks();
        if (FPos < FBytes.size() && (FBytes[FPos] == '\'' || FBytes[FPos] == '#')) continue;
        Fail("a string expected after '+'");
      }
      FPos = Save;
      FLine = SaveLine;
      return;
    }
  }

  // A std::string's bytes: the lexer's loops stop at the zero after them.
  std::string_view FBytes;
  std::vector<std::string> FSetMembers;
  std::size_t FPos = 0;
  std::size_t FTokenStart = 0;
  // Line at FPos. FTok.Line is the line where the pending token starts, and that is the one errors
  // show.
  int FLine = 1;
  TToken FTok;
  // Open lists, innermost last. An object has one entry, not one for each of its two lists.
  std::vector<TContext> FContexts;
};

// ---------------------------------------------------------------------------
// Binary encoder

class TBinaryEncoder final : public TFormEncoder {
 public:
  void WriteSignature() override { FOut += "TPF0"; }

  void WriteObjectHeader(const TObjectHeader& H) override {
    std::uint8_t Flags = static_cast<std::uint8_t>(H.Flags.Bits() & 0x07);
    // A prefix is needed without flags too when the class name is so long that its length byte
    // would look like a prefix to ReadObjectHeader.
    if (Flags || H.ClassName.size() >= PrefixMark) {
      FOut += static_cast<char>(PrefixMark | Flags);
      if (H.Flags.Contains(ffChildPos)) WriteInt(H.Position);
    }
    ShortString(H.ClassName);
    ShortString(H.Name);
  }

  void WritePropName(const std::string& Name) override { ShortString(Name); }

  void WriteInt(std::int64_t V) override {
    TValueType T = IntTag(V);
    Tag(T);
    switch (T) {
      // The unsigned casts keep the low bytes of the two's complement pattern, so -2 is written as
      // FE and ReadInt restores the sign.
      case vaInt8: Fixed<std::uint8_t>(static_cast<std::uint8_t>(V)); break;
      case vaInt16: Fixed<std::uint16_t>(static_cast<std::uint16_t>(V)); break;
      case vaInt32: Fixed<std::uint32_t>(static_cast<std::uint32_t>(V)); break;
      default: Fixed<std::uint64_t>(static_cast<std::uint64_t>(V)); break;
    }
  }

  void WriteFloat(long double V, TValueType Kind) override {
    switch (Kind) {
      case vaSingle: {
        Tag(vaSingle);
        float F = static_cast<float>(V);
        std::uint32_t Bits;
        std::memcpy(&Bits, &F, 4);
        Fixed(Bits);
        break;
      }
      case vaDouble:
      case vaDate: {
        Tag(Kind);
        double D = static_cast<double>(V);
        std::uint64_t Bits;
        std::memcpy(&Bits, &D, 8);
        Fixed(Bits);
        break;
      }
      case vaCurrency: {
        Tag(vaCurrency);
        long double Scaled = std::nearbyintl(V * 10000);
        // The whole int64 range: every currency a binary form holds writes back.
        // The largest reads back from its text as 2^63 (decimal rounding).
        if (Scaled == 0x1p63L) Scaled = 0x1p63L - 1;
        // Written as a negated range test so that a NaN, which fails every comparison, is refused
        // as well.
        if (!(Scaled >= -0x1p63L && Scaled < 0x1p63L))
          throw EWriteError("Currency value out of range");
        Fixed(static_cast<std::uint64_t>(static_cast<std::int64_t>(Scaled)));
        break;
      }
      default: {
        Tag(vaExtended);
        // Only the first ten bytes carry the value; the padding that makes a long double 12 or 16
        // bytes is dropped.
        char Bytes[16] = {};
        std::memcpy(Bytes, &V, sizeof V < 16 ? sizeof V : 16);
        FOut.append(Bytes, 10);
        break;
      }
    }
  }

  // The content decides the tag: ASCII up to 255 bytes gets one length byte, longer ASCII a
  // four-byte length, and anything else the UTF-8 tag. Lengths count bytes, not characters.
  void WriteString(const std::string& V) override {
    if (!IsAscii(V)) {
      Tag(vaUTF8String);
      Length(V.size());
      FOut += V;
    } else if (V.size() <= 255) {
      Tag(vaString);
      FOut += static_cast<char>(V.size());
      FOut += V;
    } else {
      Tag(vaLString);
      Length(V.size());
      FOut += V;
    }
  }

  // Reverses ReadIdent: names of the constants shrink back to a single tag, whichever form they
  // came from.
  void WriteIdent(const std::string& Ident) override {
    if (SameText(Ident, "False")) {
      Tag(vaFalse);
    } else if (SameText(Ident, "True")) {
      Tag(vaTrue);
    } else if (SameText(Ident, "nil")) {
      Tag(vaNil);
    } else {
      Tag(vaIdent);
      ShortString(Ident);
    }
  }

  void WriteSet(const std::vector<std::string>& Members) override {
    Tag(vaSet);
    for (const std::string& M : Members) ShortString(M);
    // A zero length in place of another element ends the set, so an empty set is just the tag and
    // this byte.
    FOut += '\0';
  }

  void WriteBinary(std::string_view Bytes) override {
    Tag(vaBinary);
    Length(Bytes.size());
    FOut += Bytes;
  }

  void WriteListBegin() override { Tag(vaList); }
  void WriteCollectionBegin() override { Tag(vaCollection); }
  // Mirrors ReadItemBegin: the optional order, then a list tag that opens the item's properties.
  void WriteItemBegin(std::optional<std::int64_t> Order) override {
    if (Order) WriteInt(*Order);
    Tag(vaList);
  }
  // The same byte closes lists, collections, items and both parts of an object. An object without
  // properties and children thus ends in two zeros.
  void WriteListEnd() override { FOut += '\0'; }

 private:
  void Tag(TValueType T) { FOut += static_cast<char>(T); }
  template <class T>
  void Fixed(T V) {
    for (std::size_t I = 0; I < sizeof(T); ++I) FOut += static_cast<char>((V >> (8 * I)) & 0xFF);
  }
  void Length(std::size_t N) {
    // The reader takes the length as a signed 32-bit number, so a larger one would come back
    // negative.
    if (N > static_cast<std::size_t>(INT32_MAX)) throw EWriteError("A value of more than 2 GB");
    Fixed(static_cast<std::uint32_t>(N));
  }
  void ShortString(const std::string& S) {
    if (S.size() > MaxNameLength)
      throw EWriteError("Name '" + S.substr(0, 40) + "...' longer than 255 bytes");
    FOut += static_cast<char>(S.size());
    FOut += S;
  }
};

// ---------------------------------------------------------------------------
// Text encoder

class TTextEncoder final : public TFormEncoder {
 public:
  void WriteSignature() override {}

  void WriteObjectHeader(const TObjectHeader& H) override {
    // The root object sits at level 0, and a child one level below the object whose frame is on
    // top.
    int Level = static_cast<int>(FStack.size()) == 0 ? 0 : FStack.back().Level + 1;
    NewLine(Level);
    FOut += H.Flags.Contains(ffInherited) ? "inherited "
            : H.Flags.Contains(ffInline)  ? "inline "
                                          : "object ";
    if (!H.Name.empty()) {
      FOut += H.Name;
      FOut += ": ";
    }
    FOut += H.ClassName;
    if (H.Flags.Contains(ffChildPos)) FOut += " [" + std::to_string(H.Position) + "]";
    // As in the decoder, one frame covers properties and children. WriteListEnd changes its
    // context between them.
    FStack.push_back({TContext::Properties, Level});
  }

  void WritePropName(const std::string& Name) override {
    NewLine(FStack.back().Level + 1);
    FOut += Name;
    FOut += " = ";
  }

  void WriteInt(std::int64_t V) override {
    BeginValue();
    // The longest int64 takes 20 characters, sign included. to_chars adds no terminating zero, so
    // the end pointer sets the length.
    char Buffer[24];
    auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
    FOut.append(Buffer, R.ptr);
  }

  void WriteFloat(long double V, TValueType Kind) override {
    // Tested before BeginValue, so nothing of the value has been written when it throws.
    if (!std::isfinite(V)) throw EWriteError("A real that is not a finite number has no text form");
    BeginValue();
    FOut += FloatText(V, Kind);
  }

  void WriteString(const std::string& V) override {
    BeginValue();
    if (V.empty()) {
      FOut += "''";
      return;
    }
    constexpr std::size_t LineLength = 64;
    std::size_t Characters = 0;  // UTF-8 sequences count once
    for (char C : V)
      if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++Characters;
    // A long string starts on a fresh, deeper line instead of behind "Name = ". In a list
    // BeginValue has already started one. NewLine updates FLineLevel, so the continuation lines
    // stay aligned: 70 characters become a line of 64 ending in " +" and a line of 6.
    if (Characters > LineLength && !AtLineStart()) NewLine(FLineLevel + 1);
    std::size_t Count = 0;  // characters on this line
    bool Quoted = false;
    for (std::size_t I = 0; I < V.size(); ++I) {
      auto C = static_cast<unsigned char>(V[I]);
      // Break between characters, never inside a UTF-8 sequence.
      if (Count >= LineLength && (C & 0xC0) != 0x80) {
        if (Quoted) FOut += '\'';
        Quoted = false;
        FOut += " +";
        NewLine(FLineLevel);
        Count = 0;
      }
      // Control characters cannot stand inside quotes, where a line feed would even end the
      // string. An a, a line feed and a b come out as 'a'#10'b'.
      if (C < 0x20 || C == 0x7F) {
        if (Quoted) FOut += '\'';
        Quoted = false;
        FOut += '#';
        FOut += std::to_string(C);
      } else {
        if (!Quoted) FOut += '\'';
        Quoted = true;
        if (C == '\'') FOut += '\'';
        FOut += static_cast<char>(C);
      }
      // Continuation bytes are not counted, so the limit is in characters of the value and not in
      // bytes or in the length of what was written.
      if ((C & 0xC0) != 0x80) ++Count;
    }
    if (Quoted) FOut += '\'';
  }

  void WriteIdent(const std::string& Ident) override {
    BeginValue();
    FOut += Ident;
  }

  void WriteSet(const std::vector<std::string>& Members) override {
    BeginValue();
    FOut += '[';
    for (std::size_t I = 0; I < Members.size(); ++I) {
      if (I) FOut += ", ";
      FOut += Members[I];
    }
    FOut += ']';
  }

  void WriteBinary(std::string_view Bytes) override {
    BeginValue();
    static const char Hex[] = "0123456789ABCDEF";
    FOut += '{';
    // Fixed before the loop, because NewLine changes FLineLevel and each line would otherwise move
    // further to the right.
    int Level = FLineLevel + 1;
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
      // 32 bytes, or 64 digits, to a line. Empty data stays "{}" on the same line.
      if (I % 32 == 0) NewLine(Level);
      auto B = static_cast<unsigned char>(Bytes[I]);
      FOut += Hex[B >> 4];
      FOut += Hex[B & 15];
    }
    FOut += '}';
  }

  void WriteListBegin() override {
    BeginValue();
    FOut += '(';
    // The stored level is the one for the list's entries, one deeper than the line holding the
    // bracket.
    FStack.push_back({TContext::List, FLineLevel + 1});
  }

  void WriteCollectionBegin() override {
    BeginValue();
    FOut += '<';
    FStack.push_back({TContext::Collection, FLineLevel + 1});
  }

  void WriteItemBegin(std::optional<std::int64_t> Order) override {
    int Level = FStack.back().Level;
    NewLine(Level);
    FOut += "item";
    if (Order) FOut += " [" + std::to_string(*Order) + "]";
    // An item's properties sit one level deeper, as an object's do.
    FStack.push_back({TContext::Item, Level});
  }

  void WriteListEnd() override {
    TFrame F = FStack.back();
    switch (F.Context) {
      // Prints nothing: children follow the properties directly, and "end" is due only when the
      // list of children closes.
      case TContext::Properties: FStack.back().Context = TContext::Children; return;
      case TContext::Children:
        NewLine(F.Level);
        FOut += "end";
        break;
      case TContext::Item:
        NewLine(F.Level);
        FOut += "end";
        break;
      case TContext::List: FOut += ')'; break;
      case TContext::Collection: FOut += '>'; break;
    }
    FStack.pop_back();
    // The outermost object is finished, and the text ends with a line break.
    if (FStack.empty()) FOut += '\n';
  }

 private:
  // One open construct, as in the text decoder's contexts, with the indentation it needs.
  struct TFrame {
    TContext Context;
    int Level;  // objects and items: their header's level; lists: their items' level
  };

  // The very first line gets no break before it. The output size after the indentation is
  // remembered so that AtLineStart can tell whether anything has been written since.
  void NewLine(int Level) {
    if (!FOut.empty()) FOut += '\n';
    FOut.append(static_cast<std::size_t>(Level) * 2, ' ');
    FLineLevel = Level;
    FLineStart = FOut.size();
  }
  bool AtLineStart() const { return FOut.size() == FLineStart; }
  // A value inside a list starts a line of its own.
  void BeginValue() {
    if (!FStack.empty() && FStack.back().Context == TContext::List) NewLine(FStack.back().Level);
  }

  std::vector<TFrame> FStack;
  // Indentation of the line being written; values that wrap or open a list take theirs from it.
  int FLineLevel = 0;
  std::size_t FLineStart = 0;
};

}  // namespace

// Uses the shortest digits that read back to the same value in the given type, hence the narrowing
// before to_chars: a single 0.1 gives "0.1s", where the extended value would need many more
// digits. The suffix lets LexNumber restore the type.
std::string FloatText(long double Value, TValueType Kind) {
  char Buffer[64];
  std::to_chars_result R;
  switch (Kind) {
    case vaSingle:
      R = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<float>(Value));
      break;
    case vaDouble:
    case vaDate: R = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<double>(Value)); break;
    case vaCurrency: {
      // From the scaled integer the binary form holds, digit for digit: a
      // double would round values beyond 2^53 ten-thousandths.
      long double Scaled = std::nearbyintl(Value * 10000);
      if (Scaled >= 0x1p63L) Scaled = 0x1p63L - 1;
      if (Scaled < -0x1p63L) Scaled = -0x1p63L;
      const auto N = static_cast<std::int64_t>(Scaled);
      // Negated as unsigned, because the lowest int64 has no positive counterpart.
      const std::uint64_t Abs =
          N < 0 ? 0 - static_cast<std::uint64_t>(N) : static_cast<std::uint64_t>(N);
      // Adding 10000 and cutting the leading 1 keeps the zeros in front: 500 becomes 10500 and
      // then "0500", so 0.05 does not turn into 0.5.
      const std::string Fraction = std::to_string(10000 + Abs % 10000).substr(1);
      const std::string Fixed = (N < 0 ? "-" : "") + std::to_string(Abs / 10000) + "." + Fraction;
      R.ptr = std::copy(Fixed.begin(), Fixed.end(), Buffer);
      break;
    }
    default: R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value); break;
  }
  std::string S(Buffer, R.ptr);
  // A currency has four decimals at this point, so the stripping stops at the dot at the latest:
  // 12.5000 becomes 12.5, and 3.0000 becomes "3.", which is completed below. Other kinds may have
  // no dot, and "100" would lose real digits.
  if (Kind == vaCurrency) {
    while (S.size() > 1 && S.back() == '0') S.pop_back();
  }
  // Upper-case exponent without '+', and always a '.' or an exponent, so the
  // text reads back as a real.
  if (auto E = S.find('e'); E != std::string::npos) {
    // Turns "1e+20" into "1E20".
    S[E] = 'E';
    if (E + 1 < S.size() && S[E + 1] == '+') S.erase(E + 1, 1);
  }
  if (S.back() == '.') S += '0';
  // Without this a whole number such as 3 would be read back as an integer token.
  if (S.find_first_of(".E") == std::string::npos) S += ".0";
  if (Kind == vaSingle) S += 's';
  if (Kind == vaCurrency) S += 'c';
  if (Kind == vaDate) S += 'd';
  return S;
}

// The decoder only looks at Bytes, so the caller must keep the string alive and unchanged for as
// long as it is used. It is a std::string and not a view because the text lexer counts on the zero
// after the last byte. Input without the binary signature is taken as text.
std::unique_ptr<TFormDecoder> MakeDecoderOver(const std::string& Bytes, std::string SourceName) {
  if (TestStreamFormat(Bytes) == sofBinary)
    return std::make_unique<TBinaryDecoder>(Bytes, std::move(SourceName));
  return std::make_unique<TTextDecoder>(Bytes, std::move(SourceName));
}

std::unique_ptr<TFormDecoder> MakeDecoder(std::string Bytes, std::string SourceName) {
  // On the heap, so that the decoder's view of them stays where it points.
  auto Kept = std::make_unique<std::string>(std::move(Bytes));
  // The view is made over the string in its final place. Handing the pointer over afterwards does
  // not move the characters, whereas moving a short string itself could.
  auto Decoder = MakeDecoderOver(*Kept, std::move(SourceName));
  Decoder->Keep(std::move(Kept));
  return Decoder;
}

std::unique_ptr<TFormEncoder> MakeEncoder(TStreamOriginalFormat Format) {
  if (Format == sofBinary) return std::make_unique<TBinaryEncoder>();
  return std::make_unique<TTextEncoder>();
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// Converters

TStreamOriginalFormat TestStreamFormat(std::string_view Bytes) {
  // substr takes what is there, so input of fewer than four bytes counts as text.
  return Bytes.substr(0, 4) == "TPF0" ? sofBinary : sofText;
}

// Reads ahead and puts the position back, so the caller can still read the form from its start.
// The stream therefore has to support setting its position.
TStreamOriginalFormat TestStreamFormat(TStream* Stream) {
  std::int64_t Here = Stream->Position();
  char Head[4] = {};
  std::size_t Got = Stream->Read(Head, 4);
  Stream->SetPosition(Here);
  // Only the bytes actually read are compared, since the stream may hold fewer than four.
  return TestStreamFormat(std::string_view(Head, Got));
}

namespace {
std::string Convert(std::string Input, TStreamOriginalFormat From, TStreamOriginalFormat To,
                    const std::string& SourceName) {
  // MakeDecoder chooses by content, so without this test input of the wrong format would be
  // converted without complaint. No decoder exists yet to report a position, so the message is put
  // together by hand.
  if (TestStreamFormat(Input) != From) {
    std::string Where = SourceName.empty() ? std::string() : SourceName + ": ";
    throw EReadError(Where + (From == sofBinary ? "not a binary form (no TPF0 signature)"
                                                : "a binary form where text was expected"));
  }
  auto Decoder = vcl_detail::MakeDecoder(std::move(Input), SourceName);
  auto Encoder = vcl_detail::MakeEncoder(To);
  // The signatures must be handled before the object. For the text classes both calls do nothing.
  Decoder->ReadSignature();
  Encoder->WriteSignature();
  vcl_detail::CopyObject(*Decoder, *Encoder);
  // A form is exactly one root object. The decoder raises the error, so it carries the offset or
  // line of the surplus content.
  if (!Decoder->AtEnd())
    Decoder->Fail(From == sofBinary ? "bytes after the end of the form"
                                    : "text after the end of the form");
  return std::move(Encoder->Output());
}
}  // namespace

std::string ObjectTextToBinary(std::string_view Text, const std::string& SourceName) {
  return Convert(std::string(Text), sofText, sofBinary, SourceName);
}

std::string ObjectBinaryToText(std::string_view Binary, const std::string& SourceName) {
  return Convert(std::string(Binary), sofBinary, sofText, SourceName);
}

void ObjectTextToBinary(TStream* Input, TStream* Output, const std::string& SourceName) {
  // The conversion finishes before anything is written, so a malformed form throws without leaving
  // partial output behind.
  Output->WriteString(ObjectTextToBinary(Input->ReadRest(), SourceName));
}

void ObjectBinaryToText(TStream* Input, TStream* Output, const std::string& SourceName) {
  Output->WriteString(ObjectBinaryToText(Input->ReadRest(), SourceName));
}
