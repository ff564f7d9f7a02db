// A folder of a test's own for the files it writes: unique to the process
// and the test (mkdtemp under the temporary folder), so that two test runs at
// the same time (the dev and asan suites, two clones) never share a file, and
// removed with everything in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace repchart_test {

class TScratchDir {
 public:
  // Label starts the folder's name (default: the running test's name), so a
  // folder left by a crash shows whose it was.
  explicit TScratchDir(std::string Label = CurrentTestName()) {
    for (char& C : Label)
      if (C == '/' || C == ' ') C = '_';
    if (Label.size() > 80) Label.resize(80);
    std::string Template =
        (std::filesystem::temp_directory_path() / ("repchart-" + Label + "-XXXXXX")).string();
    if (!::mkdtemp(Template.data()))
      throw std::runtime_error("cannot make a scratch folder like " + Template);
    FPath = Template;
  }
  ~TScratchDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  operator const std::filesystem::path&() const { return FPath; }
  std::filesystem::path operator/(const std::filesystem::path& Name) const { return FPath / Name; }
  std::string string() const { return FPath.string(); }

  // "Suite.Test", or "test" outside a running test.
  static std::string CurrentTestName() {
    const testing::TestInfo* Info = testing::UnitTest::GetInstance()->current_test_info();
    return Info ? std::string(Info->test_suite_name()) + "." + Info->name() : "test";
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace repchart_test
