// The data a form shows while it is designed: its queries opened read-only,
// over the database and parameters given on the command line (as vynreport
// applies them, vcldb's FormData.h), so that the designer's view and the
// chart export draw what the report will print.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vcldb/DB.h"

class TComponent;

struct TDesignDataOptions {
  std::optional<std::filesystem::path> Database;                 // replaces every connection's file
  std::vector<std::pair<std::string, std::string>> Connections;  // NAME, TARGET
  std::vector<std::pair<std::string, std::string>> Params;       // NAME, VALUE
};

class TDesignData {
 public:
  // Warn is told, once per query, of a query that cannot open; the query then
  // stays closed and its charts draw empty.
  TDesignData(TComponent* Root, TDesignDataOptions Options,
              std::function<void(const std::string&)> Warn);
  TDesignData(const TDesignData&) = delete;
  TDesignData& operator=(const TDesignData&) = delete;

  // Applies the database and the parameters and opens the queries, masters
  // before their details. A usage mistake (--db on a form without a
  // connection, --param naming no parameter) raises EUsage.
  void Open();
  // Closes the queries and the connections it opened and puts back the
  // database names and parameter values the form stores: what is written
  // while designing is the form, not the data it was shown with.
  void Withdraw();

  // Withdraws the data for the guard's life, opens it again after.
  class TWithdrawn {
   public:
    explicit TWithdrawn(TDesignData& Data) : FData(Data) { FData.Withdraw(); }
    ~TWithdrawn() { FData.Reopen(); }
    TWithdrawn(const TWithdrawn&) = delete;
    TWithdrawn& operator=(const TWithdrawn&) = delete;

   private:
    TDesignData& FData;
  };

 private:
  // Open again after Withdraw; what fails now is reported, not raised.
  void Reopen() noexcept;

  struct TSavedParam {
    TParam* Param;
    TFieldType DataType;
    bool Bound;
    TDBValue Value;
  };
  TComponent* FRoot;
  TDesignDataOptions FOptions;
  std::function<void(const std::string&)> FWarn;
  // A connection's target (DatabaseName or ConnectionString), ReadOnly and
  // Connected.
  struct TSavedConnection {
    TComponent* Connection;
    const char* TargetProperty;
    std::string Target;
    bool ReadOnly;
    bool Connected;
  };
  std::vector<TSavedConnection> FSavedConnections;
  std::vector<TSavedParam> FSavedParams;
  std::vector<TDataSet*> FOpened;
  std::set<std::string> FReported;
};
