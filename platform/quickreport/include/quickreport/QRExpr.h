// Report expressions: the text of a TQRExpr, parsed once when it is set and
// evaluated for every print of the printable.
//
//   Orders.Amount, Amount     a field (of the named dataset, or the report's)
//   12, 0.5, 'it''s'          numbers and strings (a doubled quote inside)
//   + - * / mod               arithmetic; + of a string and a number joins
//                             them, the number as text; date + days
//   = <> < > <= >=            comparisons; and or not; true false
//   if(c, a, b)               upper lower trim copy(s, start, len) length
//   formatfloat(mask, x)      formatdatetime(mask, d) date() pagenumber pagecount
//   sum count avg min max     aggregates over the records printed so far
//
// Values are numbers, strings, Booleans, date-times or NULL. Numbers from
// integer fields, whole literals and count() are exact 64-bit integers:
// + - * mod of integers, their sum, min and max stay exact and print every
// digit; a non-integer joining makes the result a double (and / always
// does). An integer result beyond 64 bits raises EQRExprOverflow rather
// than rounding or wrapping: a total must not be printed wrong. A NULL field
// makes arithmetic, joins and comparisons NULL (printed empty); aggregates
// skip it. if() evaluates only its branch, and and or stop once their left
// side decides. Names and keywords are matched in either case.
//
// Parse errors (EQRExprError) say what is wrong at which position, counted
// in characters from 1. Evaluation errors (a type mismatch, a division by
// zero) say what is wrong; the printable adds its name and the text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "quickreport/quickreport_export.h"
#include "vcl/SysUtils.h"
#include "vcldb/DB.h"

VCL_EXCEPTION(EQRExprError, Exception);
VCL_EXCEPTION(EQRExprOverflow, EQRExprError);

enum TQRValueKind : std::uint8_t { vkNull, vkNumber, vkString, vkBoolean, vkDateTime };

struct QUICKREPORT_EXPORT TQRValue {
  TQRValueKind Kind = vkNull;
  double Number = 0;  // also the date-time, in days; an integer's nearest double
  std::string Text;
  bool Bool = false;
  bool IsInteger = false;  // a number held exactly in Integer
  std::int64_t Integer = 0;

  static TQRValue OfNumber(double V) {
    return Of(vkNumber, [&](TQRValue& R) { R.Number = V; });
  }
  static TQRValue OfInteger(std::int64_t V) {
    return Of(vkNumber, [&](TQRValue& R) {
      R.Number = static_cast<double>(V);
      R.IsInteger = true;
      R.Integer = V;
    });
  }
  static TQRValue OfString(std::string V) {
    return Of(vkString, [&](TQRValue& R) { R.Text = std::move(V); });
  }
  static TQRValue OfBoolean(bool V) {
    return Of(vkBoolean, [&](TQRValue& R) { R.Bool = V; });
  }
  static TQRValue OfDateTime(TDateTime V) {
    return Of(vkDateTime, [&](TQRValue& R) { R.Number = V; });
  }
  bool IsNull() const { return Kind == vkNull; }
  // The printed text in Locale: integers with every digit, other numbers
  // as FloatToStr (at most 15 significant digits), dates in its ShortDateFormat (and LongTimeFormat
  // when there is a time), Booleans as "True"/"False", NULL as "".
  std::string AsText(const TFormatLocale& Locale = TFormatLocale()) const;

 private:
  template <typename TSet>
  static TQRValue Of(TQRValueKind K, const TSet& Set) {
    TQRValue R;
    R.Kind = K;
    Set(R);
    return R;
  }
};

// What an evaluation reads besides the fields. Locale: that of
// formatfloat, formatdatetime and numbers joined to strings (null: C).
struct QUICKREPORT_EXPORT TQRExprEnv {
  int PageNumber = 0;
  int PageCount = 0;
  TDateTime Today = 0;
  const TFormatLocale* Locale = nullptr;
};

class QUICKREPORT_EXPORT TQRExpression {
 public:
  // EQRExprError for text that does not parse.
  explicit TQRExpression(const std::string& Text);
  ~TQRExpression();
  TQRExpression(const TQRExpression&) = delete;
  TQRExpression& operator=(const TQRExpression&) = delete;

  const std::string& Text() const { return FText; }
  bool UsesPageCount() const { return FUsesPageCount; }
  bool UsesToday() const { return FUsesToday; }
  bool HasAggregates() const { return FHasAggregates; }

  // Finds the dataset of each field reference (an empty DataSetName: the
  // report's); the resolver raises for a name it does not know. Each field
  // is then checked on its open dataset (EQRExprError when it has no such
  // field).
  void Bind(const std::function<TDataSet*(const std::string& DataSetName)>& Resolve);
  // The value at the current records. With Probe, each aggregate stands for
  // its value over the current record alone, which checks the types before
  // anything is printed.
  TQRValue Evaluate(const TQRExprEnv& Env, bool Probe = false) const;
  // Adds the current records to every aggregate; Reset starts them afresh.
  void Accumulate(const TQRExprEnv& Env);
  void Reset();

  struct TNode;

 private:
  std::string FText;
  std::unique_ptr<TNode> FRoot;
  bool FUsesPageCount = false;
  bool FUsesToday = false;
  bool FHasAggregates = false;
};
