// vynreport under an address-space cap (ulimit -v): a page that would not fit
// fails with the out-of-memory message, exit status 1 and no file, before
// glib, pango or fontconfig can run out and end the process by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

const fs::path Example = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/sales_charts.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

struct TCapCase {
  const char* Name;
  int CapMegabytes;
  std::vector<std::string> Output;  // after "print FORM --db DB -q"; $DIR is the scratch folder
  const char* Message;
};
void PrintTo(const TCapCase& C, std::ostream* Out) { *Out << C.Name; }

class MemoryCap : public testing::TestWithParam<TCapCase> {};

// AddressSanitizer needs terabytes of address space: no cap can be set there.
#if defined(__SANITIZE_ADDRESS__)
TEST_P(MemoryCap, DISABLED_APageThatDoesNotFitFailsWithTheMessageAndNoFile) {}
#else
TEST_P(MemoryCap, APageThatDoesNotFitFailsWithTheMessageAndNoFile) {
  const TCapCase& C = GetParam();
  const repchart_test::TScratchDir Dir;
  std::string Command = "ulimit -v " + std::to_string(C.CapMegabytes * 1024) + "; " +
                        ShellQuote(ToolPath("vynreport").string()) + " print " +
                        ShellQuote(Example.string()) + " --db " + ShellQuote(SalesDb.string()) +
                        " -q";
  for (std::string A : C.Output) {
    if (A == "$DIR") A = Dir.Path().string();
    if (A.rfind("$DIR/", 0) == 0) A = (Dir / A.substr(5)).string();
    Command += " " + ShellQuote(A);
  }
  const TToolResult R = RunShell(Command);
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr(C.Message));
  EXPECT_TRUE(fs::is_empty(Dir.Path())) << "a file was left behind";
}
#endif

// An A4 page at 1200 dpi is a canvas of 557 MB; under 620 MB the first page's
// working set does not fit beside it, and without the check the process died
// of signal 11 or 5 in pango or glib. A PDF died the same way under 80 MB.
INSTANTIATE_TEST_SUITE_P(
    Caps, MemoryCap,
    testing::Values(
        TCapCase{"PngAt1200Dpi",
                 620,
                 {"--png", "$DIR", "--dpi", "1200"},
                 "SalesReport: Not enough memory to print page 1: it needs about 162 MB more"},
        TCapCase{"Pdf",
                 80,
                 {"-o", "$DIR/out.pdf"},
                 "SalesReport: Not enough memory to print page 1: it needs about 128 MB more"}),
    [](const testing::TestParamInfo<TCapCase>& I) { return std::string(I.param.Name); });

}  // namespace
