// Form files are read only when they are regular files of a sane size: a
// device, a FIFO or a folder is refused at once, naming the file, and so is a
// file past the limit (REPCHART_MAX_FORM_SIZE, 64 MiB by default).
#include <stdlib.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScratchDir.h"
#include "vcl/Filer.h"

namespace fs = std::filesystem;

namespace {

// Sets REPCHART_MAX_FORM_SIZE while it lives.
class TFormLimit {
 public:
  explicit TFormLimit(const char* Value) {
    if (const char* Old = std::getenv("REPCHART_MAX_FORM_SIZE")) FOld = Old;
    setenv("REPCHART_MAX_FORM_SIZE", Value, 1);
  }
  ~TFormLimit() {
    if (FOld)
      setenv("REPCHART_MAX_FORM_SIZE", FOld->c_str(), 1);
    else
      unsetenv("REPCHART_MAX_FORM_SIZE");
  }
  TFormLimit(const TFormLimit&) = delete;
  TFormLimit& operator=(const TFormLimit&) = delete;

 private:
  std::optional<std::string> FOld;
};

class FormFiles : public testing::Test {
 protected:
  std::string Refusal(const fs::path& File) {
    try {
      (void)LoadFormFile(File);
    } catch (const EFOpenError& E) {
      return E.Message();
    }
    return "read";
  }
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_F(FormFiles, AreRefusedWhenTheyAreNotRegularFiles) {
  ASSERT_EQ(mkfifo((Dir / "form.fifo").c_str(), 0600), 0);  // no writer: reading would wait for ever
  EXPECT_EQ(Refusal(Dir / "form.fifo"), "Cannot read form file \"" + (Dir / "form.fifo").string() +
                                            "\": it is a FIFO, not a regular file");
  EXPECT_EQ(Refusal("/dev/zero"),
            "Cannot read form file \"/dev/zero\": it is a character device, not a regular file");
  EXPECT_EQ(Refusal(Dir),
            "Cannot read form file \"" + Dir.string() + "\": it is a folder, not a regular file");
  EXPECT_EQ(Refusal(Dir / "missing.dfm"),
            "Cannot open file \"" + (Dir / "missing.dfm").string() + "\": No such file or directory");
  // The readers of form files go through the same check.
  EXPECT_THROW(ReadComponentFile("/dev/zero"), EFOpenError);
}

TEST_F(FormFiles, AreRefusedPastTheLimit) {
  const std::string Form = "object F: TComponent\nend\n";
  std::ofstream(Dir / "big.dfm") << Form << std::string(2000, ' ');
  std::ofstream(Dir / "small.dfm") << Form;
  EXPECT_EQ(FormFileSizeLimit(), std::uint64_t{64} << 20);
  {
    TFormLimit Limit("1K");
    EXPECT_EQ(FormFileSizeLimit(), 1024u);
    EXPECT_EQ(Refusal(Dir / "big.dfm"),
              "Cannot read form file \"" + (Dir / "big.dfm").string() +
                  "\": it is 2025 bytes, more than the 1024 bytes a form may "
                  "have (REPCHART_MAX_FORM_SIZE sets the limit)");
    EXPECT_EQ(LoadFormFile(Dir / "small.dfm"), Form);
  }
  {
    TFormLimit Limit("2025");
    EXPECT_EQ(LoadFormFile(Dir / "big.dfm").size(), 2025u);
  }
  for (const char* Bad : {"lots", "12X", "-1", "0", "99999999999G"}) {
    TFormLimit Limit(Bad);
    EXPECT_THROW(FormFileSizeLimit(), EConvertError) << Bad;
  }
}

}  // namespace
