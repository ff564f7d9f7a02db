// Number and date formatting: float masks, FloatToStr, date-time patterns,
// currency, in the C locale and in de_DE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "vclinternal/ScopeGuard.h"

namespace {

// Checks number, date and currency formatting against fixed strings, mostly through tables. Each
// row of a case table becomes one test that passes its mask or pattern, value and locale to the
// formatter and compares the text. C and German are shared by the whole file, and rows refer to
// them by pointer. The later tests look at how a locale is found: by name, from the C library, or
// from environment variables, which the Environment fixture clears and puts back around each test.
const TFormatLocale C = TFormatLocale::Create("C");
const TFormatLocale German = TFormatLocale::Create("de_DE.UTF-8");
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Locale comes last with a default, so a row that leaves it out is formatted in the C locale.
struct TFloatCase {
  const char* Name;
  const char* Mask;
  double Value;
  const char* Expected;
  const TFormatLocale* Locale = &C;
};

// Rounding works on the value's 15 significant digits, not its exact binary value: 1.005 is stored
// slightly below that number but prints as 1.01, and 1615899.5499999993 first becomes 1615899.55.
// The section is chosen after rounding: -0.4 under "#,##0" rounds to 0, so it takes the third
// section, or prints "0" without a sign. 1e300 drops the mask and prints as an exponent.
const TFloatCase FloatCases[] = {
    {"Grouped", "#,##0.00", 1234567.891, "1,234,567.89"},
    {"GroupedNegative", "#,##0.00", -1234.5, "-1,234.50"},
    {"GroupedZero", "#,##0.00", 0, "0.00"},
    {"GroupedGerman", "#,##0.00", 1234567.891, "1.234.567,89", &German},
    {"LiteralAfterGerman", "#,##0.00 \xE2\x82\xAC", 1234.5, "1.234,50 \xE2\x82\xAC", &German},
    {"Percent", "0.0%", 0.1234, "12.3%"},
    {"PercentGerman", "0.0%", 0.1234, "12,3%", &German},
    {"NegativeSection", "#,##0;(#,##0)", -1234, "(1,234)"},
    {"PositiveOfTwoSections", "#,##0;(#,##0)", 1234, "1,234"},
    {"ZeroSection", "#,##0;(#,##0);'zero'", 0, "zero"},
    {"RoundsIntoTheZeroSection", "#,##0;(#,##0);'zero'", -0.4, "zero"},
    {"RoundsToAnUnsignedZero", "#,##0", -0.4, "0"},
    {"EmptyNegativeSectionTakesTheFirst", "0.0;;'none'", -2.25, "-2.3"},
    {"HalfAwayFromZero", "0", 2.5, "3"},
    {"NegativeHalfAwayFromZero", "0", -2.5, "-3"},
    {"HalfAsItReads", "0.00", 1.005, "1.01"},
    {"HalfOfAnEighth", "0.00", 0.125, "0.13"},
    {"RoundsUpIntoAGroup", "#,##0", 999.5, "1,000"},
    {"FifteenDigitsFirst", "0.00", 1615899.5499999993, "1615899.55"},
    {"OptionalDecimals", "#.##", 1.5, "1.5"},
    {"OptionalDecimalsOfAWholeNumber", "0.##", 2, "2"},
    {"LeadingZeros", "000", 7, "007"},
    {"DigitsBetweenLiterals", "000-00", 12345, "123-45"},
    {"QuotedText", "'Total: '#,##0", 1234, "Total: 1,234"},
    {"QuotedSemicolon", "0\";\"0", 12, "1;2"},
    {"Exponent", "0.00E+00", 12345.678, "1.23E+04"},
    {"NegativeExponent", "0.00E-00", 0.000123, "1.23E-04"},
    {"ExponentMinusHidesPlus", "0.0E-0", 12345, "1.2E4"},
    {"ExponentRoundsUp", "0.0E+0", 9.99e10, "1.0E+11"},
    {"Huge", "#,##0.00", 1e300, "1E300"},
    {"Tiny", "0.00", 1e-20, "0.00"},
    {"TinyExponent", "0.0E+00", -1.5e-300, "-1.5E-300"},
    {"NaN", "#,##0.00", NaN, "NAN"},
    {"Infinity", "#,##0.00", Inf, "INF"},
    {"NegativeInfinity", "0", -Inf, "-INF"},
    {"NoMask", "", 0.1 + 0.2, "0.3"},
};

class FormatFloatTable : public testing::TestWithParam<TFloatCase> {};

TEST_P(FormatFloatTable, PrintsTheMaskedValue) {
  const TFloatCase& T = GetParam();
  EXPECT_EQ(FormatFloat(T.Mask, T.Value, *T.Locale), T.Expected) << "mask " << T.Mask;
}

// GoogleTest allows no punctuation in test names, so the row's Name is used and not its mask;
// names must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Masks, FormatFloatTable, testing::ValuesIn(FloatCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Integers under the same masks keep every digit, where a double keeps 15.
TEST(FormatInteger, KeepsEveryDigitUnderTheMasks) {
  // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold, so a detour through
  // double would show in the last digit. The smallest int64 has no positive counterpart in its
  // type, so its sign can't simply be flipped. The percent mask multiplies by 100 and still keeps
  // each digit.
  const struct {
    const char* Mask;
    std::int64_t Value;
    const TFormatLocale& Locale;
    const char* Expected;
  } Cases[] = {
      {"", 9007199254740993, C, "9007199254740993"},
      {"#,##0", 9007199254740993, C, "9,007,199,254,740,993"},
      {"#,##0", 9007199254740993, German, "9.007.199.254.740.993"},
      {"#,##0.00", std::numeric_limits<std::int64_t>::max(), C, "9,223,372,036,854,775,807.00"},
      {"#,##0", std::numeric_limits<std::int64_t>::min(), C, "-9,223,372,036,854,775,808"},
      {"#,##0;(#,##0)", -4611686018427387904, C, "(4,611,686,018,427,387,904)"},
      {"0;-0;'none'", 0, C, "none"},
      {"0.0%", 9007199254740993, C, "900719925474099300.0%"},
      {"0.00E+00", 9007199254740993, C, "9.01E+15"},
      {"000000", 42, C, "000042"},
  };
  for (const auto& T : Cases)
    EXPECT_EQ(FormatInteger(T.Mask, T.Value, T.Locale), T.Expected) << "mask " << T.Mask;
}

struct TFloatToStrCase {
  const char* Name;
  double Value;
  const char* Expected;
  const TFormatLocale* Locale = &C;
};

// The rows pin where fixed notation gives way to an exponent: 123456789012345, with 15 integer
// digits, stays fixed and 1e15 doesn't; 0.0001 stays fixed and 1e-5 doesn't. Negative zero loses
// its sign.
const TFloatToStrCase FloatToStrCases[] = {
    {"SumOfTenths", 0.1 + 0.2, "0.3"},
    {"FifteenDigits", 1615899.5499999993, "1615899.55"},
    {"Third", 1.0 / 3, "0.333333333333333"},
    {"TwoThirdsRounded", -2.0 / 3, "-0.666666666666667"},
    {"Whole", 100, "100"},
    {"Zero", 0, "0"},
    {"NegativeZero", -0.0, "0"},
    {"FifteenIntegerDigits", 123456789012345, "123456789012345"},
    {"LargeIsExponent", 1e15, "1E15"},
    {"LargeWithDecimals", 1.5e20, "1.5E20"},
    {"SmallFixed", 0.0001, "0.0001"},
    {"SmallIsExponent", 1e-5, "1E-5"},
    {"SmallNegative", -1.5e-7, "-1.5E-7"},
    {"German", 1234.5, "1234,5", &German},
    {"NaN", NaN, "NAN"},
    {"NegativeInfinity", -Inf, "-INF"},
};

class FloatToStrTable : public testing::TestWithParam<TFloatToStrCase> {};

TEST_P(FloatToStrTable, ShowsAtMostFifteenDigits) {
  const TFloatToStrCase& T = GetParam();
  EXPECT_EQ(FloatToStr(T.Value, *T.Locale), T.Expected);
}

INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTable, testing::ValuesIn(FloatToStrCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// 2024-03-01 (a Friday) 14:05:09.007
constexpr TDateTime March1 = 45352 + (14 * 3600 + 5 * 60 + 9 + 0.007) / 86400;

struct TDateCase {
  const char* Name;
  const char* Pattern;
  TDateTime Value;
  const char* Expected;
  const TFormatLocale* Locale = &C;
};

// A value counts days from 1899-12-30, with the time as a fraction. Before that day the fraction
// still runs forward: -1.25 is one day back, 29 December, plus a quarter day, 06:00. "mm" means
// the month, except after an hour, where it means minutes. "/" prints the locale's date separator.
// 45352 - 1e-10 lies about 9 microseconds before midnight, so rounding to milliseconds carries
// into the next date.
const TDateCase DateCases[] = {
    {"Iso", "yyyy-mm-dd", March1, "2024-03-01"},
    {"ShortMonth", "dd mmm yyyy", March1, "01 Mar 2024"},
    {"ShortMonthGerman", "dd mmm yyyy", March1, "01 M\xC3\xA4r 2024", &German},
    {"LongMonth", "d mmmm yy", March1, "1 March 24"},
    {"LongNamesGerman", "dddd, d. mmmm yyyy", March1, "Freitag, 1. M\xC3\xA4rz 2024", &German},
    {"ShortDay", "ddd d/m", March1, "Fri 1/3"},
    {"Separators", "dd/mm/yyyy", March1, "01/03/2024"},
    {"SeparatorsGerman", "dd/mm/yyyy", March1, "01.03.2024", &German},
    {"HoursAndMinutes", "hh:nn", March1, "14:05"},
    {"MinutesAfterAnHour", "hh:mm:ss", March1, "14:05:09"},
    {"Milliseconds", "h:n:s.zzz", March1, "14:5:9.007"},
    {"TwelveHour", "h:nn am/pm", March1, "2:05 pm"},
    {"TwelveHourUpper", "hh AM/PM", 0.25, "06 AM"},
    {"MidnightIsTwelve", "h:nn A/P", 0, "12:00 A"},
    {"CaseDoesNotMatter", "YYYY-MM-DD HH:NN", March1, "2024-03-01 14:05"},
    {"QuotedText", "'Week of' d mmm", March1, "Week of 1 Mar"},
    {"ShortDateGerman", "ddddd", March1, "01.03.2024", &German},
    {"DateAndTime", "c", March1, "2024-03-01 14:05:09"},
    {"DateOnlyAtMidnight", "c", 45352, "2024-03-01"},
    {"TheEpochIsASaturday", "dddd yyyy-mm-dd", 0, "Saturday 1899-12-30"},
    {"BeforeTheEpoch", "yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
    {"RoundsToTheNextDay", "yyyy-mm-dd hh:nn:ss.zzz", 45352 - 1e-10, "2024-03-01 00:00:00.000"},
};

class FormatDateTimeTable : public testing::TestWithParam<TDateCase> {};

TEST_P(FormatDateTimeTable, PrintsThePattern) {
  const TDateCase& T = GetParam();
  EXPECT_EQ(FormatDateTime(T.Pattern, T.Value, *T.Locale), T.Expected) << "pattern " << T.Pattern;
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatDateTimeTable, testing::ValuesIn(DateCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FormatDateTime, RefusesValuesThatAreNoDate) {
  // Finite values are refused too: a billion days either way is outside the range of dates.
  for (double Value : {NaN, Inf, 1e9, -1e9}) {
    try {
      FormatDateTime("yyyy", Value, C);
      ADD_FAILURE() << Value << " printed";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find("is not a valid date and time"), std::string::npos) << E.Message();
    }
  }
}

TEST(CurrToStrF, PlacesTheLocalesSymbol) {
  // The symbol follows the number in German and precedes it in en_US; the C locale prints none.
  // -0.004 rounds to zero and loses its sign.
  EXPECT_EQ(CurrToStrF(-1234.5, German), "-1.234,50 \xE2\x82\xAC");
  EXPECT_EQ(CurrToStrF(1234.5, TFormatLocale::Create("en_US")), "$1,234.50");
  EXPECT_EQ(CurrToStrF(0.004, C), "0.00");
  EXPECT_EQ(CurrToStrF(-0.004, C), "0.00");
}

TEST(FormatLocale, NamesWithACodesetFindTheBuiltInLocale) {
  for (const char* Name : {"de_DE", "de_DE.UTF-8", "de_DE.utf8", "de_DE@euro"}) {
    const TFormatLocale L = TFormatLocale::Create(Name);
    EXPECT_EQ(L.DecimalSeparator, ",") << Name;
    EXPECT_EQ(L.ThousandSeparator, ".") << Name;
    // Month names count from 0, so index 2 is March.
    EXPECT_EQ(L.LongMonthNames[2], "M\xC3\xA4rz") << Name;
  }
  // The empty name gives the C locale rather than an error.
  for (const char* Name : {"C", "POSIX", "C.UTF-8", ""}) {
    const TFormatLocale L = TFormatLocale::Create(Name);
    EXPECT_EQ(L.DecimalSeparator, ".") << Name;
    EXPECT_EQ(L.ThousandSeparator, ",") << Name;
    EXPECT_EQ(L.LongDayNames[0], "Sunday") << Name;
  }
}

TEST(FormatLocale, AnUnknownNameIsAnError) {
  try {
    TFormatLocale::Create("xx_YY");
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Unknown locale 'xx_YY'");
  }
}

// Every C library has its C locale: the names and patterns come through
// nl_langinfo.
TEST(FormatLocale, TheCLibrarysCLocaleHasEnglishNamesAndItsOwnPatterns) {
  const TFormatLocale L = TFormatLocale::FromCLibrary("C");
  EXPECT_EQ(L.DecimalSeparator, ".");
  EXPECT_EQ(L.LongMonthNames[11], "December");
  EXPECT_EQ(L.ShortDayNames[1], "Mon");
  // This short date puts the month first, unlike the built-in C locale, whose "c" pattern prints
  // 2024-03-01.
  EXPECT_EQ(FormatDateTime(L.ShortDateFormat, March1, L), "03/01/24");
  EXPECT_EQ(FormatDateTime(L.LongTimeFormat, March1, L), "14:05:09");
}

class Environment : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* Name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* V = std::getenv(Name);
      // The value is copied at once, because the pointer from getenv may not survive the unsetenv
      // below. An empty optional records that the variable was unset, which differs from being set
      // to an empty string, so TearDown removes it again.
      Saved.push_back({Name, V ? std::optional<std::string>(V) : std::nullopt});
      unsetenv(Name);
    }
  }
  void TearDown() override {
    for (const auto& [Name, Value] : Saved)
      if (Value)
        setenv(Name.c_str(), Value->c_str(), 1);
      else
        unsetenv(Name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(Environment, LcAllComesBeforeLcNumericAndLang) {
  // With all three variables cleared the answer is "C". They are then set from weakest to
  // strongest, so each new one must override those before it.
  EXPECT_EQ(TFormatLocale::EnvironmentName(), "C");
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(TFormatLocale::EnvironmentName(), "en_US.UTF-8");
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  EXPECT_EQ(TFormatLocale::EnvironmentName(), "de_DE.UTF-8");
  EXPECT_EQ(TFormatLocale::FromEnvironment().DecimalSeparator, ",");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(TFormatLocale::EnvironmentName(), "C");
}

TEST_F(Environment, ALocaleTheMachineLacksFallsBackToC) {
  setenv("LANG", "xx_YY.UTF-8", 1);
  // Create throws for an unknown name, but FromEnvironment falls back to C.
  EXPECT_EQ(TFormatLocale::FromEnvironment().Name, "C");
}

TEST_F(Environment, TheDefaultLocaleIsTheEnvironmentsUntilAScopeSetsAnother) {
  setenv("LANG", "de_DE.UTF-8", 1);
  // Drops any default chosen earlier, so that the next call takes it from the LANG just set.
  ResetDefaultFormatLocale();
  // Runs however the test body ends, so the German default isn't left for later tests in the same
  // process.
  const vcl_detail::TScopeExit Forget([] { ResetDefaultFormatLocale(); });
  EXPECT_EQ(DefaultFormatLocale().Name, "de_DE.UTF-8");
  {
    const TDefaultFormatLocaleScope Outer(TFormatLocale::Create("en_US"));
    EXPECT_EQ(DefaultFormatLocale().Name, "en_US");
    try {
      // Leaving Inner by an exception must bring back en_US, the locale of the enclosing scope,
      // and not the environment's.
      const TDefaultFormatLocaleScope Inner(TFormatLocale::Create("C"));
      EXPECT_EQ(DefaultFormatLocale().Name, "C");
      throw EConvertError("fails while it prints");
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(DefaultFormatLocale().Name, "en_US");
  }
  EXPECT_EQ(DefaultFormatLocale().Name, "de_DE.UTF-8");
  // The routines' own default stays C whatever the default locale is.
  EXPECT_EQ(FormatFloat("#,##0", 10000), "10,000");
}

}  // namespace
