#include "vynchart/VynMath.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace VynMath {

double NiceNumber(double Value, bool Round) {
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
  if (!(Increment > 0) || !std::isfinite(Minimum) || !std::isfinite(Maximum)) return Ticks;
  const double Epsilon = Increment * 1e-9;
  const double First = std::ceil((Minimum - Epsilon) / Increment);
  for (double K = First;; K += 1) {
    double V = K * Increment;
    if (V > Maximum + Epsilon || Ticks.size() > 1000) break;
    if (std::fabs(V) < Epsilon) V = 0;
    Ticks.push_back(V);
  }
  return Ticks;
}

}  // namespace

TAxisScale NiceScale(double Low, double High, int MaxTicks) {
  TAxisScale Scale;
  if (!std::isfinite(Low) || !std::isfinite(High)) {
    Scale.Ticks = MakeTicks(0, 1, 0.2);
    Scale.Increment = 0.2;
    return Scale;
  }
  if (Low > High) std::swap(Low, High);
  if (High - Low <= std::fabs(High) * 1e-12) {
    // One value: give it some room so that it does not sit on an axis end.
    const double Pad = Low == 0 ? 1 : std::fabs(Low) * 0.1;
    Low -= Low == 0 ? 0 : Pad;
    High += Pad;
  }
  MaxTicks = std::max(MaxTicks, 2);
  double Increment = NiceNumber((High - Low) / (MaxTicks - 1), false);
  double Minimum = std::floor(Low / Increment) * Increment;
  double Maximum = std::ceil(High / Increment) * Increment;
  // Snapping the ends outwards can add one step too many.
  while ((Maximum - Minimum) / Increment + 1 > MaxTicks + 1e-9) {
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

TAxisScale FixedScale(double Minimum, double Maximum, double Increment, int MaxTicks) {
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

TAxisScale LogScale(double Low, double High) {
  TAxisScale Scale;
  if (Low > High) std::swap(Low, High);
  if (!(High > 0) || !std::isfinite(High)) {
    Low = 1;
    High = 10;
  }
  if (!(Low > 0) || !std::isfinite(Low)) Low = High / 10;
  double First = std::floor(std::log10(Low));
  double Last = std::ceil(std::log10(High));
  if (Last <= First) Last = First + 1;
  Scale.Minimum = std::pow(10.0, First);
  Scale.Maximum = std::pow(10.0, Last);
  Scale.Increment = 10;
  for (double E = First; E <= Last && Scale.Ticks.size() < 400; E += 1) Scale.Ticks.push_back(std::pow(10.0, E));
  return Scale;
}

namespace {

// Digits grouped in threes from GroupFrom whole digits on.
std::string Format(double Value, double Increment, std::size_t GroupFrom) {
  if (!std::isfinite(Value)) return std::isnan(Value) ? "NaN" : (Value > 0 ? "Inf" : "-Inf");
  // As many decimals as make the increment a whole number of units of the
  // last one: 0.25 needs two, 2.5 one, 50 none.
  int Decimals = 0;
  if (Increment > 0 && std::isfinite(Increment))
    while (Decimals < 10) {
      const double Units = Increment * std::pow(10.0, Decimals);
      if (std::fabs(Units - std::round(Units)) < 1e-6 * std::max(1.0, Units)) break;
      ++Decimals;
    }
  std::string Text = fmt::format("{:.{}f}", std::fabs(Value), Decimals);
  bool Negative = Value < 0 && Text.find_first_not_of("0.") != std::string::npos;
  std::size_t Point = Text.find('.');
  std::string Whole = Text.substr(0, Point);
  std::string Rest = Point == std::string::npos ? std::string() : Text.substr(Point);
  if (Whole.size() >= GroupFrom) {
    std::string Grouped;
    int Count = 0;
    for (auto It = Whole.rbegin(); It != Whole.rend(); ++It) {
      if (Count > 0 && Count % 3 == 0) Grouped.insert(Grouped.begin(), ',');
      Grouped.insert(Grouped.begin(), *It);
      ++Count;
    }
    Whole = Grouped;
  }
  return (Negative ? "-" : "") + Whole + Rest;
}

constexpr std::size_t NoGrouping = std::string::npos;

}  // namespace

// Four-digit numbers (years, most amounts) read better without a comma.
std::string FormatValue(double Value, double Increment) { return Format(Value, Increment, 5); }

std::string FormatValue(double Value, double Increment, bool Group) {
  return Format(Value, Increment, Group ? 4 : NoGrouping);
}

std::vector<std::string> FormatValues(const std::vector<double>& Values, double Increment) {
  std::vector<std::string> Texts;
  Texts.reserve(Values.size());
  bool Group = false;
  for (double V : Values) {
    Texts.push_back(Format(V, Increment, NoGrouping));
    const std::string& T = Texts.back();
    const std::size_t Digits = std::min(T.find('.'), T.size()) - (T[0] == '-' ? 1 : 0);
    Group = Group || Digits >= 5;
  }
  if (Group)
    for (std::size_t I = 0; I < Values.size(); ++I) Texts[I] = Format(Values[I], Increment, 4);
  return Texts;
}

TLabelFit FitLabels(const std::vector<int>& Widths, double Spacing, int Height, int Gap) {
  TLabelFit Fit;
  bool Flat = true;
  for (std::size_t I = 1; I < Widths.size() && Flat; ++I)
    Flat = (Widths[I - 1] + Widths[I]) / 2.0 + Gap <= Spacing + 1e-9;
  if (Flat) return Fit;
  Fit.Rotated = true;
  // A line's height has room above and below its letters already.
  const double Needed = Height + 1;
  if (Spacing > 0 && Needed > Spacing + 1e-9) Fit.Step = static_cast<int>(std::ceil(Needed / Spacing - 1e-9));
  if (!(Spacing > 0)) Fit.Step = std::max<int>(1, static_cast<int>(Widths.size()));
  return Fit;
}

bool Overlaps(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

}  // namespace VynMath

bool TTextBoxSet::Fits(const TRect& Box) const {
  if (!FBounds.IsEmpty() && !VynMath::Inside(Box, FBounds)) return false;
  return std::none_of(FBoxes.begin(), FBoxes.end(),
                      [&](const TRect& B) { return VynMath::Overlaps(Box, B); });
}

bool TTextBoxSet::TryAdd(const TRect& Box) {
  if (!Fits(Box)) return false;
  FBoxes.push_back(Box);
  return true;
}
