// SQLite, the embedded default database: a connection to a database file and
// a query over it.
//
// A read-only connection (the default) opens the file with SQLite's own
// read-only open and refuses, before it runs, every statement that would
// write (to the file or to the connection's temporary database), so no
// statement, however written, changes anything.
//
// Every connection treats its SQL and its database file as untrusted, as
// SQLite's guidance for such input says: defensive mode on, the schema not
// trusted (no unsafe functions from views and triggers), no extensions, no
// fts3_tokenizer() (which takes and hands out raw pointers), cell size checks,
// and limits (values and rows up to 16 MB, SQL text up to 1 MB, 200 columns,
// expressions 100 deep, 100 compound SELECTs, 32 function arguments, 100
// parameters, LIKE patterns of 1000 bytes, no attached databases on a
// read-only connection). Only a regular file opens as a database: a FIFO
// would block SQLite's open for ever.
//
// Ownership: a connection does not own its queries. A connection that closes
// closes its queries first; one that is freed also detaches them. A query that
// is freed leaves its connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcldb/DB.h"
#include "vcldb/vcldb_export.h"

struct sqlite3;
struct sqlite3_stmt;
class TSQLiteQuery;

class VCLDB_EXPORT TSQLiteConnection : public TComponent {
  VCL_DECLARE_CLASS(TSQLiteConnection, TComponent)
 public:
  explicit TSQLiteConnection(TComponent* AOwner);
  ~TSQLiteConnection() override;
  void BeforeDestruction() override;

  // Published
  // The database file. A relative name resolves against BaseDirectory.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);  // closes the connection first
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);  // closes the connection first
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool Value);
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;

  // Opens the file; it must exist, be a regular file and be a database.
  // EDatabaseError "Conn1: cannot open database '/path/x.db': unable to open
  // database file (the file does not exist)", or "...: not a regular file (a
  // FIFO)".
  void Open();
  void Close();

  // Where a relative DatabaseName resolves: the directory of the form file
  // the connection was read from or, when empty, the working directory. A
  // connection read by a TReader whose SourceName is the path of an existing
  // file (as ReadComponentFile gives it) takes that file's directory itself;
  // for forms read from memory see SetFormFileName.
  const std::filesystem::path& BaseDirectory() const { return FBaseDirectory; }
  void SetBaseDirectory(const std::filesystem::path& Value);
  // The file the connection opens: DatabaseName resolved, made absolute.
  std::filesystem::path DatabasePath() const;

  // Runs SQL statements that return nothing (a script). On a read-only
  // connection a statement that would write fails before it runs.
  void ExecuteDirect(const std::string& SQL);

  // The time SQLite may spend on one run of a statement (all the steps of a
  // query from its opening or rewinding); past it the statement is
  // interrupted and fails naming the query. Zero (the default): no limit.
  std::chrono::milliseconds QueryTimeout() const { return FQueryTimeout; }
  void SetQueryTimeout(std::chrono::milliseconds Value);

  int DataSetCount() const { return static_cast<int>(FQueries.size()); }
  TSQLiteQuery* DataSets(int Index) const;
  sqlite3* Handle() const { return FHandle; }

  // "Conn1: message (database '/path/x.db')" as EDatabaseError.
  [[noreturn]] void DatabaseError(const std::string& Message) const;

 protected:
  void ReadState(TReader* Reader) override;
  void Loaded() override;

 private:
  friend class TSQLiteQuery;
  void AddQuery(TSQLiteQuery* Query);
  void RemoveQuery(TSQLiteQuery* Query);
  void CloseQueries() noexcept;
  void UpdateProgressHandler();
  static int ProgressHandler(void* Connection);
  // One sqlite3_step under the query timeout; Spent is the statement's run so far.
  int Step(sqlite3_stmt* Statement, std::chrono::steady_clock::duration& Spent);
  // The message for a step that failed with Rc.
  std::string StepFailure(int Rc) const;

  std::string FDatabaseName;
  std::filesystem::path FBaseDirectory;
  bool FReadOnly = true;
  bool FStreamedConnected = false;
  sqlite3* FHandle = nullptr;
  std::vector<TSQLiteQuery*> FQueries;
  std::chrono::milliseconds FQueryTimeout{0};
  std::chrono::steady_clock::time_point FDeadline{};  // of the step running now
};

// Tells every connection that Root owns (directly or below) that Root came
// from FormFileName, so that relative database names resolve against that
// file's directory: for code that reads a form from memory, or moves one.
// Connections that are connected already stay as they are until reconnected.
VCLDB_EXPORT void SetFormFileName(TComponent* Root, const std::filesystem::path& FormFileName);

class VCLDB_EXPORT TSQLiteQuery : public TCustomQuery {
  VCL_DECLARE_CLASS(TSQLiteQuery, TCustomQuery)
 public:
  explicit TSQLiteQuery(TComponent* AOwner);
  ~TSQLiteQuery() override;

  // Published: Connection, and SQL, Params and DataSource (TCustomQuery's).
  TSQLiteConnection* Connection() const { return FConnection; }
  void SetConnection(TSQLiteConnection* Value);  // closes the query first

  // Runs a statement that returns no rows (on a writable connection).
  void ExecSQL();

 protected:
  void InternalOpen(std::vector<TFieldDef>& Defs) override;
  bool InternalFetch(TDBValue* Row) override;
  void InternalRewind() override;
  void InternalClose() noexcept override;
  std::int64_t InternalRecordCount() override;
  std::vector<std::string> ParseParams(const std::string& SQL) override;
  std::string ErrorPlace() const override;

 private:
  friend class TSQLiteConnection;

  enum class TPending : std::uint8_t { None, Row, Done };

  TSQLiteConnection* CheckConnection() const;
  sqlite3_stmt* PrepareStatement() const;
  void BindParams(sqlite3_stmt* Statement) const;
  // The value of a parameter as the statement names it (":name").
  TDBValue StatementParamValue(const char* StatementName) const;
  [[noreturn]] void SQLiteError(const std::string& What) const;
  [[noreturn]] void StepError(const std::string& What, int Rc) const;

  TSQLiteConnection* FConnection = nullptr;
  sqlite3_stmt* FStatement = nullptr;
  // InternalOpen steps to the first row to describe expression columns; the
  // first fetch then hands out that row (or the end) without stepping.
  TPending FPending = TPending::None;
  // SQLite's time on the current run of FStatement, for the query timeout.
  std::chrono::steady_clock::duration FSpent{};
};

// The unit's initialisation: registers the connection and query classes for
// form files.
namespace SQLite {
VCLDB_EXPORT void Initialization();
}  // namespace SQLite
