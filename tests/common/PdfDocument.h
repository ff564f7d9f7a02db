// Reading back what a PDF carries beside its pages, as a user's tools show
// it: the document information (poppler's pdfinfo), the outline and the
// links (qpdf's JSON), and whether qpdf finds the file whole.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"

namespace repchart_test {

// pdfinfo's fields ("Title", "Author", "CreationDate" as ISO 8601, ...).
inline std::map<std::string, std::string> PdfInfo(const std::filesystem::path& Pdf) {
  std::map<std::string, std::string> Info;
  std::istringstream In(
      RunCommand("pdfinfo -isodates " + ShellQuote(Pdf.string()) + " 2>/dev/null").Output);
  std::string Line;
  while (std::getline(In, Line)) {
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    const std::size_t Value = Line.find_first_not_of(' ', Colon + 1);
    Info[Line.substr(0, Colon)] = Value == std::string::npos ? "" : Line.substr(Value);
  }
  return Info;
}

// A place in a PDF: a page (from 1) and a height in points from its top.
struct TPdfPlace {
  int Page = 0;
  double Top = 0;
};

struct TPdfBookmark {
  std::string Title;
  TPdfPlace Target;
  bool Open = false;
  std::vector<TPdfBookmark> Kids;
};

// A link annotation: its area on its page (points from the top left) and
// the place it goes to.
struct TPdfLink {
  int Page = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  TPdfPlace Target;
};

// The outline and the links of a PDF, read from `qpdf --json`.
class TPdfStructure {
 public:
  explicit TPdfStructure(const std::filesystem::path& Pdf) {
    const TToolResult R = RunCommand(
        "qpdf --json --json-key=outlines --json-key=pages "
        "--json-key=qpdf " +
        ShellQuote(Pdf.string()) + " 2>/dev/null");
    FJson = nlohmann::json::parse(R.Output, nullptr, false);
    if (FJson.is_discarded()) return;
    int Number = 0;
    for (const auto& Page : FJson["pages"])
      FPageNumbers[Page["object"].get<std::string>()] = ++Number;
    for (const auto& B : FJson["outlines"]) Outline.push_back(Bookmark(B));
    for (const auto& Page : FJson["pages"]) {
      const nlohmann::json& Dict = Object(Page["object"].get<std::string>());
      if (!Dict.contains("/Annots")) continue;
      for (const auto& Ref : Dict["/Annots"]) {
        const nlohmann::json& A = Object(Ref.get<std::string>());
        if (A.value("/Subtype", std::string()) != "/Link") continue;
        const int P = FPageNumbers[Page["object"].get<std::string>()];
        const double H = PageHeight(Page["object"].get<std::string>());
        const auto& Rect = A.at("/Rect");
        Links.push_back({P, Rect[0].get<double>(), H - Rect[3].get<double>(), Rect[2].get<double>(),
                         H - Rect[1].get<double>(), Place(A.at("/Dest"))});
      }
    }
  }

  bool Read() const { return !FJson.is_discarded(); }

  std::vector<TPdfBookmark> Outline;
  std::vector<TPdfLink> Links;

 private:
  const nlohmann::json& Object(const std::string& Ref) const {
    return FJson.at("qpdf").at(1).at("obj:" + Ref).at("value");
  }
  double PageHeight(const std::string& Ref) const {
    const auto& Box = Object(Ref).at("/MediaBox");
    return Box[3].get<double>() - Box[1].get<double>();
  }
  // [page /XYZ left top zoom]
  TPdfPlace Place(const nlohmann::json& Dest) const {
    const std::string Page = Dest.at(0).get<std::string>();
    const auto Found = FPageNumbers.find(Page);
    return {Found == FPageNumbers.end() ? 0 : Found->second,
            PageHeight(Page) - Dest.at(3).get<double>()};
  }
  TPdfBookmark Bookmark(const nlohmann::json& B) const {
    TPdfBookmark Result{B.at("title").get<std::string>(),
                        Place(B.at("dest")),
                        B.at("open").get<bool>(),
                        {}};
    for (const auto& Kid : B.at("kids")) Result.Kids.push_back(Bookmark(Kid));
    return Result;
  }

  nlohmann::json FJson;
  std::map<std::string, int> FPageNumbers;
};

// qpdf --check: exit code 0 when the file is whole, with its findings.
inline TToolResult QpdfCheck(const std::filesystem::path& Pdf) {
  return RunCommand("qpdf --check " + ShellQuote(Pdf.string()) + " 2>&1");
}

}  // namespace repchart_test
