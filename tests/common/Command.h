// Running a command through the shell as a test's tools do, and quoting its
// words for the shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct TToolResult {
  int ExitCode = -1;
  std::string Output;  // what the command wrote to stdout (and what it redirected there)
};

inline std::string ShellQuote(const std::string& S) {
  std::string Quoted = "'";
  for (char C : S) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

inline TToolResult RunCommand(const std::string& Command) {
  TToolResult Result;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  std::size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Result.Output.append(Buffer, N);
  const int Status = pclose(Pipe);
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}
