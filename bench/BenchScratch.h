// A folder of the benchmark process's own for the files it writes (unique:
// mkdtemp under the temporary folder, so two runs at once never share a
// file), removed with everything in it at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

inline const std::filesystem::path& BenchScratch() {
  struct TScratch {
    std::filesystem::path Path;
    TScratch() {
      std::string Template =
          (std::filesystem::temp_directory_path() / "repchart-bench-XXXXXX").string();
      if (!::mkdtemp(Template.data()))
        throw std::runtime_error("cannot make a scratch folder like " + Template);
      Path = Template;
    }
    ~TScratch() {
      std::error_code Ignored;
      std::filesystem::remove_all(Path, Ignored);
    }
  };
  static const TScratch Scratch;
  return Scratch.Path;
}
