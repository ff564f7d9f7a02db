// Running a built tool as a user would and reading what it printed; the
// PDFs it wrote are read with PdfText.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "PdfText.h"

inline std::filesystem::path ToolPath(const std::string& Tool) {
  return std::filesystem::path(REPCHART_BINARY_DIR) / "bin" / Tool;
}

// Runs COMMAND through the shell in Directory (the working directory when empty).
inline TToolResult RunShell(const std::string& Command, const std::filesystem::path& Directory = {}) {
  std::string Line =
      Directory.empty() ? Command : "cd " + ShellQuote(Directory.string()) + " && " + Command;
  return RunCommand(Line + " 2>&1 </dev/null");
}

inline TToolResult RunTool(const std::string& Tool, const std::vector<std::string>& Args,
                           const std::filesystem::path& Directory = {}) {
  std::string Command = ShellQuote(ToolPath(Tool).string());
  for (const std::string& A : Args) Command += " " + ShellQuote(A);
  return RunShell(Command, Directory);
}
