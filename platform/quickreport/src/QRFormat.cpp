/*
 * Builds report text for numbers and dates out of printf digits and ISO date text. A mask is split
 * into sections, then into prefix, digit body and suffix; the value is rounded to the body's
 * decimals before its digits are padded, trimmed and grouped. An empty mask or a non-finite value
 * falls back to the plain number form. No state is kept between calls.
 */
#include "QRFormat.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vcldb/DB.h"

std::string QRFormat::NumberText(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  char Buffer[64];
  const double A = std::fabs(Value);
  // One digit before the point and 14 after make 15 significant ones; trimming zeros and
  // reprinting the exponent as an integer turns 1.50000000000000E+20 into 1.5E20.
  if (A >= 1e15 || A < 1e-4) {
    std::snprintf(Buffer, sizeof Buffer, "%.14E", Value);
    std::string S = Buffer;
    const auto E = S.find('E');
    std::string Mantissa = S.substr(0, E);
    if (Mantissa.find('.') != std::string::npos) {
      while (Mantissa.back() == '0') Mantissa.pop_back();
      if (Mantissa.back() == '.') Mantissa.pop_back();
    }
    const int Exponent = std::stoi(S.substr(E + 1));
    return Mantissa + "E" + std::to_string(Exponent);
  }
  std::snprintf(Buffer, sizeof Buffer, "%.15g", Value);
  return Buffer;
}

namespace {
std::string Group(const std::string& Digits) {
  std::string Out;
  const int N = static_cast<int>(Digits.size());
  for (int I = 0; I < N; ++I) {
    if (I > 0 && (N - I) % 3 == 0) Out += ',';
    Out += Digits[I];
  }
  return Out;
}
}  // namespace

std::string QRFormat::FormatFloat(const std::string& Mask, double Value) {
  if (Mask.empty() || !std::isfinite(Value)) return NumberText(Value);
  // Sections: positive;negative;zero. A negative section prints without the sign.
  std::string Sections[3];
  int Count = 0;
  for (char C : Mask) {
    // Only the first two semicolons split; a later one stays as text in the zero section.
    if (C == ';' && Count < 2) {
      ++Count;
      continue;
    }
    Sections[Count] += C;
  }
  std::string Section = Sections[0];
  bool Sign = Value < 0;
  // With an empty negative section the positive one is used and the minus sign stays.
  if (Value < 0 && Count >= 1 && !Sections[1].empty()) {
    Section = Sections[1];
    Sign = false;
  }
  const std::size_t First = Section.find_first_of("0#");
  if (First == std::string::npos) return Section;
  std::size_t Last = Section.find_last_of("0#");
  const std::size_t Dot = Section.find('.', First);
  if (Dot != std::string::npos && Dot > Last) Last = Dot;
  const std::string Prefix = Section.substr(0, First);
  const std::string Suffix = Section.substr(Last + 1);
  const std::string Body = Section.substr(First, Last - First + 1);
  const bool Thousands = Body.find(',') != std::string::npos;
  const std::string IntPart = Body.substr(0, std::min(Body.find('.'), Body.size()));
  const std::string FracPart = Body.find('.') == std::string::npos ? "" : Body.substr(Body.find('.') + 1);
  int MinInt = 0;
  for (char C : IntPart) MinInt += C == '0';
  int MinFrac = 0, MaxFrac = 0;
  for (char C : FracPart) {
    // A '0' also forces the places before it: 0.#0 gives MinFrac 2, so 1.5 prints as 1.50.
    if (C == '0') MinFrac = ++MaxFrac;
    if (C == '#') ++MaxFrac;
  }
  double A = std::fabs(Value);
  if (Section.find('%') != std::string::npos) A *= 100;
  // 15 significant digits first, then half away from zero to the mask's decimals.
  char Buffer[400];
  std::snprintf(Buffer, sizeof Buffer, "%.14e", A);
  A = std::strtod(Buffer, nullptr);
  const double Scale = std::pow(10.0, MaxFrac);
  double Rounded = std::round(A * Scale);
  std::snprintf(Buffer, sizeof Buffer, "%.0f", Rounded);
  std::string Digits = Buffer;
  while (static_cast<int>(Digits.size()) <= MaxFrac) Digits.insert(0, "0");
  // The padding above leaves at least one digit here: 0.05 at two decimals is 5, padded to 005,
  // then split into 0 and 05.
  std::string Int = Digits.substr(0, Digits.size() - MaxFrac);
  std::string Frac = Digits.substr(Digits.size() - MaxFrac);
  while (static_cast<int>(Frac.size()) > MinFrac && Frac.back() == '0') Frac.pop_back();
  while (Int.size() > 1 && Int[0] == '0') Int.erase(0, 1);
  // Without a '0' before the point, 0.5 under #.## prints as .5.
  if (Int == "0" && MinInt == 0) Int.clear();
  while (static_cast<int>(Int.size()) < MinInt) Int.insert(0, "0");
  // Zero is judged after rounding, so 0.001 under 0.00;;none prints none.
  if (Rounded == 0 && Count >= 2 && !Sections[2].empty()) return FormatFloat(Sections[2], 0);
  // Keeps -0.001 under 0.00 from printing as -0.00.
  if (Rounded == 0) Sign = false;
  std::string Out = Thousands ? Group(Int) : Int;
  if (!Frac.empty()) Out += "." + Frac;
  return (Sign ? "-" : "") + Prefix + Out + Suffix;
}

std::string QRFormat::FormatDateTime(const std::string& Pattern, double Value) {
  // yyyy-mm-dd, then hh:nn:ss where the time is not midnight.
  const std::string Iso = DateTimeToISO(Value, ftDateTime);
  auto Part = [&Iso](std::size_t At, std::size_t Length) {
    // At midnight the text has no time part, so hour, minute and second read as 0 instead of
    // substr throwing.
    return At + Length <= Iso.size() ? std::stoi(Iso.substr(At, Length)) : 0;
  };
  const int Parts[6] = {Part(0, 4), Part(5, 2), Part(8, 2), Part(11, 2), Part(14, 2), Part(17, 2)};
  std::string Out;
  bool AfterHour = false;
  for (std::size_t I = 0; I < Pattern.size();) {
    const char C = static_cast<char>(std::tolower(static_cast<unsigned char>(Pattern[I])));
    std::size_t Run = 1;
    while (I + Run < Pattern.size() &&
           std::tolower(static_cast<unsigned char>(Pattern[I + Run])) == C)
      ++Run;
    auto Two = [](int V, std::size_t Width) {
      std::string S = std::to_string(V);
      return Width >= 2 && S.size() < 2 ? "0" + S : S;
    };
    switch (C) {
      case 'y': Out += Run >= 4 ? std::to_string(Parts[0]) : Two(Parts[0] % 100, 2); break;
      case 'm': Out += Two(AfterHour ? Parts[4] : Parts[1], Run); break;
      case 'd': Out += Two(Parts[2], Run); break;
      case 'h': Out += Two(Parts[3], Run); break;
      case 'n': Out += Two(Parts[4], Run); break;
      case 's': Out += Two(Parts[5], Run); break;
      default: Out += Pattern.substr(I, Run); break;
    }
    // Spaces and colons keep the flag, other runs clear it: the m in hh:mm is minutes, but in
    // hh:nn mm it is the month.
    if (C != ' ' && C != ':') AfterHour = C == 'h';
    I += Run;
  }
  return Out;
}
