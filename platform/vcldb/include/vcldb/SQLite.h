// SQLite, the embedded default database: a connection to a database file and
// a query over it.
//
// A read-only connection (the default) opens the file with SQLite's own
// read-only open, so no statement, however written, can change the database:
// SQLite itself refuses the write.
//
// Ownership: a connection does not own its queries. A connection that closes
// closes its queries first; one that is freed also detaches them. A query that
// is freed leaves its connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcldb/DB.h"

struct sqlite3;
struct sqlite3_stmt;
class TSQLiteQuery;

class TSQLiteConnection : public TComponent {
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

  // Opens the file; it must exist and be a database. EDatabaseError
  // "Conn1: cannot open database '/path/x.db': unable to open database file".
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
  // connection a write fails with SQLite's own error.
  void ExecuteDirect(const std::string& SQL);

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

  std::string FDatabaseName;
  std::filesystem::path FBaseDirectory;
  bool FReadOnly = true;
  bool FStreamedConnected = false;
  sqlite3* FHandle = nullptr;
  std::vector<TSQLiteQuery*> FQueries;
};

// Tells every connection that Root owns (directly or below) that Root came
// from FormFileName, so that relative database names resolve against that
// file's directory: for code that reads a form from memory, or moves one.
// Connections that are connected already stay as they are until reconnected.
void SetFormFileName(TComponent* Root, const std::filesystem::path& FormFileName);

class TSQLiteQuery : public TDataSet {
  VCL_DECLARE_CLASS(TSQLiteQuery, TDataSet)
 public:
  explicit TSQLiteQuery(TComponent* AOwner);
  ~TSQLiteQuery() override;

  // Published
  TSQLiteConnection* Connection() const { return FConnection; }
  void SetConnection(TSQLiteConnection* Value);  // closes the query first
  // One SQL statement. Changing it closes the query and re-reads Params.
  TStrings* SQL() const { return FSQL.get(); }
  void SetSQL(TStrings* Value);
  TParams* Params() const { return FParams.get(); }
  void SetParams(TParams* Value);
  // The master of a detail query: a parameter with no value of its own takes
  // the master's current field of the same name, and the query runs again
  // whenever the master moves or changes.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);  // EDatabaseError on a circular link

  int ParamCount() const { return FParams->Count(); }
  TParam* ParamByName(std::string_view Name) const { return FParams->ParamByName(Name); }
  // Runs a statement that returns no rows (on a writable connection).
  void ExecSQL();

  TDataSource* GetDataSource() const override { return DataSource(); }

 protected:
  void InternalOpen(std::vector<TFieldDef>& Defs) override;
  bool InternalFetch(TDBValue* Row) override;
  void InternalRewind() override;
  void InternalClose() noexcept override;
  std::int64_t InternalRecordCount() override;

 private:
  class TMasterLink;
  friend class TMasterLink;
  friend class TSQLiteConnection;

  enum class TPending : std::uint8_t { None, Row, Done };

  void SQLChanged();
  void MasterChanged();
  TSQLiteConnection* CheckConnection() const;
  sqlite3_stmt* PrepareStatement() const;
  void BindParams(sqlite3_stmt* Statement) const;
  TDBValue ParamValue(const char* StatementName) const;
  [[noreturn]] void SQLiteError(const std::string& What) const;
  [[noreturn]] void QueryError(const std::string& Message) const;

  TSQLiteConnection* FConnection = nullptr;
  std::unique_ptr<TStrings> FSQL;
  std::unique_ptr<TParams> FParams;
  std::unique_ptr<TMasterLink> FMasterLink;
  sqlite3_stmt* FStatement = nullptr;
  // InternalOpen steps to the first row to describe expression columns; the
  // first fetch then hands out that row (or the end) without stepping.
  TPending FPending = TPending::None;
};

// The unit's initialisation: registers the connection and query classes for
// form files.
namespace SQLite {
void Initialization();
}  // namespace SQLite
