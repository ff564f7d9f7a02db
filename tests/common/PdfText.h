// Reading back what a PDF says, as a user's tools would: poppler's pdfinfo,
// pdftotext and pdfimages.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"

// The number of pages pdfinfo reports, -1 when it reports none.
inline int PdfPageCount(const std::filesystem::path& Pdf) {
  const std::string Info = RunCommand("pdfinfo " + ShellQuote(Pdf.string()) + " 2>&1").Output;
  const std::size_t At = Info.find("Pages:");
  return At == std::string::npos ? -1 : std::stoi(Info.substr(At + 6));
}

// A PDF's text as pdftotext lays it out, pages ended by form feeds.
inline std::string PdfText(const std::filesystem::path& Pdf) {
  return RunCommand("pdftotext -layout " + ShellQuote(Pdf.string()) + " - 2>&1").Output;
}

// The text of each page, in reading order (pages split at form feeds); a
// blank last page is left out.
inline std::vector<std::string> PdfPages(const std::filesystem::path& Pdf) {
  const std::string Out = PdfText(Pdf);
  std::vector<std::string> Pages;
  std::string Page;
  for (char C : Out) {
    if (C == '\f') {
      Pages.push_back(Page);
      Page.clear();
    } else {
      Page += C;
    }
  }
  if (!Page.empty() && Page.find_first_not_of(" \n") != std::string::npos) Pages.push_back(Page);
  return Pages;
}

// The lines of `pdfimages -list` below its two header lines: one per image.
inline std::vector<std::string> PdfImages(const std::filesystem::path& Pdf) {
  const std::string Listing =
      RunCommand("pdfimages -list " + ShellQuote(Pdf.string()) + " 2>&1").Output;
  std::vector<std::string> Images;
  std::size_t Line = 0;
  for (std::size_t Pos = 0, End; (End = Listing.find('\n', Pos)) != std::string::npos; Pos = End + 1)
    if (Line++ >= 2) Images.push_back(Listing.substr(Pos, End - Pos));
  return Images;
}

// The non-blank lines of a page, each without its surrounding spaces, and
// with runs of spaces inside squeezed to one.
inline std::vector<std::string> Lines(const std::string& Page) {
  std::vector<std::string> Result;
  std::istringstream In(Page);
  std::string Line;
  while (std::getline(In, Line)) {
    std::string Squeezed;
    for (char C : Line) {
      if (C == ' ' && (Squeezed.empty() || Squeezed.back() == ' ')) continue;
      Squeezed += C;
    }
    while (!Squeezed.empty() && Squeezed.back() == ' ') Squeezed.pop_back();
    if (!Squeezed.empty()) Result.push_back(Squeezed);
  }
  return Result;
}

// A word as pdftotext -bbox places it, in points from the page's top left,
// and the page it is on (from 1).
struct TPdfWord {
  std::string Text;
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  int Page = 0;
};

// Every word of every page, in pdftotext's order.
inline std::vector<TPdfWord> PdfWords(const std::filesystem::path& Pdf) {
  const std::string Out =
      RunCommand("pdftotext -bbox " + ShellQuote(Pdf.string()) + " - 2>&1").Output;
  std::vector<TPdfWord> Words;
  std::istringstream In(Out);
  std::string Line;
  int Page = 0;
  while (std::getline(In, Line)) {
    if (Line.find("<page ") != std::string::npos) ++Page;
    TPdfWord W;
    W.Page = Page;
    char Text[512] = {};
    if (std::sscanf(Line.c_str(),
                    " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &W.XMin,
                    &W.YMin, &W.XMax, &W.YMax, Text) == 5) {
      W.Text = Text;
      Words.push_back(W);
    }
  }
  return Words;
}
