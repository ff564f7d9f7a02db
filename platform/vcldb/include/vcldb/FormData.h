// Pointing a form at its data before anything opens: what the tools do with
// --db, --connection, --param, --allow-writes and --timeout, in one place.
//
// A tool that prints or shows a form's data does three steps:
//   1. reads the form with TReadOptions::HoldConnectionsClosed, so that nothing
//      opens while it is read (the form's own database may be a FIFO, or
//      missing where --db names another);
//   2. ApplyDataSettings: every connection takes the database file, read-only
//      unless writes are allowed, and the query timeout; a connection named
//      in Connections takes its new target; every parameter named in Params
//      takes its value;
//   3. OpenFormData: opens every query, masters before their details.
// Only the components that the root owns directly take part (as in a form,
// where the root owns them all). Connections and queries of other packages
// (a database server's) take part through their published properties: a
// connection publishes ConnectionString (its target) and ReadOnly, and may
// publish StatementTimeout (milliseconds); a query is a dataset that
// publishes Connection and Params.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vcldb/DB.h"
#include "vcldb/vcldb_export.h"

// A setting that the form cannot take: a database for a form without a
// connection, a parameter that no query has, a value that a parameter's
// DataType does not read. Its message, like the warnings, names the
// command-line option the tools share (--db, --param, --allow-writes);
// tools answer it as bad usage.
VCL_EXCEPTION(EDataSettingsError, EDatabaseError);

struct VCLDB_EXPORT TDataSettings {
  // Replaces the database file of every connection (--db); a relative path
  // is relative to the working directory.
  std::optional<std::filesystem::path> Database;
  // NAME=TARGET (--connection): the connection component NAME takes TARGET,
  // as its ConnectionString (a server's connection) or as its database file.
  std::vector<std::pair<std::string, std::string>> Connections;
  // NAME=VALUE (--param): sets the parameter :NAME of every query that has
  // it, as SetParamText does.
  std::vector<std::pair<std::string, std::string>> Params;
  // Off (the default): every connection opens read-only whatever its
  // ReadOnly says, and Warn names each connection whose form said otherwise.
  bool AllowWrites = false;
  // Each connection's QueryTimeout (a server connection's StatementTimeout,
  // when not zero); zero: no limit.
  std::chrono::milliseconds QueryTimeout{0};
  // Non-fatal remarks ("Conn: ReadOnly = False in the form, ...").
  std::function<void(const std::string&)> Warn;
  // NAME=ID: the connection component NAME reads in the snapshot ID that
  // another process exported (ExportSnapshots), so that processes printing
  // parts of one report read one state of the data.
  std::vector<std::pair<std::string, std::string>> Snapshots;
};

// A connection that can share the state of the data it reads with another
// process (a database server's, in a read-only transaction).
class VCLDB_EXPORT ISharedSnapshot {
 public:
  virtual ~ISharedSnapshot() = default;
  // The id of the snapshot this connection reads in, valid while it stays
  // connected; empty when it has none to share (it is not connected, or may
  // write).
  virtual std::string ExportSnapshot() = 0;
  // From its next transaction on, the connection reads in the snapshot Id.
  virtual void ImportSnapshot(const std::string& Id) = 0;
};

// NAME=ID for each connection of Root that shares its snapshot, to hand to
// TDataSettings::Snapshots in another process while Root stays connected.
VCLDB_EXPORT std::vector<std::pair<std::string, std::string>> ExportSnapshots(TComponent* Root);

// Step 2 above. EDataSettingsError as said there; an open query is closed
// before it changes.
VCLDB_EXPORT void ApplyDataSettings(TComponent* Root, const TDataSettings& Settings);

// Step 3 above. Without OnError the first query that fails stops the opening
// and its error reaches the caller; with it, each failure is handed to
// OnError and the other queries still open (a designer that shows what it
// can).
VCLDB_EXPORT void OpenFormData(
    TComponent* Root, const std::function<void(TDataSet*, const std::exception&)>& OnError = {});

// Gives Param the value Text as a command line gives it: a declared DataType
// (other than ftUnknown) converts the text, or raises EConvertError naming
// the parameter; without one, text that reads whole as an integer ("30",
// "-4") or a finite real ("2.5", "1e3") is that number, and anything else,
// including numbers with a leading zero such as codes ("007"), stays text.
VCLDB_EXPORT void SetParamText(TParam* Param, const std::string& Text);
