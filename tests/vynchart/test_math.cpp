/*
 * Checks the chart's number and layout helpers on known inputs, without building a chart. Scale
 * and value-text cases sit in tables whose rows run as separate tests, named by their first field.
 * A scale result is checked as a whole: its ends, its step and its list of ticks have to agree.
 * Text cutting takes its widths from a function passed in, so the expected cuts follow from byte
 * counts and not from a font.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vynchart/VynMath.h"

namespace {

// Low and High are the data's ends and may come reversed. MaxTicks limits the tick count, both
// ends included; the last three fields are the expected scale.
struct TScaleCase {
  const char* Name;
  double Low, High;
  int MaxTicks;
  double Min, Max, Increment;
};

class NiceScaleTest : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(NiceScaleTest, CoversTheRangeWithNiceEnds) {
  const TScaleCase& C = GetParam();
  const TAxisScale S = VynMath::NiceScale(C.Low, C.High, C.MaxTicks);
  EXPECT_DOUBLE_EQ(S.Minimum, C.Min);
  EXPECT_DOUBLE_EQ(S.Maximum, C.Max);
  EXPECT_DOUBLE_EQ(S.Increment, C.Increment);
  ASSERT_FALSE(S.Ticks.empty());
  EXPECT_LE(static_cast<int>(S.Ticks.size()), C.MaxTicks);
  EXPECT_DOUBLE_EQ(S.Ticks.front(), C.Min);
  EXPECT_DOUBLE_EQ(S.Ticks.back(), C.Max);
  // The ends are sorted here because the Reversed row passes 190 as Low and 0 as High.
  EXPECT_LE(S.Minimum, std::min(C.Low, C.High));
  EXPECT_GE(S.Maximum, std::max(C.Low, C.High));
}

// For 0 to 190 with at most 8 ticks, a step of 25 would need 9 ticks, so 50 is expected, giving 5.
// For -37 to 52, a step of 10 would need 11 ticks from -40 to 60, one over the limit, so it
// becomes 20.
INSTANTIATE_TEST_SUITE_P(Ranges, NiceScaleTest,
                         ::testing::Values(TScaleCase{"SalesFigures", 0, 190, 8, 0, 200, 50},
                                           TScaleCase{"Fractions", 0.12, 0.93, 6, 0, 1, 0.2},
                                           TScaleCase{"Negative", -37, 52, 10, -40, 60, 20},
                                           TScaleCase{"Reversed", 190, 0, 8, 0, 200, 50},
                                           TScaleCase{"OneValue", 5, 5, 6, 4.5, 5.5, 0.25},
                                           TScaleCase{"Zero", 0, 0, 6, 0, 1, 0.2},
                                           TScaleCase{"TwoTicksOnly", 3, 97, 2, 0, 100, 100},
                                           TScaleCase{"Large", 1250, 98400, 7, 0, 100000, 20000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(NiceScale, NonFiniteInputGivesTheUnitRange) {
  const TAxisScale S = VynMath::NiceScale(NAN, 10, 5);
  EXPECT_EQ(S.Minimum, 0);
  EXPECT_EQ(S.Maximum, 1);
  EXPECT_FALSE(S.Ticks.empty());
}

TEST(NiceScale, TicksDoNotDriftFromMultiplesOfTheIncrement) {
  // 0.1 has no exact binary form, and adding it ten times ends just below 1. The exact comparison
  // of the last tick catches a scale built by such adding.
  const TAxisScale S = VynMath::FixedScale(0, 1, 0.1, 20);
  ASSERT_EQ(S.Ticks.size(), 11u);
  EXPECT_EQ(VynMath::FormatValue(S.Ticks[3], S.Increment), "0.3");
  EXPECT_EQ(S.Ticks.back(), 1.0);
}

TEST(FixedScale, WidensAnIncrementThatWouldCrowdTheAxis) {
  // A step of 1 would need 1001 ticks; 100 gives exactly the 11 allowed.
  const TAxisScale S = VynMath::FixedScale(0, 1000, 1, 11);
  EXPECT_LE(S.Ticks.size(), 11u);
  EXPECT_DOUBLE_EQ(S.Increment, 100);
}

TEST(LogScale, RunsOverWholeDecadesAndIgnoresNonPositiveValues) {
  const TAxisScale S = VynMath::LogScale(-5, 4200);
  EXPECT_DOUBLE_EQ(S.Minimum, 100);
  EXPECT_DOUBLE_EQ(S.Maximum, 10000);
  EXPECT_EQ(S.Ticks.size(), 3u);
}

struct TFormatCase {
  const char* Name;
  double Value, Increment;
  const char* Text;
};
class FormatValueTest : public ::testing::TestWithParam<TFormatCase> {};
TEST_P(FormatValueTest, Formats) {
  EXPECT_EQ(VynMath::FormatValue(GetParam().Value, GetParam().Increment), GetParam().Text);
}
// The increment sets the decimals: 0.25 asks for two, 50 for none. A value that rounds to zero
// loses its minus sign, and 2025 stays without a separator while -25000 gets one.
INSTANTIATE_TEST_SUITE_P(Values, FormatValueTest,
                         ::testing::Values(TFormatCase{"Whole", 150, 50, "150"},
                                           TFormatCase{"Thousands", 1234567, 100000, "1,234,567"},
                                           TFormatCase{"Tenths", 0.3, 0.1, "0.3"},
                                           TFormatCase{"Quarters", 0.75, 0.25, "0.75"},
                                           TFormatCase{"NegativeZero", -0.0001, 0.1, "0.0"},
                                           TFormatCase{"NegativeThousands", -25000, 5000, "-25,000"},
                                           TFormatCase{"Year", 2025, 1, "2025"},
                                           TFormatCase{"HalfSteps", 12.5, 2.5, "12.5"},
                                           TFormatCase{"NotANumber", NAN, 1, "NaN"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Ellipsize, CutsWholeCharactersAndKeepsTheWidth) {
  // At 7 pixels a byte, 105 holds 15 bytes: 12 of text and the dots. A width of 10 cannot hold
  // even the dots, which take 21, so the result is empty.
  auto Measure = [](const std::string& S) { return static_cast<int>(S.size()) * 7; };
  EXPECT_EQ(VynMath::Ellipsize("Short", 100, Measure), "Short");
  const std::string Cut = VynMath::Ellipsize("A rather long category name", 105, Measure);
  EXPECT_LE(Measure(Cut), 105);
  EXPECT_EQ(Cut.substr(Cut.size() - 3), "...");
  EXPECT_EQ(VynMath::Ellipsize("Anything", 10, Measure), "");
  // Multi-byte characters are never split.
  const std::string Utf8 =
      VynMath::Ellipsize("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 56, Measure);
  // 56 pixels hold 8 bytes. The dots leave 5, enough for two 2-byte characters; the fifth byte
  // would be half of a third.
  EXPECT_EQ(Utf8, "\xC3\xA9\xC3\xA9...");
}

TEST(TextBoxSet, RefusesOverlapsAndBoxesOutsideTheBounds) {
  TTextBoxSet Set(Rect(0, 0, 100, 100));
  EXPECT_TRUE(Set.TryAdd(Rect(10, 10, 40, 20)));
  EXPECT_FALSE(Set.TryAdd(Rect(39, 15, 60, 25)));  // one pixel of overlap
  EXPECT_TRUE(Set.TryAdd(Rect(40, 10, 60, 20)));   // touching edges are fine
  EXPECT_FALSE(Set.TryAdd(Rect(90, 90, 101, 95)));
  // Refused boxes are not kept, so they cannot block later ones.
  EXPECT_EQ(Set.Boxes().size(), 2u);
}

}  // namespace
