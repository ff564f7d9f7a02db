#include "vcldb/SQLite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "Values.h"
#include "vcl/Filer.h"

using namespace vcldb_detail;

namespace {

// Finalizes a statement unless released: statements never outlive an error.
struct TStatementGuard {
  sqlite3_stmt* Statement = nullptr;
  ~TStatementGuard() { sqlite3_finalize(Statement); }
  sqlite3_stmt* Release() { return std::exchange(Statement, nullptr); }
};

bool Contains(const std::string& Upper, const char* Part) {
  return Upper.find(Part) != std::string::npos;
}

// The field type of a declared column type, by SQLite's affinity rules with
// the platform's date and Boolean types picked out first.
TFieldType TypeOfDeclared(const char* Declared) {
  const std::string T = UpperCase(Declared);
  if (Contains(T, "BOOL")) return ftBoolean;
  if (Contains(T, "DATETIME") || Contains(T, "TIMESTAMP")) return ftDateTime;
  if (Contains(T, "DATE")) return ftDate;
  if (Contains(T, "TIME")) return ftTime;
  if (Contains(T, "BIGINT") || Contains(T, "INT8")) return ftLargeint;
  if (Contains(T, "INT")) return ftInteger;
  if (Contains(T, "CHAR") || Contains(T, "CLOB") || Contains(T, "TEXT")) return ftString;
  if (Contains(T, "BLOB")) return ftBlob;
  if (Contains(T, "MONEY") || Contains(T, "CURRENCY")) return ftCurrency;
  return ftFloat;  // REAL, DOUBLE, FLOAT, NUMERIC, DECIMAL, anything else numeric
}

// An expression column has no declared type: its first value decides.
TFieldType TypeOfValue(sqlite3_stmt* Statement, int Column, bool HaveRow) {
  if (!HaveRow) return ftString;
  switch (sqlite3_column_type(Statement, Column)) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
  }
}

// One call into the statement per column; the value accessors are cheap.
// Text keeps its string's capacity from row to row, so a walk allocates
// nothing once the window is warm.
void ReadColumn(sqlite3_stmt* Statement, int Column, TDBValue& V) {
  sqlite3_value* Value = sqlite3_column_value(Statement, Column);
  switch (sqlite3_value_type(Value)) {
    case SQLITE_INTEGER:
      V.Kind = TDBValueKind::Integer;
      V.Integer = sqlite3_value_int64(Value);
      break;
    case SQLITE_FLOAT:
      V.Kind = TDBValueKind::Float;
      V.Float = sqlite3_value_double(Value);
      break;
    case SQLITE_TEXT: {
      V.Kind = TDBValueKind::Text;
      const auto* Text = reinterpret_cast<const char*>(sqlite3_value_text(Value));
      V.Text.assign(Text ? Text : "", static_cast<std::size_t>(sqlite3_value_bytes(Value)));
      break;
    }
    case SQLITE_BLOB: {
      V.Kind = TDBValueKind::Blob;
      const auto* Bytes = static_cast<const char*>(sqlite3_value_blob(Value));
      V.Text.assign(Bytes ? Bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(Value)));
      break;
    }
    default: V.Kind = TDBValueKind::Null; break;
  }
}

// True when Text holds nothing but white space and comments.
bool OnlyCommentsLeft(const char* Text) {
  const std::string_view S(Text);
  std::size_t I = 0;
  while (I < S.size()) {
    if (std::isspace(static_cast<unsigned char>(S[I])) || S[I] == ';') {
      ++I;
    } else if (S.compare(I, 2, "--") == 0) {
      while (I < S.size() && S[I] != '\n') ++I;
    } else if (S.compare(I, 2, "/*") == 0) {
      const auto End = S.find("*/", I + 2);
      if (End == std::string_view::npos) return true;
      I = End + 2;
    } else {
      return false;
    }
  }
  return true;
}

// What kind of file Status describes, when it is not a regular file.
const char* KindOfFile(const struct stat& Status) {
  return S_ISDIR(Status.st_mode)    ? "a directory"
         : S_ISFIFO(Status.st_mode) ? "a FIFO"
         : S_ISCHR(Status.st_mode)  ? "a character device"
         : S_ISBLK(Status.st_mode)  ? "a block device"
         : S_ISSOCK(Status.st_mode) ? "a socket"
                                    : "not a file";
}

// Why Path cannot be a database, before SQLite opens it; empty when it can.
// SQLite's open blocks on a FIFO until a writer comes (the database's, or
// the journal's or write-ahead log's beside it, which it opens too), and it
// reports a loop of symbolic links as a missing file.
std::string DatabaseFileProblem(const std::string& Path) {
  struct stat Status {};
  if (stat(Path.c_str(), &Status) != 0) {
    if (errno == ENOENT) return "unable to open database file (the file does not exist)";
    if (errno == ELOOP) return "too many levels of symbolic links (a loop of symbolic links)";
    return std::strerror(errno);
  }
  if (!S_ISREG(Status.st_mode)) return std::string("not a regular file (") + KindOfFile(Status) + ")";
  for (const char* Suffix : {"-journal", "-wal", "-shm"}) {
    const std::string Beside = Path + Suffix;
    if (stat(Beside.c_str(), &Status) != 0) {
      if (errno == ELOOP) return Beside + " beside it is a loop of symbolic links";
    } else if (!S_ISREG(Status.st_mode)) {
      return Beside + " beside it is not a regular file (" + KindOfFile(Status) + ")";
    }
  }
  return {};
}

// Limits for SQL and database files from outside (SQLite's guidance, loosened
// only as far as real reports need).
constexpr std::pair<int, int> Limits[] = {
    {SQLITE_LIMIT_LENGTH, 16 << 20},     {SQLITE_LIMIT_SQL_LENGTH, 1 << 20},
    {SQLITE_LIMIT_COLUMN, 200},          {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 100}, {SQLITE_LIMIT_VDBE_OP, 100000},
    {SQLITE_LIMIT_FUNCTION_ARG, 32},     {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 100}, {SQLITE_LIMIT_TRIGGER_DEPTH, 10},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// Pragmas that would undo the hardening when given a value.
bool IsHardeningPragma(const char* Name) {
  for (const char* P : {"trusted_schema", "writable_schema", "cell_size_check", "mmap_size"})
    if (sqlite3_stricmp(Name, P) == 0) return true;
  return false;
}

// fts3_tokenizer() registers and returns raw pointers: the configuration
// switch leaves it open to bound parameters, so it is refused outright.
int Authorize(void*, int Action, const char* Third, const char* Fourth, const char*, const char*) {
  if (Action == SQLITE_FUNCTION && Fourth && sqlite3_stricmp(Fourth, "fts3_tokenizer") == 0)
    return SQLITE_DENY;
  if (Action == SQLITE_PRAGMA && Third && Fourth && IsHardeningPragma(Third)) return SQLITE_DENY;
  return SQLITE_OK;
}

void Harden(sqlite3* Db, bool ReadOnly) {
  sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  for (const auto& [Limit, Value] : Limits) sqlite3_limit(Db, Limit, Value);
  // A read-only open protects this file, but ATTACH and VACUUM INTO would
  // still write other files: with no database to attach, neither can.
  if (ReadOnly) sqlite3_limit(Db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_exec(Db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
  sqlite3_set_authorizer(Db, Authorize, nullptr);
}

const char* const ReadOnlyRefusal =
    "attempt to write a readonly database (the connection is read-only)";

}  // namespace

// ---------------------------------------------------------------------------
// TSQLiteConnection

VCL_IMPLEMENT_CLASS(TSQLiteConnection) {
  Published.Property("DatabaseName", &TSQLiteConnection::DatabaseName,
                     &TSQLiteConnection::SetDatabaseName);
  Published.Property("ReadOnly", &TSQLiteConnection::ReadOnly, &TSQLiteConnection::SetReadOnly)
      .Default(true);
  Published.Property("Connected", &TSQLiteConnection::Connected, &TSQLiteConnection::SetConnected)
      .Default(false);
  Published.Field("AfterConnect", &TSQLiteConnection::AfterConnect);
  Published.Field("BeforeDisconnect", &TSQLiteConnection::BeforeDisconnect);
}

TSQLiteConnection::TSQLiteConnection(TComponent* AOwner) : TComponent(AOwner) {}

TSQLiteConnection::~TSQLiteConnection() {
  CloseQueries();
  for (TSQLiteQuery* Query : FQueries) Query->FConnection = nullptr;
  FQueries.clear();
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
}

void TSQLiteConnection::BeforeDestruction() {
  try {
    Close();
  } catch (...) {
    // A BeforeDisconnect or query handler failed; the connection closes
    // anyway in the destructor.
  }
  TComponent::BeforeDestruction();
}

void TSQLiteConnection::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  if (!ComponentState().Contains(csLoading)) Close();
  FDatabaseName = Value;
}

void TSQLiteConnection::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  if (!ComponentState().Contains(csLoading)) Close();
  FReadOnly = Value;
}

void TSQLiteConnection::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedConnected = Value;
    return;
  }
  if (Value)
    Open();
  else
    Close();
}

void TSQLiteConnection::ReadState(TReader* Reader) {
  // A relative DatabaseName in a form file means beside the form file.
  std::error_code Ec;
  const std::filesystem::path Source(Reader->SourceName());
  if (!Source.empty() && std::filesystem::is_regular_file(Source, Ec))
    FBaseDirectory = std::filesystem::absolute(Source).lexically_normal().parent_path();
  TComponent::ReadState(Reader);
  if (Reader->Options().HoldConnectionsClosed) FStreamedConnected = false;
}

void TSQLiteConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    Open();
  }
}

void TSQLiteConnection::SetBaseDirectory(const std::filesystem::path& Value) {
  FBaseDirectory = Value;
}

std::filesystem::path TSQLiteConnection::DatabasePath() const {
  std::filesystem::path Path(FDatabaseName);
  if (Path.is_relative() && !FBaseDirectory.empty()) Path = FBaseDirectory / Path;
  // Absolute, so that SQLite never takes the name for a "file:" URI.
  return std::filesystem::absolute(Path).lexically_normal();
}

void TSQLiteConnection::DatabaseError(const std::string& Message) const {
  throw EDatabaseError(ComponentLabel(this) + ": " + Message + " (database '" +
                       DatabasePath().string() + "')");
}

void TSQLiteConnection::Open() {
  if (FHandle) return;
  if (FDatabaseName.empty()) throw EDatabaseError(ComponentLabel(this) + ": DatabaseName is empty");
  const std::string Path = DatabasePath().string();
  auto Refuse = [&](const std::string& Problem) {
    throw EDatabaseError(ComponentLabel(this) + ": cannot open database '" + Path + "': " + Problem);
  };
  if (std::string Problem = DatabaseFileProblem(Path); !Problem.empty()) Refuse(Problem);
  const int Flags = (FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_PRIVATECACHE;
  sqlite3* Db = nullptr;
  int Rc = sqlite3_open_v2(Path.c_str(), &Db, Flags, nullptr);
  std::string Problem;
  if (Rc != SQLITE_OK) {
    Problem = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(Rc);
  } else {
    sqlite3_extended_result_codes(Db, 1);
    sqlite3_busy_timeout(Db, 2000);
    Harden(Db, FReadOnly);
    // A report reads its rows forward once and the system caches the file:
    // SQLite's own cache (2 MiB by default) would only keep every page read,
    // so a long report's heap grew with its rows. A few pages hold the
    // b-tree paths in use. A writable connection keeps the default, so that a
    // large transaction does not spill to the file early.
    if (FReadOnly) sqlite3_exec(Db, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
    // SQLite reads the file lazily; read the schema now so that a file that
    // is not a database fails here, not in the first query.
    Rc = sqlite3_exec(Db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (Rc != SQLITE_OK) Problem = sqlite3_errmsg(Db);
  }
  if (Rc != SQLITE_OK) {
    sqlite3_close_v2(Db);
    Refuse(Problem);
  }
  FHandle = Db;
  UpdateProgressHandler();
  if (AfterConnect) AfterConnect(this);
}

void TSQLiteConnection::SetQueryTimeout(std::chrono::milliseconds Value) {
  FQueryTimeout = std::max(Value, std::chrono::milliseconds(0));
  UpdateProgressHandler();
}

void TSQLiteConnection::UpdateProgressHandler() {
  if (!FHandle) return;
  // Every thousand virtual machine steps: often enough to stop within
  // milliseconds, rarely enough to cost nothing measurable.
  if (FQueryTimeout.count() > 0)
    sqlite3_progress_handler(FHandle, 1000, &TSQLiteConnection::ProgressHandler, this);
  else
    sqlite3_progress_handler(FHandle, 0, nullptr, nullptr);
}

int TSQLiteConnection::ProgressHandler(void* Connection) {
  const auto* Self = static_cast<const TSQLiteConnection*>(Connection);
  return Self->FDeadline != std::chrono::steady_clock::time_point{} &&
         std::chrono::steady_clock::now() > Self->FDeadline;
}

int TSQLiteConnection::Step(sqlite3_stmt* Statement, std::chrono::steady_clock::duration& Spent) {
  if (FQueryTimeout.count() <= 0) return sqlite3_step(Statement);
  // Steps too short for the progress handler to see add up all the same.
  if (Spent >= FQueryTimeout) return SQLITE_INTERRUPT;
  const auto Start = std::chrono::steady_clock::now();
  FDeadline = Start + (FQueryTimeout - Spent);
  const int Rc = sqlite3_step(Statement);
  FDeadline = {};
  Spent += std::chrono::steady_clock::now() - Start;
  return Rc;
}

std::string TSQLiteConnection::StepFailure(int Rc) const {
  if ((Rc & 0xFF) == SQLITE_INTERRUPT && FQueryTimeout.count() > 0)
    return fmt::format("stopped after {} s, the time limit of a query",
                       FormatDouble(static_cast<double>(FQueryTimeout.count()) / 1000.0));
  return sqlite3_errmsg(FHandle);
}

void TSQLiteConnection::Close() {
  if (!FHandle) return;
  // While the owner is being freed, the handler's object may be gone already.
  if (BeforeDisconnect && !ComponentState().Contains(csDestroying)) BeforeDisconnect(this);
  // Every query closes, even when one of their handlers fails; the first
  // failure is reported once the file is closed.
  std::exception_ptr First;
  for (std::size_t I = 0; I < FQueries.size(); ++I) {
    try {
      FQueries[I]->Close();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  CloseQueries();
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
  if (First) std::rethrow_exception(First);
}

void TSQLiteConnection::CloseQueries() noexcept {
  for (TSQLiteQuery* Query : FQueries) {
    if (!Query->Active()) continue;
    Query->FailClosed();
  }
}

void TSQLiteConnection::ExecuteDirect(const std::string& SQL) {
  Open();
  if (SQL.size() > static_cast<std::size_t>(INT_MAX)) DatabaseError("the SQL text is too long");
  const char* Next = SQL.c_str();
  const char* const End = Next + SQL.size();
  while (Next < End) {
    TStatementGuard Guard;
    const char* Tail = nullptr;
    if (sqlite3_prepare_v2(FHandle, Next, static_cast<int>(End - Next), &Guard.Statement, &Tail) !=
        SQLITE_OK)
      DatabaseError(sqlite3_errmsg(FHandle));
    Next = Tail ? Tail : End;
    if (!Guard.Statement) continue;  // white space or a comment
    if (FReadOnly && !sqlite3_stmt_readonly(Guard.Statement)) DatabaseError(ReadOnlyRefusal);
    std::chrono::steady_clock::duration Spent{};
    int Rc;
    while ((Rc = Step(Guard.Statement, Spent)) == SQLITE_ROW) {
    }
    if (Rc != SQLITE_DONE) DatabaseError(StepFailure(Rc));
  }
}

TSQLiteQuery* TSQLiteConnection::DataSets(int Index) const {
  if (Index < 0 || Index >= DataSetCount())
    throw EListError(
        fmt::format("Dataset index out of range ({}) in {}", Index, ComponentLabel(this)));
  return FQueries[static_cast<std::size_t>(Index)];
}

void TSQLiteConnection::AddQuery(TSQLiteQuery* Query) { FQueries.push_back(Query); }
void TSQLiteConnection::RemoveQuery(TSQLiteQuery* Query) { std::erase(FQueries, Query); }

void SetFormFileName(TComponent* Root, const std::filesystem::path& FormFileName) {
  if (!Root) return;
  const std::filesystem::path Directory =
      std::filesystem::absolute(FormFileName).lexically_normal().parent_path();
  std::vector<TComponent*> Pending{Root};
  while (!Pending.empty()) {
    TComponent* Component = Pending.back();
    Pending.pop_back();
    if (auto* Connection = dynamic_cast<TSQLiteConnection*>(Component))
      Connection->SetBaseDirectory(Directory);
    for (int I = 0; I < Component->ComponentCount(); ++I) Pending.push_back(Component->Components(I));
  }
}

// ---------------------------------------------------------------------------
// TSQLiteQuery

VCL_IMPLEMENT_CLASS(TSQLiteQuery) {
  Published.Property("Connection", &TSQLiteQuery::Connection, &TSQLiteQuery::SetConnection);
  Published.Property("SQL", &TSQLiteQuery::SQL, &TSQLiteQuery::SetSQL);
  Published.Property("Params", &TSQLiteQuery::Params, &TSQLiteQuery::SetParams)
      .Stored(&TSQLiteQuery::IsParamsStored);
  Published.Property("DataSource", &TSQLiteQuery::DataSource, &TSQLiteQuery::SetDataSource);
}

TSQLiteQuery::TSQLiteQuery(TComponent* AOwner) : TCustomQuery(AOwner) {}

TSQLiteQuery::~TSQLiteQuery() {
  // Leave the master before anything else goes, so that it cannot call in.
  LeaveMaster();
  InternalClose();
  if (FConnection) FConnection->RemoveQuery(this);
}

void TSQLiteQuery::SetConnection(TSQLiteConnection* Value) {
  if (Value == FConnection) return;
  Close();
  if (FConnection) FConnection->RemoveQuery(this);
  FConnection = Value;
  if (FConnection) FConnection->AddQuery(this);
}

std::vector<std::string> TSQLiteQuery::ParseParams(const std::string& SQL) {
  return ParseSQLParams(SQL);
}

TSQLiteConnection* TSQLiteQuery::CheckConnection() const {
  if (!FConnection) DatabaseError("Connection is not set");
  FConnection->Open();
  return FConnection;
}

std::string TSQLiteQuery::ErrorPlace() const {
  return FConnection ? " (database '" + FConnection->DatabasePath().string() + "')" : "";
}

void TSQLiteQuery::SQLiteError(const std::string& What) const {
  QueryError(What + ": " + sqlite3_errmsg(FConnection->Handle()));
}

void TSQLiteQuery::StepError(const std::string& What, int Rc) const {
  QueryError(What + ": " + FConnection->StepFailure(Rc));
}

sqlite3_stmt* TSQLiteQuery::PrepareStatement() const {
  const std::string Text = SQL()->Text();
  TStatementGuard Guard;
  const char* Tail = nullptr;
  if (sqlite3_prepare_v3(FConnection->Handle(), Text.c_str(), static_cast<int>(Text.size()),
                         SQLITE_PREPARE_PERSISTENT, &Guard.Statement, &Tail) != SQLITE_OK)
    SQLiteError("SQL error");
  if (!Guard.Statement) QueryError("SQL holds no statement");
  // A second statement would be silently ignored: refuse it instead.
  if (Tail && !OnlyCommentsLeft(Tail)) QueryError("SQL holds more than one statement");
  // Refused before it runs: stepped, it would have written already.
  if (FConnection->ReadOnly() && !sqlite3_stmt_readonly(Guard.Statement))
    QueryError(std::string("cannot run the SQL: ") + ReadOnlyRefusal);
  return Guard.Release();
}

TDBValue TSQLiteQuery::StatementParamValue(const char* StatementName) const {
  if (!StatementName) QueryError("unnamed parameter '?' in the SQL; name each parameter (:name)");
  if (StatementName[0] != ':')
    QueryError(std::string("parameter '") + StatementName + "' must be written as :name");
  return ParamValue(StatementName + 1);
}

void TSQLiteQuery::BindParams(sqlite3_stmt* Statement) const {
  sqlite3_clear_bindings(Statement);
  const int Count = sqlite3_bind_parameter_count(Statement);
  for (int I = 1; I <= Count; ++I) {
    const TDBValue V = StatementParamValue(sqlite3_bind_parameter_name(Statement, I));
    int Rc = SQLITE_OK;
    switch (V.Kind) {
      case TDBValueKind::Null: Rc = sqlite3_bind_null(Statement, I); break;
      case TDBValueKind::Integer: Rc = sqlite3_bind_int64(Statement, I, V.Integer); break;
      case TDBValueKind::Float: Rc = sqlite3_bind_double(Statement, I, V.Float); break;
      case TDBValueKind::Text:
        Rc = sqlite3_bind_text64(Statement, I, V.Text.data(), V.Text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      case TDBValueKind::Blob:
        Rc = sqlite3_bind_blob64(Statement, I, V.Text.data(), V.Text.size(), SQLITE_TRANSIENT);
        break;
    }
    if (Rc != SQLITE_OK) SQLiteError("cannot bind parameter " + std::to_string(I));
  }
}

void TSQLiteQuery::InternalOpen(std::vector<TFieldDef>& Defs) {
  TSQLiteConnection* Conn = CheckConnection();
  TStatementGuard Guard;
  Guard.Statement = PrepareStatement();
  sqlite3_stmt* Statement = Guard.Statement;
  const int Columns = sqlite3_column_count(Statement);
  // On a writable connection a statement without columns would change the
  // database before Open could refuse it.
  if (Columns == 0 && !Conn->ReadOnly())
    QueryError("the SQL returns no records; run it with ExecSQL");
  BindParams(Statement);
  FSpent = {};
  const int Rc = Conn->Step(Statement, FSpent);
  if (Rc != SQLITE_ROW && Rc != SQLITE_DONE) StepError("cannot run the SQL", Rc);
  if (Columns == 0) QueryError("the SQL returns no records");
  const bool HaveRow = Rc == SQLITE_ROW;
  Defs.clear();
  for (int I = 0; I < Columns; ++I) {
    const char* Name = sqlite3_column_name(Statement, I);
    const char* Declared = sqlite3_column_decltype(Statement, I);
    // A column without a declared type holds anything: its first value decides.
    Defs.push_back({Name ? Name : "", Declared && *Declared ? TypeOfDeclared(Declared)
                                                            : TypeOfValue(Statement, I, HaveRow)});
  }
  FStatement = Guard.Release();
  FPending = HaveRow ? TPending::Row : TPending::Done;
}

bool TSQLiteQuery::InternalFetch(TDBValue* Row) {
  if (FPending == TPending::Done) return false;
  if (FPending == TPending::None) {
    const int Rc = FConnection->Step(FStatement, FSpent);
    if (Rc == SQLITE_DONE) {
      FPending = TPending::Done;
      return false;
    }
    if (Rc != SQLITE_ROW) StepError("cannot read the next record", Rc);
  }
  FPending = TPending::None;
  const int Columns = FieldCount();
  for (int I = 0; I < Columns; ++I) ReadColumn(FStatement, I, Row[I]);
  return true;
}

void TSQLiteQuery::InternalRewind() {
  sqlite3_reset(FStatement);
  FPending = TPending::None;
  FSpent = {};
  BindParams(FStatement);
}

void TSQLiteQuery::InternalClose() noexcept {
  sqlite3_finalize(FStatement);
  FStatement = nullptr;
  FPending = TPending::None;
}

// Counts with a statement of its own, so the cursor stays where it is.
std::int64_t TSQLiteQuery::InternalRecordCount() {
  TStatementGuard Guard;
  Guard.Statement = PrepareStatement();
  BindParams(Guard.Statement);
  std::int64_t Count = 0;
  std::chrono::steady_clock::duration Spent{};
  for (;;) {
    const int Rc = FConnection->Step(Guard.Statement, Spent);
    if (Rc == SQLITE_DONE) break;
    if (Rc != SQLITE_ROW) StepError("cannot count the records", Rc);
    ++Count;
  }
  return Count;
}

void TSQLiteQuery::ExecSQL() {
  Close();
  CheckConnection();
  TStatementGuard Guard;
  Guard.Statement = PrepareStatement();
  BindParams(Guard.Statement);
  std::chrono::steady_clock::duration Spent{};
  for (;;) {
    const int Rc = FConnection->Step(Guard.Statement, Spent);
    if (Rc == SQLITE_DONE) break;
    if (Rc != SQLITE_ROW) StepError("cannot run the SQL", Rc);
  }
}

void SQLite::Initialization() {
  RegisterClasses({TSQLiteConnection::ClassInfo(), TSQLiteQuery::ClassInfo()});
}
