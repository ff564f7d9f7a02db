// Report expressions: what parses (and where it does not), what each value
// and operator gives, and TQRExpr printing totals in a report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "PdfText.h"
#include "ReportFixture.h"
#include "quickreport/QRExpr.h"
#include "vcl/Filer.h"
#include "vcl/Streams.h"
#include "vcldb/SQLite.h"

namespace {

using testing::HasSubstr;

// --- Parse errors -------------------------------------------------------------

struct TParseErrorCase {
  const char* Name;
  const char* Text;
  const char* Message;
};

// Parsing alone finds these errors: no dataset is bound and nothing is evaluated, so they can be
// reported as soon as a text is set.
class ParseError : public testing::TestWithParam<TParseErrorCase> {};

TEST_P(ParseError, NamesWhatIsWrongAndWhere) {
  // The constructor parses, so creating the expression is the whole test.
  EXPECT_EQ(MessageOf([] { TQRExpression E(GetParam().Text); }), GetParam().Message);
}

// Positions count from 1, and a text that ends too early is reported one past its end: '1 +' has
// three characters, hence position 4. An unclosed string is reported at its opening quote, and a
// wrong count of arguments at the function's name, as in '2 * if(true, 1)' at position 5.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ParseError,
    testing::Values(
        TParseErrorCase{"Empty", "  ", "at position 3: the expression is empty"},
        TParseErrorCase{"MissingOperand", "1 +",
                        "at position 4: the expression ends where a value is expected"},
        TParseErrorCase{"TwoValues", "1 2", "at position 3: unexpected '2'"},
        TParseErrorCase{"UnclosedParen", "(1 + 2",
                        "at position 7: expected ')', found end of the expression"},
        TParseErrorCase{"ExtraParen", "1 + 2)", "at position 6: unexpected ')'"},
        TParseErrorCase{"UnclosedString", "'Page ' + 'x", "at position 11: the string is not closed"},
        TParseErrorCase{"StrayCharacter", "Amount # 2", "at position 8: unexpected character '#'"},
        TParseErrorCase{"UnknownFunction", "round(Amount)",
                        "at position 1: unknown function 'round'"},
        TParseErrorCase{"TooManyArguments", "upper('a', 'b')",
                        "at position 1: upper() takes 1 argument, not 2"},
        TParseErrorCase{"TooFewForIf", "2 * if(true, 1)",
                        "at position 5: if() takes 3 arguments, not 2"},
        TParseErrorCase{"NestedAggregate", "sum(max(Amount))",
                        "at position 5: max() cannot lie inside another aggregate"},
        TParseErrorCase{"KeywordAsValue", "1 + and", "at position 5: expected a value, found 'and'"},
        TParseErrorCase{"DotWithoutField", "Orders.",
                        "at position 8: expected a field name after 'Orders.'"},
        TParseErrorCase{"NumberOutOfRange", "2 * 1e999",
                        "at position 5: the number 1e999 is out of range"},
        TParseErrorCase{"NumberIntoLetters", "12abc", "at position 3: a number runs into 'a'"},
        TParseErrorCase{"MissingComma", "copy('abc' 1, 2)",
                        "at position 12: expected ',' or ')', found '1'"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Evaluating and freeing recurse through the tree: a hostile form cannot
// make it deep enough to exhaust the stack.
TEST(ExprParseError, NestingIsBounded) {
  const std::string Deep = "the expression nests deeper than 256 levels";
  // 256 open brackets are allowed; the next one, at position 257, is refused before the rest of
  // the text is looked at.
  EXPECT_EQ(MessageOf([] { TQRExpression E(std::string(300, '(') + "1" + std::string(300, ')')); }),
            "at position 257: " + Deep);
  EXPECT_EQ(MessageOf([] { TQRExpression E(std::string(100000, '-') + "1"); }),
            "at position 256: " + Deep);
  // A long sum has no brackets, yet each further operator puts the tree one level deeper, so the
  // limit has to count operators as well as nesting in the text.
  std::string Sum = "1";
  for (int I = 0; I < 300; ++I) Sum += "+1";
  EXPECT_THAT(MessageOf([&] { TQRExpression E(Sum); }), testing::EndsWith(Deep));
  // Deep enough for any real report.
  EXPECT_EQ(MessageOf([] { TQRExpression E(std::string(200, '(') + "1" + std::string(200, ')')); }),
            "(no error)");
}

// The setter parses the new text before it lets go of the old one, so a refused text leaves the
// printable with an expression that still works. 'sum(Amount' has ten characters, and the missing
// bracket is reported at 11.
TEST(ExprParseError, InAPrintableNamesItAndTheTextAndKeepsTheOldExpression) {
  auto Form = MakeOwned<TForm>(nullptr);
  auto* E = new TQRExpr(Form.get());
  E->SetName("TotalExpr");
  E->SetExpression("sum(Amount)");
  EXPECT_EQ(MessageOf([&] { E->SetExpression("sum(Amount"); }),
            "TotalExpr: expression 'sum(Amount' at position 11: expected ',' or ')', found end "
            "of the expression");
  EXPECT_EQ(E->Expression(), "sum(Amount)");
}

// Two places are reported: the line within the form file and the position within the expression.
// The second '*' is the tenth character of the expression itself, not of the form's line.
TEST(ExprParseError, InAFormFileFailsTheReadNamingFileLineAndPrintable) {
  const std::string Form =
      "object Form1: TForm\n"
      "  object SalesReport: TQuickRep\n"
      "    object Band: TQRBand\n"
      "      object TotalExpr: TQRExpr\n"
      "        Expression = 'Amount * * 2'\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  auto Root = MakeOwned<TForm>(nullptr);
  const std::string Message = MessageOf([&] { ReadComponentBytes(Form, Root.get(), "broken.dfm"); });
  EXPECT_THAT(Message, HasSubstr("broken.dfm"));
  EXPECT_THAT(Message, HasSubstr("Line 5"));
  EXPECT_THAT(Message, HasSubstr("TotalExpr: expression 'Amount * * 2' at position 10: expected a "
                                 "value, found '*'"));
}

// --- Evaluation ---------------------------------------------------------------

// One record of every kind of value, the second field NULL.
class ExprValues : public testing::Test {
 protected:
  // The table is filled through SQLite directly and that connection is closed before the
  // components open the file. The connection and the query belong to Root, which is declared after
  // Scratch and so is freed before it.
  ExprValues() : Root(MakeOwned<TComponent>(nullptr)) {
    const auto Db = Scratch.Path() / "values.db";
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    sqlite3_exec(H,
                 "CREATE TABLE t(n INTEGER, missing REAL, price REAL, name TEXT, day DATE);"
                 "INSERT INTO t VALUES (7, NULL, 2.5, '  Tent  ', '2024-03-01');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(H);
    auto* Conn = new TSQLiteConnection(Root.get());
    Conn->SetDatabaseName(Db.string());
    Query = new TSQLiteQuery(Root.get());
    Query->SetName("Items");
    Query->SetConnection(Conn);
    Query->SQL()->SetText("SELECT n, missing, price, name, day FROM t");
    Query->Open();
  }

  // Runs the whole path of an expression: parse, bind the fields to a dataset, evaluate in an
  // environment, turn the result into text. NULL comes out as empty text. The environment is fixed
  // at page 3 of 7 on 1 January 2025, which the expected values rely on.
  std::string Eval(const std::string& Text, const TFormatLocale& Locale = TFormatLocale()) {
    TQRExpression E(Text);
    E.Bind([this](const std::string& Name) -> TDataSet* {
      // The name is empty for a bare field such as price and 'Items' for Items.n. Dataset names
      // match without regard to case; an unknown one has to throw, since there is no dataset to
      // return.
      if (Name.empty() || SameText(Name, "Items")) return Query;
      throw EQRExprError("no dataset " + Name);
    });
    TQRExprEnv Env;
    Env.PageNumber = 3;
    Env.PageCount = 7;
    Env.Today = EncodeDateTime(2025, 1, 1);
    // The environment keeps only a pointer. The locale, even the default argument, lives until the
    // call to Eval has ended, so the pointer holds for the evaluation.
    Env.Locale = &Locale;
    return E.Evaluate(Env).AsText(Locale);
  }

  const repchart_test::TScratchDir Scratch;
  TOwned<TComponent> Root;
  TSQLiteQuery* Query;
};

struct TValueCase {
  const char* Text;
  const char* Result;
};

// Numbers print with at most 15 significant digits, which is why 0.1 + 0.2 shows as 0.3. The
// result of mod takes the sign of the dividend: -17 mod 5 is -2. A copy that starts at 0 spends
// one character on the place before the text, so two characters from there give 'M'. Dates count
// in days: from 1 March 2024 to 1 January 2025 there are 306.
TEST_F(ExprValues, OperatorsFunctionsAndNull) {
  // Logic has three values: 'false and NULL' is False and 'true or NULL' is True, since the other
  // side cannot change them, while 'true and NULL' stays NULL. A comparison with NULL gives NULL,
  // even missing = missing, and if() takes its last argument when the condition is NULL.
  const TValueCase Cases[] = {
      // precedence and arithmetic
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"-2 * -3 - 1", "5"},
      {"7 / 2", "3.5"},
      {"17 mod 5", "2"},
      {"-17 mod 5", "-2"},
      {"0.1 + 0.2", "0.3"},
      {"1615899.5499999993", "1615899.55"},
      {"1e20", "1E20"},
      {".5 * 4", "2"},
      // comparisons and logic
      {"1 + 1 = 2", "True"},
      {"'a' < 'b' and not (2 >= 3)", "True"},
      {"1 <> 1 or 2 <= 1", "False"},
      {"false and missing > 0", "False"},
      {"true or missing > 0", "True"},
      {"true and missing > 0", ""},
      // strings: joins, quotes, functions
      {"'Page ' + pagenumber + ' of ' + pagecount", "Page 3 of 7"},
      {"'it''s ' + 2.5", "it's 2.5"},
      {"n + ' items'", "7 items"},
      {"upper(trim(name)) + '!'", "TENT!"},
      {"lower('ABC')", "abc"},
      {"length(name)", "8"},
      {"copy('Mountain', 2, 3)", "oun"},
      {"copy('Mountain', 6, 99)", "ain"},
      {"copy('Mountain', 0, 2)", "M"},
      // letters beyond ASCII are characters, not bytes
      {"upper('Müller') + lower(' ÉTÉ')", "MÜLLER été"},
      {"length('Müller') + ' ' + length('東京')", "6 2"},
      {"copy('Müller', 2, 3) + copy('東京都', 3, 1)", "üll都"},
      // fields, qualified or bare; dates
      {"Items.n * price", "17.5"},
      {"day", "2024-03-01"},
      {"day + 30", "2024-03-31"},
      {"date() - day", "306"},
      {"formatdatetime('dd.mm.yyyy', day)", "01.03.2024"},
      {"formatfloat('#,##0.00', 1234567.891)", "1,234,567.89"},
      {"formatfloat('0.0%', 0.125)", "12.5%"},
      {"formatfloat('#,##0;(#,##0)', -1234)", "(1,234)"},
      // if
      {"if(n > 5, 'many', 'few')", "many"},
      {"if(missing > 0, 'yes', 'no')", "no"},
      // NULL spreads through arithmetic, joins and functions
      {"missing", ""},
      {"missing + 1", ""},
      {"'x' + missing", ""},
      {"upper(missing + 'a')", ""},
      {"missing = missing", ""},
  };
  // The text is added to the failure message because all cases share this one line.
  for (const TValueCase& C : Cases) EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
}

TEST_F(ExprValues, NumbersAndDatesFollowTheLocale) {
  // The locale changes how values are shown, not how expressions are read: 1234.5 keeps its
  // decimal point in the text and prints as 1.234,50. The month name is spelled in UTF-8 bytes;
  // the second escape ends at the 'r', which is not a hexadecimal digit.
  const TFormatLocale German = TFormatLocale::Create("de_DE");
  const TValueCase Cases[] = {
      {"price", "2,5"},
      {"'Preis ' + price", "Preis 2,5"},
      {"formatfloat('#,##0.00', 1234.5)", "1.234,50"},
      {"day", "01.03.2024"},
      {"formatdatetime('dd mmmm yyyy', day)", "01 M\xC3\xA4rz 2024"},
  };
  for (const TValueCase& C : Cases) EXPECT_EQ(Eval(C.Text, German), C.Result) << C.Text;
}

// count() counts records and count(x) the values that are not NULL. With nothing added up, sum and
// count give 0, while avg, min and max give NULL, and NULL spreads: avg(n) + 1 is empty before the
// first record and 7 + 1 = 8 after it.
TEST_F(ExprValues, AggregatesSkipNullAndStartAfreshOnReset) {
  struct {
    const char* Text;
    const char* Empty;  // before any record
    const char* Three;  // after the record three times
    const char* Probe;  // the check before a print: the current record alone
  } const Cases[] = {
      {"count()", "0", "3", "1"},
      {"count(missing)", "0", "0", "0"},
      {"sum(missing)", "0", "0", "0"},
      {"avg(missing)", "", "", ""},
      {"sum(price)", "0", "7.5", "2.5"},
      {"avg(n) + 1", "", "8", "8"},
      {"min(trim(name))", "", "Tent", "Tent"},
      {"max(day)", "", "2024-03-01", "2024-03-01"},
  };
  const TQRExprEnv Env;
  for (const auto& C : Cases) {
    TQRExpression E(C.Text);
    // The expressions use a single dataset, so the name asked for does not matter here.
    E.Bind([this](const std::string&) -> TDataSet* { return Query; });
    EXPECT_EQ(E.Evaluate(Env).AsText(), C.Empty) << C.Text;
    // The query stays on its one record, which is added three times: a price of 2.5 makes a sum of
    // 7.5 and leaves an average unchanged.
    for (int I = 0; I < 3; ++I) E.Accumulate(Env);
    EXPECT_EQ(E.Evaluate(Env).AsText(), C.Three) << C.Text;
    // With true, the aggregates take the current record as their only input instead of what was
    // accumulated, so sum(price) is 2.5 although the running sum is 7.5. That allows a check of
    // types and values before a print has accumulated anything.
    EXPECT_EQ(E.Evaluate(Env, true).AsText(), C.Probe) << C.Text;
    // Reset has to bring back the state before the first record, not merely a zero: avg and min
    // must be NULL again.
    E.Reset();
    EXPECT_EQ(E.Evaluate(Env).AsText(), C.Empty) << C.Text;
  }
}

// Integers past 2^53, where doubles skip odd values, stay exact; a
// non-integer joining makes a double; past 64 bits is an error, not a wrap.
TEST_F(ExprValues, IntegersAreExactIn64BitsAndDoNotWrap) {
  // 2^53 is 9007199254740992, and a double cannot hold the next integer, so a detour through
  // doubles would show in the last digits. Division gives a double even when it comes out even, as
  // in 9007199254740993 / 1. The smallest 64-bit integer is reached by a subtraction because its
  // digits without the sign are already out of range.
  const TValueCase Values[] = {
      {"9007199254740993 + 2", "9007199254740995"},
      {"9223372036854775807 - 1", "9223372036854775806"},
      {"-9223372036854775807 - 1", "-9223372036854775808"},
      {"4611686018427387903 * 2", "9223372036854775806"},
      {"9007199254740993 mod 10", "3"},
      {"-9223372036854775807 mod -1", "0"},
      {"9007199254740993 > 9007199254740992", "True"},
      {"9007199254740993 / 1", "9.00719925474099E15"},
      {"n * 1000000000000000000", "7000000000000000000"},
      {"formatfloat('#,##0', 9007199254740993)", "9,007,199,254,740,993"},
      {"9007199254740993 + 0.5", "9.00719925474099E15"},
      {"99999999999999999999", "1E20"},  // beyond 64 bits as written: a double
  };
  for (const TValueCase& C : Values) EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
  // The message shows the operator and both operands. Only the first case spells out the range in
  // full, so the cases are compared by how the message starts. Negating the smallest 64-bit
  // integer fails because its positive counterpart is one past the largest.
  const TValueCase Overflows[] = {
      {"9223372036854775807 + 1",
       "'+' of 9223372036854775807 and 1 passes the 64-bit integer range "
       "(-9223372036854775808 to 9223372036854775807)"},
      {"-(-9223372036854775807 - 1)", "'-' of -9223372036854775808 passes the 64-bit"},
      {"n * 4611686018427387904", "'*' of 7 and 4611686018427387904 passes the 64-bit"},
  };
  for (const TValueCase& C : Overflows)
    EXPECT_THAT(MessageOf([&] { Eval(C.Text); }), testing::StartsWith(C.Result)) << C.Text;

  // n + 9007199254740993 is 9007199254741000; twice that and a count of 2 give 18014398509482002,
  // exact to the last digit. 4611686018427387904 is 2^62, so adding it twice gives 2^63, one more
  // than fits. max and avg must not fail over a sum they do not print.
  struct {
    const char* Text;
    const char* Twice;  // after the record twice
  } const Aggregates[] = {
      {"sum(9007199254740993)", "18014398509481986"},
      {"sum(n + 9007199254740993) + count()", "18014398509482002"},
      {"sum(price + 9007199254740993)", "1.8014398509482E16"},
      {"avg(9007199254740993)", "9.00719925474099E15"},
      // past 64 bits when added up, which none of these prints
      {"max(4611686018427387904)", "4611686018427387904"},
      {"avg(4611686018427387904) + count(4611686018427387904)", "4.61168601842739E18"},
  };
  const TQRExprEnv Env;
  for (const auto& C : Aggregates) {
    TQRExpression E(C.Text);
    E.Bind([this](const std::string&) -> TDataSet* { return Query; });
    E.Accumulate(Env);
    E.Accumulate(Env);
    EXPECT_EQ(E.Evaluate(Env).AsText(), C.Twice) << C.Text;
  }
  // No field occurs in this expression, so it needs no binding.
  TQRExpression Sum("sum(4611686018427387904)");
  Sum.Accumulate(Env);
  // The first 2^62 fits and the second does not. The error comes as the record is added, not when
  // the total is printed.
  EXPECT_THROW(Sum.Accumulate(Env), EQRExprOverflow);
  // Once a non-integer joined, the sum is a double and may pass 64 bits.
  TQRExpression Mixed("sum(if(pagenumber = 1, 0.5, 9223372036854775807))");
  // Page 1 adds 0.5 and makes the sum a double; pages 2 and 3 then add nearly 2^63 each, which
  // would overflow if the sum were still an integer.
  for (int Page = 1; Page <= 3; ++Page) {
    TQRExprEnv OnPage;
    OnPage.PageNumber = Page;
    Mixed.Accumulate(OnPage);
  }
  EXPECT_EQ(Mixed.Evaluate(Env).AsText(), "1.84467440737096E19");
}

TEST_F(ExprValues, ABranchNotTakenMayDivideByZeroButItsTypesMustFit) {
  // Returns the error's text, or '(no error)'. It also compares the normal evaluation with the one
  // that looks at the current record alone; without aggregates the two have to agree.
  auto Probe = [this](const std::string& Text) {
    return MessageOf([&] {
      TQRExpression E(Text);
      E.Bind([this](const std::string&) -> TDataSet* { return Query; });
      const TQRExprEnv Env;
      EXPECT_EQ(E.Evaluate(Env).AsText(), E.Evaluate(Env, true).AsText());
    });
  };
  // n is 7, so n - 7 is 0 and the division would fail if it were evaluated. if(), or and and have
  // to leave out the side that does not decide the result.
  EXPECT_EQ(Probe("if(n = 7, 0, 1 / (n - 7))"), "(no error)");
  EXPECT_EQ(Probe("n = 7 or 1 / (n - 7) > 0"), "(no error)");
  EXPECT_EQ(Probe("n <> 7 and 1 / (n - 7) > 0"), "(no error)");
  // Types are checked in the side not taken as well. Otherwise such an error would show only at
  // the first record that takes that side, perhaps many pages into a print.
  EXPECT_EQ(Probe("if(n = 7, 0, name * 2)"), "cannot apply '*' to a string and a number");
  EXPECT_EQ(Probe("n = 7 or name * 2 > 0"), "cannot apply '*' to a string and a number");
}

// These errors depend on values or on the type of a field, so they appear after parsing, and their
// messages give types or names instead of a position. A condition must be a Boolean; the number 1
// is not taken for true.
TEST_F(ExprValues, TypeMismatchesAndDivisionByZeroAreErrors) {
  const TValueCase Cases[] = {
      {"'a' * 2", "cannot apply '*' to a string and a number"},
      {"1 / 0", "division by zero"},
      {"n mod (n - 7)", "division by zero"},
      {"true + 1", "cannot apply '+' to a Boolean and a number"},
      {"if(1, 2, 3)", "if() wants a Boolean condition, not a number"},
      {"upper(n)", "upper() wants a string as argument 1, not a number"},
      {"'a' < 1", "cannot apply '<' to a string and a number"},
      {"not name", "'not' wants a Boolean, not a string"},
      {"Items.nothere", "'nothere' is not a field of Items"},
  };
  for (const TValueCase& C : Cases) EXPECT_EQ(MessageOf([&] { Eval(C.Text); }), C.Result) << C.Text;
}

}  // namespace

// --- Totals in a printed report -------------------------------------------------

namespace {

const std::filesystem::path SalesDb =
    std::filesystem::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// A grouped order list over the first quarter of 2024: regions, then months,
// each with a footer total; a total per page and for the report.
const char* const TotalsForm = R"(object TotalsForm: TForm
  object Connection: TSQLiteConnection
    DatabaseName = '@DB@'
  end
  object Sales: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT s.sale_id, r.region, s.month, s.amount'
      'FROM sales s JOIN regions r ON r.region_id = s.region_id'
      'WHERE s.year = 2024 AND s.month <= 3'
      'ORDER BY r.region_id, s.month, s.sale_id')
  end
  object Report: TQuickRep
    DataSet = Sales
    Locale = 'C'
    object PageHeader: TQRBand
      BandType = rbPageHeader
      Size.Height = 8.0
      object PageExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 60.0
        Expression = '''Page '' + pagenumber + '' of '' + pagecount'
      end
      object SheetData: TQRSysData
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Width = 60.0
        Data = qrsPageNumberOfCount
        Text = 'Sheet '
      end
    end
    object RegionHeader: TQRBand
      BandType = rbGroupHeader
      GroupDataField = 'region'
      Size.Height = 6.0
      object RegionExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = 'upper(region)'
      end
    end
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 5.0
      object SaleExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = '''Sale '' + sale_id + '' '' + formatfloat(''0.00'', amount)'
      end
    end
    object MonthFooter: TQRBand
      BandType = rbGroupFooter
      GroupDataField = 'month'
      Size.Height = 6.0
      object MonthExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = '''Month '' + region + '' '' + month + '': '' + formatfloat(''0.00'', sum(amount)) + '' in '' + count()'
      end
    end
    object RegionFooter: TQRBand
      BandType = rbGroupFooter
      GroupDataField = 'region'
      Size.Height = 6.0
      object RegionTotalExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = '''Region '' + region + '': '' + formatfloat(''0.00'', sum(Sales.amount)) + '' in '' + count(amount)'
      end
    end
    object Summary: TQRBand
      BandType = rbSummary
      Size.Height = 6.0
      object ReportExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = '''Report: '' + formatfloat(''0.00'', sum(amount)) + '' avg '' + formatfloat(''0.00'', avg(amount)) + '' max '' + max(amount)'
      end
    end
    object PageFooter: TQRBand
      BandType = rbPageFooter
      Size.Height = 6.0
      object PageTotalExpr: TQRExpr
        Size.Height = 5.0
        Size.Width = 180.0
        Expression = '''Page total: '' + formatfloat(''0.00'', sum(amount))'
      end
    end
  end
end
)";

// Rows of an SQL query, each row's columns joined by spaces.
std::vector<std::string> Sql(const std::string& Query) {
  // Opens the database by itself and read-only, so the expected values come from SQLite and not
  // from the report's own query components.
  sqlite3* H = nullptr;
  sqlite3_open_v2(SalesDb.c_str(), &H, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> Rows;
  sqlite3_exec(
      H, Query.c_str(),
      [](void* Out, int N, char** Values, char**) {
        std::string Row;
        // A NULL column arrives as a null pointer and becomes empty text, since a string must not
        // be built from it.
        for (int I = 0; I < N; ++I) Row += (I ? " " : "") + std::string(Values[I] ? Values[I] : "");
        static_cast<std::vector<std::string>*>(Out)->push_back(Row);
        // Zero asks for the next row; any other value would stop the query.
        return 0;
      },
      &Rows, nullptr);
  sqlite3_close(H);
  return Rows;
}

std::vector<std::string> StartingWith(const std::vector<std::string>& Lines,
                                      const std::string& Prefix) {
  std::vector<std::string> Result;
  // rfind with start 0 can match only at the beginning, so it tests the prefix without searching
  // the rest of the line. The order of the lines is kept.
  for (const std::string& L : Lines)
    if (L.rfind(Prefix, 0) == 0) Result.push_back(L);
  return Result;
}

// Prints the totals form from a file in a scratch folder. The PDF goes to the same folder, so
// tests that look for leftovers have to expect totals.dfm there.
class ExprReport : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(SalesDb)) << SalesDb << " was not built";
    std::string Text = TotalsForm;
    // The form text holds a four-character placeholder because the database's path is known only
    // from the build.
    Text.replace(Text.find("@DB@"), 4, SalesDb.string());
    const auto FormFile = Dir / "totals.dfm";
    SaveBytesToFile(FormFile, Text);
    // The null pointer says that the class name the file declares is not wanted.
    Root = ReadComponentFileAs(FormFile, TForm::ClassInfo(), nullptr);
    Report = As<TQuickRep>(Root->FindComponent("Report"));
    ASSERT_NE(Report, nullptr);
  }
  void TearDown() override { Root.reset(); }

  // Finds a printable by its name in the form, so a test can change its expression before the
  // print.
  TQRExpr* Expr(const char* Name) { return As<TQRExpr>(Root->FindComponent(Name)); }

  const repchart_test::TScratchDir Scratch;
  const std::filesystem::path Dir = Scratch.Path();
  const std::filesystem::path Pdf = Dir / "totals.pdf";
  TOwned<TComponent> Root;
  TQuickRep* Report = nullptr;
};

// Selects the same sales as the form's query, so sums over it can be compared with the printed
// ones. The spaces at both ends let it stand between a SELECT list and a GROUP BY.
const char* const SalesFrom =
    " FROM sales s JOIN regions r ON r.region_id = s.region_id WHERE s.year = 2024 AND "
    "s.month <= 3 ";

// Each footer adds up the same amounts over another stretch: a month, a region, a page or the
// report. The printed lines are compared with sums SQLite makes on its own, so a total that resets
// too early, too late or not at all shows up as a wrong number.
TEST_F(ExprReport, GroupPageAndReportTotalsAreSqlsOwnSums) {
  Report->Print(Pdf);
  const auto Pages = PdfPages(Pdf);
  ASSERT_GE(Pages.size(), 3u);
  std::vector<std::string> All;
  // Groups run across page breaks, so the lines of all pages are joined before the footers are
  // picked out.
  for (const std::string& P : Pages)
    for (const std::string& L : Lines(P)) All.push_back(L);

  std::vector<std::string> Months;
  // The columns are joined by single spaces, which gives the form's wording: 'Month', the region,
  // the month number with a colon, the sum, then 'in' and the count.
  for (const std::string& Row :
       Sql(std::string(
               "SELECT 'Month ' || r.region, s.month || ': ' || printf('%.2f', SUM(s.amount)), "
               "'in ' || COUNT(*)") +
           SalesFrom + "GROUP BY r.region_id, s.month ORDER BY r.region_id, s.month"))
    Months.push_back(Row);
  EXPECT_EQ(StartingWith(All, "Month "), Months);
  EXPECT_EQ(StartingWith(All, "Region "),
            Sql(std::string(
                    "SELECT 'Region ' || r.region || ': ' || printf('%.2f', SUM(s.amount)), 'in ' "
                    "|| COUNT(*)") +
                SalesFrom + "GROUP BY r.region_id ORDER BY r.region_id"));
  EXPECT_EQ(StartingWith(All, "Report: "),
            Sql(std::string("SELECT 'Report: ' || printf('%.2f', SUM(s.amount)), 'avg ' || "
                            "printf('%.2f', AVG(s.amount)), 'max ' || MAX(s.amount)") +
                SalesFrom));

  // Each page's total is the sum of the sales printed on it.
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    // The sale numbers are read back from the page itself: a line starts with 'Sale ', five
    // characters, and the number runs to the next space. What was drawn thus decides what the page
    // total must be.
    std::string Ids;
    for (const std::string& L : StartingWith(Lines(Pages[P]), "Sale "))
      Ids += (Ids.empty() ? "" : ",") + L.substr(5, L.find(' ', 5) - 5);
    // TOTAL gives 0.0 when no row matches, where SUM would give NULL. A page without sales leaves
    // the list of numbers empty, which SQLite accepts, and its footer has to read 0.00.
    EXPECT_EQ(
        StartingWith(Lines(Pages[P]), "Page total: "),
        Sql("SELECT 'Page total: ' || printf('%.2f', TOTAL(amount)) FROM sales WHERE sale_id IN (" +
            Ids + ")"))
        << "page " << P + 1;
  }
}

// Both printables stand at the same height in the page header, so their texts read back as one
// line. The count must already be right on page 1, before the later pages are drawn.
TEST_F(ExprReport, PageNOfMInOneFieldByExpressionAndBySystemData) {
  Report->Print(Pdf);
  const auto Pages = PdfPages(Pdf);
  ASSERT_GE(Pages.size(), 3u);
  const std::string M = std::to_string(Pages.size());
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    const std::string N = std::to_string(P + 1);
    EXPECT_EQ(Lines(Pages[P]).front(), "Page " + N + " of " + M + " Sheet " + N + " of " + M);
  }
}

TEST_F(ExprReport, AMaskFormatsTheResultInTheReportsLocale) {
  TQRExpr* Total = Expr("ReportExpr");
  Total->SetExpression("sum(amount)");
  // Sets the same value as Mask under another name. The quoted part of the mask is printed as it
  // stands.
  Total->SetDisplayFormat("#,##0.00 'EUR'");
  EXPECT_EQ(Total->Mask(), "#,##0.00 'EUR'");
  Report->SetLocale("de_DE");
  Report->Print(Pdf);
  const std::string Sum =
      Sql(std::string("SELECT printf('%.2f', SUM(s.amount))") + SalesFrom).front();
  // Drops the point and the two decimals, leaving the whole part.
  std::string German = Sum.substr(0, Sum.size() - 3);
  // Sets the thousands points from the right: 1234567 becomes 1234.567 and then 1.234.567. The
  // loop ends when three digits or fewer are left, so no point comes first.
  for (std::size_t At = German.size(); At > 3; At -= 3) German.insert(At - 3, ".");
  German += "," + Sum.substr(Sum.size() - 2) + " EUR";
  // The report total stands in the summary band, so it is looked for on the last page.
  EXPECT_THAT(Lines(PdfPages(Pdf).back()), testing::Contains(German));
  // The form stores Mask, never DisplayFormat.
  const std::string Text = WriteComponentBytes(Root.get());
  // A quote inside a string is doubled in form text, which is why the mask ends in three quotes.
  EXPECT_THAT(Text, HasSubstr("Mask = '#,##0.00 ''EUR'''"));
  EXPECT_THAT(Text, testing::Not(HasSubstr("DisplayFormat")));
}

TEST_F(ExprReport, DateIsTheDayOfThePrint) {
  // The region header opens the first group, so this text has to be on the first page. The date
  // comes from the print time set below, not from the clock.
  Expr("RegionExpr")->SetExpression("'Printed ' + formatdatetime('dd.mm.yyyy', date())");
  Report->SetPrintDateTime(
      std::chrono::system_clock::from_time_t(1735732800));  // 2025-01-01 12:00 UTC
  Report->Print(Pdf);
  EXPECT_THAT(Lines(PdfPages(Pdf).front()), testing::Contains("Printed 01.01.2025"));
}

TEST_F(ExprReport, WithoutResetAfterPrintAGroupFooterRunsOn) {
  // Without the reset, each region's footer also holds the regions before it, so the fifth and
  // last shows the sum and count of the whole report. That is why the expected query has no GROUP
  // BY.
  Expr("RegionTotalExpr")->SetResetAfterPrint(false);
  Report->Print(Pdf);
  std::vector<std::string> All;
  for (const std::string& P : PdfPages(Pdf))
    for (const std::string& L : Lines(P)) All.push_back(L);
  const auto Regions = StartingWith(All, "Region ");
  ASSERT_EQ(Regions.size(), 5u);
  EXPECT_EQ(Regions.back(),
            Sql(std::string("SELECT 'Region Central: ' || printf('%.2f', SUM(s.amount)) || "
                            "' in ' || COUNT(*)") +
                SalesFrom)
                .front());
}

// The messages name the printable and quote its expression, since a form may hold many. All four
// expressions parse; what is wrong with them shows only once the datasets and a first record are
// there.
TEST_F(ExprReport, ATypeErrorOrDivisionByZeroAtTheFirstRecordStopsThePrintBeforeItWrites) {
  struct {
    const char* Expression;
    const char* Message;
  } const Cases[] = {
      {"'a' * 2", "SaleExpr: expression ''a' * 2': cannot apply '*' to a string and a number"},
      {"amount / (month - 1)", "SaleExpr: expression 'amount / (month - 1)': division by zero"},
      {"sum(region)", "SaleExpr: expression 'sum(region)': sum() wants numbers, not a string"},
      {"Orders.amount",
       "SaleExpr: expression 'Orders.amount': 'Orders' is not a dataset of the form"},
  };
  // The first record is from month 1, so month - 1 is already 0 in the check before the print.
  // AfterPrint must stay silent, as nothing was printed.
  for (const auto& C : Cases) {
    Expr("SaleExpr")->SetExpression(C.Expression);
    bool Printed = false;
    Report->AfterPrint = TNotifyEvent([&Printed](TObject*) { Printed = true; });
    EXPECT_THAT(MessageOf([&] { Report->Print(Pdf); }), HasSubstr(C.Message));
    EXPECT_FALSE(std::filesystem::exists(Pdf)) << C.Expression;
    EXPECT_FALSE(Printed);
  }
}

TEST_F(ExprReport, AnErrorLaterInTheRunLeavesNoFile) {
  // The first record (month 1) passes the check; the 25th fails, with a page drawn.
  Expr("SaleExpr")->SetExpression("amount / (month - 3)");
  EXPECT_THAT(MessageOf([&] { Report->Print(Pdf); }),
              HasSubstr("Report: SaleExpr: expression 'amount / (month - 3)': division by zero"));
  std::vector<std::string> Left;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir))
    Left.push_back(Entry.path().filename().string());
  // Only the form file is left: the page already drawn may survive neither under the PDF's name
  // nor under a temporary one.
  EXPECT_EQ(Left, std::vector<std::string>{"totals.dfm"});
}

// A page range draws those pages as the whole print draws them: page numbers,
// "page N of M", the page and group totals that reset after they print on
// the pages before the range.
TEST_F(ExprReport, APageRangeDrawsItsPagesAsTheWholePrint) {
  Report->Print(Pdf);
  const auto Whole = PdfPages(Pdf);
  const int Count = static_cast<int>(Whole.size());
  // The ranges below need at least three pages: 2-3 must exist, and the last page must differ from
  // page 2.
  ASSERT_GE(Count, 3);
  const auto RangePdf = Dir / "range.pdf";
  // The first pair names its type, and the braces after it take theirs from that.
  for (const auto& [First, Last] : {std::pair{1, 1}, {2, Count}, {Count, Count}, {2, 2}}) {
    Report->SetPageRange(TQuickRep::TPageRange{First, Last});
    Report->Print(RangePdf);
    // A range counts from 1 and includes its last page, while the iterators count from 0 and
    // exclude the end: 2-2 becomes the single element at index 1.
    EXPECT_EQ(PdfPages(RangePdf),
              std::vector<std::string>(Whole.begin() + First - 1, Whole.begin() + Last))
        << First << "-" << Last;
  }
  // PNG pages by their numbers in the whole print.
  std::vector<int> Numbers;
  Report->SetPageRange(TQuickRep::TPageRange{2, 3});
  // This form of the export hands each page to a function as PNG bytes with its page number and
  // takes no file path.
  Report->ExportPages(
      [&](int Page, std::vector<std::uint8_t> Png) {
        // A PNG starts with a byte that is not a letter, followed by 'PNG', so 'P' is at index 1;
        // at() would throw if there were no bytes.
        EXPECT_EQ(Png.at(1), 'P');
        Numbers.push_back(Page);
      },
      20);
  EXPECT_EQ(Numbers, (std::vector<int>{2, 3}));
  // The count given with the range, as an earlier print found it: right, the
  // pages are the same; wrong, the print fails and writes nothing.
  Report->SetPageRange(TQuickRep::TPageRange{2, 3, Count});
  Report->Print(RangePdf);
  EXPECT_EQ(PdfPages(RangePdf), std::vector<std::string>(Whole.begin() + 1, Whole.begin() + 3));
  // The file from the print that succeeded has to go, or the checks below could not tell that the
  // refused prints write nothing.
  std::filesystem::remove(RangePdf);
  const struct {
    TQuickRep::TPageRange Range;
    std::string Message;
  } Refused[] = {
      {{Count, Count + 1},
       "pages " + std::to_string(Count) + "-" + std::to_string(Count + 1) +
           " are not pages of the print (1-" + std::to_string(Count) + ")"},
      {{1, 1, Count + 1},
       "the print has " + std::to_string(Count) + " pages, not the " + std::to_string(Count + 1) +
           " its page range was given for"},
  };
  for (const auto& R : Refused) {
    Report->SetPageRange(R.Range);
    EXPECT_EQ(MessageOf([&] { Report->Print(RangePdf); }), "Report: " + R.Message);
    EXPECT_FALSE(std::filesystem::exists(RangePdf));
  }
}

}  // namespace
