/*
 * Computes axis scales, label texts and label placement as plain arithmetic, without a canvas. The
 * scale functions choose a step, settle the axis ends and list the ticks; the formatting functions
 * then take their decimals from that same step, so labels show no more digits than the ticks need.
 * Dates are doubles counting days from 1899-12-30, and time scales turn them into calendar dates
 * and back to land on month and year starts. The box set at the end remembers where text was
 * placed, so that later text can be refused where it would collide.
 */
#include "vynchart/VynMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace VynMath {

// Splits Value into a power of ten and a fraction from 1 to 10, then replaces the fraction by a
// round one. Round picks a near one, otherwise the next one up: 21 gives 20 with Round and 25
// without.
double NiceNumber(double Value, bool Round) {
  // Written as a negation so that NaN is caught along with zero and negatives; the result can then
  // be divided by.
  if (!(Value > 0) || !std::isfinite(Value)) return 1;
  const double Exponent = std::floor(std::log10(Value));
  const double Power = std::pow(10.0, Exponent);
  const double Fraction = Value / Power;
  double Nice;
  if (Round)
    Nice = Fraction < 1.5 ? 1 : Fraction < 2.25 ? 2 : Fraction < 3.5 ? 2.5 : Fraction < 7.5 ? 5 : 10;
  else
    Nice = Fraction <= 1 ? 1 : Fraction <= 2 ? 2 : Fraction <= 2.5 ? 2.5 : Fraction <= 5 ? 5 : 10;
  // A step of 2.5 on a scale of whole units would put labels between them
  // (2022.5): take 5 there. 0.25, 25 and 250 stay.
  if (Nice == 2.5 && Exponent == 0) Nice = 5;
  return Nice * Power;
}

namespace {

// Ticks from Minimum to Maximum by Increment, snapped to multiples of the
// increment so that repeated additions do not drift (0.30000000000000004).
std::vector<double> MakeTicks(double Minimum, double Maximum, double Increment) {
  std::vector<double> Ticks;
  // An unusable step or end yields no ticks instead of an endless loop.
  if (!(Increment > 0) || !std::isfinite(Minimum) || !std::isfinite(Maximum)) return Ticks;
  const double Epsilon = Increment * 1e-9;
  // Index of the first multiple at or above Minimum: from 0.5 by 0.2 it is 3, the tick 0.6.
  // Epsilon keeps an end that misses its multiple by a rounding error.
  const double First = std::ceil((Minimum - Epsilon) / Increment);
  // The clamp matches the loop's own limit of 1001 ticks, so a tiny step over a huge range
  // reserves little memory.
  Ticks.reserve(static_cast<std::size_t>(
      std::clamp(std::floor((Maximum + Epsilon) / Increment) - First + 1, 0.0, 1001.0)));
  for (double K = First;; K += 1) {
    double V = K * Increment;
    if (V > Maximum + Epsilon || Ticks.size() > 1000) break;
    // Turns a rounding remainder or a negative zero into plain 0.
    if (std::fabs(V) < Epsilon) V = 0;
    Ticks.push_back(V);
  }
  return Ticks;
}

}  // namespace

// Widens the ends outwards to multiples of the step: 3 to 97 with six ticks gives 97 - 3 over 5 =
// 18.8, a step of 20 and an axis from 0 to 100.
TAxisScale NiceScale(double Low, double High, int MaxTicks) {
  TAxisScale Scale;
  // Without finite data the ticks run from 0 to 1, while the ends keep the defaults of TAxisScale.
  if (!std::isfinite(Low) || !std::isfinite(High)) {
    Scale.Ticks = MakeTicks(0, 1, 0.2);
    Scale.Increment = 0.2;
    return Scale;
  }
  if (Low > High) std::swap(Low, High);
  // The tolerance is relative to High, so large values that differ only by rounding count as one
  // value.
  if (High - Low <= std::fabs(High) * 1e-12) {
    // One value: give it some room so that it does not sit on an axis end.
    const double Pad = Low == 0 ? 1 : std::fabs(Low) * 0.1;
    // A lone 0 stays the lower end and gives 0 to 1; a lone 50 becomes 45 to 55.
    Low -= Low == 0 ? 0 : Pad;
    High += Pad;
  }
  // Two ticks at least, since the range is divided by MaxTicks - 1.
  MaxTicks = std::max(MaxTicks, 2);
  double Increment = NiceNumber((High - Low) / (MaxTicks - 1), false);
  double Minimum = std::floor(Low / Increment) * Increment;
  double Maximum = std::ceil(High / Increment) * Increment;
  // Snapping the ends outwards can add one step too many.
  while ((Maximum - Minimum) / Increment + 1 > MaxTicks + 1e-9) {
    // The factor 1.01 pushes a step that is already nice on to the next one. For 19 to 101 with
    // five ticks, 25 needs 0 to 125, six ticks; 25.25 then becomes 50, and 0 to 150 takes four.
    Increment = NiceNumber(Increment * 1.01, false);
    Minimum = std::floor(Low / Increment) * Increment;
    Maximum = std::ceil(High / Increment) * Increment;
  }
  Scale.Minimum = Minimum;
  Scale.Maximum = Maximum;
  Scale.Increment = Increment;
  Scale.Ticks = MakeTicks(Minimum, Maximum, Increment);
  return Scale;
}

// Keeps the ends as given and puts ticks at the multiples of the step between them: 5 to 95 by 20
// has ticks at 20, 40, 60 and 80. A step that gives more than MaxTicks is enlarged.
TAxisScale FixedScale(double Minimum, double Maximum, double Increment, int MaxTicks) {
  // Equal ends have no range to divide, so NiceScale opens one around them.
  if (!std::isfinite(Minimum) || !std::isfinite(Maximum) || Minimum == Maximum)
    return NiceScale(Minimum, Maximum, MaxTicks);
  if (Minimum > Maximum) std::swap(Minimum, Maximum);
  MaxTicks = std::max(MaxTicks, 2);
  const double Range = Maximum - Minimum;
  if (!(Increment > 0) || !std::isfinite(Increment))
    Increment = NiceNumber(Range / (MaxTicks - 1), false);
  while (Range / Increment + 1 > MaxTicks + 1e-9) Increment = NiceNumber(Increment * 1.01, false);
  TAxisScale Scale;
  Scale.Minimum = Minimum;
  Scale.Maximum = Maximum;
  Scale.Increment = Increment;
  Scale.Ticks = MakeTicks(Minimum, Maximum, Increment);
  return Scale;
}

// Covers whole decades: 3 to 450 becomes 1 to 1000, with ticks at 1, 10, 100 and 1000.
TAxisScale LogScale(double Low, double High) {
  TAxisScale Scale;
  if (Low > High) std::swap(Low, High);
  if (!(High > 0) || !std::isfinite(High)) {
    Low = 1;
    High = 10;
  }
  // Zero and negatives have no logarithm, so the axis starts a decade below High instead.
  if (!(Low > 0) || !std::isfinite(Low)) Low = High / 10;
  double First = std::floor(std::log10(Low));
  double Last = std::ceil(std::log10(High));
  // Equal ends on a power of ten, such as 100 and 100, would leave no length; this makes it 100 to
  // 1000.
  if (Last <= First) Last = First + 1;
  Scale.Minimum = std::pow(10.0, First);
  Scale.Maximum = std::pow(10.0, Last);
  // Here the increment is the ratio between ticks, not their difference.
  Scale.Increment = 10;
  for (double E = First; E <= Last && Scale.Ticks.size() < 400; E += 1)
    Scale.Ticks.push_back(std::pow(10.0, E));
  return Scale;
}

namespace {

// Digits grouped in threes from GroupFrom whole digits on.
// As many decimals as make the increment a whole number of units of the
// last one: 0.25 needs two, 2.5 one, 50 none.
int DecimalsOf(double Increment) {
  int Decimals = 0;
  if (Increment > 0 && std::isfinite(Increment))
    while (Decimals < 10) {
      const double Units = Increment * std::pow(10.0, Decimals);
      // The tolerance absorbs binary rounding. For 0.05 the units are 0.05, 0.5 and then 5, so two
      // decimals result.
      if (std::fabs(Units - std::round(Units)) < 1e-6 * std::max(1.0, Units)) break;
      ++Decimals;
    }
  return Decimals;
}

// Formats the absolute value first and adds sign and commas afterwards, so the grouping counts
// digits only.
std::string FormatDecimals(double Value, int Decimals, std::size_t GroupFrom) {
  if (!std::isfinite(Value)) return std::isnan(Value) ? "NaN" : (Value > 0 ? "Inf" : "-Inf");
  // Axis labels are formatted by the dozen on every drawing: no stream, one string.
  char Digits[400];  // the largest double has 309 digits before the point
  const auto [End, Error] = std::to_chars(Digits, Digits + sizeof Digits, std::fabs(Value),
                                          std::chars_format::fixed, Decimals);
  // Many decimals on a huge value can overflow the buffer; that text is returned without grouping.
  if (Error != std::errc()) return fmt::format("{:.{}f}", Value, Decimals);
  const std::string_view Text(Digits, static_cast<std::size_t>(End - Digits));
  // A value that rounds to zero loses its sign: -0.001 with two decimals prints 0.00.
  const bool Negative = Value < 0 && Text.find_first_not_of("0.") != std::string_view::npos;
  // Without a point, find gives npos and the minimum makes the whole text the integer part.
  const std::size_t Whole = std::min(Text.find('.'), Text.size());
  const bool Group = Whole >= GroupFrom;
  std::string Out;
  Out.reserve(Text.size() + (Group ? Whole / 3 : 0) + 1);
  if (Negative) Out += '-';
  for (std::size_t I = 0; I < Whole; ++I) {
    // A comma goes wherever a multiple of three digits remains: 12345 gets it after the 2.
    if (Group && I > 0 && (Whole - I) % 3 == 0) Out += ',';
    Out += Text[I];
  }
  Out += Text.substr(Whole);
  return Out;
}

std::string Format(double Value, double Increment, std::size_t GroupFrom) {
  return FormatDecimals(Value, DecimalsOf(Increment), GroupFrom);
}

// Larger than any digit count, so the grouping test fails.
constexpr std::size_t NoGrouping = std::string::npos;

}  // namespace

// Four-digit numbers (years, most amounts) read better without a comma.
std::string FormatValue(double Value, double Increment) { return Format(Value, Increment, 5); }

// An explicit Group starts at four digits, 1,234, one earlier than the overload without it.
std::string FormatValue(double Value, double Increment, bool Group) {
  return Format(Value, Increment, Group ? 4 : NoGrouping);
}

// Formats plainly first; if one value reaches five whole digits, all are formatted again with
// commas from four digits on. Thus 5000 beside 10000 becomes 5,000, while 5000 beside 9000 stays
// bare.
std::vector<std::string> FormatValues(const std::vector<double>& Values, double Increment) {
  std::vector<std::string> Texts;
  Texts.reserve(Values.size());
  const int Decimals = DecimalsOf(Increment);
  bool Group = false;
  for (double V : Values) {
    Texts.push_back(FormatDecimals(V, Decimals, NoGrouping));
    const std::string& T = Texts.back();
    const std::size_t Digits = std::min(T.find('.'), T.size()) - (T[0] == '-' ? 1 : 0);
    Group = Group || Digits >= 5;
  }
  if (Group)
    for (std::size_t I = 0; I < Values.size(); ++I) Texts[I] = FormatDecimals(Values[I], Decimals, 4);
  return Texts;
}

// Labels stay flat while each pair of neighbours, centred on their ticks, keeps the gap: widths 40
// and 60 with a gap of 4 need a spacing of 54. Otherwise they turn, and Step tells to show every
// Step-th. Fewer than two labels are always flat.
TLabelFit FitLabels(const std::vector<int>& Widths, double Spacing, int Height, int Gap) {
  TLabelFit Fit;
  bool Flat = true;
  for (std::size_t I = 1; I < Widths.size() && Flat; ++I)
    Flat = (Widths[I - 1] + Widths[I]) / 2.0 + Gap <= Spacing + 1e-9;
  if (Flat) return Fit;
  Fit.Rotated = true;
  // A line's height has room above and below its letters already.
  const double Needed = Height + 1;
  // With a height of 14 and a spacing of 6, 15 pixels are needed and every third label is kept.
  if (Spacing > 0 && Needed > Spacing + 1e-9)
    Fit.Step = static_cast<int>(std::ceil(Needed / Spacing - 1e-9));
  // Without a usable spacing, a step as long as the list leaves just the first label.
  if (!(Spacing > 0)) Fit.Step = std::max<int>(1, static_cast<int>(Widths.size()));
  return Fit;
}

// ---------------------------------------------------------------------------
// Time axes

namespace {

// Days between 1899-12-30 and a civil date, and back (Howard Hinnant's
// algorithms for the proleptic Gregorian calendar).
constexpr std::int64_t DaysFromCivil(std::int64_t Y, int M, int D) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  Y -= M <= 2;
  // Division truncates towards zero; the shift by 399 makes it round down for negative years.
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const std::int64_t YearOfEra = Y - Era * 400;
  const std::int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const std::int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;  // days since 1970-01-01
}
constexpr std::int64_t Epoch = DaysFromCivil(1899, 12, 30);

struct TCivil {
  std::int64_t Year;
  int Month, Day;
};
// Reverses DaysFromCivil, again in years that begin in March; the last line moves January and
// February back to the next year.
TCivil CivilFromDays(std::int64_t Days1970) {
  const std::int64_t Z = Days1970 + 719468;
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const std::int64_t DayOfEra = Z - Era * 146097;
  const std::int64_t YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const std::int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const std::int64_t MP = (5 * DayOfYear + 2) / 153;
  const int Day = static_cast<int>(DayOfYear - (153 * MP + 2) / 5 + 1);
  const int Month = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
  return {YearOfEra + Era * 400 + (Month <= 2), Month, Day};
}

}  // namespace

// 1900-01-01 gives 2. The day is not checked: 31 April yields the same number as 1 May.
double EncodeDate(int Year, int Month, int Day) {
  return static_cast<double>(DaysFromCivil(Year, Month, Day) - Epoch);
}

// Ordered from short to long; the time axis takes the first step whose labels fit and treats the
// last as the longest.
const std::vector<TDateTimeStep>& DateTimeSteps() {
  using U = TDateTimeUnit;
  static const std::vector<TDateTimeStep> Steps = {
      {U::Minute, 1}, {U::Minute, 5}, {U::Minute, 15}, {U::Minute, 30}, {U::Hour, 1},  {U::Hour, 2},
      {U::Hour, 3},   {U::Hour, 6},   {U::Hour, 12},   {U::Day, 1},     {U::Day, 2},   {U::Week, 1},
      {U::Week, 2},   {U::Month, 1},  {U::Month, 2},   {U::Month, 3},   {U::Month, 6}, {U::Year, 1},
      {U::Year, 2},   {U::Year, 5},   {U::Year, 10},   {U::Year, 20},   {U::Year, 50}, {U::Year, 100},
      {U::Year, 200}, {U::Year, 500}, {U::Year, 1000}};
  return Steps;
}

// Months and years count at their shortest, 28 and 365 days, so a tick count estimated from this
// does not come out too low.
double StepDays(TDateTimeStep Step) {
  switch (Step.Unit) {
    case TDateTimeUnit::Minute: return Step.Count / 1440.0;
    case TDateTimeUnit::Hour: return Step.Count / 24.0;
    case TDateTimeUnit::Day: return Step.Count;
    case TDateTimeUnit::Week: return 7.0 * Step.Count;
    case TDateTimeUnit::Month: return 28.0 * Step.Count;
    case TDateTimeUnit::Year: return 365.0 * Step.Count;
  }
  return 1;
}

// Keeps the ends, limited to the printable years, and puts ticks on calendar boundaries between
// them.
TAxisScale DateTimeScale(double Low, double High, TDateTimeStep Step, int MaxTicks) {
  TAxisScale Scale;
  if (Low > High) std::swap(Low, High);
  // Years 1 to 9999, the dates a pattern can print.
  const double First = EncodeDate(1, 1, 1), Last = EncodeDate(9999, 12, 31) + 1;
  if (!std::isfinite(Low) || !std::isfinite(High) || High < First || Low > Last) return Scale;
  Low = std::max(Low, First);
  High = std::min(High, Last);
  Scale.Minimum = Low;
  Scale.Maximum = High;
  Scale.Increment = StepDays(Step);
  // Too many ticks for the room: the scale has its ends but no ticks. The 2 allows for the rough
  // lengths of months and years.
  if ((High - Low) / Scale.Increment > MaxTicks + 2) return Scale;
  const double Epsilon = 1e-7;  // under a hundredth of a second
  auto Push = [&](double V) {
    // The loops below start at a boundary on or before Low, so ticks ahead of the range are
    // dropped here.
    if (V < Low - Epsilon || V > High + Epsilon) return;
    Scale.Ticks.push_back(V);
  };
  const double Day0 = std::floor(Low);
  switch (Step.Unit) {
    case TDateTimeUnit::Minute:
    case TDateTimeUnit::Hour: {
      // Counted in whole minutes so that repeated additions do not drift.
      const int Minutes = Step.Count * (Step.Unit == TDateTimeUnit::Hour ? 60 : 1);
      // Each day starts again at midnight, so six-hour ticks fall at 0, 6, 12 and 18 o'clock.
      for (double Day = Day0; Day <= High; ++Day)
        for (int M = 0; M < 1440; M += Minutes) Push(Day + M / 1440.0);
      break;
    }
    case TDateTimeUnit::Day:
      // Testing the day number itself, not the distance from Low, keeps two-day ticks on the same
      // dates when the range moves.
      for (double Day = Day0; Day <= High + Epsilon; ++Day)
        if (static_cast<std::int64_t>(Day) % Step.Count == 0) Push(Day);
      break;
    case TDateTimeUnit::Week: {
      // 1899-12-30 was a Saturday: Mondays are the days 2 past a multiple of 7.
      double Monday = Day0 - std::fmod(std::fmod(Day0 - 2, 7.0) + 7, 7.0);
      // Longer week steps count from the Monday on or before Low.
      for (int K = 0; Monday <= High + Epsilon; Monday += 7, ++K)
        if (K % Step.Count == 0) Push(Monday);
      break;
    }
    case TDateTimeUnit::Month:
    case TDateTimeUnit::Year: {
      const TCivil C = CivilFromDays(static_cast<std::int64_t>(Day0) + Epoch);
      const int Months = Step.Count * (Step.Unit == TDateTimeUnit::Year ? 12 : 1);
      // Months counted from January of year 0, so that quarters start in
      // January, April, July and October, and decades in years ending in 0.
      std::int64_t Index = C.Year * 12 + (C.Month - 1);
      // Rounds down to a multiple of the step: May 2024 is index 24292, and in quarters it becomes
      // 24291, April. The double modulo keeps the remainder from being negative.
      Index -= ((Index % Months) + Months) % Months;
      for (;; Index += Months) {
        const std::int64_t Y = Index / 12;
        if (Y > 9999) break;
        const double V =
            static_cast<double>(DaysFromCivil(Y, static_cast<int>(Index % 12) + 1, 1) - Epoch);
        if (V > High + Epsilon) break;
        Push(V);
      }
      break;
    }
  }
  return Scale;
}

// In these patterns nn stands for minutes, as mm means the month.
std::string DateTimeStepFormat(TDateTimeStep Step) {
  switch (Step.Unit) {
    case TDateTimeUnit::Minute:
    case TDateTimeUnit::Hour: return "hh:nn";
    case TDateTimeUnit::Day:
    case TDateTimeUnit::Week: return "dd mmm";
    case TDateTimeUnit::Month: return "mmm yyyy";
    case TDateTimeUnit::Year: return "yyyy";
  }
  return "yyyy-mm-dd";
}

// The comparisons are strict, so boxes that share just an edge do not overlap.
bool Overlaps(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

}  // namespace VynMath

// Empty bounds set no limit; otherwise the box must lie wholly within them, edges included.
bool TTextBoxSet::Fits(const TRect& Box) const {
  if (!FBounds.IsEmpty() && !VynMath::Inside(Box, FBounds)) return false;
  return std::none_of(FBoxes.begin(), FBoxes.end(),
                      [&](const TRect& B) { return VynMath::Overlaps(Box, B); });
}

// A refused box is not stored, so it blocks nothing later.
bool TTextBoxSet::TryAdd(const TRect& Box) {
  if (!Fits(Box)) return false;
  FBoxes.push_back(Box);
  return true;
}
