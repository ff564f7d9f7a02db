// Running a built tool as a user would, and reading what it printed and
// the PDFs it wrote with poppler's tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct TToolResult {
  int ExitCode = -1;
  std::string Output;  // stdout and stderr together
};

inline std::string ShellQuote(const std::string& S) {
  std::string Quoted = "'";
  for (char C : S) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

inline std::filesystem::path ToolPath(const std::string& Tool) {
  return std::filesystem::path(REPCHART_BINARY_DIR) / "bin" / Tool;
}

// Runs COMMAND through the shell in Directory (the working directory when empty).
inline TToolResult RunShell(const std::string& Command, const std::filesystem::path& Directory = {}) {
  std::string Line =
      Directory.empty() ? Command : "cd " + ShellQuote(Directory.string()) + " && " + Command;
  TToolResult Result;
  FILE* Pipe = popen((Line + " 2>&1 </dev/null").c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  std::size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Result.Output.append(Buffer, N);
  const int Status = pclose(Pipe);
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

inline TToolResult RunTool(const std::string& Tool, const std::vector<std::string>& Args,
                           const std::filesystem::path& Directory = {}) {
  std::string Command = ShellQuote(ToolPath(Tool).string());
  for (const std::string& A : Args) Command += " " + ShellQuote(A);
  return RunShell(Command, Directory);
}

// A PDF's text as pdftotext lays it out.
inline std::string PdfText(const std::filesystem::path& Pdf) {
  return RunShell("pdftotext -layout " + ShellQuote(Pdf.string()) + " -").Output;
}

// The number of pages pdfinfo reports, -1 when it reports none.
inline int PdfPages(const std::filesystem::path& Pdf) {
  const std::string Info = RunShell("pdfinfo " + ShellQuote(Pdf.string())).Output;
  const std::size_t At = Info.find("Pages:");
  return At == std::string::npos ? -1 : std::stoi(Info.substr(At + 6));
}

// The lines of `pdfimages -list` below its two header lines: one per image.
inline std::vector<std::string> PdfImages(const std::filesystem::path& Pdf) {
  const std::string Listing = RunShell("pdfimages -list " + ShellQuote(Pdf.string())).Output;
  std::vector<std::string> Images;
  std::size_t Line = 0;
  for (std::size_t Pos = 0, End; (End = Listing.find('\n', Pos)) != std::string::npos; Pos = End + 1)
    if (Line++ >= 2) Images.push_back(Listing.substr(Pos, End - Pos));
  return Images;
}
