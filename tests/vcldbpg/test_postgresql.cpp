// TPgConnection and TPgQuery against a real server (PgServer.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PgServer.h"
#include "ScratchDir.h"
#include "vcl/Filer.h"
#include "vcldb/DB.h"
#include "vcldbpg/PostgreSQL.h"

using repchart_test::PgServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Conn = new TPgConnection(&Owner);
    Conn->SetName("Conn");
    Conn->SetConnectionString(PgServer().ConnectionString());
  }
  TPgQuery* Query(const std::string& SQL, const char* Name = "Query") {
    auto* Q = new TPgQuery(&Owner);
    Q->SetName(Name);
    Q->SetConnection(Conn);
    Q->SQL()->SetText(SQL);
    return Q;
  }
  // Field Name of every record.
  static std::vector<std::string> Column(TDataSet* Q, const char* Name) {
    std::vector<std::string> Values;
    for (Q->First(); !Q->Eof(); Q->Next()) Values.push_back(Q->FieldByName(Name)->DisplayText());
    return Values;
  }
  // The message of what Run throws, or "" when it throws nothing.
  template <class F>
  static std::string Failure(F Run) {
    try {
      Run();
    } catch (const EDatabaseError& E) {
      return E.Message();
    }
    return {};
  }

  TComponent Owner{nullptr};
  TPgConnection* Conn = nullptr;
};

TEST(PgSQLSyntax, NamesBecomeNumbersOutsideStringsCastsAndComments) {
  struct TCase {
    const char* SQL;
    const char* Text;
    std::vector<std::string> Names;
  };
  const TCase Cases[] = {
      {"SELECT :a, :b, :A", "SELECT $1, $2, $1", {"a", "b"}},
      {"SELECT x::int, ':no', \":no\" FROM t WHERE y=:y",
       "SELECT x::int, ':no', \":no\" FROM t WHERE y=$1",
       {"y"}},
      {"SELECT E'\\':no', $$ :no $$, $q$ :no $q$, :yes",
       "SELECT E'\\':no', $$ :no $$, $q$ :no $q$, $1",
       {"yes"}},
      {"SELECT 1 -- :no\n/* :no /* :no */ :no */ + :p",
       "SELECT 1 -- :no\n/* :no /* :no */ :no */ + $1",
       {"p"}},
      {"SELECT a[1:2], 'it''s :no' || :s", "SELECT a[1:2], 'it''s :no' || $1", {"s"}},
  };
  for (const TCase& Case : Cases) {
    const TPgSQL Parsed = ParsePgSQL(Case.SQL);
    EXPECT_EQ(Parsed.Text, Case.Text) << Case.SQL;
    EXPECT_EQ(Parsed.Names, Case.Names) << Case.SQL;
    EXPECT_FALSE(Parsed.HasPositional) << Case.SQL;
  }
  EXPECT_TRUE(ParsePgSQL("SELECT $1").HasPositional);
  // Offsets after a replacement point back into the original.
  const TPgSQL P = ParsePgSQL("SELECT :long_name, nosuch");
  EXPECT_EQ(P.OriginalOffset(P.Text.find("nosuch")), std::string("SELECT :long_name, ").size());
}

TEST_F(PgTest, APasswordIsRefusedInTheStringAndInAForm) {
  for (const char* Info :
       {"host=/tmp dbname=sales password=secret", "postgresql://pw_user:secret@localhost/sales",
        "host=/tmp dbname=sales sslpassword=secret"}) {
    EXPECT_THAT(Failure([&] { Conn->SetConnectionString(Info); }),
                HasSubstr("Conn: ConnectionString holds a password"))
        << Info;
  }
  EXPECT_EQ(Conn->ConnectionString(), PgServer().ConnectionString());
  RegisterClasses({TPgConnection::ClassInfo(), TPgQuery::ClassInfo()});
  const std::string Form =
      "object Root: TComponent\n  object C: TPgConnection\n"
      "    ConnectionString = 'dbname=sales password=x'\n  end\nend\n";
  EXPECT_THAT([&] { ReadComponentBytes(Form, "form.dfm"); },
              ThrowsMessage<Exception>(HasSubstr("holds a password")));
}

TEST_F(PgTest, PasswordsComeFromAPassFileAndAWrongOneFailsToAuthenticate) {
  repchart_test::TScratchDir Dir;
  const std::string Base = PgServer().ConnectionString("sales", "pw_user");
  for (const auto& [Password, Works] : {std::pair{"secret", true}, std::pair{"wrong", false}}) {
    const auto PassFile = Dir / "pgpass";
    std::ofstream(PassFile) << "*:*:*:pw_user:" << Password << "\n";
    std::filesystem::permissions(PassFile, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    Conn->SetConnectionString(Base + " passfile=" + PassFile.string());
    const std::string Error = Failure([&] { Conn->Open(); });
    if (Works) {
      EXPECT_EQ(Error, "");
      EXPECT_TRUE(Conn->Connected());
    } else {
      EXPECT_THAT(Error, HasSubstr("Conn: cannot connect: "));
      EXPECT_THAT(Error, HasSubstr("password authentication failed for user \"pw_user\""));
      EXPECT_THAT(Error, HasSubstr("database 'sales'"));
    }
    Conn->Close();
  }
}

TEST_F(PgTest, EachTypeReadsAsItsFieldTypeAndValue) {
  struct TCase {
    const char* Expression;
    TFieldType Type;
    const char* Text;
  };
  const TCase Cases[] = {
      {"1::smallint", ftSmallint, "1"},
      {"2147483647::integer", ftInteger, "2147483647"},
      {"9007199254740993::bigint", ftLargeint, "9007199254740993"},
      {"0.1::real", ftFloat, "0.1"},
      {"2.5::double precision", ftFloat, "2.5"},
      {"12345678901234567890.10::numeric", ftBCD, "12345678901234567890.10"},
      // The amount, to print as money in the report's locale, not the server's.
      {"'-1234567.89'::money", ftCurrency, "-1234567.89"},
      {"'héllo'::text", ftString, "héllo"},
      {"'ab'::varchar(5)", ftString, "ab"},
      {"'ab'::char(4)", ftString, "ab  "},
      {"'2024-02-29'::date", ftDate, "2024-02-29"},
      {"'14:30:05'::time", ftTime, "14:30:05"},
      {"'2024-03-01 14:30:00'::timestamp", ftDateTime, "2024-03-01 14:30:00"},
      {"'2024-03-01 14:30:00+00'::timestamptz", ftDateTime, "2024-03-01 15:30:00"},
      // The local mean time of Berlin before time zones, and the era.
      {"'0044-03-15 12:00+00 BC'::timestamptz", ftDateTime, "0044-03-15 12:53:28 BC"},
      {"true", ftBoolean, "True"},
      {"'\\x00ff41'::bytea", ftBlob,
       std::string("\0\xff"
                   "A",
                   3)
           .c_str()},
      {"NULL::integer", ftInteger, ""},
      {"ARRAY[1,2]", ftString, "{1,2}"},
      {"'{\"a\": 1}'::json", ftString, "{\"a\": 1}"},
  };
  Conn->ExecuteDirect("SET TIME ZONE 'Europe/Berlin'");
  for (const TCase& Case : Cases) {
    TPgQuery* Q = Query(std::string("SELECT ") + Case.Expression + " AS v");
    Q->Open();
    TField* F = Q->FieldByName("v");
    EXPECT_EQ(F->DataType(), Case.Type) << Case.Expression;
    if (Case.Type == ftBlob)
      EXPECT_EQ(F->CurrentValue().Text, std::string("\0\xff"
                                                    "A",
                                                    3));
    else
      EXPECT_EQ(F->DisplayText(), Case.Text) << Case.Expression;
    delete Q;
  }
  TPgQuery* Q = Query("SELECT 2.50::numeric * 2 AS n, '2024-03-01 14:30:00'::timestamp AS t");
  Q->Open();
  EXPECT_DOUBLE_EQ(Q->FieldByName("n")->AsFloat(), 5.0);
  EXPECT_EQ(Q->FieldByName("n")->AsString(), "5.00");
  EXPECT_DOUBLE_EQ(Q->FieldByName("t")->AsDateTime(), EncodeDateTime(2024, 3, 1, 14, 30));
}

TEST_F(PgTest, ParametersAreBoundByNameAndTypedByDataTypeOrValue) {
  TPgQuery* Q = Query(
      "SELECT region, :tag AS tag FROM regions WHERE region_id >= :low AND region_id <= :high "
      "AND region <> :tag AND region_id IN (SELECT region_id FROM sales WHERE sale_date = :day) "
      "ORDER BY region_id");
  ASSERT_EQ(Q->ParamCount(), 4);
  Q->ParamByName("low")->SetAsInteger(2);
  Q->ParamByName("high")->SetDataType(ftInteger);
  Q->ParamByName("high")->SetValueText("4");
  // Text reads as the column needs it: here a date.
  Q->ParamByName("day")->SetAsString("2022-03-01");
  // A value that looks like SQL stays a value.
  Q->ParamByName("tag")->SetAsString("x' OR '1'='1");
  Q->Open();
  EXPECT_THAT(Column(Q, "region"), ElementsAre("South", "East", "West"));
  EXPECT_EQ(Q->FieldByName("tag")->AsString(), "x' OR '1'='1");
  Q->Close();
  Q->ParamByName("low")->Clear();
  EXPECT_THAT(Failure([&] { Q->Open(); }), HasSubstr("no value for parameter 'low'"));
  TPgQuery* P = Query("SELECT $1::int", "Positional");
  EXPECT_THAT(Failure([&] { P->Open(); }), HasSubstr("write parameters as :name"));
}

TEST_F(PgTest, ACurrencyParameterMeetsMoneyAndNumerics) {
  for (const char* Values : {"('1.50'::money), ('3'::money)", "(1.50::numeric), (3::numeric)"}) {
    TPgQuery* Q = Query(std::string("SELECT count(*) AS n FROM (VALUES ") + Values +
                        ") AS t(m) WHERE m > :amount");
    Q->ParamByName("amount")->SetDataType(ftCurrency);
    for (const auto& [Amount, Count] : {std::pair{"2", "1"}, std::pair{"1.25", "2"}}) {
      Q->ParamByName("amount")->SetValueText(Amount);
      Q->Open();
      EXPECT_EQ(Q->FieldByName("n")->AsString(), Count) << Values << " > " << Amount;
      Q->Close();
    }
    delete Q;
  }
}

TEST_F(PgTest, ADetailIsPreparedOnceAndRunsForEachMasterRecord) {
  TPgQuery* Master = Query("SELECT region_id, region FROM regions ORDER BY region_id", "Master");
  auto* Source = new TDataSource(&Owner);
  Source->SetDataSet(Master);
  TPgQuery* Detail =
      Query("SELECT count(*) AS n, sum(units) AS units FROM sales WHERE region_id = :region_id",
            "Detail");
  Detail->SetDataSource(Source);
  Master->Open();
  Detail->Open();
  std::vector<std::string> Units;
  for (Master->First(); !Master->Eof(); Master->Next())
    Units.push_back(Detail->FieldByName("units")->AsString());
  const std::string Expected = PgServer().QueryOne(
      "SELECT string_agg(u::text, ',' ORDER BY region_id) FROM "
      "(SELECT region_id, sum(units) AS u FROM sales GROUP BY region_id) s");
  std::string Joined;
  for (const std::string& U : Units) Joined += (Joined.empty() ? "" : ",") + U;
  EXPECT_EQ(Joined, Expected);
  // One statement per query of the session, the detail's among them.
  TPgQuery* Statements = Query("SELECT count(*) AS n FROM pg_prepared_statements", "Statements");
  Statements->Open();
  EXPECT_EQ(Statements->FieldByName("n")->AsInteger(), 3);
}

// The master's next batch is on its way while each detail runs on the same
// connection: the detail's statements take that answer in first.
TEST_F(PgTest, ADetailRunsWhileItsMastersNextBatchIsOnItsWay) {
  TPgQuery* Master = Query("SELECT g AS n FROM generate_series(1, 3000) AS g", "Master");
  auto* Source = new TDataSource(&Owner);
  Source->SetDataSet(Master);
  TPgQuery* Detail = Query("SELECT :n * 2 AS twice", "Detail");
  Detail->SetDataSource(Source);
  Master->Open();
  Detail->Open();
  std::int64_t Rows = 0, Wrong = 0;
  for (Master->First(); !Master->Eof(); Master->Next(), ++Rows)
    if (Detail->FieldByName("twice")->AsLargeInt() != 2 * Master->FieldByName("n")->AsLargeInt())
      ++Wrong;
  EXPECT_EQ(Rows, 3000);
  EXPECT_EQ(Wrong, 0);
}

TEST_F(PgTest, AReportSeesOneSnapshotAndCannotWrite) {
  PgServer().Execute(
      "CREATE TABLE IF NOT EXISTS notes (n integer); TRUNCATE notes; "
      "INSERT INTO notes VALUES (1)");
  TPgQuery* Before = Query("SELECT count(*) AS n FROM notes", "Before");
  Before->Open();
  PgServer().Execute("INSERT INTO notes VALUES (2)");
  TPgQuery* After = Query("SELECT count(*) AS n FROM notes", "After");
  After->Open();
  EXPECT_EQ(After->FieldByName("n")->AsInteger(), 1);  // the snapshot of the first query
  TPgQuery* Write = Query("INSERT INTO notes VALUES (3)", "Write");
  EXPECT_THAT(Failure([&] { Write->ExecSQL(); }),
              HasSubstr("cannot execute INSERT in a read-only transaction"));
  EXPECT_FALSE(Before->Active());  // the failed transaction took every cursor
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);
  TPgQuery* End = Query("COMMIT", "End");
  EXPECT_THAT(Failure([&] { End->ExecSQL(); }), HasSubstr("ended the connection's transaction"));
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(PgServer().QueryOne("SELECT count(*) FROM notes"), "2");

  // A writable connection writes, and its writes stay.
  Conn->SetReadOnly(false);
  Write->ExecSQL();
  EXPECT_EQ(PgServer().QueryOne("SELECT count(*) FROM notes"), "3");
}

TEST_F(PgTest, ManyRowsStreamInBatchesAndCountWithoutMoving) {
  TPgQuery* Q = Query("SELECT g AS n FROM generate_series(1, :count) AS g");
  Q->ParamByName("count")->SetAsInteger(25'000);
  Q->Open();
  Q->MoveBy(10);
  EXPECT_EQ(Q->RecordCount(), 25'000);
  EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 11);
  std::int64_t Sum = 0, Rows = 0;
  for (Q->First(); !Q->Eof(); Q->Next()) {
    Sum += Q->FieldByName("n")->AsLargeInt();
    ++Rows;
  }
  EXPECT_EQ(Rows, 25'000);
  EXPECT_EQ(Sum, 25'000LL * 25'001 / 2);
  Q->First();  // past the window: the cursor runs again
  EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 1);
}

TEST_F(PgTest, ErrorsNameTheComponentTheServerAndThePlaceInTheSQL) {
  TPgQuery* Q = Query("SELECT region,\n  :x AS x, nosuch FROM regions");
  Q->ParamByName("x")->SetAsInteger(1);
  const std::string Error = Failure([&] { Q->Open(); });
  EXPECT_THAT(Error, HasSubstr("Query: SQL error: column \"nosuch\" does not exist"));
  EXPECT_THAT(Error, HasSubstr("(at line 2, column 12 of the SQL)"));
  EXPECT_THAT(Error, HasSubstr("server '" + PgServer().Folder().string() + "' port 5432"));
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);

  TPgConnection Unreachable(nullptr);
  Unreachable.SetName("Far");
  Unreachable.SetConnectionString("host=/nonexistent/folder dbname=sales connect_timeout=2");
  EXPECT_THAT(Failure([&] { Unreachable.Open(); }),
              AllOf(HasSubstr("Far: cannot connect: "), HasSubstr("/nonexistent/folder"),
                    HasSubstr("No such file or directory")));
  // A string libpq cannot read fails in libpq's words.
  Unreachable.SetConnectionString("host=/tmp dbname='sales");
  EXPECT_THAT(Failure([&] { Unreachable.Open(); }),
              HasSubstr("Far: cannot connect: unterminated quoted string in connection info string"));
}

TEST_F(PgTest, AStatementTimeoutAndARevokedPermissionFailCleanly) {
  Conn->SetStatementTimeout(100);
  TPgQuery* Slow = Query("SELECT pg_sleep(5) AS s");
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_THAT(Failure([&] { Slow->Open(); }),
              HasSubstr("canceling statement due to statement timeout"));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(4));
  EXPECT_FALSE(Slow->Active());

  PgServer().Execute("GRANT SELECT ON regions TO reporter");
  Conn->SetConnectionString(PgServer().ConnectionString("sales", "reporter"));
  TPgQuery* Q = Query("SELECT region FROM regions ORDER BY region_id", "Regions");
  Q->Open();
  Q->Close();
  PgServer().Execute("REVOKE SELECT ON regions FROM reporter");
  EXPECT_THAT(Failure([&] { Q->Open(); }), HasSubstr("permission denied for table regions"));
  EXPECT_EQ(PgServer().TransactionsOpen("reporter"), 0);
}

TEST_F(PgTest, ACancelStopsALongQueryOnTheServer) {
  TPgQuery* Slow = Query("SELECT pg_sleep(30) AS s");
  std::thread Canceller([&] {
    // Until the sleep itself runs on the server, then cancel it: a cancel that
    // arrives between the transaction's start and the statement is lost. The
    // session shows the cursor's FETCH as its query, not the SELECT, so the
    // sleep is found by what the session waits for.
    const std::string Running =
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
        "AND pid <> pg_backend_pid()";
    for (int I = 0; I < 1000 && PgServer().QueryOne(Running, "postgres") == "0"; ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Conn->Cancel();
  });
  const std::string Error = Failure([&] { Slow->Open(); });
  Canceller.join();
  EXPECT_THAT(Error, HasSubstr("canceling statement due to user request"));
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);
}

TEST_F(PgTest, ALostConnectionClosesEverythingAndNamesTheServer) {
  TPgQuery* Q = Query("SELECT g FROM generate_series(1, 100000) AS g");
  Q->Open();
  PgServer().Kill();
  std::string Error;
  try {
    for (; !Q->Eof(); Q->Next()) {
    }
  } catch (const EDatabaseError& E) {
    Error = E.Message();
  }
  PgServer().Start();
  EXPECT_THAT(Error, HasSubstr("Query: cannot read the records: the connection to the server "
                               "was lost"));
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(Conn->Connected());
  Q->Open();  // connects again
  EXPECT_EQ(Q->FieldByName("g")->AsInteger(), 1);
}

}  // namespace
