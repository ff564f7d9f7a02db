/*
 * Turns numbers and dates into text by mask or pattern, and supplies the locale data they are
 * written with. A number is reduced to decimal digits first; the mask is split into sections and
 * tokens, one section is picked by sign, and its tokens are written out with the rounded digits. A
 * date is split into calendar fields once, and a pattern walker appends them. Locale settings come
 * from a built-in table or the C library. The default locale sits in one shared slot, filled from
 * the environment on first use and replaceable for a scope.
 */
#include "vcl/SysUtils.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vcl/System.h"

namespace {

// ---------------------------------------------------------------------------
// Decimal digits

// A finite value's 15 significant digits: Value = 0.Digits x 10^Exponent
// (Digits without trailing zeros; empty for zero).
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
  bool Negative = false;
};

// Value must be finite, because the fixed offsets below rely on the printed layout of a number.
// 1234.5 prints as "1.23450000000000e+03" and gives Digits "12345" with Exponent 4.
TDecimal ToDecimal(long double Value) {
  TDecimal D;
  D.Negative = std::signbit(Value);
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.14Le", std::fabs(Value));
  // "d.dddddddddddddde[+-]X"
  D.Digits = std::string(1, Buffer[0]) + std::string(Buffer + 2, 14);
  // Offset 17 is the exponent's sign, just past the 'e'. One is added because the printed form has
  // a digit before the point and 0.Digits has none.
  D.Exponent = std::atoi(Buffer + 17) + 1;
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  // Zero has a single form, empty Digits with Exponent 0, so callers can test Digits.empty()
  // alone.
  if (D.Digits.empty()) D.Exponent = 0;
  return D;
}

// Rounds half away from zero to Decimals digits after the point.
void RoundTo(TDecimal& D, int Decimals) {
  // Keep is how many leading digits survive. 9.96 is "996" with Exponent 1, so one decimal keeps
  // two digits; the dropped '6' rounds up, both nines turn to '0', and a new leading '1' with
  // Exponent 2 makes 10.
  const int Keep = D.Exponent + Decimals;
  if (Keep >= static_cast<int>(D.Digits.size())) return;
  // The first significant digit lies at least one place beyond the rounding digit, so the value is
  // below half a unit and becomes zero.
  if (Keep < 0) {
    D.Digits.clear();
    D.Exponent = 0;
    return;
  }
  // The first dropped digit settles it, since half goes away from zero. Keep may be 0 here: 0.6 to
  // no decimals drops its only digit and the carry below makes it 1.
  const bool Up = D.Digits[static_cast<std::size_t>(Keep)] >= '5';
  D.Digits.resize(static_cast<std::size_t>(Keep));
  if (Up) {
    int I = Keep - 1;
    for (; I >= 0; --I) {
      char& C = D.Digits[static_cast<std::size_t>(I)];
      if (C != '9') {
        ++C;
        break;
      }
      C = '0';
    }
    // The carry ran past the first digit, or there was no digit left to raise, so the number gains
    // a digit in front.
    if (I < 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exponent;
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  if (D.Digits.empty()) D.Exponent = 0;
}

// The digit at decimal position P (0 = units, 1 = tens, -1 = tenths).
char DigitAt(const TDecimal& D, int P) {
  // For 1234.5, with Exponent 4, the units are at index 3 and the tenths at index 4. Positions
  // outside the stored digits read as '0', which also restores the stripped trailing zeros.
  const int Index = D.Exponent - 1 - P;
  if (Index < 0 || Index >= static_cast<int>(D.Digits.size())) return '0';
  return D.Digits[static_cast<std::size_t>(Index)];
}

std::string NonFinite(long double Value) {
  // NaN has to be tested first: it compares false with 0 and would otherwise come out as "INF".
  if (std::isnan(Value)) return "NAN";
  return Value < 0 ? "-INF" : "INF";
}

// ---------------------------------------------------------------------------
// Float masks

struct TMaskToken {
  enum TKind { Literal, Digit, Point, Exponent } Kind = Literal;
  std::string Text;       // Literal
  bool Zero = false;      // Digit: '0' rather than '#'
  bool PlusSign = false;  // Exponent: E+ rather than E-
};

struct TMaskSection {
  std::vector<TMaskToken> Tokens;
  bool Grouping = false;
  bool Percent = false;
  int IntDigits = 0;    // placeholders before the point
  // Under "#,##0" this is 1, so zero still shows a digit; under "#" it is 0 and the integer part
  // may vanish.
  int IntMinimum = 0;   // of them from the first '0' on
  int FracDigits = 0;   // placeholders after the point
  int FracMinimum = 0;  // up to the last '0' after the point
  bool HasExponent = false;
};

// Splits at semicolons outside quotes. The quotes stay in the text because ParseSection reads them
// again. There is at least one section, and a trailing ';' adds an empty one.
std::vector<std::string> SplitSections(const std::string& Mask) {
  std::vector<std::string> Sections(1);
  char Quote = 0;
  for (char C : Mask) {
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == ';') {
      Sections.emplace_back();
      continue;
    }
    Sections.back() += C;
  }
  return Sections;
}

// Turns one section into tokens and counts its placeholders along the way. A character with no
// role, such as a second '.', becomes literal text, and neighbouring literals are merged into one
// token.
TMaskSection ParseSection(const std::string& Text) {
  TMaskSection S;
  bool AfterPoint = false;
  auto AddLiteral = [&S](const std::string& L) {
    if (!S.Tokens.empty() && S.Tokens.back().Kind == TMaskToken::Literal)
      S.Tokens.back().Text += L;
    else
      S.Tokens.push_back({TMaskToken::Literal, L, false, false});
  };
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '"' || C == '\'') {
      const std::size_t End = Text.find(C, I + 1);
      // An unclosed quote takes the rest of the section as literal text.
      const std::size_t Stop = End == std::string::npos ? Text.size() : End;
      AddLiteral(Text.substr(I + 1, Stop - I - 1));
      I = Stop;
    } else if (C == '0' || C == '#') {
      TMaskToken T{TMaskToken::Digit, {}, false, false};
      T.Zero = C == '0';
      S.Tokens.push_back(T);
      if (AfterPoint) {
        ++S.FracDigits;
        // Overwritten by each later '0', so it ends up as the position of the last one: "0.0#0#"
        // gives 3.
        if (T.Zero) S.FracMinimum = S.FracDigits;
      } else {
        ++S.IntDigits;
      }
    } else if (C == '.' && !AfterPoint && !S.HasExponent) {
      AfterPoint = true;
      S.Tokens.push_back({TMaskToken::Point, {}, false, false});
    } else if (C == ',' && !S.HasExponent) {
      // Where the comma stands does not matter. It writes nothing itself and just switches
      // grouping on for the whole integer part.
      S.Grouping = true;
    } else if ((C == 'E' || C == 'e') && !S.HasExponent && I + 1 < Text.size() &&
               (Text[I + 1] == '+' || Text[I + 1] == '-')) {
      TMaskToken T{TMaskToken::Exponent, {}, false, false};
      T.PlusSign = Text[I + 1] == '+';
      // The token keeps the letter as typed, followed by one '0' per minimum exponent digit.
      // FormatSection reads the width back from this length.
      T.Text = std::string(1, C);
      I += 2;
      int Digits = 0;
      while (I < Text.size() && Text[I] == '0') {
        ++Digits;
        ++I;
      }
      // The scan stopped one past the last zero, and the loop's own increment would skip a
      // character.
      --I;
      T.Text += std::string(static_cast<std::size_t>(std::max(Digits, 1)), '0');
      S.Tokens.push_back(T);
      S.HasExponent = true;
    } else {
      // The sign is printed as a literal too. The flag tells the callers to scale the value by 100
      // before it gets here.
      if (C == '%') S.Percent = true;
      AddLiteral(std::string(1, C));
    }
  }
  // The integer digits always shown: from the first '0' before the point.
  int Seen = 0;
  for (const TMaskToken& T : S.Tokens) {
    if (T.Kind == TMaskToken::Point || T.Kind == TMaskToken::Exponent) break;
    if (T.Kind != TMaskToken::Digit) continue;
    if (T.Zero) {
      // Every placeholder from this '0' to the point must show. "#,##0" has four placeholders and
      // three '#' before the '0', so the minimum is 1.
      S.IntMinimum = S.IntDigits - Seen;
      break;
    }
    ++Seen;
  }
  return S;
}

// Formats Value's magnitude (its sign is the caller's) under one section.
std::string FormatSection(const TMaskSection& S, TDecimal D, const TFormatLocale& Locale) {
  int Exponent = 0;
  if (S.HasExponent && !D.Digits.empty()) {
    // The mantissa gets as many integer digits as the mask has placeholders.
    const int IntPlaces = std::max(1, S.IntDigits);
    // Moves the decimal point so the mantissa has IntPlaces integer digits and keeps the shift as
    // the printed exponent. 1234.5 under "0.00E+00" gives exponent 3 and mantissa 1.23, hence
    // "1.23E+03".
    Exponent = D.Exponent - IntPlaces;
    D.Exponent = IntPlaces;
    RoundTo(D, S.FracDigits);
    if (D.Exponent > IntPlaces) {  // rounded up to one more digit
      // 9.996 under "0.00E+00" rounds to 10.00; the point moves back and the exponent rises,
      // giving "1.00E+01".
      ++Exponent;
      D.Exponent = IntPlaces;
    }
  } else {
    RoundTo(D, S.FracDigits);
  }
  // The integer part: at least IntMinimum digits.
  std::string IntText;
  // A value below one has Exponent 0 or less, so with IntMinimum 0 the text stays empty and 0.5
  // under "#.##" prints as ".5".
  for (int P = std::max(D.Exponent, S.IntMinimum) - 1; P >= 0; --P) IntText += DigitAt(D, P);
  const int Length = static_cast<int>(IntText.size());
  // The fraction: every digit up to FracDigits, trailing zeros only down to
  // FracMinimum.
  std::string FracText;
  for (int P = 1; P <= S.FracDigits; ++P) FracText += DigitAt(D, -P);
  // 0.5 under "0.0##" starts as "500" and is cut back to "5", the one digit that the mask insists
  // on.
  while (static_cast<int>(FracText.size()) > S.FracMinimum && FracText.back() == '0')
    FracText.pop_back();

  std::string Out;
  auto IntDigit = [&](int I) {
    // A separator goes before a digit when a multiple of three digits remain from it on, but not
    // before the very first. In 12345 that is index 2, giving "12,345".
    if (S.Grouping && I > 0 && (Length - I) % 3 == 0) Out += Locale.ThousandSeparator;
    Out += IntText[static_cast<std::size_t>(I)];
  };
  bool PastPoint = false;
  int IntSeen = 0;
  std::size_t FracSeen = 0;
  for (const TMaskToken& T : S.Tokens) {
    switch (T.Kind) {
      case TMaskToken::Literal: Out += T.Text; break;
      case TMaskToken::Point:
        PastPoint = true;
        // A mask without integer placeholders still shows the integer part.
        if (S.IntDigits == 0)
          for (int I = 0; I < Length; ++I) IntDigit(I);
        // With no fraction digits left to show, the separator is dropped as well, so 5 under
        // "0.##" prints as "5".
        if (!FracText.empty()) Out += Locale.DecimalSeparator;
        break;
      case TMaskToken::Digit:
        if (PastPoint) {
          if (FracSeen < FracText.size()) Out += FracText[FracSeen];
          ++FracSeen;
          break;
        }
        {
          // Placeholders stand for the integer's last digits; the first one
          // also takes every digit to their left.
          const int FromEnd = S.IntDigits - IntSeen;
          if (IntSeen == 0) {
            for (int I = 0; I <= Length - FromEnd; ++I) IntDigit(I);
          } else if (FromEnd <= Length) {
            // Placeholders with no digit to match write nothing; zeros the mask requires are
            // already in IntText.
            IntDigit(Length - FromEnd);
          }
          ++IntSeen;
        }
        break;
      case TMaskToken::Exponent: {
        const std::string Digits = std::to_string(std::abs(Exponent));
        const std::size_t Width = T.Text.size() - 1;
        Out += T.Text[0];
        if (Exponent < 0)
          Out += '-';
        else if (T.PlusSign)
          Out += '+';
        // Pads up to the number of zeros in the mask; a longer exponent is written in full.
        if (Digits.size() < Width) Out += std::string(Width - Digits.size(), '0');
        Out += Digits;
        break;
      }
    }
  }
  return Out;
}

}  // namespace

namespace {

// Digits (Scaled: the value times 100 under a '%' section) under Mask, whose
// sections are picked by the value's sign. Plain prints a value the
// sections cannot show.
template <typename TScale, typename TPlain>
std::string FormatUnderMask(const std::string& Mask, bool Negative, const TScale& Scaled,
                            const TPlain& Plain, const TFormatLocale& Locale) {
  // Sections are positive, negative and zero, in that order; any after the third are ignored.
  std::vector<std::string> Texts = SplitSections(Mask);
  if (Texts.size() > 3) Texts.resize(3);
  std::vector<TMaskSection> Sections;
  for (const std::string& T : Texts) Sections.push_back(ParseSection(T));

  // An empty negative or zero section falls back to the first.
  std::size_t Index = 0;
  if (Negative && Sections.size() > 1 && !Texts[1].empty()) Index = 1;
  const TMaskSection& S = Sections[Index];
  // The section must be chosen before scaling, because the '%' that asks for the factor of 100
  // belongs to the section. No result means the mask cannot show the value.
  const std::optional<TDecimal> Digits = Scaled(S);
  if (!Digits) return Plain();
  const TDecimal& D = *Digits;
  // A value that rounds to zero under its section prints as zero: the third
  // section's text, else the first's, never with a sign.
  TDecimal Rounded = D;
  // -0.004 under "0.00" loses all its digits here and prints "0.00", not "-0.00". An exponent mask
  // is left out, since its decimals count within the mantissa and not from the value's own point.
  if (!S.HasExponent) RoundTo(Rounded, S.FracDigits);
  if (Rounded.Digits.empty()) {
    const bool ZeroSection = Sections.size() > 2 && !Texts[2].empty();
    return FormatSection(Sections[ZeroSection ? 2 : 0], TDecimal(), Locale);
  }
  std::string Out = FormatSection(S, D, Locale);
  // A negative section of its own carries whatever sign or brackets it wants, so a minus is added
  // just when the first section stands in.
  if (Negative && Index == 0) Out.insert(0, "-");
  return Out;
}

}  // namespace

std::string FormatFloat(const std::string& Mask, long double Value, const TFormatLocale& Locale) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  if (Mask.empty()) return FloatToStr(Value, Locale);
  auto Scaled = [&](const TMaskSection& S) -> std::optional<TDecimal> {
    // Scaled before the digits are taken, so rounding applies to the percentage: 0.125 under
    // "0.0%" prints "12.5%".
    const long double V = S.Percent ? Value * 100 : Value;
    // Beyond 18 integer digits a mask without exponent has nothing sensible
    // to show: the general form does.
    if (!S.HasExponent && std::fabs(V) >= 1e18L) return std::nullopt;
    return ToDecimal(V);
  };
  return FormatUnderMask(
      Mask, Value < 0, Scaled, [&] { return FloatToStr(Value, Locale); }, Locale);
}

std::string FormatInteger(const std::string& Mask, std::int64_t Value, const TFormatLocale& Locale) {
  if (Mask.empty()) return std::to_string(Value);
  auto Scaled = [&](const TMaskSection& S) -> std::optional<TDecimal> {
    // Every digit, not 15: the magnitude as unsigned, which holds INT64_MIN's.
    const std::uint64_t Magnitude =
        Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    TDecimal D;
    D.Negative = Value < 0;
    // Zero has to leave early: stripping its only '0' below would empty the string, and back()
    // needs a character.
    if (Magnitude == 0) return D;
    D.Digits = std::to_string(Magnitude);
    // The percent factor moves the exponent by two and does no multiplication, so large values
    // cannot overflow. 15 has Digits "15" and Exponent 4 under '%', which reads as 1500.
    D.Exponent = static_cast<int>(D.Digits.size()) + (S.Percent ? 2 : 0);
    while (D.Digits.back() == '0') D.Digits.pop_back();
    return D;
  };
  return FormatUnderMask(
      Mask, Value < 0, Scaled, [&] { return std::to_string(Value); }, Locale);
}

// General form with at most 15 significant digits, unlike the one-argument overload, which writes
// as many as needed to read the value back. Both zeros print as "0" without a sign.
std::string FloatToStr(long double Value, const TFormatLocale& Locale) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  TDecimal D = ToDecimal(Value);
  if (D.Digits.empty()) return "0";
  std::string Out = D.Negative ? "-" : "";
  const int N = static_cast<int>(D.Digits.size());
  // Plain notation covers 0.0001 up to just below 1E15. 1E15 itself has Exponent 16 and prints
  // with an 'E'.
  if (D.Exponent > 15 || D.Exponent < -3) {
    Out += D.Digits[0];
    if (N > 1) Out += Locale.DecimalSeparator + D.Digits.substr(1);
    Out += "E" + std::to_string(D.Exponent - 1);
    return Out;
  }
  // Exponent is zero or negative here, so its negation is the number of zeros after the point:
  // 0.0012 has Digits "12" and Exponent -2.
  if (D.Exponent <= 0) {
    Out += "0" + Locale.DecimalSeparator + std::string(static_cast<std::size_t>(-D.Exponent), '0') +
           D.Digits;
  } else if (D.Exponent >= N) {
    Out += D.Digits + std::string(static_cast<std::size_t>(D.Exponent - N), '0');
  } else {
    Out += D.Digits.substr(0, static_cast<std::size_t>(D.Exponent)) + Locale.DecimalSeparator +
           D.Digits.substr(static_cast<std::size_t>(D.Exponent));
  }
  return Out;
}

std::string CurrToStrF(long double Value, const TFormatLocale& Locale) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  std::string Mask = "#,##0";
  if (Locale.CurrencyDecimals > 0)
    Mask += "." + std::string(static_cast<std::size_t>(Locale.CurrencyDecimals), '0');
  // The magnitude is formatted without a sign so that the minus can go before the currency symbol,
  // as in "-$1,234.50".
  std::string Number = FormatFloat(Mask, std::fabs(Value), Locale);
  const std::string Space = Locale.CurrencySpace && !Locale.CurrencyString.empty() ? " " : "";
  std::string Out = Locale.CurrencyAfter ? Number + Space + Locale.CurrencyString
                                         : Locale.CurrencyString + Space + Number;
  // The signed text differs from Number unless the amount rounds to zero. With two decimals -0.001
  // gives "0.00" both times and gets no minus.
  if (Value < 0 && FormatFloat(Mask, Value, Locale) != Number) Out.insert(0, "-");
  return Out;
}

// ---------------------------------------------------------------------------
// Dates and times

namespace {

// Converts days since 1970-01-01 to a Gregorian date. Years are counted from 1 March, which puts
// the leap day last, and are grouped into 400-year eras of 146097 days. Z = 0 leads to year 369 of
// era 4 and month index 10, which is January 1970.
void CivilFromDays(long long Z, int& Y, int& M, int& D) {
  Z += 719468;
  const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const long long DayOfEra = Z - Era * 146097;
  const long long YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const long long DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const long long MP = (5 * DayOfYear + 2) / 153;
  D = static_cast<int>(DayOfYear - (153 * MP + 2) / 5 + 1);
  M = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
  // January and February belong to the March-based year before, hence the added one.
  Y = static_cast<int>(YearOfEra + Era * 400 + (M <= 2));
}

// 1899-12-30 in days since 1970-01-01.
constexpr long long EpochDays = -25569;
constexpr long long MsPerDay = 86400000;

}  // namespace

TDateTimeParts DecodeDateTime(TDateTime Value) {
  // Years 1 to 9999.
  if (!std::isfinite(Value) || Value < -693593.0 || Value >= 2958466.0)
    throw EConvertError("'" + FloatToStr(static_cast<long double>(Value)) +
                        "' is not a valid date and time");
  long long Days = static_cast<long long>(std::trunc(Value));
  // The fraction counts forward from midnight for negative values too: -1.25 is day -1 at 06:00.
  long long Ms = std::llround(std::fabs(Value - std::trunc(Value)) * MsPerDay);
  if (Ms >= MsPerDay) {
    Ms -= MsPerDay;
    Days += Value < 0 ? -1 : 1;
  }
  TDateTimeParts P;
  CivilFromDays(Days + EpochDays, P.Year, P.Month, P.Day);
  // 1899-12-30 was a Saturday.
  P.DayOfWeek = static_cast<int>(((Days + 6) % 7 + 7) % 7);
  P.Hour = static_cast<int>(Ms / 3600000);
  P.Minute = static_cast<int>(Ms / 60000 % 60);
  P.Second = static_cast<int>(Ms / 1000 % 60);
  P.Millisecond = static_cast<int>(Ms % 1000);
  return P;
}

namespace {

// Width is a minimum; longer numbers are not cut.
std::string Padded(int Value, std::size_t Width) {
  std::string S = std::to_string(Value);
  if (S.size() < Width) S.insert(0, Width - S.size(), '0');
  return S;
}

// At must not exceed Text.size(), as the subtraction is unsigned. The length test comes first so
// that a short tail cannot match.
bool StartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Word) {
  return Text.size() - At >= Word.size() && SameText(Text.substr(At, Word.size()), Word);
}

char Lower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

// Walks the pattern run by run, where a run is one letter repeated in either case. Each case may
// shorten Run to what it used, and the rest starts a new field. Depth is 1 while a locale's own
// format is being expanded.
void AppendDateTime(std::string& Out, std::string_view Pattern, const TDateTimeParts& P,
                    const TFormatLocale& L, int Depth) {
  // A 12-hour clock when the pattern has an am/pm marker anywhere.
  bool TwelveHour = false;
  for (std::size_t I = 0; I < Pattern.size(); ++I)
    if (StartsWithNoCase(Pattern, I, "am/pm") || StartsWithNoCase(Pattern, I, "a/p"))
      TwelveHour = true;
  bool AfterHour = false;
  for (std::size_t I = 0; I < Pattern.size();) {
    const char C = Pattern[I];
    const char Low = Lower(C);
    std::size_t Run = 1;
    while (I + Run < Pattern.size() && Lower(Pattern[I + Run]) == Low) ++Run;
    if (C == '"' || C == '\'') {
      const std::size_t End = Pattern.find(C, I + 1);
      const std::size_t Stop = End == std::string_view::npos ? Pattern.size() : End;
      Out += Pattern.substr(I + 1, Stop - I - 1);
      I = Stop + 1;
      continue;
    }
    // The markers are tested before the switch, which would otherwise take 'a' as text and 'm' as
    // a month. The first letter's case decides the case of the output.
    if (StartsWithNoCase(Pattern, I, "am/pm")) {
      const bool Upper = C == 'A';
      Out += P.Hour < 12 ? (Upper ? "AM" : "am") : (Upper ? "PM" : "pm");
      I += 5;
      continue;
    }
    if (StartsWithNoCase(Pattern, I, "a/p")) {
      const bool Upper = C == 'A';
      Out += P.Hour < 12 ? (Upper ? "A" : "a") : (Upper ? "P" : "p");
      I += 3;
      continue;
    }
    switch (Low) {
      case 'y': Out += Run <= 2 ? Padded(P.Year % 100, 2) : Padded(P.Year, 4); break;
      case 'm':
        // "m" means minutes right after an hour and the month elsewhere, so "h:mm" shows minutes
        // and "d/mm" a month.
        if (AfterHour && Run <= 2) {
          Out += Padded(P.Minute, Run);
        } else if (Run <= 2) {
          Out += Padded(P.Month, Run);
        } else {
          const auto& Names = Run == 3 ? L.ShortMonthNames : L.LongMonthNames;
          Out += Names[static_cast<std::size_t>(P.Month - 1)];
          Run = std::min<std::size_t>(Run, 4);
        }
        break;
      case 'd':
        if (Run <= 2) {
          Out += Padded(P.Day, Run);
        } else if (Run <= 4) {
          const auto& Names = Run == 3 ? L.ShortDayNames : L.LongDayNames;
          Out += Names[static_cast<std::size_t>(P.DayOfWeek)];
        } else {
          // Expanded at the outer level alone; a short date format that itself contained "ddddd"
          // or 'c' would otherwise recurse without end.
          if (Depth == 0) AppendDateTime(Out, L.ShortDateFormat, P, L, 1);
          Run = 5;
        }
        break;
      case 'h': {
        int Hour = P.Hour;
        // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
        if (TwelveHour) Hour = Hour % 12 == 0 ? 12 : Hour % 12;
        Run = std::min<std::size_t>(Run, 2);
        Out += Padded(Hour, Run);
        break;
      }
      case 'n':
        Run = std::min<std::size_t>(Run, 2);
        Out += Padded(P.Minute, Run);
        break;
      case 's':
        Run = std::min<std::size_t>(Run, 2);
        Out += Padded(P.Second, Run);
        break;
      case 'z':
        // "zzz" pads to three digits and a single "z" does not: 7 ms gives "007" or "7".
        Run = Run >= 3 ? 3 : 1;
        Out += Padded(P.Millisecond, Run);
        break;
      case 'c':
        Run = 1;
        if (Depth == 0) {
          AppendDateTime(Out, L.ShortDateFormat, P, L, 1);
          // At exactly midnight just the date is written.
          if (P.Hour || P.Minute || P.Second || P.Millisecond) {
            Out += ' ';
            AppendDateTime(Out, L.LongTimeFormat, P, L, 1);
          }
        }
        break;
      case '/':
        Run = 1;
        Out += L.DateSeparator;
        break;
      case ':':
        Run = 1;
        Out += L.TimeSeparator;
        break;
      default:
        Run = 1;
        Out += C;
        break;
    }
    // An hour stays in effect across colons, spaces, dots and quoted text until a month or minute
    // field uses it up or another field intervenes.
    if (Low == 'h')
      AfterHour = true;
    else if (Low != 'm' && Low != ':' && Low != ' ' && Low != '.')
      AfterHour = false;
    if (Low == 'm') AfterHour = false;
    I += Run;
  }
}

}  // namespace

// An empty pattern means "c", the locale's short date and time. A value outside the supported
// years throws from DecodeDateTime.
std::string FormatDateTime(const std::string& Pattern, TDateTime Value, const TFormatLocale& Locale) {
  const TDateTimeParts P = DecodeDateTime(Value);
  std::string Out;
  AppendDateTime(Out, Pattern.empty() ? std::string_view("c") : std::string_view(Pattern), P, Locale,
                 0);
  return Out;
}

// ---------------------------------------------------------------------------
// Locales

namespace {

std::string BaseName(const std::string& Name) {
  // "de_DE.UTF-8" becomes "de_DE". With no suffix find_first_of gives npos, and the whole name is
  // kept.
  std::string Base = Name.substr(0, Name.find_first_of(".@"));
  return Base;
}

// Sets just the fields that differ from the defaults already in L. For an unknown name L is left
// untouched, so Create can go on to the C library with it.
bool BuiltIn(const std::string& Base, TFormatLocale& L) {
  if (Base == "C" || Base == "POSIX") return true;
  if (Base == "en_US") {
    L.ShortDateFormat = "m/d/yyyy";
    L.LongTimeFormat = "h:nn:ss AM/PM";
    L.CurrencyString = "$";
    return true;
  }
  if (Base == "en_GB") {
    L.ShortDateFormat = "dd/mm/yyyy";
    L.CurrencyString = "\xC2\xA3";  // £
    return true;
  }
  if (Base == "de_DE") {
    L.DecimalSeparator = ",";
    L.ThousandSeparator = ".";
    L.DateSeparator = ".";
    L.ShortDateFormat = "dd.mm.yyyy";
    L.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                         "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
    L.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
    L.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    L.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                      "Donnerstag", "Freitag", "Samstag"};
    L.CurrencyString = "\xE2\x82\xAC";  // €
    L.CurrencyAfter = true;
    L.CurrencySpace = true;
    return true;
  }
  return false;
}

// A strftime pattern of the C library as a date-time pattern.
std::string FromStrftime(const std::string& F) {
  std::string Out;
  for (std::size_t I = 0; I < F.size(); ++I) {
    if (F[I] != '%' || I + 1 >= F.size()) {
      const char C = F[I];
      // Letters would be read as fields, and '/' and ':' would be swapped for the locale's
      // separators, so they are quoted: "%d/%m/%Y" becomes dd"/"mm"/"yyyy.
      if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '/' || C == ':')
        Out += std::string("\"") + C + "\"";
      else
        Out += C;
      continue;
    }
    switch (F[++I]) {
      case 'd': Out += "dd"; break;
      case 'e': Out += "d"; break;
      case 'm': Out += "mm"; break;
      case 'Y': Out += "yyyy"; break;
      case 'y': Out += "yy"; break;
      case 'b':
      case 'h': Out += "mmm"; break;
      case 'B': Out += "mmmm"; break;
      case 'a': Out += "ddd"; break;
      case 'A': Out += "dddd"; break;
      case 'H': Out += "hh"; break;
      // The same word as for %H; the AM/PM that %p adds is what makes AppendDateTime use a 12-hour
      // clock.
      case 'I': Out += "hh"; break;
      case 'M': Out += "nn"; break;
      case 'S': Out += "ss"; break;
      case 'p': Out += "AM/PM"; break;
      case 'F': Out += "yyyy\"-\"mm\"-\"dd"; break;
      case 'D': Out += "mm\"/\"dd\"/\"yy"; break;
      case 'T': Out += "hh\":\"nn\":\"ss"; break;
      case 'R': Out += "hh\":\"nn"; break;
      case 'r': Out += "hh\":\"nn\":\"ss AM/PM"; break;
      case '%': Out += "%"; break;
      default: break;  // what a pattern has no word for
    }
  }
  return Out;
}

bool LoadFromCLibrary(const std::string& Name, TFormatLocale& L) {
  // Opens the named locale as a separate object, so the process-wide locale stays as it is.
  locale_t Loc = newlocale(LC_ALL_MASK, Name.c_str(), static_cast<locale_t>(nullptr));
  if (!Loc) return false;
  const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> Owned(Loc,
                                                                                      &freelocale);
  // Copies each item at once, since the C library owns the text and the locale is freed on return.
  auto Item = [Loc](nl_item I) { return std::string(nl_langinfo_l(I, Loc)); };
  L.DecimalSeparator = Item(RADIXCHAR);
  L.ThousandSeparator = Item(THOUSEP);
  for (int I = 0; I < 12; ++I) {
    L.LongMonthNames[static_cast<std::size_t>(I)] = Item(static_cast<nl_item>(MON_1 + I));
    L.ShortMonthNames[static_cast<std::size_t>(I)] = Item(static_cast<nl_item>(ABMON_1 + I));
  }
  for (int I = 0; I < 7; ++I) {
    // DAY_1 is Sunday, which matches DayOfWeek counting from 0.
    L.LongDayNames[static_cast<std::size_t>(I)] = Item(static_cast<nl_item>(DAY_1 + I));
    L.ShortDayNames[static_cast<std::size_t>(I)] = Item(static_cast<nl_item>(ABDAY_1 + I));
  }
  // If nothing could be translated, the default format stays.
  if (std::string D = FromStrftime(Item(D_FMT)); !D.empty()) L.ShortDateFormat = D;
  if (std::string T = FromStrftime(Item(T_FMT)); !T.empty()) L.LongTimeFormat = T;
  // "-€": the symbol goes before; "+€": after; ".": in place of the point.
  const std::string Currency = Item(CRNCYSTR);
  if (Currency.size() > 1) {
    L.CurrencyString = Currency.substr(1);
    L.CurrencyAfter = Currency[0] == '+';
    L.CurrencySpace = L.CurrencyAfter;
  }
  return true;
}

}  // namespace

TFormatLocale TFormatLocale::Create(const std::string& Name) {
  TFormatLocale L;
  L.Name = Name.empty() ? "C" : Name;
  // The built-in table goes first, so these names give the same result whether or not the system
  // has them installed.
  if (BuiltIn(BaseName(L.Name), L)) return L;
  if (LoadFromCLibrary(L.Name, L)) return L;
  throw EConvertError("Unknown locale '" + Name + "'");
}

// Skips the built-in table, so even "en_US" comes from the system and throws if it is not
// installed there.
TFormatLocale TFormatLocale::FromCLibrary(const std::string& Name) {
  TFormatLocale L;
  L.Name = Name;
  if (!LoadFromCLibrary(Name, L)) throw EConvertError("Unknown locale '" + Name + "'");
  return L;
}

std::string TFormatLocale::EnvironmentName() {
  // The first variable that is set and not empty wins; an empty one counts as unset.
  for (const char* Variable : {"LC_ALL", "LC_NUMERIC", "LANG"})
    if (const char* Value = std::getenv(Variable); Value && *Value) return Value;
  return "C";
}

TFormatLocale TFormatLocale::FromEnvironment() {
  try {
    return Create(EnvironmentName());
  } catch (const EConvertError&) {
    // An environment that names an unknown locale must not stop the program, so the defaults are
    // used.
    return TFormatLocale();
  }
}

namespace {
// Empty until first asked for, so that a test can set the environment first.
std::optional<TFormatLocale>& DefaultSlot() {
  static std::optional<TFormatLocale> Slot;
  return Slot;
}
}  // namespace

// The reference points into the shared slot. It must not be kept across a reset or across the
// start or end of a scope, which replace its content.
const TFormatLocale& DefaultFormatLocale() {
  std::optional<TFormatLocale>& Slot = DefaultSlot();
  if (!Slot) Slot = TFormatLocale::FromEnvironment();
  return *Slot;
}

// The next DefaultFormatLocale() call reads the environment again.
void ResetDefaultFormatLocale() { DefaultSlot().reset(); }

// Saves the slot before overwriting it, even when it is still empty; the destructor then restores
// the empty state and the environment is read later as usual. Scopes have to end in the reverse
// order of their start.
TDefaultFormatLocaleScope::TDefaultFormatLocaleScope(const TFormatLocale& Locale)
    : FSaved(DefaultSlot()) {
  DefaultSlot() = Locale;
}

TDefaultFormatLocaleScope::~TDefaultFormatLocaleScope() { DefaultSlot() = std::move(FSaved); }
