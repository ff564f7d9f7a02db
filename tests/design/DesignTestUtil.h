// Helpers of the design tests: editor scripts for the chart designer and
// scoped environment variables.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ScratchDir.h"

namespace design_test {

// Sets an environment variable for the life of the object, then puts back
// what was there.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    Set(Value);
  }
  ~TScopedEnv() { Set(FOld); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& Value) {
    if (Value)
      setenv(FName.c_str(), Value->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  std::string FName;
  std::optional<std::string> FOld;
};

// An editor for the chart designer: a shell script that gets the file as $1.
// It first logs the file's name, mode and text into Dir/editor.log.
inline std::string EditorScript(const std::filesystem::path& Dir, const std::string& Body,
                                const std::string& Name = "editor.sh") {
  auto Script = Dir / Name;
  std::ofstream(Script) << "#!/bin/sh\n"
                        << "echo \"$1\" > '" << (Dir / "editor.path").string() << "'\n"
                        << "stat -c %a \"$1\" > '" << (Dir / "editor.mode").string() << "'\n"
                        << "cp \"$1\" '" << (Dir / "editor.seen").string() << "'\n"
                        << Body << "\n";
  std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
  return "sh " + Script.string();
}

inline std::string ReadFile(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline std::string FirstLine(const std::filesystem::path& File) {
  std::string S = ReadFile(File);
  return S.substr(0, S.find('\n'));
}

}  // namespace design_test
