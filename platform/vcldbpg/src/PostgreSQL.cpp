/*
 * Runs SQL with named parameters on a PostgreSQL server and hands the rows to the dataset layer as
 * typed values. The SQL is rewritten to numbered parameters, prepared as a cursor declaration,
 * executed inside the connection's transaction and read in batches, with the following batch
 * requested ahead. The connection and its queries share one libpq handle and the FFetching marker,
 * so a statement goes through Ready, which first takes in an outstanding answer. A failed
 * statement normally ends in Failed, which ends the transaction, closes the other queries and
 * yields the message.
 */
#include "vcldbpg/PostgreSQL.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "vcl/Filer.h"

namespace {

// The type OIDs of PostgreSQL's built-in types (pg_type.dat; fixed).
enum : Oid {
  BoolOid = 16,
  ByteaOid = 17,
  Int8Oid = 20,
  Int2Oid = 21,
  Int4Oid = 23,
  TextOid = 25,
  Float4Oid = 700,
  Float8Oid = 701,
  MoneyOid = 790,
  DateOid = 1082,
  TimeOid = 1083,
  TimestampOid = 1114,
  TimestampTzOid = 1184,
  NumericOid = 1700,
};

std::string Label(const TComponent* Component) {
  return Component->Name().empty() ? Component->ClassName() : Component->Name();
}

// Frees a result unless released.
struct TResult {
  PGresult* R = nullptr;
  explicit TResult(PGresult* Result) : R(Result) {}
  ~TResult() { PQclear(R); }
  // Copying is disabled because two holders of one PGresult would both clear it. PQclear accepts
  // null, so the destructor needs no test.
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
};

// Chooses the field type from the column's type OID. numeric becomes ftBCD rather than ftFloat,
// and ReadValue passes on its text, so 0.10 keeps its digits. A type not listed, such as uuid,
// arrives as text in a string field. A new case here needs one in ReadValue too, unless its field
// can read the server's text.
TFieldType FieldTypeOf(Oid Type) {
  switch (Type) {
    case BoolOid: return ftBoolean;
    case ByteaOid: return ftBlob;
    case Int8Oid: return ftLargeint;
    case Int2Oid: return ftSmallint;
    case Int4Oid: return ftInteger;
    case Float4Oid:
    case Float8Oid: return ftFloat;
    case NumericOid: return ftBCD;
    case MoneyOid: return ftCurrency;
    case DateOid: return ftDate;
    case TimeOid: return ftTime;
    case TimestampOid:
    case TimestampTzOid: return ftDateTime;
    default: return ftString;  // text, varchar, char and every other type as its text
  }
}

Oid OidOfFieldType(TFieldType Type) {
  switch (Type) {
    case ftSmallint: return Int2Oid;
    // int2 ends at 32767, so a word, which reaches 65535, is sent as int4.
    case ftInteger:
    case ftWord: return Int4Oid;
    case ftLargeint:
    case ftAutoInc: return Int8Oid;
    case ftBoolean: return BoolOid;
    case ftFloat: return Float8Oid;
    case ftBCD: return NumericOid;
    case ftDate: return DateOid;
    case ftTime: return TimeOid;
    case ftDateTime: return TimestampOid;
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftGraphic: return ByteaOid;
    // Text stays untyped: the server reads it as the SQL needs it (a date, a
    // number, text), as SQLite compares text with any column. So does an
    // amount, which may meet money (no operator takes money and a double)
    // or a numeric.
    default: return 0;
  }
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// bytea in the hex output format ("\x0102"), which the session asks for.
void DecodeBytea(const char* Text, int Length, std::string& Out) {
  Out.clear();
  // Text without the \x mark is kept byte for byte. With it, \x0102 has Length 6, reserves 2 bytes
  // and decodes the pairs 01 and 02.
  if (Length < 2 || Text[0] != '\\' || Text[1] != 'x') {
    Out.assign(Text, static_cast<std::size_t>(Length));
    return;
  }
  Out.reserve(static_cast<std::size_t>(Length - 2) / 2);
  for (int I = 2; I + 1 < Length; I += 2)
    Out.push_back(static_cast<char>(HexDigit(Text[I]) * 16 + HexDigit(Text[I + 1])));
}

// A timestamptz comes in the session's time zone with its offset
// ("2024-03-01 14:30:00+01", "0044-03-15 12:00:00+00:53:28 BC"); the
// platform's date-times have none. The era after it stays.
void WithoutOffset(const char* Text, std::size_t Length, std::string& Out) {
  const std::string_view S(Text, Length);
  // The search starts at 19, the length of 2024-03-01 14:30:00, so the hyphens of the date are not
  // taken for an offset. A shorter text such as infinity has no sign from there on and is copied
  // whole.
  const std::size_t Offset = S.find_first_of("+-", std::min<std::size_t>(Length, 19));
  if (Offset == std::string_view::npos) {
    Out.assign(S);
    return;
  }
  // In 0044-03-15 12:00:00+00:53:28 BC the offset starts at 19 and the next space is at 28, so the
  // first 19 characters are joined with the space and BC. Without an era End is Length and nothing
  // is appended.
  const std::size_t End = std::min(S.find(' ', Offset), Length);
  Out.assign(S.substr(0, Offset));
  Out.append(S.substr(End));
}

// money in the C locale's form the session asks for ("-$1,234.56"): the
// digits, the point and the sign are the amount.
double MoneyValue(const char* Text, std::size_t Length) {
  std::string Amount;
  for (std::size_t I = 0; I < Length; ++I)
    if ((Text[I] >= '0' && Text[I] <= '9') || Text[I] == '.' || Text[I] == '-') Amount += Text[I];
  // -$1,234.56 has become -1234.56 here. from_chars ignores the program's locale, so the point is
  // the decimal mark everywhere; text without digits leaves Value at 0.
  double Value = 0;
  std::from_chars(Amount.data(), Amount.data() + Amount.size(), Value);
  return Value;
}

// One column of a row, in text format as the server sends it.
void ReadValue(const PGresult* Batch, int Row, int Column, Oid Type, TDBValue& V) {
  // PQgetvalue returns an empty string for NULL as well, so the null test has to come before the
  // text is read.
  if (PQgetisnull(Batch, Row, Column)) {
    V.Kind = TDBValueKind::Null;
    return;
  }
  const char* Text = PQgetvalue(Batch, Row, Column);
  const int Length = PQgetlength(Batch, Row, Column);
  switch (Type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
      V.Kind = TDBValueKind::Integer;
      std::from_chars(Text, Text + Length, V.Integer);
      return;
    case Float4Oid:
    case Float8Oid: {
      V.Kind = TDBValueKind::Float;
      // from_chars reads "inf" and "nan" but not the sign-less "Infinity".
      const auto [Ptr, Ec] = std::from_chars(Text, Text + Length, V.Float);
      // strtod takes over when from_chars fails or stops before the end. It needs a terminating
      // zero, which libpq puts after each field value.
      if (Ec != std::errc() || Ptr != Text + Length) V.Float = std::strtod(Text, nullptr);
      return;
    }
    case BoolOid:
      V.Kind = TDBValueKind::Integer;
      V.Integer = Text[0] == 't' ? 1 : 0;
      return;
    case MoneyOid:
      V.Kind = TDBValueKind::Float;
      V.Float = MoneyValue(Text, static_cast<std::size_t>(Length));
      return;
    case ByteaOid:
      V.Kind = TDBValueKind::Blob;
      DecodeBytea(Text, Length, V.Text);
      return;
    case TimestampTzOid:
      V.Kind = TDBValueKind::Text;
      WithoutOffset(Text, static_cast<std::size_t>(Length), V.Text);
      return;
    default:  // numeric keeps its exact decimal text; text and the rest as sent
      V.Kind = TDBValueKind::Text;
      V.Text.assign(Text, static_cast<std::size_t>(Length));
      return;
  }
}

bool IsIdStart(unsigned char C) {
  // Bytes from 0x80 up count as letters, so a name in UTF-8 stays in one piece.
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || C >= 0x80;
}
bool IsIdChar(unsigned char C) { return IsIdStart(C) || (C >= '0' && C <= '9') || C == '$'; }

bool SameName(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// "line 2, column 8": a server's error position (characters from 1, in the
// text sent, which starts with Prefix bytes of its own) as a place in the SQL
// the user wrote; empty when it falls outside it.
std::string PlaceInSQL(const std::string& Original, const TPgSQL& SQL, std::string_view Sent,
                       std::size_t Prefix, long Position) {
  std::size_t Byte = 0;
  // Position counts characters while Sent is bytes, so continuation bytes are passed over.
  // Position 1 stops at byte 0; a position of 0 or past the end runs to Sent.size() and yields no
  // place.
  for (long Chars = 0; Byte < Sent.size(); ++Byte) {
    if ((static_cast<unsigned char>(Sent[Byte]) & 0xC0) == 0x80) continue;  // UTF-8 continuation
    if (++Chars == Position) break;
  }
  if (Byte < Prefix || Byte >= Sent.size()) return {};
  const std::size_t Offset = std::min(SQL.OriginalOffset(Byte - Prefix), Original.size());
  int Line = 1, Column = 1;
  for (std::size_t I = 0; I < Offset; ++I) {
    if (Original[I] == '\n') {
      ++Line;
      Column = 1;
    } else if ((static_cast<unsigned char>(Original[I]) & 0xC0) != 0x80) {
      ++Column;
    }
  }
  return fmt::format("line {}, column {}", Line, Column);
}

}  // namespace

// ---------------------------------------------------------------------------
// The :name syntax

std::size_t TPgSQL::OriginalOffset(std::size_t TextOffset) const {
  // Finds the last anchor at or before TextOffset and adds the distance from it, as text between
  // replacements is copied unchanged. a = :id AND b becomes a = $1 AND b with the anchors (4, 4)
  // and (6, 7); offset 7, the A of AND, uses the second and gives 7 + (7 - 6) = 8. The early break
  // relies on ascending anchors, the order in which ParsePgSQL appends them.
  std::size_t InText = 0, InOriginal = 0;
  for (const auto& [TextAt, OriginalAt] : Anchors) {
    if (TextAt > TextOffset) break;
    InText = TextAt;
    InOriginal = OriginalAt;
  }
  return InOriginal + (TextOffset - InText);
}

TPgSQL ParsePgSQL(std::string_view SQL) {
  TPgSQL Out;
  const std::size_t N = SQL.size();
  std::size_t I = 0, Copied = 0;
  auto SkipTo = [&](std::string_view Close, std::size_t From) {
    const auto End = SQL.find(Close, From);
    I = End == std::string_view::npos ? N : End + Close.size();
  };
  while (I < N) {
    const char C = SQL[I];
    // Identifiers may contain $, so a $ directly after a name character opens neither a
    // dollar-quoted string nor a positional parameter.
    const bool AfterWord = I > 0 && IsIdChar(static_cast<unsigned char>(SQL[I - 1]));
    if (C == '\'') {
      // E'...' takes backslash escapes; '' doubles a quote in both kinds.
      const bool Escapes = I > 0 && (SQL[I - 1] == 'E' || SQL[I - 1] == 'e') &&
                           !(I > 1 && IsIdChar(static_cast<unsigned char>(SQL[I - 2])));
      ++I;
      while (I < N) {
        if (Escapes && SQL[I] == '\\') {
          I += 2;
        } else if (SQL[I] == '\'') {
          if (I + 1 < N && SQL[I + 1] == '\'') {
            I += 2;
          } else {
            ++I;
            break;
          }
        } else {
          ++I;
        }
      }
    } else if (C == '"') {
      SkipTo("\"", I + 1);
      while (I < N && SQL[I] == '"') SkipTo("\"", I + 1);  // "" inside a name
    } else if (C == '-' && I + 1 < N && SQL[I + 1] == '-') {
      SkipTo("\n", I);
    } else if (C == '/' && I + 1 < N && SQL[I + 1] == '*') {
      int Depth = 0;
      while (I < N) {
        if (SQL.compare(I, 2, "/*") == 0) {
          ++Depth;
          I += 2;
        } else if (SQL.compare(I, 2, "*/") == 0) {
          I += 2;
          if (--Depth == 0) break;
        } else {
          ++I;
        }
      }
    } else if (C == '$' && !AfterWord) {
      std::size_t J = I + 1;
      if (J < N && SQL[J] >= '0' && SQL[J] <= '9') {
        // A tag cannot begin with a digit, so this is a positional parameter. The scan just
        // records it; InternalOpen and ExecSQL refuse the SQL on this flag.
        Out.HasPositional = true;
        I = J;
        continue;
      }
      while (J < N && IsIdChar(static_cast<unsigned char>(SQL[J])) && SQL[J] != '$') ++J;
      if (J < N && SQL[J] == '$') {
        // Tag includes both dollar signs, so a string opened with $fn$ closes at the next $fn$,
        // and a $$ inside it is plain text.
        const std::string_view Tag = SQL.substr(I, J - I + 1);
        SkipTo(Tag, J + 1);
      } else {
        ++I;
      }
    } else if (C == ':' && I + 1 < N && SQL[I + 1] == ':') {
      // Both colons are passed together; stepping over one would leave :int to be read as a
      // parameter.
      I += 2;  // a cast
    } else if (C == ':' && I + 1 < N && IsIdStart(static_cast<unsigned char>(SQL[I + 1]))) {
      const std::size_t Start = I;
      std::size_t J = I + 1;
      while (J < N && IsIdChar(static_cast<unsigned char>(SQL[J])) && SQL[J] != '$') ++J;
      const std::string_view Name = SQL.substr(Start + 1, J - Start - 1);
      std::size_t Number = 0;
      while (Number < Out.Names.size() && !SameName(Out.Names[Number], Name)) ++Number;
      if (Number == Out.Names.size()) Out.Names.emplace_back(Name);
      // Copies the source up to the colon and then writes the number. The two anchors mark where
      // the number begins and ends, because $1 and the name it replaces may differ in length,
      // which shifts the offsets behind them.
      Out.Text.append(SQL.substr(Copied, Start - Copied));
      Out.Anchors.emplace_back(Out.Text.size(), Start);
      Out.Text += "$" + std::to_string(Number + 1);
      Out.Anchors.emplace_back(Out.Text.size(), J);
      Copied = I = J;
    } else if (IsIdChar(static_cast<unsigned char>(C))) {
      while (I < N && IsIdChar(static_cast<unsigned char>(SQL[I]))) ++I;
    } else {
      ++I;
    }
  }
  Out.Text.append(SQL.substr(Copied));
  return Out;
}

// ---------------------------------------------------------------------------
// TPgConnection

VCL_IMPLEMENT_CLASS(TPgConnection) {
  Published.Property("ConnectionString", &TPgConnection::ConnectionString,
                     &TPgConnection::SetConnectionString);
  Published.Property("ReadOnly", &TPgConnection::ReadOnly, &TPgConnection::SetReadOnly).Default(true);
  Published
      .Property("StatementTimeout", &TPgConnection::StatementTimeout,
                &TPgConnection::SetStatementTimeout)
      .Default(0);
  Published.Property("Connected", &TPgConnection::Connected, &TPgConnection::SetConnected)
      .Default(false);
  Published.Field("AfterConnect", &TPgConnection::AfterConnect);
  Published.Field("BeforeDisconnect", &TPgConnection::BeforeDisconnect);
}

TPgConnection::TPgConnection(TComponent* AOwner) : TComponent(AOwner) {}

TPgConnection::~TPgConnection() {
  // Queries are closed while the handle still works and then detached, since they may outlive the
  // connection and would otherwise call RemoveQuery on a freed object.
  CloseQueries();
  for (TPgQuery* Query : FQueries) Query->FConnection = nullptr;
  FQueries.clear();
  Disconnect();
}

void TPgConnection::BeforeDestruction() {
  try {
    Close();
  } catch (...) {
    // A BeforeDisconnect or query handler failed; the destructor disconnects anyway.
  }
  TComponent::BeforeDestruction();
}

void TPgConnection::SetConnectionString(const std::string& Value) {
  if (Value == FConnectionString) return;
  char* Error = nullptr;
  // The string is parsed before anything changes, so a refused one leaves the connection open and
  // the former string in place. libpq allocates the options and the error text, which go back
  // through PQconninfoFree and PQfreemem.
  if (PQconninfoOption* Options = PQconninfoParse(Value.c_str(), &Error)) {
    bool HasPassword = false;
    for (const PQconninfoOption* O = Options; O->keyword; ++O)
      if ((std::strcmp(O->keyword, "password") == 0 || std::strcmp(O->keyword, "sslpassword") == 0) &&
          O->val && *O->val)
        HasPassword = true;
    PQconninfoFree(Options);
    if (HasPassword)
      throw EDatabaseError(Label(this) +
                           ": ConnectionString holds a password; a password is never stored "
                           "with a report: give it in PGPASSWORD, ~/.pgpass or a service file");
  } else {
    // A string libpq cannot read fails when the connection opens, with libpq's words.
    PQfreemem(Error);
  }
  // An open session was made with the old string, so it is closed before the string changes.
  // During loading the value is just stored, as SetConnected merely notes the wish to connect and
  // Loaded acts on it.
  if (!ComponentState().Contains(csLoading)) Close();
  FConnectionString = Value;
}

void TPgConnection::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  if (!ComponentState().Contains(csLoading)) Close();
  FReadOnly = Value;
}

void TPgConnection::SetStatementTimeout(int Value) {
  // Clamping comes before the comparison, so setting -5 on a connection that is at 0 changes
  // nothing and does not close it.
  Value = std::max(Value, 0);
  if (Value == FStatementTimeout) return;
  if (!ComponentState().Contains(csLoading)) Close();
  FStatementTimeout = Value;
}

void TPgConnection::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    // Properties arrive one after another from the form, so opening here could use a connection
    // string that has not been read yet.
    FStreamedConnected = Value;
    return;
  }
  if (Value)
    Open();
  else
    Close();
}

void TPgConnection::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  // This has to follow the inherited call, which reads the properties and may set the flag through
  // SetConnected.
  if (Reader->Options().HoldConnectionsClosed) FStreamedConnected = false;
}

void TPgConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    Open();
  }
}

std::string TPgConnection::ServerLabel() const {
  // The label of the last Open stays after Disconnect, so the error for a lost server can still
  // name it. Without one the string is parsed; PQconninfoParse reports what the string itself
  // holds, so a host taken from PGHOST shows as default.
  if (!FServerLabel.empty()) return FServerLabel;
  std::string Host, Port, Database;
  char* Error = nullptr;
  if (PQconninfoOption* Options = PQconninfoParse(FConnectionString.c_str(), &Error)) {
    for (const PQconninfoOption* O = Options; O->keyword; ++O) {
      const std::string_view Keyword = O->keyword;
      const char* Value = O->val ? O->val : "";
      if (Keyword == "host") Host = Value;
      if (Keyword == "port") Port = Value;
      if (Keyword == "dbname") Database = Value;
    }
    PQconninfoFree(Options);
  } else {
    PQfreemem(Error);
  }
  return fmt::format("server '{}' port {}, database '{}'", Host.empty() ? "default" : Host,
                     Port.empty() ? "default" : Port, Database.empty() ? "default" : Database);
}

void TPgConnection::DatabaseError(const std::string& Message) const {
  throw EDatabaseError(Label(this) + ": " + Message + " (" + ServerLabel() + ")");
}

namespace {

// libpq's messages end with a new line and may run over several lines.
std::string Tidy(std::string Message) {
  while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' ')) Message.pop_back();
  std::replace(Message.begin(), Message.end(), '\n', ' ');
  return Message;
}

}  // namespace

void TPgConnection::Open() {
  // CheckConnection and ExecuteDirect call Open whenever they need the server, so an open
  // connection has to return at once.
  if (FHandle) return;
  PGconn* Handle = PQconnectdb(FConnectionString.c_str());
  if (!Handle) throw EDatabaseError(Label(this) + ": cannot connect: out of memory");
  // A string libpq could not read leaves these unset: the label then says
  // what the string does.
  const char* Host = PQhost(Handle);
  const char* Port = PQport(Handle);
  const char* Database = PQdb(Handle);
  // The label is set before the status test, so that a failed attempt names the host and port
  // libpq tried.
  FServerLabel.clear();
  if (Host && Port && Database)
    FServerLabel = fmt::format("server '{}' port {}, database '{}'", Host, Port, Database);
  if (PQstatus(Handle) != CONNECTION_OK) {
    // The message belongs to the handle and is copied before PQfinish, which libpq requires even
    // after a failed attempt.
    const std::string Message = Tidy(PQerrorMessage(Handle));
    PQfinish(Handle);
    DatabaseError("cannot connect: " + Message);
  }
  // The session: values in the forms the fields read; a read-only connection
  // defaults to read-only transactions, a second guard beside its own.
  // The server checks every second that this side is still there, so that a
  // statement of a program that was killed or interrupted stops at once
  // rather than running to its end.
  std::string Setup =
      "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
      "SET extra_float_digits = 1; SET client_connection_check_interval = 1000; "
      "SET lc_monetary = 'C';";
  Setup += fmt::format(" SET statement_timeout = {};", FStatementTimeout);
  if (FReadOnly) Setup += " SET default_transaction_read_only = on;";
  // PQexec runs the list up to the first error and returns the last result, so one status covers
  // all the settings.
  const TResult R(PQexec(Handle, Setup.c_str()));
  if (PQresultStatus(R.R) != PGRES_COMMAND_OK) {
    const std::string Message = Tidy(PQerrorMessage(Handle));
    PQfinish(Handle);
    DatabaseError("cannot set up the session: " + Message);
  }
  // FHandle is set only after the setup has worked: until then Connected is false, and an
  // AfterConnect handler finds a session ready for use.
  FHandle = Handle;
  FCancel = PQgetCancel(Handle);
  FInTransaction = false;
  if (AfterConnect) AfterConnect(this);
}

void TPgConnection::Disconnect() noexcept {
  if (!FHandle) return;
  PQfreeCancel(FCancel);
  FCancel = nullptr;
  // A closing connection ends its transaction first: the writes of a
  // writable one are kept (as SQLite's would be), a read-only one has none.
  Ready();
  // Failed rolls a broken transaction back and clears FInTransaction, so such a transaction does
  // not reach this COMMIT.
  if (FInTransaction && PQstatus(FHandle) == CONNECTION_OK) PQclear(PQexec(FHandle, "COMMIT"));
  FInTransaction = false;
  PQfinish(FHandle);
  FHandle = nullptr;
}

void TPgConnection::Close() {
  if (!FHandle) return;
  if (BeforeDisconnect && !ComponentState().Contains(csDestroying)) BeforeDisconnect(this);
  // The first exception from a query is held until the server connection is down, so one failing
  // handler cannot keep the rest open. The loop goes by index and reads the size anew, because a
  // handler may remove queries from the list, which would invalidate iterators.
  std::exception_ptr First;
  for (std::size_t I = 0; I < FQueries.size(); ++I) {
    try {
      FQueries[I]->Close();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  CloseQueries();
  Disconnect();
  if (First) std::rethrow_exception(First);
}

void TPgConnection::CloseQueries() noexcept {
  for (TPgQuery* Query : FQueries)
    if (Query->Active()) Query->FailClosed();
}

void TPgConnection::Cancel() const noexcept {
  if (!FCancel) return;
  // PQcancel works from FCancel over a connection of its own and does not touch FHandle, which may
  // be busy. The error text is dropped, as this method reports nothing.
  char Error[256];
  PQcancel(FCancel, Error, sizeof Error);
}

void TPgConnection::BeginTransaction() {
  if (FInTransaction) return;
  const char* Begin = FReadOnly ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
  const TResult R(PQexec(Ready(), Begin));
  if (PQresultStatus(R.R) != PGRES_COMMAND_OK) DatabaseError("cannot begin: " + Failed(R.R, nullptr));
  // Set before the snapshot is imported, so that a refused snapshot makes Failed send ROLLBACK.
  // SET TRANSACTION SNAPSHOT has to precede the first query of the transaction, hence its place
  // right after BEGIN.
  FInTransaction = true;
  if (FSnapshot.empty() || !FReadOnly) return;
  // SET takes no bound parameters, so the id goes into the statement as an escaped literal, which
  // libpq allocates and PQfreemem releases.
  char* Quoted = PQescapeLiteral(FHandle, FSnapshot.c_str(), FSnapshot.size());
  const std::string Set = std::string("SET TRANSACTION SNAPSHOT ") + (Quoted ? Quoted : "''");
  PQfreemem(Quoted);
  const TResult S(PQexec(FHandle, Set.c_str()));
  if (PQresultStatus(S.R) != PGRES_COMMAND_OK)
    DatabaseError("cannot read in the snapshot '" + FSnapshot + "': " + Failed(S.R, nullptr));
}

std::string TPgConnection::ExportSnapshot() {
  if (!FReadOnly || !FHandle) return {};
  // Another session can import a snapshot only while the transaction that exported it is open, so
  // one is begun here if needed and left open.
  BeginTransaction();
  const TResult R(PQexec(Ready(), "SELECT pg_export_snapshot()"));
  if (PQresultStatus(R.R) != PGRES_TUPLES_OK)
    DatabaseError("cannot export the snapshot: " + Failed(R.R, nullptr));
  return PQgetvalue(R.R, 0, 0);
}

void TPgConnection::ImportSnapshot(const std::string& Id) {
  if (Id == FSnapshot) return;
  Close();
  FSnapshot = Id;
}

std::string TPgConnection::Failed(const pg_result* Result, const TPgQuery* Except) noexcept {
  // The message is taken first, since the ROLLBACK below would replace the handle's error text.
  // The result's primary message is preferred; the handle's text serves when there is no result or
  // it has no such field.
  std::string Message;
  if (const char* Primary = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr)
    Message = Primary;
  else
    Message = Tidy(PQerrorMessage(FHandle));
  if (Message.empty()) Message = "no answer from the server";
  const bool Lost = PQstatus(FHandle) != CONNECTION_OK;
  if (Lost) Message = "the connection to the server was lost: " + Message;
  if (Lost) {
    FInTransaction = false;  // nothing to roll back on a dead session
    Disconnect();
  } else if (FInTransaction) {
    PQclear(PQexec(Ready(), "ROLLBACK"));
    FInTransaction = false;
  }
  // The transaction is over: every cursor in it is gone.
  for (TPgQuery* Query : FQueries) {
    // Cursor names and batches fetched ahead are dropped for all queries, Except included, so that
    // no later close names a cursor the rollback has removed.
    Query->FCursor.clear();
    PQclear(std::exchange(Query->FNext, nullptr));
    if (Query != Except && Query->Active()) Query->FailClosed();
  }
  return Message;
}

void TPgConnection::CheckTransaction(const TPgQuery* Except) {
  // After a successful statement an open transaction reads as PQTRANS_INTRANS. The test needs the
  // answer to be fully in, because a fetch in flight would read as PQTRANS_ACTIVE and look like a
  // transaction that was ended.
  if (!FInTransaction || PQtransactionStatus(FHandle) == PQTRANS_INTRANS) return;
  // The SQL ended the transaction (COMMIT, ROLLBACK): the snapshot is gone and,
  // on a read-only connection, a later statement might run outside it.
  for (TPgQuery* Query : FQueries)
    if (Query != Except && Query->Active()) Query->FailClosed();
  // Cleared first, so that Disconnect sends no COMMIT for a transaction that is no longer there.
  FInTransaction = false;
  Disconnect();
  DatabaseError("the SQL ended the connection's transaction; the connection is closed");
}

void TPgConnection::ExecuteDirect(const std::string& SQL) {
  Open();
  // A writable connection begins nothing here: the server commits the script itself, unless a
  // query has already begun a transaction, and then the script's work is kept or undone with it.
  if (FReadOnly) BeginTransaction();
  const TResult R(PQexec(Ready(), SQL.c_str()));
  const ExecStatusType Status = PQresultStatus(R.R);
  if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK && Status != PGRES_EMPTY_QUERY)
    DatabaseError(Failed(R.R, nullptr));
  CheckTransaction(nullptr);
}

pg_conn* TPgConnection::Ready() noexcept {
  // The answer goes into its owner's FNext, where FetchBatch finds it later, so one query can run
  // a statement between two batches of another without losing rows. libpq takes no new command
  // until PQgetResult has returned null, so the remaining results are read and dropped.
  if (TPgQuery* Owner = std::exchange(FFetching, nullptr)) {
    PQclear(Owner->FNext);
    Owner->FNext = PQgetResult(FHandle);
    while (PGresult* More = PQgetResult(FHandle)) PQclear(More);
  }
  return FHandle;
}

std::string TPgConnection::NewName(const char* Prefix) {
  // The counter is not reset on a reconnect: the prefix q gives vyn_q1, then vyn_q2. InternalOpen
  // uses one name for both the prepared statement and its cursor.
  return fmt::format("vyn_{}{}", Prefix, ++FNames);
}

TPgQuery* TPgConnection::DataSets(int Index) const {
  if (Index < 0 || Index >= DataSetCount())
    throw EListError(fmt::format("Dataset index out of range ({}) in {}", Index, Label(this)));
  return FQueries[static_cast<std::size_t>(Index)];
}

void TPgConnection::AddQuery(TPgQuery* Query) { FQueries.push_back(Query); }
void TPgConnection::RemoveQuery(TPgQuery* Query) { std::erase(FQueries, Query); }

// ---------------------------------------------------------------------------
// TPgQuery

VCL_IMPLEMENT_CLASS(TPgQuery) {
  Published.Property("Connection", &TPgQuery::Connection, &TPgQuery::SetConnection);
  Published.Property("SQL", &TPgQuery::SQL, &TPgQuery::SetSQL);
  Published.Property("Params", &TPgQuery::Params, &TPgQuery::SetParams)
      .Stored(&TPgQuery::IsParamsStored);
  Published.Property("DataSource", &TPgQuery::DataSource, &TPgQuery::SetDataSource);
}

TPgQuery::TPgQuery(TComponent* AOwner) : TCustomQuery(AOwner) {}

TPgQuery::~TPgQuery() {
  LeaveMaster();
  // Freeing the cursor and the statement on the server needs FConnection, so the query leaves the
  // connection's list afterwards.
  InternalClose();
  if (FConnection) FConnection->RemoveQuery(this);
}

void TPgQuery::SetConnection(TPgConnection* Value) {
  if (Value == FConnection) return;
  // Closed while the old connection is still set, as the cursor and the prepared statement live in
  // its session.
  Close();
  if (FConnection) FConnection->RemoveQuery(this);
  FConnection = Value;
  if (FConnection) FConnection->AddQuery(this);
}

std::vector<std::string> TPgQuery::ParseParams(const std::string& SQL) {
  // Keeps the parse, so that BindParams, the statement sent and the error positions all use the
  // same numbering.
  FParsed = std::make_unique<TPgSQL>(ParsePgSQL(SQL));
  return FParsed->Names;
}

const TPgSQL& TPgQuery::Parsed() const {
  if (!FParsed) FParsed = std::make_unique<TPgSQL>(ParsePgSQL(SQL()->Text()));
  return *FParsed;
}

TPgConnection* TPgQuery::CheckConnection() const {
  if (!FConnection) DatabaseError("Connection is not set");
  FConnection->Open();
  return FConnection;
}

std::string TPgQuery::ErrorPlace() const {
  return FConnection ? " (" + FConnection->ServerLabel() + ")" : "";
}

void TPgQuery::Check(const pg_result* Result, int Expected, const std::string& What,
                     std::string_view Sent, std::size_t Prefix) {
  // Success is followed up as well, since a statement that worked may have ended the transaction.
  // On failure this query is passed as Except, so Failed closes the others and leaves this one to
  // its caller.
  if (PQresultStatus(Result) == static_cast<ExecStatusType>(Expected)) {
    FConnection->CheckTransaction(this);
    return;
  }
  std::string Place;
  if (const char* Position = PQresultErrorField(Result, PG_DIAG_STATEMENT_POSITION);
      Position && !Sent.empty())
    Place = PlaceInSQL(SQL()->Text(), Parsed(), Sent, Prefix, std::strtol(Position, nullptr, 10));
  std::string Message = What + ": " + FConnection->Failed(Result, this);
  if (!Place.empty()) Message += " (at " + Place + " of the SQL)";
  QueryError(Message);
}

TPgQuery::TBound TPgQuery::BindParams() const {
  const TPgSQL& SQL = Parsed();
  TBound B;
  const std::size_t Count = SQL.Names.size();
  B.Values.reserve(Count);
  // Text gets its full size up front because Pointers will point into its strings.
  B.Text.resize(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::string& Name = SQL.Names[I];
    const TDBValue V = ParamValue(Name);
    const TParam* Param = Params()->FindParam(Name);
    const TFieldType Declared = Param ? Param->DataType() : ftUnknown;
    Oid Type = OidOfFieldType(Declared);
    const bool Amount = Declared == ftCurrency;
    int Format = 0;
    switch (V.Kind) {
      case TDBValueKind::Null: break;
      case TDBValueKind::Integer:
        if (Type == BoolOid) {
          B.Text[I] = V.Integer != 0 ? "true" : "false";
        } else {
          B.Text[I] = std::to_string(V.Integer);
          // A declared type wins; an undeclared 42 is sent as the text 42 typed int8. A currency
          // amount stays untyped, so the server can fit it to money or numeric.
          if (Type == 0 && !Amount) Type = Int8Oid;
        }
        break;
      case TDBValueKind::Float:
        B.Text[I] = fmt::format("{}", V.Float);
        if (Type == 0 && !Amount) Type = Float8Oid;
        break;
      case TDBValueKind::Text:
        B.Text[I] = V.Text;  // untyped text: the server reads it as the SQL needs
        break;
      case TDBValueKind::Blob:
        B.Text[I] = V.Text;
        Type = ByteaOid;
        // Format 1 is libpq's binary form: the bytes go as they are and Lengths gives their
        // number, so zero bytes survive.
        Format = 1;
        break;
    }
    B.Types.push_back(Type);
    B.Formats.push_back(Format);
    B.Lengths.push_back(static_cast<int>(B.Text[I].size()));
    B.Values.push_back(V);
  }
  // A null value becomes a null pointer, which libpq sends as NULL, while an empty string keeps a
  // valid pointer and stays an empty string. The pointers remain good when B is returned, as
  // moving a vector leaves its elements in place.
  for (std::size_t I = 0; I < Count; ++I)
    B.Pointers.push_back(B.Values[I].IsNull() ? nullptr : B.Text[I].c_str());
  return B;
}

void TPgQuery::ReleaseBatch() noexcept {
  PQclear(FBatch);
  FBatch = nullptr;
  FBatchRow = 0;
  // An answer still on its way to this query is taken in before FNext is cleared; otherwise a
  // later Ready would store a stale batch there.
  if (FConnection && FConnection->FFetching == this) FConnection->Ready();
  PQclear(std::exchange(FNext, nullptr));
}

std::string TPgQuery::FetchStatement(int Rows) const {
  return fmt::format("FETCH {} FROM {}", Rows, FCursor);
}

void TPgQuery::SendFetch() noexcept {
  PGconn* Handle = FConnection->Ready();
  // If sending fails, FFetching stays null and FNext stays empty, so the next FetchBatch asks
  // again with PQexec and reports the error itself.
  if (PQsendQuery(Handle, FetchStatement(FFetchRows).c_str())) {
    FConnection->FFetching = this;
    FNextRows = FFetchRows;
  }
}

void TPgQuery::FetchBatch() {
  PQclear(std::exchange(FBatch, nullptr));
  FBatchRow = 0;
  if (FConnection->FFetching == this) FConnection->Ready();
  // Uses the answer fetched ahead if there is one and otherwise fetches now. Asked has to be the
  // size of that same request, as the end of the data is judged by it.
  PGresult* R = std::exchange(FNext, nullptr);
  int Asked = FNextRows;
  if (!R) {
    Asked = FFetchRows;
    R = PQexec(FConnection->Ready(), FetchStatement(Asked).c_str());
  }
  if (PQresultStatus(R) != PGRES_TUPLES_OK) {
    // FBatch has not taken R over yet, so the guard frees it when the error is raised.
    const TResult Guard(R);
    Check(R, PGRES_TUPLES_OK, "cannot read the records");
  }
  FBatch = R;
  const int Rows = PQntuples(R);
  // Fewer rows than asked means the cursor is at its end: 37 of 200 is the last batch, while 200
  // of 200 may not be. Past the return below Rows is at least 1, so the division by it is defined.
  FLastBatch = Rows < Asked;
  if (FLastBatch) return;
  // The next batch holds about BatchBytes, by the size of these rows.
  const std::size_t PerRow =
      std::max<std::size_t>(PQresultMemorySize(R) / static_cast<std::size_t>(Rows), 1);
  // A one-row batch of 8192 bytes gives 4194304 / 8192 = 512 rows next. If those take 102400
  // bytes, 200 a row, the quotient 20971 is cut to 4000; a row of 5 MB gives 0, which is raised to
  // 1.
  FFetchRows = static_cast<int>(
      std::clamp<std::size_t>(TPgConnection::BatchBytes / PerRow, 1, TPgConnection::MaxBatchRows));
  SendFetch();
}

void TPgQuery::StartCursor() {
  ReleaseBatch();
  PGconn* Handle = FConnection->Ready();
  // On a rerun the new cursor has the name of the old one, which therefore has to be closed first.
  if (!FCursor.empty()) {
    const TResult R(PQexec(Handle, ("CLOSE " + FCursor).c_str()));
    FCursor.clear();
    Check(R.R, PGRES_COMMAND_OK, "cannot run the SQL again");
  }
  // Values are read anew at each start, so a detail picks up the current master record while its
  // statement stays prepared.
  const TBound B = BindParams();
  const TResult R(PQexecPrepared(Handle, FStatement.c_str(), static_cast<int>(B.Pointers.size()),
                                 B.Pointers.data(), B.Lengths.data(), B.Formats.data(), 0));
  Check(R.R, PGRES_COMMAND_OK, "cannot run the SQL");
  FCursor = FStatement;  // the statement declares a cursor of its own name
  FetchBatch();
}

void TPgQuery::InternalOpen(std::vector<TFieldDef>& Defs) {
  TPgConnection* Conn = CheckConnection();
  const TPgSQL& SQL = Parsed();
  if (SQL.HasPositional) QueryError("the SQL has a parameter written $n; write parameters as :name");
  if (TCustomQuery::SQL()->Text().find_first_not_of(" \t\r\n;") == std::string::npos)
    QueryError("SQL holds no statement");
  // A cursor declared without HOLD exists only inside a transaction, so a writable connection
  // needs one here as well.
  Conn->BeginTransaction();
  // Only the types are used from this binding, to prepare the statement; StartCursor binds again
  // for the run.
  const TBound B = BindParams();
  const std::string Name = Conn->NewName("q");
  // The prefix is kept apart because Check needs its length to turn the server's error position
  // into a place in the user's SQL.
  const std::string Prefix = "DECLARE " + Name + " NO SCROLL CURSOR FOR ";
  const std::string Declare = Prefix + SQL.Text;
  {
    const TResult R(PQprepare(Conn->Ready(), Name.c_str(), Declare.c_str(),
                              static_cast<int>(B.Types.size()), B.Types.data()));
    Check(R.R, PGRES_COMMAND_OK, "SQL error", Declare, Prefix.size());
  }
  FStatement = Name;
  StartCursor();
  Defs.clear();
  FTypes.clear();
  // A batch without rows still carries the column names and types, so an empty result opens with
  // its fields.
  for (int I = 0; I < PQnfields(FBatch); ++I) {
    const Oid Type = PQftype(FBatch, I);
    FTypes.push_back(Type);
    Defs.push_back({PQfname(FBatch, I), FieldTypeOf(Type)});
  }
  if (Defs.empty()) QueryError("the SQL returns no records");
}

bool TPgQuery::InternalFetch(TDBValue* Row) {
  if (!FBatch) return false;
  if (FBatchRow >= PQntuples(FBatch)) {
    if (FLastBatch) return false;
    FetchBatch();
    // When the rows end exactly with a full batch, that batch does not look like the last and the
    // next one comes back empty. A single row fetched with FETCH 1 is such a case.
    if (PQntuples(FBatch) == 0) return false;
  }
  const int Columns = static_cast<int>(FTypes.size());
  for (int I = 0; I < Columns; ++I) ReadValue(FBatch, FBatchRow, I, FTypes[I], Row[I]);
  ++FBatchRow;
  return true;
}

void TPgQuery::InternalRewind() {
  ReleaseBatch();
  // A NO SCROLL cursor cannot go back, so rewinding runs the prepared statement again, which needs
  // the session it was prepared in.
  if (!FConnection || !FConnection->Handle() || FStatement.empty())
    QueryError("the connection was closed");
  StartCursor();
}

void TPgQuery::InternalClose() noexcept {
  ReleaseBatch();
  // Best effort: a failed transaction took the cursor with it, and a
  // statement left over goes with the session.
  if (FConnection && FConnection->Handle()) {
    PGconn* Handle = FConnection->Ready();
    // Outside a transaction the cursor no longer exists and a CLOSE would just fail. The prepared
    // statement outlives transactions, so it is released separately.
    if (!FCursor.empty() && FConnection->InTransaction())
      PQclear(PQexec(Handle, ("CLOSE " + FCursor).c_str()));
    if (!FStatement.empty()) PQclear(PQexec(Handle, ("DEALLOCATE " + FStatement).c_str()));
  }
  FCursor.clear();
  FStatement.clear();
  FTypes.clear();
}

// Counts with a statement of its own, so the cursor stays where it is.
std::int64_t TPgQuery::InternalRecordCount() {
  const std::string Prefix = "SELECT count(*) FROM (";
  // The new line ends a -- comment on the last line of the SQL, which would otherwise swallow the
  // closing bracket.
  const std::string Count = Prefix + Parsed().Text + "\n) AS vyn_counted";
  const TBound B = BindParams();
  const TResult R(PQexecParams(FConnection->Ready(), Count.c_str(), static_cast<int>(B.Types.size()),
                               B.Types.data(), B.Pointers.data(), B.Lengths.data(), B.Formats.data(),
                               0));
  Check(R.R, PGRES_TUPLES_OK, "cannot count the records", Count, Prefix.size());
  return std::strtoll(PQgetvalue(R.R, 0, 0), nullptr, 10);
}

void TPgQuery::ExecSQL() {
  Close();
  TPgConnection* Conn = CheckConnection();
  const TPgSQL& SQL = Parsed();
  if (SQL.HasPositional) QueryError("the SQL has a parameter written $n; write parameters as :name");
  if (Conn->ReadOnly()) Conn->BeginTransaction();
  const TBound B = BindParams();
  const TResult R(PQexecParams(Conn->Ready(), SQL.Text.c_str(), static_cast<int>(B.Types.size()),
                               B.Types.data(), B.Pointers.data(), B.Lengths.data(), B.Formats.data(),
                               0));
  const ExecStatusType Status = PQresultStatus(R.R);
  // Both results of a statement that worked are accepted, so INSERT with RETURNING passes and its
  // rows are dropped. The prefix is 0 because nothing precedes the SQL sent.
  Check(R.R, Status == PGRES_TUPLES_OK ? PGRES_TUPLES_OK : PGRES_COMMAND_OK, "cannot run the SQL",
        SQL.Text, 0);
}

void PostgreSQL::Initialization() {
  RegisterClasses({TPgConnection::ClassInfo(), TPgQuery::ClassInfo()});
}
