// The run-time basics: the object root, rounding, formatting and text helpers.
#include "vcl/System.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "vcl/TypInfo.h"

// ---------------------------------------------------------------------------
// TObject

TClass TObject::ClassInfo() {
  // Built on the first call and kept for the program's life, so callers may hold the pointer but
  // must not delete it.
  static const std::unique_ptr<const TMetaClass> Meta([] {
    auto* Root = new TMetaClass();
    Root->Kind = tkClass;
    Root->Name = "TObject";
    return Root;
  }());
  return Meta.get();
}

std::string TObject::ClassName() const { return ClassType()->Name; }

bool TObject::InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }

// BeforeDestruction runs while the object is still whole. The object must have been created with
// new and must not be touched afterwards.
void TObject::Free() {
  BeforeDestruction();
  delete this;
}

// A null class is allowed and gives "nil".
std::string ClassNameOf(TClass AClass) { return AClass ? AClass->Name : std::string("nil"); }

std::string ToString(const TRect& R) {
  return fmt::format("({}, {}, {}, {})", R.Left, R.Top, R.Right, R.Bottom);
}

// ---------------------------------------------------------------------------
// Numbers

std::int64_t Round(long double Value) {
  // NaN needs its own test, because it compares false with both limits and would pass the range
  // check below.
  if (std::isnan(Value)) throw EInvalidOperation("Invalid floating point operation: Round of NaN");
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr long double Limit = 9223372036854775808.0L;
  // The range is lopsided: -2^63 fits in the result and 2^63 does not. Ties go to the even
  // neighbour afterwards, so 2.5 gives 2 and 3.5 gives 4.
  if (Value >= Limit || Value < -Limit)
    throw EInvalidOperation("Invalid floating point operation: " + FloatToStr(Value) +
                            " is out of the integer range");
  // rint follows the current rounding mode, which is to-nearest-even by
  // default. (nearbyint rounds alike but saves and restores the whole x87
  // environment to keep the inexact flag, which made Round, asked at every
  // position a report prints, cost tens of times more.)
  return static_cast<std::int64_t>(std::rintl(Value));
}

namespace {
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }
char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }
}  // namespace

// Ignores case for ASCII letters alone; other bytes must match exactly. TTextHash folds with the
// same AsciiUpper, so texts that are equal here hash alike. Change both together.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (A[I] != B[I] && AsciiUpper(A[I]) != AsciiUpper(B[I])) return false;
  return true;
}

std::size_t vcl_detail::TTextHash::operator()(std::string_view S) const noexcept {
  std::size_t H = 1469598103934665603ull;  // FNV-1a over the upper-cased bytes
  for (char C : S) {
    H ^= static_cast<unsigned char>(AsciiUpper(C));
    H *= 1099511628211ull;
  }
  return H;
}

// Changes ASCII letters alone, so the length and the bytes of UTF-8 sequences stay as they are.
// AnsiUpperCase handles the other letters.
std::string UpperCase(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiUpper(C);
  return R;
}

std::string LowerCase(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiLower(C);
  return R;
}

namespace {
// Bytes that are not UTF-8 change as ASCII only.
std::string ByGlib(std::string_view S, gchar* (*Change)(const gchar*, gssize),
                   std::string (*Ascii)(std::string_view)) {
  // The validation is needed because GLib's case functions expect valid UTF-8.
  if (!g_utf8_validate(S.data(), static_cast<gssize>(S.size()), nullptr)) return Ascii(S);
  gchar* Changed = Change(S.data(), static_cast<gssize>(S.size()));
  // The result can differ in length from S, as when "ß" becomes "SS". GLib allocates it, so it is
  // copied and then released with g_free.
  std::string R(Changed);
  g_free(Changed);
  return R;
}
}  // namespace

std::string AnsiUpperCase(std::string_view S) { return ByGlib(S, g_utf8_strup, UpperCase); }

std::string AnsiLowerCase(std::string_view S) { return ByGlib(S, g_utf8_strdown, LowerCase); }

// Accepts ASCII letters, digits and underscores, with no digit in front. An empty string or a
// dotted name is refused.
bool IsValidIdent(std::string_view Ident) {
  if (Ident.empty() || !IsIdentStart(Ident[0])) return false;
  for (char C : Ident)
    if (!IsIdentChar(C)) return false;
  return true;
}

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

std::vector<std::string> SplitShellWords(std::string_view Line) {
  std::vector<std::string> Words;
  std::string Word;
  // Set by an opening quote as well as by a character, so that "" counts as an empty word while a
  // run of blanks adds none.
  bool InWord = false;
  char Quote = 0;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    const char Ch = Line[I];
    // Inside quotes everything up to the same quote is literal, backslashes included. Quoted and
    // bare pieces that touch form one word: a"b c"d gives "ab cd".
    if (Quote) {
      if (Ch == Quote)
        Quote = 0;
      else
        Word += Ch;
      continue;
    }
    // A '#' starts a comment just at the beginning of a word, so "a#b" stays one word.
    if (Ch == '#' && !InWord) break;
    // Takes the next character as it is, even a blank or a quote. A backslash at the very end of
    // the line is kept as an ordinary character.
    if (Ch == '\\' && I + 1 < Line.size()) {
      Word += Line[++I];
      InWord = true;
    } else if (Ch == '\'' || Ch == '"') {
      Quote = Ch;
      InWord = true;
    } else if (Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n') {
      if (InWord) Words.push_back(Word);
      Word.clear();
      InWord = false;
    } else {
      Word += Ch;
      InWord = true;
    }
  }
  if (Quote) throw EConvertError("unbalanced quote");
  if (InWord) Words.push_back(Word);
  return Words;
}

// Accepts leading spaces, a sign, and then decimal digits or hex digits after '$' or "0x";
// anything else, trailing spaces included, throws.
std::int64_t StrToInt(const std::string& S) {
  auto Fail = [&S]() -> std::int64_t {
    throw EConvertError("'" + S + "' is not a valid integer value");
  };
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) Negative = S[I++] == '-';
  int Base = 10;
  if (I < S.size() && S[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  // Nothing is left after the sign or prefix, as with "", "-" or "$".
  if (I >= S.size()) return Fail();
  // 128 bits leave room for one more digit beyond the 2^64 limit checked in each round, so the
  // product cannot wrap before it is tested.
  unsigned __int128 Magnitude = 0;
  for (; I < S.size(); ++I) {
    char C = S[I];
    int Digit;
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else
      return Fail();
    Magnitude = Magnitude * Base + Digit;
    if (Magnitude > (static_cast<unsigned __int128>(1) << 64)) return Fail();
  }
  // Hex spells bit patterns, so $FFFFFFFFFFFFFFFF is -1 as on the platform.
  if (Base == 16 && !Negative) {
    if (Magnitude > UINT64_MAX) return Fail();
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(Magnitude));
  }
  if (Negative) {
    // One more than INT64_MAX is allowed, so that "-9223372036854775808" can be read. The negation
    // is done in 128 bits, where it cannot overflow.
    if (Magnitude > static_cast<unsigned __int128>(INT64_MAX) + 1) return Fail();
    return static_cast<std::int64_t>(-static_cast<__int128>(Magnitude));
  }
  if (Magnitude > INT64_MAX) return Fail();
  return static_cast<std::int64_t>(Magnitude);
}

std::string FloatToStr(long double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  // to_chars gives the shortest text that reads back equal, whatever the locale.
  char Buffer[64];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  // to_chars adds no terminating NUL, so the end comes from Result.ptr.
  std::string R(Buffer, Result.ptr);
  // The platform writes exponents in upper case without a leading '+'.
  if (auto E = R.find('e'); E != std::string::npos) {
    R[E] = 'E';
    // 1e+20 becomes "1E20"; a minus sign in the exponent stays.
    if (E + 1 < R.size() && R[E + 1] == '+') R.erase(E + 1, 1);
  }
  return R;
}

// ---------------------------------------------------------------------------
// Format

namespace vcl_detail {
// Each argument must hold exactly std::string, std::int64_t or long double, since any_cast does
// not convert. Conversions take the arguments in order, and one too few or too many throws.
std::string FormatImpl(const std::string& Pattern, const std::vector<std::any>& Args) {
  std::string Out;
  Out.reserve(Pattern.size() + 16);
  std::size_t Next = 0;
  auto Bad = [&Pattern](const std::string& Why) -> EConvertError {
    return EConvertError("Format '" + Pattern + "' invalid or incompatible with argument: " + Why);
  };
  for (std::size_t I = 0; I < Pattern.size(); ++I) {
    char C = Pattern[I];
    if (C != '%') {
      Out += C;
      continue;
    }
    if (++I >= Pattern.size()) throw Bad("pattern ends after '%'");
    // "%%" prints a percent sign and uses no argument.
    if (Pattern[I] == '%') {
      Out += '%';
      continue;
    }
    bool LeftAlign = false;
    if (Pattern[I] == '-') {
      LeftAlign = true;
      ++I;
    }
    int Width = 0;
    while (I < Pattern.size() && Pattern[I] >= '0' && Pattern[I] <= '9')
      Width = Width * 10 + (Pattern[I++] - '0');
    // -1 means that no precision was given, while a bare '.' means 0. The conversions below treat
    // the two differently.
    int Precision = -1;
    if (I < Pattern.size() && Pattern[I] == '.') {
      Precision = 0;
      ++I;
      while (I < Pattern.size() && Pattern[I] >= '0' && Pattern[I] <= '9')
        Precision = Precision * 10 + (Pattern[I++] - '0');
    }
    if (I >= Pattern.size()) throw Bad("incomplete conversion");
    char Conv = static_cast<char>(std::tolower(static_cast<unsigned char>(Pattern[I])));
    if (Next >= Args.size()) throw Bad("too few arguments");
    const std::any& A = Args[Next++];
    std::string Piece;
    switch (Conv) {
      case 's':
        // Precision cuts the string to that many bytes; without one it is printed whole.
        if (const auto* S = std::any_cast<std::string>(&A))
          Piece = Precision >= 0 ? S->substr(0, static_cast<std::size_t>(Precision)) : *S;
        else
          throw Bad("%s needs a string");
        break;
      case 'd':
      case 'u':
        if (const auto* N = std::any_cast<std::int64_t>(&A)) {
          Piece = std::to_string(*N);
          if (Precision > 0) {  // minimum digits, as the platform's %.3d
            // The sign is set aside so that the zeros go after it: -7 under "%.3d" gives "-007".
            bool Neg = !Piece.empty() && Piece[0] == '-';
            std::string Digits = Neg ? Piece.substr(1) : Piece;
            if (static_cast<int>(Digits.size()) < Precision)
              Digits.insert(0, static_cast<std::size_t>(Precision) - Digits.size(), '0');
            Piece = (Neg ? "-" : "") + Digits;
          }
        } else {
          throw Bad("%d needs an integer");
        }
        break;
      case 'x':
        if (const auto* N = std::any_cast<std::int64_t>(&A)) {
          // A negative 32-bit value prints as its 32-bit pattern, as the platform's Integer.
          if (*N < 0 && *N >= INT32_MIN)
            Piece = fmt::format("{:X}", static_cast<std::uint32_t>(*N));
          else
            Piece = fmt::format("{:X}", static_cast<std::uint64_t>(*N));
          if (Precision > 0 && static_cast<int>(Piece.size()) < Precision)
            Piece.insert(0, static_cast<std::size_t>(Precision) - Piece.size(), '0');
        } else {
          throw Bad("%x needs an integer");
        }
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'n': {
        long double V;
        if (const auto* F = std::any_cast<long double>(&A))
          V = *F;
        else if (const auto* N = std::any_cast<std::int64_t>(&A))
          V = static_cast<long double>(*N);
        else
          throw Bad(std::string("%") + Conv + " needs a number");
        int P = Precision >= 0 ? Precision : 2;
        // 'g' writes the shortest exact text, so a precision has no effect on it. The others use
        // two decimals by default.
        if (Conv == 'g') {
          Piece = FloatToStr(V);
        } else if (Conv == 'e') {
          Piece = fmt::format("{:.{}E}", static_cast<double>(V), P);
        } else {
          Piece = fmt::format("{:.{}f}", static_cast<double>(V), P);
          if (Conv == 'n') {  // thousands separators
            auto Dot = Piece.find('.');
            std::size_t IntEnd = Dot == std::string::npos ? Piece.size() : Dot;
            std::size_t IntStart = (!Piece.empty() && Piece[0] == '-') ? 1 : 0;
            // Works from the right so that the positions still to come do not shift: 1234567.00
            // gets commas at 4 and then 1, giving "1,234,567.00". The start bound keeps a comma
            // from following the minus sign.
            for (std::size_t Pos = IntEnd; Pos > IntStart + 3; Pos -= 3) Piece.insert(Pos - 3, ",");
          }
        }
        break;
      }
      default: throw Bad(std::string("unknown conversion %") + Pattern[I]);
    }
    // Width is a minimum counted in bytes, and a longer piece is not cut. Padding goes on the left
    // unless '-' was given.
    if (static_cast<int>(Piece.size()) < Width) {
      std::string Pad(static_cast<std::size_t>(Width) - Piece.size(), ' ');
      Piece = LeftAlign ? Piece + Pad : Pad + Piece;
    }
    Out += Piece;
  }
  // Leftover arguments are an error too, which catches a pattern that lost a conversion.
  if (Next != Args.size()) throw Bad("too many arguments");
  return Out;
}
}  // namespace vcl_detail
