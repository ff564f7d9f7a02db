// The designer's web API without the web: each request of `vynide serve`
// (a method, a path, its query and a JSON body) answered on one design
// session, with a version number that every change bumps and an undo
// history of the form's text. Every change goes through the session's
// designer, inspector and editors, as the commands of `vynide open` do.
//
// Not thread-safe: the server calls it under one lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DesignSession.h"

class TCustomChart;

// A request that is answered with an error: HTTP status, a short code for
// programs and a message for people. Nothing changed.
class EApiError : public std::runtime_error {
 public:
  EApiError(int Status, std::string Code, const std::string& Message)
      : std::runtime_error(Message), FStatus(Status), FCode(std::move(Code)) {}
  int Status() const { return FStatus; }
  const std::string& Code() const { return FCode; }

 private:
  int FStatus;
  std::string FCode;
};

struct TApiReply {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
  std::map<std::string, std::string> Headers;
};

using TApiQuery = std::multimap<std::string, std::string>;

class TDesignApi {
 public:
  explicit TDesignApi(TDesignSession& Session);

  // Answers GET or POST Path (below /api/) with Query and Body (JSON for
  // POST). Raises EApiError for a request it refuses; a failed change is
  // undone before the error leaves.
  TApiReply Handle(const std::string& Method, const std::string& Path, const TApiQuery& Query,
                   const std::string& Body);

  // Bumped by every change, undo and redo included.
  std::int64_t Version() const { return FVersion; }
  // {"error":{"code","message","version"}} for E.
  std::string ErrorBody(const std::string& Code, const std::string& Message) const;

 private:
  nlohmann::json SessionInfo();
  nlohmann::json Palette();
  TApiReply Icon(const std::string& File);
  nlohmann::json Tree();
  TApiReply Render(const TApiQuery& Query);
  TApiReply ChartPng(const TApiQuery& Query);
  nlohmann::json Properties(const TApiQuery& Query);
  nlohmann::json Verbs(const TApiQuery& Query);
  nlohmann::json Chart(const TApiQuery& Query);
  nlohmann::json Fields(const TApiQuery& Query);
  nlohmann::json Preview(const TApiQuery& Query);
  TApiReply PreviewPage(const TApiQuery& Query);
  TApiReply PreviewPdf(const TApiQuery& Query);

  // A change: checks Body's version, runs Op, and bumps the version when
  // the form's text changed; undoes whatever Op did when it raises.
  // Refuses a request made at another version than the form's.
  void CheckVersion(const nlohmann::json& Body) const;
  nlohmann::json Change(const nlohmann::json& Body, const std::function<nlohmann::json()>& Op);
  // The chart that C is, holds or belongs to reads its data again after the
  // change (RefreshCharts: what failed, one line a chart).
  void Touch(TComponent* C);
  std::string RefreshCharts();
  nlohmann::json Post(const std::string& Path, const nlohmann::json& Body);
  nlohmann::json SetProperty(const nlohmann::json& Body);
  nlohmann::json EditProperty(const nlohmann::json& Body);
  nlohmann::json RunVerb(const nlohmann::json& Body);
  nlohmann::json Drop(const nlohmann::json& Body);
  nlohmann::json Delete(const nlohmann::json& Body);
  nlohmann::json Bounds(const nlohmann::json& Body);
  nlohmann::json ChartSeries(const std::string& Op, const nlohmann::json& Body);
  nlohmann::json Save(const nlohmann::json& Body);
  nlohmann::json UndoRedo(bool Undo, const nlohmann::json& Body);

  TComponent* Component(const std::string& Name) const;
  std::vector<TPersistent*> Components(const std::vector<std::string>& Names) const;
  // A plain file name beside the form: no folder, no "..".
  std::filesystem::path BesideForm(const std::string& Name) const;
  // The form printed by the report engine, cached per version.
  struct TPrinted;
  TPrinted& Printed(const std::string& Report, int Dpi);

  TDesignSession& FSession;
  std::int64_t FVersion = 1;
  std::string FCurrent;  // the form's text at FVersion
  std::string FSaved;    // ... when it was last saved
  std::vector<std::string> FUndo;
  std::vector<std::string> FRedo;
  struct TPrinted {
    std::int64_t Version = 0;
    std::string Report;
    int Dpi = 0;
    std::vector<std::string> Pages;  // PNG files' bytes
    std::string Pdf;
  };
  std::optional<TPrinted> FPrinted;
  std::vector<TCustomChart*> FTouched;
};
