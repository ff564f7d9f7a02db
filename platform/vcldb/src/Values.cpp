/*
 * Converts database values, held as an integer, a float, text or binary data, into the type a
 * caller asks for, and parses SQL text for its named parameters. Dates travel as a double that
 * counts days from 1899-12-30, with the time of day as the fraction; text reaches that form
 * through one ISO parser and goes back through one formatter, both built on the same pair of
 * calendar functions. The conversion functions switch on how the value is stored, and consult the
 * field type where the same storage can mean different things. Null becomes empty text, zero or
 * false, while text that does not parse and binary data asked for as a number, Boolean or date
 * raise EConvertError. Nothing here keeps state between calls.
 */
#include "Values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
  // Counts the year from March, so the leap day falls at the very end of it and the month formula
  // below needs no leap-year case. January and February therefore belong to the year before.
  Y -= M <= 2;
  // Eras are blocks of 400 years, or 146097 days. Division truncates toward zero, so negative
  // years are shifted first: year -1 gives era -1 and year of era 399.
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned YearOfEra = static_cast<unsigned>(Y - Era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: April (1) gives
  // 31, May (2) gives 61. For 1970-01-01 the day of year is 306, the day of era 135080, and the
  // result 4 * 146097 + 135080 - 719468 = 0.
  const unsigned DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + static_cast<std::int64_t>(DayOfEra) - 719468;
}

// Inverse of DaysFromCivil; both must use the same March-based year and the same 719468 shift, or
// dates stop surviving a round trip.
void CivilFromDays(std::int64_t Z, std::int64_t& Y, unsigned& M, unsigned& D) {
  Z += 719468;
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned DayOfEra = static_cast<unsigned>(Z - Era * 146097);
  // Takes out the leap days so that dividing by 365 gives the year. The last term matters only on
  // the final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give
  // 400.
  const unsigned YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  Y = static_cast<std::int64_t>(YearOfEra) + Era * 400;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MP = (5 * DayOfYear + 2) / 153;
  D = DayOfYear - (153 * MP + 2) / 5 + 1;
  M = MP < 10 ? MP + 3 : MP - 9;
  Y += M <= 2;
}

// Equals -25569; subtracting it turns a 1970-based day count into a TDateTime one.
const std::int64_t DelphiEpochDays = DaysFromCivil(1899, 12, 30);
constexpr double MillisecondsPerDay = 86400000.0;

bool IsLeap(std::int64_t Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }
// M must already be 1 to 12, since it indexes the table unchecked; callers test the month first.
unsigned DaysInMonth(std::int64_t Y, unsigned M) {
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}

// Reads exactly Width digits at Pos.
bool ReadDigits(const std::string& S, std::size_t& Pos, std::size_t Width, int& Out) {
  // Pos and Out change only when all the digits are there, so a failed read leaves both as they
  // were.
  if (Pos + Width > S.size()) return false;
  int Value = 0;
  for (std::size_t I = 0; I < Width; ++I) {
    const char C = S[Pos + I];
    if (C < '0' || C > '9') return false;
    Value = Value * 10 + (C - '0');
  }
  Pos += Width;
  Out = Value;
  return true;
}

// "HH:MM[:SS[.fff]]" from Pos; fills the milliseconds of the day.
bool ReadTime(const std::string& S, std::size_t& Pos, std::int64_t& Ms) {
  int H = 0, Mi = 0, Sec = 0, Frac = 0;
  if (!ReadDigits(S, Pos, 2, H) || Pos >= S.size() || S[Pos++] != ':' || !ReadDigits(S, Pos, 2, Mi))
    return false;
  if (Pos < S.size() && S[Pos] == ':') {
    ++Pos;
    if (!ReadDigits(S, Pos, 2, Sec)) return false;
    if (Pos < S.size() && S[Pos] == '.') {
      ++Pos;
      // Milliseconds from the first three digits; more digits are dropped.
      int Digits = 0;
      while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9') {
        if (Digits < 3) Frac = Frac * 10 + (S[Pos] - '0');
        ++Digits;
        ++Pos;
      }
      if (Digits == 0) return false;
      // Scales a short fraction up to milliseconds: ".5" reads as 5 and becomes 500.
      for (int I = Digits; I < 3; ++I) Frac *= 10;
    }
  }
  if (H > 23 || Mi > 59 || Sec > 59) return false;
  Ms = ((H * 60 + Mi) * 60 + Sec) * 1000LL + Frac;
  return true;
}

// Out is written only on success, which TryISOToDateTime passes on to its callers.
bool ParseISO(const std::string& S, TDateTime& Out) {
  std::size_t Pos = 0;
  std::int64_t Ms = 0;
  // A time of day alone.
  if (S.size() >= 5 && S[2] == ':') {
    // A time alone must use up the whole text, so a zone after it is refused here, unlike after a
    // full date.
    if (!ReadTime(S, Pos, Ms) || Pos != S.size()) return false;
    Out = static_cast<double>(Ms) / MillisecondsPerDay;
    return true;
  }
  int Y = 0, M = 0, D = 0;
  if (!ReadDigits(S, Pos, 4, Y) || Pos >= S.size() || S[Pos++] != '-' || !ReadDigits(S, Pos, 2, M) ||
      Pos >= S.size() || S[Pos++] != '-' || !ReadDigits(S, Pos, 2, D))
    return false;
  // The month is tested before DaysInMonth uses it, so the order of these conditions matters.
  if (M < 1 || M > 12 || D < 1 || static_cast<unsigned>(D) > DaysInMonth(Y, M)) return false;
  if (Pos < S.size()) {
    if (S[Pos] != ' ' && S[Pos] != 'T') return false;
    ++Pos;
    if (!ReadTime(S, Pos, Ms)) return false;
    // A zone, Z or an offset (+01:00, -0500, +01), is dropped: the time
    // stays as written, as the platform's date-times have no zone.
    if (Pos < S.size() && S[Pos] == 'Z') {
      ++Pos;
    } else if (Pos < S.size() && (S[Pos] == '+' || S[Pos] == '-')) {
      int OffsetHours = 0, OffsetMinutes = 0;
      ++Pos;
      if (!ReadDigits(S, Pos, 2, OffsetHours) || OffsetHours > 23) return false;
      if (Pos < S.size() && S[Pos] == ':') ++Pos;
      if (Pos < S.size() && (!ReadDigits(S, Pos, 2, OffsetMinutes) || OffsetMinutes > 59))
        return false;
    }
    if (Pos != S.size()) return false;
  }
  // 2024-01-01 12:00 gives 19723 + 25569 days plus 43200000 / 86400000, which is 45292.5.
  Out = static_cast<double>(DaysFromCivil(Y, M, D) - DelphiEpochDays) +
        static_cast<double>(Ms) / MillisecondsPerDay;
  return true;
}

std::string Trimmed(const std::string& S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  const auto Last = S.find_last_not_of(" \t\r\n");
  return S.substr(First, Last - First + 1);
}

bool ParseInt64(const std::string& Text, std::int64_t& Out) {
  const std::string S = Trimmed(Text);
  const char* Begin = S.data();
  // std::from_chars does not accept a leading plus sign, so it is skipped by hand.
  if (!S.empty() && S[0] == '+') ++Begin;
  const auto [End, Ec] = std::from_chars(Begin, S.data() + S.size(), Out);
  // The whole text must be consumed: "12abc" and "1.5" both fail, as does a number beyond 64 bits.
  return Ec == std::errc() && End == S.data() + S.size() && Begin != End;
}

bool ParseDouble(const std::string& Text, double& Out) {
  const std::string S = Trimmed(Text);
  const char* Begin = S.data();
  if (!S.empty() && S[0] == '+') ++Begin;
  const auto [End, Ec] = std::from_chars(Begin, S.data() + S.size(), Out);
  // from_chars also reads "nan" and "inf"; the finite test turns them away so that ValueAsFloat
  // can accept them for float fields alone. Out may have been changed even when the result is
  // false.
  return Ec == std::errc() && End == S.data() + S.size() && Begin != End && std::isfinite(Out);
}

// Being noreturn, it lets the Text cases below end with this call without running on into the Blob
// case.
[[noreturn]] void ConvertError(const std::string& Owner, const std::string& Text, const char* What) {
  throw EConvertError(fmt::format("'{}' is not a valid {} ({})", Text, What, Owner));
}

}  // namespace

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond) {
  // Month is checked before it is cast and handed to DaysInMonth, which relies on it being in
  // range.
  if (Month < 1 || Month > 12 || Day < 1 ||
      static_cast<unsigned>(Day) > DaysInMonth(Year, static_cast<unsigned>(Month)) || Hour < 0 ||
      Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || Millisecond < 0 ||
      Millisecond > 999)
    throw EConvertError(fmt::format("Invalid date or time: {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}",
                                    Year, Month, Day, Hour, Minute, Second, Millisecond));
  const std::int64_t Ms = ((Hour * 60LL + Minute) * 60 + Second) * 1000 + Millisecond;
  return static_cast<double>(
             DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
             DelphiEpochDays) +
         static_cast<double>(Ms) / MillisecondsPerDay;
}

TDateTime ISOToDateTime(const std::string& Text) {
  TDateTime Value = 0;
  if (!ParseISO(Trimmed(Text), Value))
    throw EConvertError("'" + Text + "' is not a valid date and time");
  return Value;
}

bool TryISOToDateTime(const std::string& Text, TDateTime& Value) {
  return ParseISO(Trimmed(Text), Value);
}

std::string DateTimeToISO(TDateTime Value, TFieldType Kind) {
  if (!std::isfinite(Value) || std::fabs(Value) > 3.0e6)  // beyond year 10000
    throw EConvertError(fmt::format("{} is not a valid date and time", Value));
  // Rounds to whole milliseconds before splitting off the day, so a time just short of midnight
  // carries into the next date instead of printing 24:00:00. The range check above keeps the
  // product well inside 64 bits.
  const auto TotalMs = static_cast<std::int64_t>(std::llround(Value * MillisecondsPerDay));
  std::int64_t Days = TotalMs / 86400000;
  std::int64_t Ms = TotalMs % 86400000;
  // Remainders of negative values are negative, so a day is borrowed: -0.75 becomes day -1 with
  // 21600000 ms, that is 1899-12-29 06:00:00.
  if (Ms < 0) {
    Ms += 86400000;
    --Days;
  }
  std::int64_t Y = 0;
  unsigned M = 0, D = 0;
  CivilFromDays(Days + DelphiEpochDays, Y, M, D);
  const std::int64_t Sec = Ms / 1000;
  const std::string Date = fmt::format("{:04}-{:02}-{:02}", Y, M, D);
  std::string Time = fmt::format("{:02}:{:02}:{:02}", Sec / 3600, Sec / 60 % 60, Sec % 60);
  if (Ms % 1000 != 0) Time += fmt::format(".{:03}", Ms % 1000);
  switch (Kind) {
    case ftDate: return Date;
    case ftTime: return Time;
    // Midnight prints as the date alone, which ParseISO reads back as the same value.
    default: return Ms == 0 ? Date : Date + " " + Time;
  }
}

// Returns each name once, without its colon, in order of first appearance. Quoted runs and
// comments are skipped, so a colon inside them starts no parameter.
std::vector<std::string> ParseSQLParams(std::string_view SQL) {
  std::vector<std::string> Names;
  auto IsIdChar = [](unsigned char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
           C == '$' || C >= 0x80;
  };
  const std::size_t N = SQL.size();
  std::size_t I = 0;
  // Skips a quoted run that ends with Close; a doubled Close is part of it.
  auto SkipQuoted = [&](char Close) {
    ++I;
    while (I < N) {
      if (SQL[I] == Close) {
        // For ] the doubling test is off, so the first one ends the run; in x[y[1]] the last ] is
        // left to the main loop, which steps over it.
        if (Close != ']' && I + 1 < N && SQL[I + 1] == Close) {
          I += 2;
          continue;
        }
        ++I;
        return;
      }
      ++I;
    }
  };
  while (I < N) {
    const char C = SQL[I];
    if (C == '\'' || C == '"' || C == '`') {
      SkipQuoted(C);
    } else if (C == '[') {
      SkipQuoted(']');
    } else if (C == '-' && I + 1 < N && SQL[I + 1] == '-') {
      while (I < N && SQL[I] != '\n') ++I;
    } else if (C == '/' && I + 1 < N && SQL[I + 1] == '*') {
      const auto End = SQL.find("*/", I + 2);
      I = End == std::string_view::npos ? N : End + 2;
    } else if (C == ':' && I + 1 < N && IsIdChar(static_cast<unsigned char>(SQL[I + 1]))) {
      std::size_t Start = ++I;
      while (I < N && IsIdChar(static_cast<unsigned char>(SQL[I]))) ++I;
      std::string Name(SQL.substr(Start, I - Start));
      bool Seen = false;
      // Names are compared without regard to case and the first spelling is kept: ":Id" followed
      // by ":ID" yields just "Id".
      for (const auto& Existing : Names) Seen = Seen || SameText(Existing, Name);
      if (!Seen) Names.push_back(std::move(Name));
    } else if (IsIdChar(static_cast<unsigned char>(C))) {
      // A word: a colon right after it still starts a parameter ("a=:b").
      while (I < N && IsIdChar(static_cast<unsigned char>(SQL[I]))) ++I;
    } else {
      ++I;
    }
  }
  return Names;
}

namespace vcldb_detail {

bool IsDateTimeType(TFieldType Type) {
  return Type == ftDate || Type == ftTime || Type == ftDateTime;
}
bool IsIntegerType(TFieldType Type) {
  return Type == ftSmallint || Type == ftInteger || Type == ftWord || Type == ftLargeint ||
         Type == ftAutoInc;
}
bool IsFloatType(TFieldType Type) { return Type == ftFloat || Type == ftCurrency || Type == ftBCD; }

std::string FormatDouble(double Value) { return fmt::format("{}", Value); }

std::string ComponentLabel(const TComponent* Component) {
  if (!Component) return "(none)";
  return Component->Name().empty() ? Component->ClassName() : Component->Name();
}

std::string ValueAsString(const TDBValue& V, TFieldType Type) {
  switch (V.Kind) {
    case TDBValueKind::Null: return {};
    case TDBValueKind::Integer:
      if (Type == ftBoolean) return V.Integer != 0 ? "True" : "False";
      // An integer in a date field is a count of whole days.
      if (IsDateTimeType(Type)) return DateTimeToISO(static_cast<double>(V.Integer), Type);
      return std::to_string(V.Integer);
    case TDBValueKind::Float:
      if (Type == ftBoolean) return V.Float != 0 ? "True" : "False";
      if (IsDateTimeType(Type)) return DateTimeToISO(V.Float, Type);
      return FormatDouble(V.Float);
    case TDBValueKind::Text:
    // Stored text is returned untouched, neither trimmed nor reformatted for the field type.
    case TDBValueKind::Blob: return V.Text;
  }
  return {};
}

std::int64_t ValueAsLargeInt(const TDBValue& V, TFieldType Type, const std::string& Owner) {
  switch (V.Kind) {
    case TDBValueKind::Null: return 0;
    case TDBValueKind::Integer: return V.Integer;
    case TDBValueKind::Float:
      // Round raises for values outside 64 bits and for NaN.
      return Round(V.Float);
    case TDBValueKind::Text: {
      std::int64_t Value = 0;
      // Tried before the floating-point route so that large integers stay exact; a double cannot
      // hold each integer above 2^53.
      if (ParseInt64(V.Text, Value)) return Value;
      double Real = 0;
      // Only float-type fields may hold fractional text here; "12.7" in an integer field raises.
      if (IsFloatType(Type) && ParseDouble(V.Text, Real)) return Round(Real);
      ConvertError(Owner, V.Text, "integer");
    }
    case TDBValueKind::Blob: break;
  }
  throw EConvertError("Binary data cannot be read as an integer (" + Owner + ")");
}

std::int32_t ValueAsInteger(const TDBValue& V, TFieldType Type, const std::string& Owner) {
  // Goes through the 64-bit conversion so that 2147483648 raises an error instead of wrapping.
  const std::int64_t Value = ValueAsLargeInt(V, Type, Owner);
  if (Value < std::numeric_limits<std::int32_t>::min() ||
      Value > std::numeric_limits<std::int32_t>::max())
    throw EConvertError(fmt::format("{} does not fit in a 32-bit integer ({})", Value, Owner));
  return static_cast<std::int32_t>(Value);
}

double ValueAsFloat(const TDBValue& V, TFieldType Type, const std::string& Owner) {
  switch (V.Kind) {
    case TDBValueKind::Null: return 0;
    case TDBValueKind::Integer: return static_cast<double>(V.Integer);
    case TDBValueKind::Float: return V.Float;
    case TDBValueKind::Text: {
      double Value = 0;
      if (ParseDouble(V.Text, Value)) return Value;
      // Date text in a date field reads as its day number: "2024-01-01" gives 45292.
      if (IsDateTimeType(Type) && ParseISO(Trimmed(V.Text), Value)) return Value;
      // PostgreSQL's numeric NaN and infinities, which print NAN, INF, -INF.
      if (IsFloatType(Type)) {
        const std::string S = Trimmed(V.Text);
        if (SameText(S, "NaN")) return std::numeric_limits<double>::quiet_NaN();
        if (SameText(S, "Infinity")) return HUGE_VAL;
        if (SameText(S, "-Infinity")) return -HUGE_VAL;
      }
      ConvertError(Owner, V.Text, "number");
    }
    case TDBValueKind::Blob: break;
  }
  throw EConvertError("Binary data cannot be read as a number (" + Owner + ")");
}

bool ValueAsBoolean(const TDBValue& V, const std::string& Owner) {
  switch (V.Kind) {
    case TDBValueKind::Null: return false;
    case TDBValueKind::Integer: return V.Integer != 0;
    case TDBValueKind::Float: return V.Float != 0;
    case TDBValueKind::Text: {
      const std::string S = Trimmed(V.Text);
      for (const char* T : {"true", "t", "yes", "y", "1"})
        if (SameText(S, T)) return true;
      for (const char* F : {"false", "f", "no", "n", "0"})
        if (SameText(S, F)) return false;
      // Other text raises, including empty text and "2", although a stored integer 2 counts as
      // true.
      ConvertError(Owner, V.Text, "Boolean");
    }
    case TDBValueKind::Blob: break;
  }
  throw EConvertError("Binary data cannot be read as a Boolean (" + Owner + ")");
}

TDateTime ValueAsDateTime(const TDBValue& V, const std::string& Owner) {
  switch (V.Kind) {
    case TDBValueKind::Null: return 0;
    case TDBValueKind::Integer: return static_cast<double>(V.Integer);
    case TDBValueKind::Float: return V.Float;
    case TDBValueKind::Text: {
      TDateTime Value = 0;
      const std::string S = Trimmed(V.Text);
      // Only ISO text is accepted, so "45292" raises here while ValueAsFloat reads it as a number.
      if (ParseISO(S, Value)) return Value;
      // PostgreSQL's dates at either end of time (a validity without end).
      if (SameText(S, "infinity")) return HUGE_VAL;
      if (SameText(S, "-infinity")) return -HUGE_VAL;
      ConvertError(Owner, V.Text, "date and time");
    }
    case TDBValueKind::Blob: break;
  }
  throw EConvertError("Binary data cannot be read as a date and time (" + Owner + ")");
}

}  // namespace vcldb_detail
