// Field types from declared column types and values, conversions and nulls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "TestDatabase.h"
#include "vcldb/DB.h"

using namespace vcldb_test;
using ::testing::HasSubstr;

namespace {

// Checks how stored values come out of fields, and how dates turn into numbers and back. Each
// column case builds a one-row table, opens a query on it and compares the field's type, texts and
// conversions with the expected ones; an empty optional stands for a conversion that must raise
// or, for DateTime, one that is not checked. A second fixture covers expressions, nulls, error
// messages and field properties on a two-row table. The ISO date cases call the conversion
// functions directly and need no database.
struct TFieldCase {
  const char* Name;
  const char* Declared;  // the column's declared type
  const char* Literal;   // the stored value, as SQL
  TFieldType Type;
  const char* Text;     // AsString
  const char* Display;  // DisplayText
  bool Null;
  std::optional<double> Float;        // AsFloat; none: raises EConvertError
  std::optional<std::int64_t> Large;  // AsLargeInt; none: raises
  std::optional<bool> Boolean;        // AsBoolean; none: raises
  std::optional<double> DateTime;     // AsDateTime; none: not checked
};

// Dates are days counted from 1899-12-30, with the time of day as the fraction: 18:00 on this date
// is 45352.75.
const double March1 = 45352.0;  // 2024-03-01

// AsLargeInt takes the nearest integer and, halfway, the even one: 2.5 gives 2, 3.5 gives 4 and
// 1234.5 gives 1234. Text must itself be an integer, so '12.75' raises while ' 7 ' gives 7, spaces
// ignored. As a boolean a number is true unless it is 0, so even 0.1 is true. Date columns keep
// text as stored in AsString, but a stored number is written out as a date.
const TFieldCase FieldCases[] = {
    {"Integer", "INTEGER", "42", ftInteger, "42", "42", false, 42.0, 42, true, std::nullopt},
    {"BigInteger", "BIGINT", "5000000000", ftLargeint, "5000000000", "5000000000", false, 5e9,
     5000000000LL, true, std::nullopt},
    {"Real", "REAL", "2.5", ftFloat, "2.5", "2.5", false, 2.5, 2, true, std::nullopt},
    {"RealThatIsNotExact", "DOUBLE", "0.1", ftFloat, "0.1", "0.1", false, 0.1, 0, true, std::nullopt},
    {"Numeric", "NUMERIC(10,2)", "1234.5", ftFloat, "1234.5", "1234.5", false, 1234.5, 1234, true,
     std::nullopt},
    {"Text", "TEXT", "'North'", ftString, "North", "North", false, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt},
    {"TextHoldingANumber", "VARCHAR(20)", "'12.75'", ftString, "12.75", "12.75", false, 12.75,
     std::nullopt, std::nullopt, std::nullopt},
    {"TextHoldingAnInteger", "TEXT", "' 7 '", ftString, " 7 ", " 7 ", false, 7.0, 7, std::nullopt,
     std::nullopt},
    {"NullInteger", "INTEGER", "NULL", ftInteger, "", "", true, 0.0, 0, false, 0.0},
    {"NullText", "TEXT", "NULL", ftString, "", "", true, 0.0, 0, false, 0.0},
    {"DateAsText", "DATE", "'2024-03-01'", ftDate, "2024-03-01", "2024-03-01", false, March1,
     std::nullopt, std::nullopt, March1},
    {"DateTimeAsText", "DATETIME", "'2024-03-01 18:00:00'", ftDateTime, "2024-03-01 18:00:00",
     "2024-03-01 18:00:00", false, March1 + 0.75, std::nullopt, std::nullopt, March1 + 0.75},
    {"TimestampWithT", "TIMESTAMP", "'2024-03-01T06:00'", ftDateTime, "2024-03-01T06:00",
     "2024-03-01T06:00", false, March1 + 0.25, std::nullopt, std::nullopt, March1 + 0.25},
    {"TimeAsText", "TIME", "'12:00'", ftTime, "12:00", "12:00", false, 0.5, std::nullopt,
     std::nullopt, 0.5},
    {"DateAsNumber", "DATE", "45352", ftDate, "2024-03-01", "2024-03-01", false, March1, 45352, true,
     March1},
    {"DateTimeAsNumber", "DATETIME", "45352.5", ftDateTime, "2024-03-01 12:00:00",
     "2024-03-01 12:00:00", false, March1 + 0.5, 45352, true, March1 + 0.5},
    {"BooleanAsInteger", "BOOLEAN", "1", ftBoolean, "True", "True", false, 1.0, 1, true,
     std::nullopt},
    {"BooleanFalse", "BOOL", "0", ftBoolean, "False", "False", false, 0.0, 0, false, std::nullopt},
    {"BooleanAsText", "BOOLEAN", "'yes'", ftBoolean, "yes", "True", false, std::nullopt, std::nullopt,
     true, std::nullopt},
    {"Blob", "BLOB", "x'41FF'", ftBlob, "A\xFF", "A\xFF", false, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt},
    {"UntypedColumnHoldingAReal", "", "3.5", ftFloat, "3.5", "3.5", false, 3.5, 4, true,
     std::nullopt},
    {"Money", "MONEY", "19.99", ftCurrency, "19.99", "19.99", false, 19.99, 20, true, std::nullopt},
};

class FieldTypeTest : public TDatabaseFixture, public ::testing::WithParamInterface<TFieldCase> {
 protected:
  void SetUp() override {
    const TFieldCase& C = GetParam();
    // For the untyped case Declared is empty and the statement reads "CREATE TABLE t(v )", which
    // SQLite accepts as a column without a type.
    Build(std::string("CREATE TABLE t(v ") + C.Declared + "); INSERT INTO t VALUES (" + C.Literal +
          ");");
    OpenSQL("SELECT v FROM t");
    Field = Query->FieldByName("v");
  }
  // Belongs to Query, so it is valid just while that query keeps its fields.
  TField* Field = nullptr;
};

TEST_P(FieldTypeTest, TypeValueAndConversions) {
  const TFieldCase& C = GetParam();
  EXPECT_EQ(Field->DataType(), C.Type);
  EXPECT_EQ(Field->IsNull(), C.Null);
  // The two texts may differ: 'yes' in a boolean column is "yes" as stored but "True" for display.
  EXPECT_EQ(Field->AsString(), C.Text);
  EXPECT_EQ(Field->DisplayText(), C.Display);
  // A null row has 0.0 here and not an empty optional, because converting a null gives zero and
  // does not raise.
  if (C.Float)
    EXPECT_DOUBLE_EQ(Field->AsFloat(), *C.Float);
  else
    EXPECT_THROW(Field->AsFloat(), EConvertError);
  if (C.Large)
    EXPECT_EQ(Field->AsLargeInt(), *C.Large);
  else
    EXPECT_THROW(Field->AsLargeInt(), EConvertError);
  if (C.Boolean)
    EXPECT_EQ(Field->AsBoolean(), *C.Boolean);
  else
    EXPECT_THROW(Field->AsBoolean(), EConvertError);
  if (C.DateTime) {
    // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, finer than the
    // milliseconds that date texts carry.
    EXPECT_NEAR(Field->AsDateTime(), *C.DateTime, 1e-9);
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Columns, FieldTypeTest, ::testing::ValuesIn(FieldCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class FieldTest : public TDatabaseFixture {
 protected:
  void SetUp() override {
    // Record 1 has a value in each column and record 2 is null except for its id. The big value
    // lies above 2147483647, the largest 32-bit integer.
    Build(
        "CREATE TABLE t(id INTEGER, amount REAL, region TEXT, big INTEGER);"
        "INSERT INTO t VALUES (1, 10.5, 'North', 3000000000), (2, NULL, NULL, NULL);");
  }
};

TEST_F(FieldTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  // None of these columns has a declared type to go by. sum() makes the result a single row, and
  // it skips the null amount, which leaves 10.5.
  OpenSQL(
      "SELECT 1 + 1 AS i, 1.5 * 2 AS f, 'a' || 'b' AS s, NULL AS z, sum(amount) AS total "
      "FROM t");
  // An integer expression becomes the 64-bit type, whereas a column declared INTEGER becomes
  // ftInteger.
  EXPECT_EQ(Query->FieldByName("i")->DataType(), ftLargeint);
  EXPECT_EQ(Query->FieldByName("f")->DataType(), ftFloat);
  EXPECT_EQ(Query->FieldByName("s")->DataType(), ftString);
  // A null first value tells nothing about the type, so the field falls back to string.
  EXPECT_EQ(Query->FieldByName("z")->DataType(), ftString);
  EXPECT_EQ(Query->FieldByName("total")->DataType(), ftFloat);
  EXPECT_DOUBLE_EQ(Query->FieldByName("total")->AsFloat(), 10.5);
}

TEST_F(FieldTest, ValuesFollowTheCurrentRecordAndNullsReadAsZero) {
  OpenSQL("SELECT id, amount, region FROM t ORDER BY id");
  // The pointers are fetched once and kept: after Next the same objects read the new record.
  TField* Amount = Query->FieldByName("amount");
  TField* Region = Query->FieldByName("region");
  EXPECT_DOUBLE_EQ(Amount->AsFloat(), 10.5);
  EXPECT_EQ(Region->AsString(), "North");
  Query->Next();
  EXPECT_TRUE(Amount->IsNull());
  // Zero and the empty text are also legal stored values, so only IsNull tells a null from them.
  EXPECT_DOUBLE_EQ(Amount->AsFloat(), 0.0);
  EXPECT_TRUE(Region->IsNull());
  EXPECT_EQ(Region->AsString(), "");
}

TEST_F(FieldTest, AnIntegerBeyond32BitsRaisesInAsIntegerOnly) {
  OpenSQL("SELECT big FROM t");
  TField* Big = Query->FieldByName("big");
  EXPECT_EQ(Big->AsLargeInt(), 3000000000LL);
  try {
    // The value does not fit 32 bits and must raise instead of being cut to a wrong number. The
    // same field still reads correctly through AsLargeInt.
    Big->AsInteger();
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_THAT(E.what(), HasSubstr("3000000000"));
    EXPECT_THAT(E.what(), HasSubstr("field 'big' of Query1"));
  }
}

TEST_F(FieldTest, AConversionErrorNamesTheFieldAndTheText) {
  OpenSQL("SELECT region FROM t");
  try {
    Query->FieldByName("region")->AsFloat();
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    // The record number is part of the message, so the bad value can be found in a long result.
    EXPECT_STREQ(E.what(), "'North' is not a valid number (field 'region' of Query1, record 1)");
  }
}

TEST_F(FieldTest, FieldsDescribeThemselves) {
  OpenSQL("SELECT id, amount AS \"Net amount\" FROM t");
  ASSERT_EQ(Query->FieldCount(), 2);
  TField* Amount = Query->Fields()->Fields(1);
  EXPECT_EQ(Amount->FieldName(), "Net amount");
  // FieldNo counts from 1 and Index from 0, so the second column is 2 and 1.
  EXPECT_EQ(Amount->FieldNo(), 2);
  EXPECT_EQ(Amount->Index(), 1);
  EXPECT_EQ(Amount->DataSet(), Query);
  // Until a label is set the field name serves as one. Setting it changes the label only.
  EXPECT_EQ(Amount->DisplayLabel(), "Net amount");
  Amount->SetDisplayLabel("Amount (EUR)");
  EXPECT_EQ(Amount->DisplayLabel(), "Amount (EUR)");
  // Two fields have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(Query->Fields()->Fields(2), EListError);
  TStringList Names;
  Query->GetFieldNames(&Names);
  ASSERT_EQ(Names.Count(), 2);
  EXPECT_EQ(Names[0], "id");
  EXPECT_EQ(Names[1], "Net amount");
}

struct TDateCase {
  const char* Name;
  const char* Text;
  std::optional<double> Value;  // none: EConvertError
};

// A time is a fraction of a day: 06:00 adds 0.25, and half a second is 0.5 / 86400. Offsets do not
// shift the result but must still be well formed: "+05" is accepted, "+1" and "+25:00" raise. Days
// that do not exist, hour 24 and trailing text raise instead of being adjusted.
const TDateCase DateCases[] = {
    {"Date", "2024-03-01", 45352.0},
    {"DateAndTime", "2024-03-01 06:00:00", 45352.25},
    {"DateTAndTimeWithZone", "2024-03-01T06:00:00Z", 45352.25},
    // An offset is dropped: the time as written.
    {"DateTimeWithOffset", "2024-03-01T06:00:00+01:00", 45352.25},
    {"OffsetWithoutColon", "2024-03-01 06:00:00.000-0500", 45352.25},
    {"OffsetInHours", "2024-03-01T06:00+05", 45352.25},
    {"OffsetCut", "2024-03-01T06:00:00+1", std::nullopt},
    {"OffsetPastADay", "2024-03-01T06:00:00+25:00", std::nullopt},
    {"Milliseconds", "1899-12-30 00:00:00.500", 0.5 / 86400.0},
    {"Epoch", "1899-12-30", 0.0},
    {"BeforeTheEpoch", "1899-12-29", -1.0},
    {"LeapDay", "2024-02-29", 45351.0},
    {"NoLeapDay", "2023-02-29", std::nullopt},
    {"Month13", "2024-13-01", std::nullopt},
    {"Hour24", "2024-03-01 24:00", std::nullopt},
    {"TimeOnly", "18:00", 0.75},
    {"Garbage", "March 1st", std::nullopt},
    {"TrailingText", "2024-03-01x", std::nullopt},
    {"Empty", "", std::nullopt},
};

// Plain TestWithParam, without the database fixture, since these cases need no file.
class DateTextTest : public ::testing::TestWithParam<TDateCase> {};

TEST_P(DateTextTest, ReadsISOText) {
  const TDateCase& C = GetParam();
  if (C.Value)
    EXPECT_NEAR(ISOToDateTime(C.Text), *C.Value, 1e-9);
  else
    EXPECT_THROW(ISOToDateTime(C.Text), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Texts, DateTextTest, ::testing::ValuesIn(DateCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DateTimeTest, EncodesAndWritesBackTheSameText) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 1), 45352.0);
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(2024, 3, 1, 14, 30, 5)), "2024-03-01 14:30:05");
  // A midnight time is left out of the text, and milliseconds are written just when there are
  // some, as in the next case.
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(2024, 3, 1)), "2024-03-01");
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31 23:59:59.999");
  EXPECT_EQ(DateTimeToISO(-1.0), "1899-12-29");
  // The type argument asks for the time alone; 0.75 of a day is 18 hours.
  EXPECT_EQ(DateTimeToISO(0.75, ftTime), "18:00:00");
  EXPECT_THROW(EncodeDateTime(2023, 2, 29), EConvertError);
  // NaN has no date, so it raises instead of giving some text.
  EXPECT_THROW(DateTimeToISO(NAN), EConvertError);
}

}  // namespace
