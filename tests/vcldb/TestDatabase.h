// Small databases that tests build from SQL text in a folder of their own.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "vcldb/SQLite.h"

namespace vcldb_test {

// A fresh folder under the system's temporary folder, removed afterwards.
using TTempDir = repchart_test::TScratchDir;

// Creates the database file Path by running Script with the SQLite API itself.
inline void CreateDatabase(const std::filesystem::path& Path, const std::string& Script) {
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* Error = nullptr;
  // A scratch file: no journal and no syncing keep the tests fast.
  sqlite3_exec(Db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
  const int Rc = sqlite3_exec(Db, Script.c_str(), nullptr, nullptr, &Error);
  const std::string Message = Error ? Error : "";
  sqlite3_free(Error);
  sqlite3_close(Db);
  ASSERT_EQ(Rc, SQLITE_OK) << Message;
}

// Runs a query on the file with SQLite directly (to check what is stored).
inline std::string QueryOne(const std::filesystem::path& Path, const std::string& SQL) {
  sqlite3* Db = nullptr;
  sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* Statement = nullptr;
  std::string Result = "<error>";
  if (sqlite3_prepare_v2(Db, SQL.c_str(), -1, &Statement, nullptr) == SQLITE_OK &&
      sqlite3_step(Statement) == SQLITE_ROW) {
    const auto* Text = sqlite3_column_text(Statement, 0);
    Result = Text ? reinterpret_cast<const char*>(Text) : "<null>";
  }
  sqlite3_finalize(Statement);
  sqlite3_close(Db);
  return Result;
}

// An owner with a read-only connection Conn1 and a query Query1 over a
// database built from Script.
class TDatabaseFixture : public ::testing::Test {
 protected:
  void Build(const std::string& Script) {
    DatabasePath = Dir.Path() / "test.db";
    CreateDatabase(DatabasePath, Script);
    Owner = MakeOwned<TComponent>(nullptr);
    Conn = new TSQLiteConnection(Owner.get());
    Conn->SetName("Conn1");
    Conn->SetDatabaseName(DatabasePath.string());
    Query = NewQuery("Query1");
  }
  TSQLiteQuery* NewQuery(const std::string& Name, const std::string& SQL = {}) {
    auto* Q = new TSQLiteQuery(Owner.get());
    Q->SetName(Name);
    Q->SetConnection(Conn);
    if (!SQL.empty()) Q->SQL()->SetText(SQL);
    return Q;
  }
  void OpenSQL(const std::string& SQL) {
    Query->Close();
    Query->SQL()->SetText(SQL);
    Query->Open();
  }

  TTempDir Dir;
  std::filesystem::path DatabasePath;
  TOwned<TComponent> Owner;
  TSQLiteConnection* Conn = nullptr;
  TSQLiteQuery* Query = nullptr;
};

// A table t(n) holding 1..Count.
inline std::string NumbersScript(int Count) {
  return "CREATE TABLE t(n INTEGER);"
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
         std::to_string(Count) + ") INSERT INTO t SELECT x FROM c;";
}

}  // namespace vcldb_test
