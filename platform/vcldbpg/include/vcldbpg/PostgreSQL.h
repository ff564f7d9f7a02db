// PostgreSQL, a database server: a connection through libpq and a query over
// it, behind the same TDataSet, fields, parameters and master-detail links as
// the SQLite datasets.
//
// Consistent and read-only by default: a read-only connection (the default)
// runs everything in one REPEATABLE READ READ ONLY transaction, begun with
// the first query and ended when the connection closes, so every page of a
// report sees one state of the data while others write. Its session also
// defaults to read-only transactions, and a statement that ends the
// transaction (COMMIT in the SQL) fails and closes the connection. Other
// processes can read in the same snapshot (ExportSnapshot, ImportSnapshot):
// vynreport's --jobs workers read in their parent's.
//
// Passwords never live in a form: a ConnectionString that holds one is
// refused; libpq takes them from PGPASSWORD, ~/.pgpass or a service file.
//
// Rows stream: each query is a cursor of the transaction, fetched in batches
// of about BatchBytes (at most MaxBatchRows rows), so any number of rows,
// narrow or wide (images), reads in flat memory and a master
// and its details read side by side on one connection. While a batch is
// read, the server already sends the next one (one fetch in flight per
// connection; any other statement first takes its answer in). Parameters are
// written :name, as for SQLite, sent as $1, $2... and always bound; a query
// prepares its statement when it opens, and a detail runs that prepared
// statement again for each master record.
//
// Any server error inside the transaction aborts it: the connection rolls it
// back and closes every query, so no transaction stays open. A connection
// that the server dropped closes itself.
//
// Ownership: a connection does not own its queries. A connection that closes
// closes its queries first; one that is freed also detaches them. A query
// that is freed leaves its connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcldb/DB.h"
#include "vcldb/FormData.h"
#include "vcldbpg/vcldbpg_export.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;
class TPgQuery;

// SQL with :name parameters as PostgreSQL reads it: $1, $2... in place of
// the names (one number per distinct name, case-insensitive), and what is
// needed to point a server's error position back into the original text.
// Casts (x::int), strings ('', E'', $tag$...$tag$), quoted identifiers and
// comments (nested /* */ too) hold no parameters. A $1 written in the SQL
// is refused by TPgQuery: its numbers are the query's own.
struct VCLDBPG_EXPORT TPgSQL {
  std::string Text;
  std::vector<std::string> Names;  // the name of $1, $2, ...
  bool HasPositional = false;      // the SQL has a $n of its own
  // (offset in Text, offset in the original) at every replacement.
  std::vector<std::pair<std::size_t, std::size_t>> Anchors;
  // The original's byte offset of Text's byte offset.
  std::size_t OriginalOffset(std::size_t TextOffset) const;
};
VCLDBPG_EXPORT TPgSQL ParsePgSQL(std::string_view SQL);

class VCLDBPG_EXPORT TPgConnection : public TComponent, public ISharedSnapshot {
  VCL_DECLARE_CLASS(TPgConnection, TComponent)
 public:
  // What a query fetches at once: rows up to about this many bytes (judged
  // by the batch before), and never more rows than this.
  static constexpr std::size_t BatchBytes = 4 << 20;
  static constexpr int MaxBatchRows = 4000;

  explicit TPgConnection(TComponent* AOwner);
  ~TPgConnection() override;
  void BeforeDestruction() override;

  // Published
  // A libpq URI ("postgresql://host/db?sslmode=require") or key-value string
  // ("host=/run/postgresql dbname=sales"); empty: libpq's defaults (PGHOST,
  // PGDATABASE...). EDatabaseError when it holds a password. Closes the
  // connection first.
  const std::string& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const std::string& Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);  // closes the connection first
  // The server's statement_timeout for this connection's session, in
  // milliseconds; 0 (the default): none. Closes the connection first.
  int StatementTimeout() const { return FStatementTimeout; }
  void SetStatementTimeout(int Value);
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool Value);
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;

  // EDatabaseError "Conn1: cannot connect (server '/tmp/x' port 5432,
  // database 'sales'): <libpq's message>".
  void Open();
  void Close();

  // Runs SQL statements that return nothing (a script, in the simple
  // protocol); on a read-only connection inside its read-only transaction,
  // where the server refuses every write.
  void ExecuteDirect(const std::string& SQL);

  // Asks the server to cancel the statement running now; the statement then
  // fails with the server's "canceling statement due to user request". Safe
  // to call from a signal handler (libpq's PQcancel is) and from another
  // thread; does nothing when not connected.
  void Cancel() const noexcept;

  // A read-only connection's snapshot (pg_export_snapshot), for another
  // process to read in while this one stays connected; empty for one that
  // may write or is not connected. EDatabaseError as for a query.
  std::string ExportSnapshot() override;
  // Each transaction from the next on reads in the snapshot Id (SET
  // TRANSACTION SNAPSHOT); a snapshot that is gone fails the first query,
  // in the server's words. Closes the connection first.
  void ImportSnapshot(const std::string& Id) override;

  // "server '/tmp/x' port 5432, database 'sales'": as the last connection
  // (or the connection string) says.
  std::string ServerLabel() const;
  int DataSetCount() const { return static_cast<int>(FQueries.size()); }
  TPgQuery* DataSets(int Index) const;
  pg_conn* Handle() const { return FHandle; }
  bool InTransaction() const { return FInTransaction; }

  // "Conn1: message (server ..., database ...)" as EDatabaseError.
  [[noreturn]] void DatabaseError(const std::string& Message) const;

 protected:
  void ReadState(TReader* Reader) override;
  void Loaded() override;

 private:
  friend class TPgQuery;
  void AddQuery(TPgQuery* Query);
  void RemoveQuery(TPgQuery* Query);
  void CloseQueries() noexcept;
  void Disconnect() noexcept;
  // Begins the connection's transaction unless one is open.
  void BeginTransaction();
  // After a statement that failed: rolls the transaction back (or, when the
  // server is gone, drops the connection) and closes every query but Except,
  // which the caller closes. Returns the message for the error.
  std::string Failed(const pg_result* Result, const TPgQuery* Except) noexcept;
  // A transaction that the SQL ended is an error on a read-only connection.
  void CheckTransaction(const TPgQuery* Except);
  // A new name for a statement or cursor of this session.
  std::string NewName(const char* Prefix);
  // The handle, once the fetch in flight (if any) has its answer: every
  // statement goes through it.
  pg_conn* Ready() noexcept;

  std::string FConnectionString;
  std::string FSnapshot;  // the snapshot to read in, empty when none
  bool FReadOnly = true;
  int FStatementTimeout = 0;
  bool FStreamedConnected = false;
  pg_conn* FHandle = nullptr;
  pg_cancel* FCancel = nullptr;
  bool FInTransaction = false;
  std::string FServerLabel;
  std::uint64_t FNames = 0;
  std::vector<TPgQuery*> FQueries;
  TPgQuery* FFetching = nullptr;  // whose fetch is in flight
};

class VCLDBPG_EXPORT TPgQuery : public TCustomQuery {
  VCL_DECLARE_CLASS(TPgQuery, TCustomQuery)
 public:
  explicit TPgQuery(TComponent* AOwner);
  ~TPgQuery() override;

  // Published: Connection, and SQL, Params and DataSource (TCustomQuery's,
  // as for TSQLiteQuery).
  TPgConnection* Connection() const { return FConnection; }
  void SetConnection(TPgConnection* Value);  // closes the query first

  // Runs a statement that returns no rows (a write needs ReadOnly = False).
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
  friend class TPgConnection;

  // The values of $1, $2... as libpq takes them.
  struct TBound {
    std::vector<TDBValue> Values;
    std::vector<std::string> Text;
    std::vector<const char*> Pointers;
    std::vector<int> Lengths;
    std::vector<int> Formats;
    std::vector<unsigned> Types;
  };

  TPgConnection* CheckConnection() const;
  const TPgSQL& Parsed() const;
  TBound BindParams() const;
  // Executes the prepared cursor and fetches the first batch.
  void StartCursor();
  void FetchBatch();
  // Asks for the batch after this one, to be read while this one is.
  void SendFetch() noexcept;
  std::string FetchStatement(int Rows) const;
  void ReleaseBatch() noexcept;
  // Fails on a result that is not Expected: the connection cleans up, the
  // error names this query, the server and the place in the SQL (Sent is
  // the statement sent, Prefix its bytes before the user's SQL).
  void Check(const pg_result* Result, int Expected, const std::string& What,
             std::string_view Sent = {}, std::size_t Prefix = 0);

  TPgConnection* FConnection = nullptr;
  mutable std::unique_ptr<TPgSQL> FParsed;
  std::string FStatement;        // the prepared DECLARE, empty when none
  std::string FCursor;           // the open cursor, empty when none
  std::vector<unsigned> FTypes;  // the columns' type OIDs
  pg_result* FBatch = nullptr;
  pg_result* FNext = nullptr;  // the answer to the fetch sent ahead
  int FNextRows = 0;           // the rows it asked for
  // The rows the next fetch asks for: one at first, as a row may hold
  // megabytes (a picture), then as many as BatchBytes holds.
  int FFetchRows = 1;
  int FBatchRow = 0;
  bool FLastBatch = false;
};

// The unit's initialisation: registers the connection and query classes for
// form files.
namespace PostgreSQL {
VCLDBPG_EXPORT void Initialization();
}  // namespace PostgreSQL
