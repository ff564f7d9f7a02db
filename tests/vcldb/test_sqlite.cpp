// The SQLite connection and query: errors, read-only protection, binding,
// paths and the connection's lifetime.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

using namespace vcldb_test;
using ::testing::HasSubstr;

namespace {

// Three rows whose n adds up to 6. Later tests compare the file with these numbers to show that a
// refused write changed nothing.
const char* const Script =
    "CREATE TABLE t(n INTEGER, name TEXT);"
    "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');";

// --- errors ----------------------------------------------------------------------

struct TErrorCase {
  // Becomes part of the test's name, so GoogleTest needs it to be unique and free of spaces and
  // punctuation.
  const char* Name;
  // Sets up the failure: the connection and query are ready on a good database.
  std::function<void(TSQLiteConnection*, TSQLiteQuery*, const std::filesystem::path& Dir)> Arrange;
  const char* Component;      // named in the message
  const char* FileName;       // the file named in the message
  const char* SQLiteMessage;  // SQLite's own words, or ours where SQLite has none
};

// Stores the text without running it, so that the error appears in the test body, where it is
// caught.
void SetSQL(TSQLiteQuery* Q, const std::string& SQL) { Q->SQL()->SetText(SQL); }

// Trouble with the file is reported by the connection, Conn1, and trouble with the statement by
// the query, Query1; both kinds name the file concerned. The functions only prepare the failure,
// which must then come out of Query->Open.
const TErrorCase ErrorCases[] = {
    {"MissingFile",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       C->SetDatabaseName((Dir / "missing.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "missing.db", "unable to open database file"},
    {"UriNameIsJustAFileName",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path&) {
       // Read as a URI, this would name test.db and set the open mode. As a plain file name it is
       // a file that does not exist.
       C->SetDatabaseName("file:test.db?mode=rw");
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "file:test.db?mode=rw", "unable to open database file"},
    {"NotADatabase",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       // Two thousand bytes are more than the 100-byte header of a database, so SQLite reads a
       // full header and finds it is not one of its own.
       std::ofstream(Dir / "notes.txt") << std::string(2000, 'x') << "\nnot a database\n";
       C->SetDatabaseName((Dir / "notes.txt").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "notes.txt", "file is not a database"},
    // Only a regular file is a database: SQLite's open would wait for ever
    // on a FIFO, and would call a loop of symbolic links a missing file.
    {"Fifo",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       // A failed ASSERT leaves only this function, not the test, which records the failure and
       // goes on to Open.
       ASSERT_EQ(mkfifo((Dir / "pipe.db").c_str(), 0600), 0);
       C->SetDatabaseName((Dir / "pipe.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "pipe.db", "not a regular file (a FIFO)"},
    {"Directory",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       std::filesystem::create_directory(Dir / "folder.db");
       C->SetDatabaseName((Dir / "folder.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "folder.db", "not a regular file (a directory)"},
    {"CharacterDevice",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path&) {
       C->SetDatabaseName("/dev/null");
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "/dev/null", "not a regular file (a character device)"},
    {"SymlinkLoop",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       // The link points to itself, so following it has no end and the system gives up with an
       // error of its own.
       std::filesystem::create_symlink(Dir / "loop.db", Dir / "loop.db");
       C->SetDatabaseName((Dir / "loop.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "loop.db", "too many levels of symbolic links"},
    // SQLite opens a journal or write-ahead log that lies beside the file.
    {"FifoAsTheJournal",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       // Works on a copy, so the fixture's test.db gets no journal beside it.
       std::filesystem::copy_file(Dir / "test.db", Dir / "copy.db");
       // SQLite looks for a rollback journal under the database's name with -journal added, so
       // this is the very name it would open.
       ASSERT_EQ(mkfifo((Dir / "copy.db-journal").c_str(), 0600), 0);
       C->SetDatabaseName((Dir / "copy.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "copy.db-journal", "beside it is not a regular file (a FIFO)"},
    {"DeviceAsTheWriteAheadLog",
     [](TSQLiteConnection* C, TSQLiteQuery* Q, const std::filesystem::path& Dir) {
       std::filesystem::copy_file(Dir / "test.db", Dir / "copy.db");
       // A link to a device and not a device itself: the expected message names a character
       // device, so the check has to look at what the link leads to.
       std::filesystem::create_symlink("/dev/zero", Dir / "copy.db-wal");
       C->SetDatabaseName((Dir / "copy.db").string());
       SetSQL(Q, "SELECT * FROM t");
     },
     "Conn1", "copy.db-wal", "beside it is not a regular file (a character device)"},
    {"SyntaxError",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       SetSQL(Q, "SELEC n FROM t");
     },
     "Query1", "test.db", "near \"SELEC\": syntax error"},
    {"MissingTable",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       SetSQL(Q, "SELECT n FROM nowhere");
     },
     "Query1", "test.db", "no such table: nowhere"},
    {"MissingColumn",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       SetSQL(Q, "SELECT amount FROM t");
     },
     "Query1", "test.db", "no such column: amount"},
    {"ParameterWithoutValue",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       SetSQL(Q, "SELECT n FROM t WHERE n = :wanted");
     },
     "Query1", "test.db", "no value for parameter 'wanted'"},
    {"UnnamedParameter",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       // A ? has no name by which a value could be found. It is refused, where SQLite itself would
       // run it with null.
       SetSQL(Q, "SELECT n FROM t WHERE n = ?");
     },
     "Query1", "test.db", "unnamed parameter"},
    {"WriteOnReadOnly",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       SetSQL(Q, "DELETE FROM t");
     },
     "Query1", "test.db", "attempt to write a readonly database"},
    {"SecondStatement",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       // SQLite compiles one statement at a time and hands back the rest of the text, so without a
       // check the DELETE would be dropped without a word.
       SetSQL(Q, "SELECT n FROM t; DELETE FROM t");
     },
     "Query1", "test.db", "more than one statement"},
    {"RunTimeErrorInTheFirstRecord",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       // The subtraction gives the smallest 64-bit integer, -9223372036854775808, whose absolute
       // value is one too large for the type. The statement compiles; the error appears only when
       // the first record is computed, and Open must report it.
       SetSQL(Q, "SELECT abs(-9223372036854775807 - 1) AS v");
     },
     "Query1", "test.db", "integer overflow"},
    {"NoStatement",
     [](TSQLiteConnection*, TSQLiteQuery* Q, const std::filesystem::path&) {
       // SQLite compiles a lone comment without an error and returns no statement, so this case
       // needs a message of our own.
       SetSQL(Q, "-- nothing but a comment");
     },
     "Query1", "test.db", "SQL holds no statement"},
};

class QueryErrorTest : public TDatabaseFixture, public ::testing::WithParamInterface<TErrorCase> {
 protected:
  void SetUp() override { Build(Script); }
};

// Runs the prepared failure through Open and checks the message, then that nothing of the attempt
// is left: no fields, no record number and no AfterOpen event.
TEST_P(QueryErrorTest, NamesComponentFileAndCauseAndLeavesTheQueryClosed) {
  const TErrorCase& C = GetParam();
  C.Arrange(Conn, Query, Dir.Path());
  bool AfterOpenRan = false;
  // Set before Open, so that the flag shows whether the event ran in spite of the error.
  Query->AfterOpen = TDataSetNotifyEvent([&](TDataSet*) { AfterOpenRan = true; });
  try {
    Query->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    const std::string Message = E.what();
    EXPECT_THAT(Message, ::testing::StartsWith(std::string(C.Component) + ": "));
    EXPECT_THAT(Message, HasSubstr(C.FileName));
    EXPECT_THAT(Message, HasSubstr(C.SQLiteMessage));
  }
  EXPECT_FALSE(Query->Active());
  EXPECT_FALSE(AfterOpenRan);
  EXPECT_EQ(Query->FieldCount(), 0);
  EXPECT_EQ(Query->RecNo(), 0);
  // The data is untouched, and a good statement works afterwards.
  if (Conn->DatabasePath() == DatabasePath) {
    // Reached only by the cases that left the connection on the fixture's database; the others
    // point it at a file that cannot be opened.
    EXPECT_EQ(QueryOne(DatabasePath, "SELECT count(*) FROM t"), "3");
    // Uses the same query that has just failed, to show that an error does not leave it unusable.
    OpenSQL("SELECT n FROM t");
    EXPECT_TRUE(Query->Active());
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, QueryErrorTest, ::testing::ValuesIn(ErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class SQLiteTest : public TDatabaseFixture {
 protected:
  void SetUp() override { Build(Script); }
};

TEST_F(SQLiteTest, AnErrorWhileMovingClosesTheQuery) {
  // No ORDER BY: a sort would compute every row before the first comes out.
  OpenSQL("SELECT CASE WHEN n < 3 THEN n ELSE abs(-9223372036854775807 - 1) END AS v FROM t");
  // Moves to n = 2. The row behind it is the one that fails, so its error must wait until the
  // cursor is moved there and must not spoil this value.
  Query->Next();
  EXPECT_EQ(Query->FieldByName("v")->AsInteger(), 2);
  EXPECT_THROW(Query->Next(), EDatabaseError);
  EXPECT_FALSE(Query->Active());
  EXPECT_EQ(Query->FieldCount(), 0);
}

TEST_F(SQLiteTest, AQueryWithoutConnectionSaysSo) {
  auto* Lonely = new TSQLiteQuery(Owner.get());
  Lonely->SetName("Lonely");
  Lonely->SQL()->SetText("SELECT 1");
  try {
    Lonely->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    // Compares the whole message: without a connection there is no file to name, so the text ends
    // after the cause.
    EXPECT_STREQ(E.what(), "Lonely: Connection is not set");
  }
  EXPECT_FALSE(Lonely->Active());
}

// --- read-only protection ----------------------------------------------------

struct TWriteCase {
  const char* Name;
  const char* SQL;
};

const TWriteCase WriteCases[] = {
    {"Insert", "INSERT INTO t VALUES (4, 'four')"},
    {"InsertInsideWith", "WITH x(n, name) AS (SELECT 5, 'five') INSERT INTO t SELECT * FROM x"},
    {"DeleteInsideCreateTrigger", "CREATE TRIGGER wipe AFTER INSERT ON t BEGIN DELETE FROM t; END"},
    {"DeleteReturning", "DELETE FROM t RETURNING n"},
    {"UpdateBehindAComment", "/* harmless */ UPDATE t SET n = 0"},
    {"Replace", "REPLACE INTO t VALUES (9, 'nine')"},
    {"DropTable", "DROP TABLE t"},
    {"CreateTable", "CREATE TABLE u(a)"},
    {"PragmaWrite", "PRAGMA user_version = 7"},
    {"LowerCase", "delete from t"},
    {"UpdateReturning", "UPDATE t SET n = n + 1 RETURNING n, name"},
    // The temporary database is the connection's own, but writing it is
    // writing: it is how a virtual table with a forged tokenizer is made.
    {"CreateTempTable", "CREATE TEMP TABLE scratch(a)"},
    {"CreateTempView", "CREATE TEMP VIEW v AS SELECT n FROM t"},
    {"CreateVirtualTableInTemp", "CREATE VIRTUAL TABLE temp.f USING fts3(tokenize=simple)"},
};

// WriteCaseName uses these values as indexes into its list of names, so a new way must be added in
// both places and in the same order.
enum class TRunHow { Open, ExecSQL, ExecuteDirect };

class ReadOnlyTest : public TDatabaseFixture,
                     public ::testing::WithParamInterface<std::tuple<TWriteCase, TRunHow>> {
 protected:
  void SetUp() override { Build(Script); }
};

TEST_P(ReadOnlyTest, SQLiteItselfRefusesTheWrite) {
  const auto& [Case, How] = GetParam();
  ASSERT_TRUE(Conn->ReadOnly());  // the default
  // Open and ExecSQL run this stored text; ExecuteDirect is given the same text itself and does
  // not use the query.
  Query->SQL()->SetText(Case.SQL);
  try {
    switch (How) {
      case TRunHow::Open: Query->Open(); break;
      case TRunHow::ExecSQL: Query->ExecSQL(); break;
      case TRunHow::ExecuteDirect: Conn->ExecuteDirect(Case.SQL); break;
    }
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_THAT(E.what(), HasSubstr("attempt to write a readonly database"));
    EXPECT_THAT(E.what(), HasSubstr(DatabasePath.string()));
  }
  EXPECT_FALSE(Query->Active());
  // The count shows an inserted or deleted row and the sum a changed one: adding 1 to each n would
  // give '3 9'.
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT count(*) || ' ' || sum(n) FROM t"), "3 6");
  // One entry stands for the table t, so nothing was created in the file and t was not dropped.
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT count(*) FROM sqlite_schema"), "1");
  EXPECT_EQ(QueryOne(DatabasePath, "PRAGMA user_version"), "0");
}

// Joins the name of the statement and the way it is run, as in Insert_ExecSQL, so that each pair
// has a name of its own.
std::string WriteCaseName(const ::testing::TestParamInfo<std::tuple<TWriteCase, TRunHow>>& Info) {
  static const char* const How[] = {"Open", "ExecSQL", "ExecuteDirect"};
  return std::string(std::get<0>(Info.param).Name) + "_" +
         How[static_cast<int>(std::get<1>(Info.param))];
}

// Runs each statement in each of the three ways: 14 statements give 42 tests.
INSTANTIATE_TEST_SUITE_P(Writes, ReadOnlyTest,
                         ::testing::Combine(::testing::ValuesIn(WriteCases),
                                            ::testing::Values(TRunHow::Open, TRunHow::ExecSQL,
                                                              TRunHow::ExecuteDirect)),
                         WriteCaseName);

TEST_F(SQLiteTest, AReadOnlyConnectionWritesNoOtherFileEither) {
  const auto Copy = Dir.Path() / "copy.db";
  const auto Other = Dir.Path() / "other.db";
  // The file exists and is a good database, so ATTACH cannot fail merely because there is nothing
  // to attach.
  CreateDatabase(Other, "CREATE TABLE o(a);");
  // Neither statement writes to the open database: VACUUM INTO reads it and writes a new file, and
  // ATTACH opens a second one. Opening the file read-only is therefore not enough to stop them.
  for (const std::string& SQL :
       {"VACUUM INTO '" + Copy.string() + "'", "ATTACH '" + Other.string() + "' AS o"}) {
    EXPECT_THROW(Conn->ExecuteDirect(SQL), EDatabaseError) << SQL;
  }
  EXPECT_FALSE(std::filesystem::exists(Copy));
  // A script stops at its first write, before running it.
  EXPECT_THROW(Conn->ExecuteDirect("SELECT 1; CREATE TEMP TABLE scratch(a);"), EDatabaseError);
  // This table lists the connection's temporary objects. A count of 0 shows that the CREATE was
  // refused before it ran and not reported afterwards.
  OpenSQL("SELECT count(*) AS c FROM temp.sqlite_schema");
  EXPECT_EQ(Query->FieldByName("c")->AsInteger(), 0);
}

TEST_F(SQLiteTest, AWritableConnectionWritesThroughExecSQLButOpenRefusesAWrite) {
  // Has to come before the first statement, as the fixture's connection is read-only by default.
  Conn->SetReadOnly(false);
  Query->SQL()->SetText("INSERT INTO t VALUES (:n, :name)");
  Query->ParamByName("n")->SetAsInteger(4);
  Query->ParamByName("name")->SetAsString("four");
  Query->ExecSQL();
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT name FROM t WHERE n = 4"), "four");
  // Open must not run a write only to complain afterwards that it had no rows.
  Query->SQL()->SetText("DELETE FROM t");
  EXPECT_THROW(Query->Open(), EDatabaseError);
  // Three rows from the script and the one inserted above: the DELETE was refused before it
  // touched any of them.
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT count(*) FROM t"), "4");
}

// --- SQL from outside ----------------------------------------------------------------
// A report form's SQL and its database file come from anyone: what SQLite's
// guidance for such input turns off stays off, on read-only and writable
// connections alike.

struct THostileCase {
  const char* Name;
  const char* SQL;
  const char* Message;  // what the refusal says
};

// The two limits are passed by a little: 16 MiB are 16 x 1,048,576 = 16,777,216 bytes and the blob
// asks for one more, while each + in the long sum puts one more level on the expression tree. The
// other cases are refused for what they call or set, whatever the size.
const THostileCase HostileCases[] = {
    // Registers a forged tokenizer pointer; a table using it jumps through it.
    {"Fts3TokenizerForgesAPointer", "SELECT fts3_tokenizer('simple', x'4141414141414141')",
     "not authorized to use function: fts3_tokenizer"},
    // Hands out the address of a function of the library.
    {"Fts3TokenizerTellsAnAddress", "SELECT hex(fts3_tokenizer('simple')) AS a",
     "not authorized to use function: fts3_tokenizer"},
    {"TrustedSchemaOn", "PRAGMA trusted_schema = ON", "not authorized"},
    {"WritableSchemaOn", "PRAGMA writable_schema = ON", "not authorized"},
    {"LoadExtension", "SELECT load_extension('libc.so.6')", "not authorized"},
    {"ValueLongerThan16MB", "SELECT length(zeroblob(16777217)) AS n", "string or blob too big"},
    {"ExpressionDeeperThan100",
     "SELECT 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"
     "+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"
     "+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1 AS n",
     "Expression tree is too large (maximum depth 100)"},
};

// The bool is the connection's ReadOnly, so each statement is tried on both kinds of connection.
class HostileSQLTest : public TDatabaseFixture,
                       public ::testing::WithParamInterface<std::tuple<THostileCase, bool>> {
 protected:
  void SetUp() override { Build(Script); }
};

TEST_P(HostileSQLTest, IsRefusedWithoutHarm) {
  const auto& [Case, ReadOnly] = GetParam();
  // Set before OpenSQL connects, so the refusal is tested under this mode from the start.
  Conn->SetReadOnly(ReadOnly);
  try {
    OpenSQL(Case.SQL);
    // If a statement does run, the failure shows the first value it returned.
    FAIL() << "no error; the query read " << Query->Fields()->Fields(0)->AsString();
  } catch (const EDatabaseError& E) {
    EXPECT_THAT(E.what(), HasSubstr(Case.Message));
  }
  // The tokenizer is still the library's own: a table that uses it works
  // (through a forged pointer it would crash).
  if (!ReadOnly) {
    // Done on writable connections only, because creating a temporary table counts as a write and
    // a read-only connection refuses it.
    EXPECT_NO_THROW(
        Conn->ExecuteDirect("CREATE VIRTUAL TABLE temp.f USING fts3(tokenize=simple);"
                            "INSERT INTO f VALUES ('boom')"));
  }
}

TEST_F(SQLiteTest, ABoundParameterIsNoWayAroundTheTokenizerSwitch) {
  // SQLite lets fts3_tokenizer() take a bound pointer even when it is switched off.
  Query->SQL()->SetText("SELECT fts3_tokenizer(:name, :pointer) AS p");
  // Both arguments arrive as bound text and not as literals, so the statement's own text gives no
  // sign of the values used.
  Query->ParamByName("name")->SetAsString("simple");
  Query->ParamByName("pointer")->SetAsString("AAAAAAAA");
  EXPECT_THROW(Query->Open(), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Refused, HostileSQLTest,
                         ::testing::Combine(::testing::ValuesIn(HostileCases), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) ? "_ReadOnly" : "_Writable");
                         });

TEST_F(SQLiteTest, AQueryPastItsTimeoutIsStoppedNamingIt) {
  // The recursion has no WHERE to end it and count(*) needs all rows before it gives one, so Open
  // cannot return by itself.
  const std::string Endless =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";
  Conn->SetQueryTimeout(std::chrono::milliseconds(200));
  // A steady clock is not moved when the system time is set, so the difference is the time really
  // spent.
  const auto Start = std::chrono::steady_clock::now();
  try {
    OpenSQL(Endless);
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    // The limit of 200 milliseconds is shown in seconds, as 0.2 s.
    EXPECT_THAT(E.what(), ::testing::StartsWith("Query1: cannot run the SQL: stopped after 0.2 s, "
                                                "the time limit of a query"));
  }
  // A wide bound that shows the run was stopped at all; how closely the 200 milliseconds are kept
  // depends on the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
  EXPECT_FALSE(Query->Active());
  // ExecuteDirect does not go through the query, so the limit has to be kept there as well.
  EXPECT_THROW(Conn->ExecuteDirect(Endless), EDatabaseError);
  // The limit is per run: a query that is quick runs, again and again.
  for (int I = 0; I < 3; ++I) {
    // Runs after two stopped statements: a limit that went on counting from those would stop these
    // quick ones too.
    OpenSQL("SELECT n FROM t");
    EXPECT_EQ(Query->RecordCount(), 3);
  }
}

// The rows of a query that is slow for each record add up to its time.
TEST_F(SQLiteTest, TheTimeoutCountsEveryStepOfARun) {
  // Joining t with itself four times gives 3 x 3 x 3 x 3 = 81 rows, each counting to a little over
  // 300,000, about 24 million steps in all. The use of t4.n ties the subquery to the row, so
  // SQLite cannot work it out once and use it again.
  Conn->SetQueryTimeout(std::chrono::milliseconds(300));
  // Each row counts to 300,000 (a correlated subquery runs for every row);
  // no single row takes the whole time.
  // Opening reads the first window of rows, so on a slow machine the limit may
  // already be reached there: the open belongs inside the expectation.
  EXPECT_THROW(
      {
        OpenSQL(
            "SELECT (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
            " WHERE x < 300000 + t4.n) SELECT count(*) FROM c) AS slow FROM t, t AS t2, t AS t3, t "
            "AS t4");
        while (!Query->Eof()) Query->Next();
      },
      EDatabaseError);
  // Running out of time closes the query like any other error, so it can be opened with new SQL
  // below.
  EXPECT_FALSE(Query->Active());
  // Endless rows, each one quick: a chart or band walking them stops too.
  OpenSQL("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
  // The rows have no end, so the loop can stop only through the exception.
  EXPECT_THAT(
      [&] {
        while (!Query->Eof()) Query->Next();
      },
      ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("the time limit of a query")));
}

// --- binding -----------------------------------------------------------------------

TEST_F(SQLiteTest, AHostileValueStaysAValue) {
  // Pasted into the SQL, the quote would close the string literal and the DROP would follow as a
  // statement. Bound, the whole text is one value to compare with.
  const std::string Hostile = "x'; DROP TABLE t; --";
  Query->SQL()->SetText("SELECT count(*) AS c FROM t WHERE name = :name");
  Query->ParamByName("name")->SetAsString(Hostile);
  Query->Open();
  // No name equals this text, so the count is 0, and the statement ran without an error.
  EXPECT_EQ(Query->FieldByName("c")->AsInteger(), 0);
  // Stored through a writable connection it comes back as it was.
  Conn->SetReadOnly(false);
  auto* Insert = NewQuery("Insert", "INSERT INTO t VALUES (:n, :name)");
  Insert->ParamByName("n")->SetAsInteger(99);
  Insert->ParamByName("name")->SetAsString(Hostile);
  Insert->ExecSQL();
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT name FROM t WHERE n = 99"), Hostile);
  // The three rows of the script and the new one, so the table is still there and the text was not
  // run.
  EXPECT_EQ(QueryOne(DatabasePath, "SELECT count(*) FROM t"), "4");
}

struct TBindCase {
  const char* Name;
  // Calls the setter under test on the parameter v.
  std::function<void(TParam*)> Assign;
  // What SQLite's typeof answers for the bound value.
  const char* SQLiteType;
  // The value read back through AsString. Null and the empty string both read as '', so it is the
  // type that tells these two cases apart.
  const char* Text;
};

// SQLite has no type for dates, so they are bound as text: a value at midnight gives the date
// alone, and one at 9:05 gives '2024-03-01 09:05:00'. 1 << 40 is 1099511627776, too large for 32
// bits, and 2.25 has an exact binary form, so its text shows no rounding.
const TBindCase BindCases[] = {
    {"Integer", [](TParam* P) { P->SetAsInteger(-7); }, "integer", "-7"},
    {"LargeInt", [](TParam* P) { P->SetAsLargeInt(1LL << 40); }, "integer", "1099511627776"},
    {"Float", [](TParam* P) { P->SetAsFloat(2.25); }, "real", "2.25"},
    {"String", [](TParam* P) { P->SetAsString("a:b 'c'"); }, "text", "a:b 'c'"},
    {"EmptyString", [](TParam* P) { P->SetAsString(""); }, "text", ""},
    {"Boolean", [](TParam* P) { P->SetAsBoolean(true); }, "integer", "1"},
    {"Date", [](TParam* P) { P->SetAsDateTime(EncodeDateTime(2024, 3, 1)); }, "text", "2024-03-01"},
    {"DateTime", [](TParam* P) { P->SetAsDateTime(EncodeDateTime(2024, 3, 1, 9, 5)); }, "text",
     "2024-03-01 09:05:00"},
    {"Null", [](TParam* P) { P->SetNull(); }, "null", ""},
    {"TypedText",
     [](TParam* P) {
       // The type is given before the text, so '42' is bound as an integer; without a type there
       // would be nothing to say it is a number.
       P->SetDataType(ftInteger);
       P->SetValueText("42");
     },
     "integer", "42"},
};

class BindTest : public TDatabaseFixture, public ::testing::WithParamInterface<TBindCase> {
 protected:
  void SetUp() override { Build(Script); }
};

TEST_P(BindTest, BindsTheValueWithItsType) {
  // The same name used twice is one parameter, so a single assignment serves both columns. typeof
  // looks at the value inside SQLite, before a field converts it.
  Query->SQL()->SetText("SELECT typeof(:v) AS kind, :v AS v");
  ASSERT_EQ(Query->ParamCount(), 1);
  GetParam().Assign(Query->ParamByName("v"));
  Query->Open();
  EXPECT_EQ(Query->FieldByName("kind")->AsString(), GetParam().SQLiteType);
  EXPECT_EQ(Query->FieldByName("v")->AsString(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Values, BindTest, ::testing::ValuesIn(BindCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SQLiteTest, ParamsFollowTheSQLAndKeepTheirValues) {
  Query->SQL()->SetText("SELECT n FROM t WHERE n >= :low AND n <= :high");
  ASSERT_EQ(Query->ParamCount(), 2);
  EXPECT_EQ(Query->Params()->Items(0)->Name(), "low");
  EXPECT_EQ(Query->Params()->Items(1)->Name(), "high");
  Query->ParamByName("low")->SetAsInteger(2);
  Query->ParamByName("high")->SetAsInteger(3);
  // The new text turns the order round, writes high in capitals and adds skip. The list follows
  // the new text and values are carried over by name: high with 3 comes first, then low with 2,
  // then skip without a value.
  Query->SQL()->SetText("SELECT n FROM t WHERE n <= :HIGH AND n >= :low AND name <> :skip");
  ASSERT_EQ(Query->ParamCount(), 3);
  EXPECT_EQ(Query->Params()->Items(0)->AsInteger(), 3);  // found case-insensitively
  EXPECT_EQ(Query->Params()->Items(1)->AsInteger(), 2);
  EXPECT_FALSE(Query->Params()->Items(2)->Bound());
  // The range 2 to 3 holds two rows; leaving out 'two' keeps the one with n = 3.
  Query->ParamByName("skip")->SetAsString("two");
  Query->Open();
  EXPECT_EQ(Query->RecordCount(), 1);
  EXPECT_EQ(Query->FieldByName("n")->AsInteger(), 3);
  // An unknown name throws instead of giving null, so a call can be chained to the result without
  // a check.
  EXPECT_THROW(Query->ParamByName("nope"), EDatabaseError);
}

TEST_F(SQLiteTest, ChangingTheSQLClosesTheQuery) {
  OpenSQL("SELECT n FROM t");
  // Changes the list of lines in place, so the query must notice this as well as a whole new text.
  // The lines are joined with a break between them, which keeps t and WHERE apart.
  Query->SQL()->Add("WHERE n > 1");
  EXPECT_FALSE(Query->Active());
  Query->Open();
  EXPECT_EQ(Query->RecordCount(), 2);
}

// --- paths and lifetime ----------------------------------------------------------------

TEST_F(SQLiteTest, ARelativeNameResolvesAgainstTheBaseDirectory) {
  Conn->SetDatabaseName("test.db");
  Conn->SetBaseDirectory(Dir.Path());
  EXPECT_EQ(Conn->DatabasePath(), DatabasePath);
  OpenSQL("SELECT n FROM t");
  EXPECT_TRUE(Conn->Connected());
  // The parts sub and .. cancel out, so DatabasePath gives the same plain path as before, although
  // the changed name has closed the connection.
  Conn->SetDatabaseName("sub/../test.db");
  EXPECT_FALSE(Conn->Connected());  // a new name closes the connection
  EXPECT_EQ(Conn->DatabasePath(), DatabasePath);
}

TEST_F(SQLiteTest, SetFormFileNameGivesEveryConnectionOfTheFormItsFolder) {
  auto* Nested = new TComponent(Owner.get());
  // Belongs to Nested and not directly to Owner, so the search for connections must go down
  // through the components they own.
  auto* Inner = new TSQLiteConnection(Nested);
  Conn->SetDatabaseName("test.db");
  Inner->SetDatabaseName("data/other.db");
  // The .. takes back reports, so the form's folder is Dir itself and both relative names are
  // resolved from there.
  SetFormFileName(Owner.get(), Dir.Path() / "reports" / ".." / "sales.dfm");
  EXPECT_EQ(Conn->DatabasePath(), DatabasePath);
  EXPECT_EQ(Inner->DatabasePath(), Dir.Path() / "data" / "other.db");
  Conn->SetDatabaseName(DatabasePath.string());  // an absolute name stays as it is
  EXPECT_EQ(Conn->DatabasePath(), DatabasePath);
}

TEST_F(SQLiteTest, OpeningAQueryConnectsAndDisconnectingClosesIt) {
  std::vector<std::string> Log;
  Conn->AfterConnect = TNotifyEvent([&](TObject*) { Log.push_back("connect"); });
  Conn->BeforeDisconnect = TNotifyEvent([&](TObject*) { Log.push_back("disconnect"); });
  Query->AfterClose = TDataSetNotifyEvent([&](TDataSet*) { Log.push_back("query closed"); });
  EXPECT_FALSE(Conn->Connected());
  OpenSQL("SELECT n FROM t");
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->DataSetCount(), 1);
  EXPECT_EQ(Conn->DataSets(0), Query);
  // Closes the open query along with the connection, as its statement cannot outlive the database
  // it runs on.
  Conn->SetConnected(false);
  EXPECT_FALSE(Query->Active());
  // The order is part of what is checked: BeforeDisconnect comes first, and the query reports its
  // close after it.
  EXPECT_THAT(Log, ::testing::ElementsAre("connect", "disconnect", "query closed"));
}

TEST_F(SQLiteTest, FreeingTheConnectionDetachesItsQueries) {
  OpenSQL("SELECT n FROM t");
  // Conn points to a freed object from here on, so the rest of the test asks only the query.
  Conn->Free();
  EXPECT_FALSE(Query->Active());
  // The query must drop its pointer when the connection goes; Open then fails with an error and
  // does not reach into freed memory.
  EXPECT_EQ(Query->Connection(), nullptr);
  EXPECT_THROW(Query->Open(), EDatabaseError);
}

TEST_F(SQLiteTest, FreeingAQueryLeavesTheConnection) {
  OpenSQL("SELECT n FROM t");
  Query->Free();
  // The freed query has taken itself off the connection's list, so the Close below does not try to
  // close an object that is gone.
  EXPECT_EQ(Conn->DataSetCount(), 0);
  Conn->Close();
}

TEST_F(SQLiteTest, PublishedPropertiesAndDefaults) {
  EXPECT_TRUE(IsPublishedProp(Conn, "DatabaseName"));
  // A property at its default is left out of a written form, which is why the default must match
  // the value a new connection has.
  EXPECT_TRUE(IsDefaultPropValue(Conn, GetPropInfo(Conn, "ReadOnly")));
  EXPECT_TRUE(IsDefaultPropValue(Conn, GetPropInfo(Conn, "Connected")));
  for (const char* Name : {"Connection", "SQL", "Params", "DataSource", "Active", "AfterScroll"})
    EXPECT_TRUE(IsPublishedProp(Query, Name)) << Name;
  // A reference to an object is set as a number holding its address, so 0 stands for no
  // connection.
  SetOrdProp(Query, "Connection", 0);
  EXPECT_EQ(Query->Connection(), nullptr);
}

}  // namespace
