// Running a built tool as a user would, and reading what it printed.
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
  std::string Line = Directory.empty() ? Command : "cd " + ShellQuote(Directory.string()) + " && " + Command;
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
