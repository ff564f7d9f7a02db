// What vynreport does, apart from reading its command line: load a stored
// report form, point it at its data, and print or draw it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vcl/System.h"

class TComponent;
class TQuickRep;

// A command-line mistake: vynreport exits with status 2.
VCL_EXCEPTION(EUsageError, Exception);

// "NAME=VALUE" -> (NAME, VALUE). The name is an identifier (what follows ':'
// in the SQL); the value is anything, empty included. EUsageError otherwise.
std::pair<std::string, std::string> ParseParam(const std::string& Argument);
// "NAME=TARGET" (--connection) -> (NAME, TARGET): NAME a component name,
// TARGET not empty. EUsageError otherwise.
std::pair<std::string, std::string> ParseConnection(const std::string& Argument);

struct TReportJob {
  std::filesystem::path FormFile;
  std::vector<std::pair<std::string, std::string>> Params;
  std::optional<std::filesystem::path> Database;                 // replaces every connection's file
  std::vector<std::pair<std::string, std::string>> Connections;  // NAME=TARGET
  std::vector<std::pair<std::string, std::string>> Snapshots;    // NAME=ID, a worker's
  bool AllowWrites = false;                      // else every connection opens read-only
  std::chrono::milliseconds QueryTimeout{0};     // per run of a query; 0: none
  int MaxPages = 0;                              // 0: no limit
  std::vector<std::string> Packages;             // loaded besides repchart
  std::optional<std::string> Locale;             // replaces the report's Locale
  std::function<void(const std::string&)> Warn;  // non-fatal remarks
  // Told of progress while a report prints: pages printed, records printed,
  // records in all (0 when unknown).
  std::function<void(int Pages, int Records, int TotalRecords)> Progress;
};

// A report form read and made ready to print. The root owns everything.
class TLoadedReport {
 public:
  // Reads the form with its connections held closed (into the form class it
  // declares when a loaded package registers it, else into a TForm; handler
  // names it cannot bind are reported through Warn), applies the database,
  // parameters, read-only and timeout, opens the queries and finds its report.
  // Raises an Exception naming the file, line or component; EUsageError for a
  // setting the form cannot take.
  explicit TLoadedReport(const TReportJob& Job);
  ~TLoadedReport();

  TComponent* Root() const { return FRoot.get(); }
  TQuickRep* Report() const { return FReport; }

  // Prints to a PDF; the file appears only when the print succeeds.
  void PrintPdf(const std::filesystem::path& Output);
  // Writes every page to DIR/<form name>-<N>.png at Dpi; returns the files.
  std::vector<std::filesystem::path> ExportPng(const std::filesystem::path& Directory, int Dpi);
  // Draws the report form as the screen shows it at Zoom percent.
  void Preview(const std::filesystem::path& Output, int Zoom);

 private:
  class TProgressLink;
  class TPackages;
  const TReportJob& FJob;
  std::unique_ptr<TPackages> FPackages;  // outlives FRoot, whose classes they hold
  TOwned<TComponent> FRoot;
  TQuickRep* FReport = nullptr;
  std::vector<std::unique_ptr<TProgressLink>> FProgress;
};
