/*
 * Applies run-time settings to a form's components and then opens its queries. ApplyDataSettings
 * sets targets, read-only mode, time limits, snapshots and parameters in that order, and
 * OpenFormData afterwards opens the queries that are still closed. Connections and queries of
 * other packages are recognised by their published properties, so their classes need not be known
 * here. A setting that matches nothing in the form raises EDataSettingsError, and changes made
 * before it stay in place.
 */
#include "vcldb/FormData.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "Values.h"
#include "vcl/TypInfo.h"
#include "vcldb/SQLite.h"

using namespace vcldb_detail;

namespace {

// Sees only the components Root owns directly; those owned by a nested component are not visited.
// The pointers are borrowed from the form.
template <class T>
std::vector<T*> ComponentsOf(TComponent* Root) {
  std::vector<T*> Found;
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (auto* C = dynamic_cast<T*>(Root->Components(I))) Found.push_back(C);
  return Found;
}

// A number's digits after its sign start with 0 and go on: a code, not a count.
bool HasLeadingZero(std::string_view Text) {
  if (!Text.empty() && Text.front() == '-') Text.remove_prefix(1);
  // "007" and "-012" match; "0", "-0" and "0.5" do not, because a digit must follow the zero.
  return Text.size() > 1 && Text[0] == '0' && Text[1] >= '0' && Text[1] <= '9';
}

// A connection of another package: it publishes its target as ConnectionString.
bool IsServerConnection(const TComponent* C) {
  // TSQLiteConnection publishes DatabaseName instead, so it does not match and is handled
  // separately.
  return GetPropInfo(C, "ConnectionString") && GetPropInfo(C, "ReadOnly");
}

// A query: a dataset with a connection (of any package).
std::vector<TDataSet*> QueriesOf(TComponent* Root) {
  std::vector<TDataSet*> Found;
  for (TDataSet* Data : ComponentsOf<TDataSet>(Root))
    if (GetPropInfo(Data, "Connection")) Found.push_back(Data);
  return Found;
}

TParams* ParamsOf(const TDataSet* Query) {
  return GetPropInfo(Query, "Params") ? dynamic_cast<TParams*>(GetObjectProp(Query, "Params"))
                                      : nullptr;
}

void ApplyConnection(TComponent* Root, const std::string& Name, const std::string& Target) {
  TComponent* C = Root->FindComponent(Name);
  if (auto* Lite = dynamic_cast<TSQLiteConnection*>(C)) {
    // A relative target counts from the working directory. Made absolute here, it is not resolved
    // against the form's directory later by DatabasePath.
    Lite->SetDatabaseName(std::filesystem::absolute(Target).string());
    return;
  }
  if (!C || !IsServerConnection(C))
    throw EDataSettingsError(
        fmt::format("--connection {}: the form has no connection named '{}'", Name, Name));
  try {
    SetStrProp(C, "ConnectionString", Target);
  } catch (const EDatabaseError& E) {
    throw EDataSettingsError(fmt::format("--connection {}: {}", Name, E.Message()));
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ExportSnapshots(TComponent* Root) {
  std::vector<std::pair<std::string, std::string>> Found;
  // An empty id means the connection has nothing to share, and it is left out of the result.
  for (TComponent* C : ComponentsOf<TComponent>(Root))
    if (auto* Shared = dynamic_cast<ISharedSnapshot*>(C))
      if (std::string Id = Shared->ExportSnapshot(); !Id.empty())
        Found.emplace_back(C->Name(), std::move(Id));
  return Found;
}

void SetParamText(TParam* Param, const std::string& Text) {
  // A declared type decides the conversion; a text that does not fit it raises EConvertError,
  // which ApplyDataSettings reports under the parameter's name.
  if (Param->DataType() != ftUnknown) {
    Param->SetValueText(Text);
    return;
  }
  const char* Begin = Text.data();
  const char* End = Begin + Text.size();
  // Without a declared type the text decides, and a number must use up all of it: "42" becomes an
  // integer, "4.5" a float, "12abc" and "007" stay strings. 9223372036854775808 overflows the
  // integer and becomes a float.
  if (!Text.empty() && !HasLeadingZero(Text)) {
    std::int64_t Integer = 0;
    if (auto [Ptr, Ec] = std::from_chars(Begin, End, Integer); Ec == std::errc() && Ptr == End) {
      Param->SetAsLargeInt(Integer);
      return;
    }
    double Real = 0;
    // from_chars also accepts "inf" and "nan"; the isfinite test keeps those words as strings.
    if (auto [Ptr, Ec] = std::from_chars(Begin, End, Real);
        Ec == std::errc() && Ptr == End && std::isfinite(Real)) {
      Param->SetAsFloat(Real);
      return;
    }
  }
  Param->SetAsString(Text);
}

void ApplyDataSettings(TComponent* Root, const TDataSettings& Settings) {
  const std::vector<TSQLiteConnection*> Connections = ComponentsOf<TSQLiteConnection>(Root);
  if (Settings.Database) {
    if (Connections.empty()) throw EDataSettingsError("--db: the form has no database connection");
    const std::string Absolute = std::filesystem::absolute(*Settings.Database).string();
    for (TSQLiteConnection* Connection : Connections) Connection->SetDatabaseName(Absolute);
  }
  // Runs after --db, so a connection named here overrides the common database.
  for (const auto& [Name, Target] : Settings.Connections) ApplyConnection(Root, Name, Target);
  for (TComponent* Connection : ComponentsOf<TComponent>(Root)) {
    if (!IsServerConnection(Connection)) continue;
    if (!Settings.AllowWrites && GetOrdProp(Connection, "ReadOnly") == 0) {
      if (Settings.Warn)
        Settings.Warn(ComponentLabel(Connection) +
                      ": ReadOnly = False in the form, but writes are not allowed: the "
                      "connection opens read-only (--allow-writes lets it write)");
      SetOrdProp(Connection, "ReadOnly", 1);
    }
    // A zero timeout leaves the form's own StatementTimeout alone, while for SQLite connections
    // below it switches the limit off.
    if (Settings.QueryTimeout.count() > 0 && GetPropInfo(Connection, "StatementTimeout"))
      SetOrdProp(Connection, "StatementTimeout", Settings.QueryTimeout.count());
  }
  for (TSQLiteConnection* Connection : Connections) {
    if (!Settings.AllowWrites && !Connection->ReadOnly()) {
      if (Settings.Warn)
        Settings.Warn(ComponentLabel(Connection) +
                      ": ReadOnly = False in the form, but writes are not allowed: the "
                      "database opens read-only (--allow-writes lets it write)");
      // Changing ReadOnly closes an open connection together with its queries, so this has to come
      // before OpenFormData.
      Connection->SetReadOnly(true);
    }
    Connection->SetQueryTimeout(Settings.QueryTimeout);
  }

  for (const auto& [Name, Id] : Settings.Snapshots) {
    auto* Shared = dynamic_cast<ISharedSnapshot*>(Root->FindComponent(Name));
    // The cast gives null both for a missing component and for one that cannot share snapshots, so
    // both get this error.
    if (!Shared)
      throw EDataSettingsError(
          fmt::format("snapshot for {}: the form has no connection named '{}'", Name, Name));
    Shared->ImportSnapshot(Id);
  }

  // Values are bound to the queries' parameters, never put into their SQL.
  const std::vector<TDataSet*> Queries = QueriesOf(Root);
  for (const auto& [Name, Value] : Settings.Params) {
    int Filled = 0;
    for (TDataSet* Query : Queries) {
      TParams* Params = ParamsOf(Query);
      TParam* Param = Params ? Params->FindParam(Name) : nullptr;
      if (!Param) continue;
      // Closed before its value changes, so that OpenFormData, which skips active queries, runs it
      // with the new value.
      Query->Close();
      try {
        SetParamText(Param, Value);
      } catch (const EConvertError& E) {
        throw EDataSettingsError(fmt::format("--param {}={}: {}", Name, Value, E.Message()));
      }
      // One name may fill parameters in several queries; only a name found in none is an error.
      ++Filled;
    }
    if (Filled == 0)
      throw EDataSettingsError(
          fmt::format("--param {}: no query of the form has a parameter ':{}'", Name, Name));
  }
}

void OpenFormData(TComponent* Root,
                  const std::function<void(TDataSet*, const std::exception&)>& OnError) {
  const std::vector<TDataSet*> Queries = QueriesOf(Root);
  // Queries without a data source open first, because a detail takes parameter values from its
  // master's current record. With an inactive master those values would be null.
  for (bool Details : {false, true})
    for (TDataSet* Query : Queries) {
      if ((Query->GetDataSource() != nullptr) != Details || Query->Active()) continue;
      // Without a handler the first failure ends the loop and leaves the later queries closed;
      // with one, each failure is reported and the rest still open.
      if (!OnError) {
        Query->Open();
        continue;
      }
      try {
        Query->Open();
      } catch (const std::exception& E) {
        OnError(Query, E);
      }
    }
}
