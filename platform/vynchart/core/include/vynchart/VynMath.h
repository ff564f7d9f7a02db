// Arithmetic of the chart's layout: "nice" axis scales, the text of axis
// values, and a set of placed text boxes that refuses overlaps. None of it
// draws; the chart's renderer and the tests use it alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/System.h"
#include "vynchart/vynchart_export.h"

// The visible range of an axis and the values where its ticks and labels sit.
struct VYNCHART_EXPORT TAxisScale {
  double Minimum = 0;
  double Maximum = 1;
  double Increment = 0.1;
  std::vector<double> Ticks;  // ascending, within [Minimum, Maximum]
};

namespace VynMath {

// The "nice" number near Value (1, 2, 2.5 or 5 times a power of ten, but
// never 2.5 itself): the nearest when Round, else the smallest not below Value.
VYNCHART_EXPORT double NiceNumber(double Value, bool Round);

// A scale whose ends are multiples of a nice increment and that covers
// [Low, High] with at most MaxTicks ticks. An empty or degenerate range is
// widened around its value; non-finite input gives the scale 0..1.
VYNCHART_EXPORT TAxisScale NiceScale(double Low, double High, int MaxTicks);

// A scale with the given ends. Increment <= 0 picks a nice one; an increment
// that would give more than MaxTicks ticks is widened to the next nice step.
VYNCHART_EXPORT TAxisScale FixedScale(double Minimum, double Maximum, double Increment, int MaxTicks);

// A logarithmic scale (base 10) over whole decades covering [Low, High];
// values <= 0 are ignored, and a range without a positive value gives 1..10.
VYNCHART_EXPORT TAxisScale LogScale(double Low, double High);

// Calendar steps of a time axis, whose values are TDateTime (days since
// 1899-12-30, the time of day as the fraction).
enum class TDateTimeUnit : std::uint8_t { Minute, Hour, Day, Week, Month, Year };
struct VYNCHART_EXPORT TDateTimeStep {
  TDateTimeUnit Unit = TDateTimeUnit::Day;
  int Count = 1;
  bool operator==(const TDateTimeStep&) const = default;
};
// The steps a time axis chooses from, shortest first: minutes, hours, days,
// weeks, months, quarters, half years, years and multiples of years.
VYNCHART_EXPORT const std::vector<TDateTimeStep>& DateTimeSteps();
// The shortest time a step spans, in days (a month: 28 days).
VYNCHART_EXPORT double StepDays(TDateTimeStep Step);
// The ticks of Step within [Low, High] on calendar boundaries: minutes and
// hours on multiples of Count from midnight, days at midnight, weeks on
// Mondays, months on the 1st (every Count-th from January), years on 1 Jan
// of years divisible by Count. Only dates within the years 1 to 9999 and
// at most MaxTicks ticks: more leaves the scale without ticks.
VYNCHART_EXPORT TAxisScale DateTimeScale(double Low, double High, TDateTimeStep Step, int MaxTicks);
// The label pattern that suits a step: hh:nn, dd mmm, mmm yyyy or yyyy.
VYNCHART_EXPORT std::string DateTimeStepFormat(TDateTimeStep Step);
// TDateTime of a calendar date (proleptic Gregorian).
VYNCHART_EXPORT double EncodeDate(int Year, int Month, int Day);

// The text of an axis value: as many decimals as Increment needs, thousands
// grouped with commas from five digits on, no "-0".
VYNCHART_EXPORT std::string FormatValue(double Value, double Increment);
// The same with thousands grouped (from four digits on) or not, as Group says.
VYNCHART_EXPORT std::string FormatValue(double Value, double Increment, bool Group);
// The texts of a set of values shown together (the labels of one axis) in
// one format: the decimals that Increment needs, and thousands grouped in
// all of them when any has five digits or more, so "7,500" stands beside
// "10,000" rather than "7500".
VYNCHART_EXPORT std::vector<std::string> FormatValues(const std::vector<double>& Values,
                                                      double Increment);

// Text that fits MaxWidth according to Measure, cut with "..." where needed.
// Measure returns the width of a text in pixels.
template <class MeasureFn>
std::string Ellipsize(const std::string& Text, int MaxWidth, MeasureFn Measure);

// How the labels of a category axis are shown: flat when every label keeps
// at least Gap pixels from its neighbours (Widths measured as they are
// drawn, Spacing between their centres); else turned a quarter, each taking
// its line Height (and a pixel) across the axis; and when even that crowds
// them, only every Step-th.
struct VYNCHART_EXPORT TLabelFit {
  bool Rotated = false;
  int Step = 1;
};
VYNCHART_EXPORT TLabelFit FitLabels(const std::vector<int>& Widths, double Spacing, int Height,
                                    int Gap);

VYNCHART_EXPORT bool Overlaps(const TRect& A, const TRect& B);
VYNCHART_EXPORT bool Inside(const TRect& Inner, const TRect& Outer);

}  // namespace VynMath

// The text boxes already placed on a chart. The renderer asks before each
// optional text (axis label, mark) and skips it when it would collide.
class VYNCHART_EXPORT TTextBoxSet {
 public:
  explicit TTextBoxSet(TRect Bounds = {}) : FBounds(Bounds) {}
  // True when Box lies within the bounds and touches no placed box.
  bool Fits(const TRect& Box) const;
  void Add(const TRect& Box) { FBoxes.push_back(Box); }
  // Adds Box when it fits; returns whether it did.
  bool TryAdd(const TRect& Box);
  const std::vector<TRect>& Boxes() const { return FBoxes; }
  const TRect& Bounds() const { return FBounds; }

 private:
  TRect FBounds;
  std::vector<TRect> FBoxes;
};

template <class MeasureFn>
std::string VynMath::Ellipsize(const std::string& Text, int MaxWidth, MeasureFn Measure) {
  if (Measure(Text) <= MaxWidth) return Text;
  static const std::string Dots = "...";
  if (Measure(Dots) > MaxWidth) return {};
  // Keep the longest prefix of whole UTF-8 characters that fits with the dots.
  std::vector<std::size_t> Starts;
  for (std::size_t I = 0; I < Text.size(); ++I)
    if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80) Starts.push_back(I);
  if (Starts.empty()) return {};
  auto Prefix = [&](std::size_t Chars) { return Text.substr(0, Starts[Chars]); };
  std::size_t Lo = 0, Hi = Starts.size() - 1;
  while (Lo < Hi) {
    std::size_t Mid = (Lo + Hi + 1) / 2;
    if (Measure(Prefix(Mid) + Dots) <= MaxWidth)
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  std::string Kept = Prefix(Lo);
  while (!Kept.empty() && Kept.back() == ' ') Kept.pop_back();
  return Kept + Dots;
}
