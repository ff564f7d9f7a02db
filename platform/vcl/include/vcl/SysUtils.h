// Number and date formatting as the platform's run-time library does it:
// float masks (FormatFloat), date-time patterns (FormatDateTime), FloatToStr
// with 15 significant digits, and currency, each in a TFormatLocale.
//
// Locales: a few are built in (C and POSIX, en_US, en_GB, de_DE), so that
// they print the same on every machine, whatever locales it has generated;
// any other name is looked up in the C library (newlocale). In C the mask's
// ',' and '.' stand for themselves and names are English.
//
// Rounding: a value is first taken to 15 significant digits (what FloatToStr
// shows), then rounded half away from zero to the digits the mask keeps, so
// 1.005 under "0.00" prints "1.01" as it reads. NaN and infinities print
// "NAN", "INF" and "-INF" under every mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vcl/vcl_export.h"

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

struct VCL_EXPORT TFormatLocale {
  std::string Name = "C";
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  // What '/' and ':' of a date-time pattern print.
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  // Patterns of dates and times printed without one of their own.
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  std::string CurrencyString;
  bool CurrencyAfter = false;  // "1,00 €" rather than "€1.00"
  bool CurrencySpace = false;  // a space between symbol and number
  int CurrencyDecimals = 2;

  // The locale of a name ("de_DE", "de_DE.UTF-8", "C"). EConvertError
  // "Unknown locale 'xx'" when neither the built-in table nor the C
  // library knows it.
  static TFormatLocale Create(const std::string& Name);
  // The C library's data for a name, never the built-in table.
  static TFormatLocale FromCLibrary(const std::string& Name);
  // The name the environment gives formatting: LC_ALL, else LC_NUMERIC,
  // else LANG, else "C".
  static std::string EnvironmentName();
  // Create(EnvironmentName()), or C when the environment names a locale
  // this machine does not have.
  static TFormatLocale FromEnvironment();
};

// The process-wide default locale, for text formatted where no caller
// names one (the chart library's labels): the environment's locale
// (FromEnvironment, read at the first call) until a
// TDefaultFormatLocaleScope sets another. The reference stays valid until
// the default changes. Not guarded by a lock: the component set runs on
// one thread by design. The format routines' own default argument stays C,
// so text written for files never depends on it.
VCL_EXPORT const TFormatLocale& DefaultFormatLocale();
// Forgets the default, so that the next DefaultFormatLocale reads the
// environment again (tests that change the environment).
VCL_EXPORT void ResetDefaultFormatLocale();

// Makes Locale the default for the scope's lifetime and puts the previous
// default back when it ends, on an exception too; scopes nest.
class VCL_EXPORT TDefaultFormatLocaleScope {
 public:
  explicit TDefaultFormatLocaleScope(const TFormatLocale& Locale);
  ~TDefaultFormatLocaleScope();
  TDefaultFormatLocaleScope(const TDefaultFormatLocaleScope&) = delete;
  TDefaultFormatLocaleScope& operator=(const TDefaultFormatLocaleScope&) = delete;

 private:
  std::optional<TFormatLocale> FSaved;  // empty: the environment's, not read yet
};

// The value under a float mask: '0' a digit always shown, '#' a digit shown
// when significant, '.' the decimal separator, ',' thousands grouping,
// '%' the value times 100, E+00 / E-00 an exponent, quoted text and any
// other character as it is. Up to three sections separated by ';' for
// positive, negative (printed without its sign) and zero values; an empty
// mask prints as FloatToStr.
VCL_EXPORT std::string FormatFloat(const std::string& Mask, long double Value,
                                   const TFormatLocale& Locale = TFormatLocale());
// An integer under the same masks, with every digit exact (FormatFloat keeps
// 15 significant ones); an empty mask prints it plainly.
VCL_EXPORT std::string FormatInteger(const std::string& Mask, std::int64_t Value,
                                     const TFormatLocale& Locale = TFormatLocale());

// The date-time under a pattern: yyyy yy, m mm mmm mmmm (months; minutes
// right after an hour), d dd ddd dddd, ddddd (the short date), h hh, n nn,
// s ss, z zzz, am/pm a/p (12-hour clock), c (short date and long time),
// '/' and ':' as the locale's separators, quoted text as it is. Letters
// are matched in either case; an empty pattern prints as c. EConvertError
// for a value outside the years 1 to 9999 or not a number.
VCL_EXPORT std::string FormatDateTime(const std::string& Pattern, TDateTime Value,
                                      const TFormatLocale& Locale = TFormatLocale());

// At most 15 significant digits in the locale's decimal separator, the
// exponent form (1.5E20, 1E-7) for values of 1E15 and more or below 1E-4.
// vcl/System.h's one-argument FloatToStr is the shortest text that reads
// back equal, for form files and messages.
VCL_EXPORT std::string FloatToStr(long double Value, const TFormatLocale& Locale);

// The value as money in the locale: grouped, its currency decimals, its
// symbol before or after, a leading '-' when negative.
VCL_EXPORT std::string CurrToStrF(long double Value, const TFormatLocale& Locale);

// Date parts of a TDateTime (the time part of a negative value counts
// forward from its day, as the platform does). EConvertError as
// FormatDateTime.
struct VCL_EXPORT TDateTimeParts {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek: 0 = Sunday
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
VCL_EXPORT TDateTimeParts DecodeDateTime(TDateTime Value);
