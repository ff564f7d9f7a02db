// What the tools write and how: through planted symlinks never, to devices,
// pipes and standard output directly, long names, PNG pages all or none, a
// signal mid-print, packages unloaded before the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ToolRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// A report of Rows lines, one per record of a query that counts them: a
// thousand rows are about twenty pages.
std::string NumbersForm(int Rows) {
  return R"(object Numbers: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Query: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )" +
         std::to_string(Rows) + R"()'
      'SELECT i FROM n')
  end
  object Report: TQuickRep
    DataSet = Query
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 5
      object Number: TQRDBText
        Size.Height = 4
        Size.Width = 30
        DataSet = Query
        DataField = 'i'
      end
    end
  end
end
)";
}

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb << " was not built";
    std::string Template = (fs::temp_directory_path() / "outputs-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Dir = Template;
    fs::copy_file(SalesDb, Dir / "sales.db");
    Write("numbers.dfm", NumbersForm(3));
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  void Write(const fs::path& File, const std::string& Text) const {
    std::ofstream(Dir / File, std::ios::binary) << Text;
  }
  std::string Read(const fs::path& File) const {
    std::ifstream In(Dir / File, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
  }

  fs::path Dir;
};

}  // namespace

// A package's finalisation runs before the program ends, while the statics
// it uses are there: the run ends normally, not in an abort.
TEST_F(Outputs, PackagesAreUnloadedBeforeTheProgramEnds) {
  for (const char* Package : {"pkgtest_a", "pkgtest_exit"}) {
    const TToolResult R =
        RunTool("vynreport", {"print", "numbers.dfm", "-q", "-o", "out.pdf", "--package",
                              (fs::path(REPCHART_BINARY_DIR) / "lib" / ("lib" + std::string(Package) + ".so")).string()},
                Dir);
    EXPECT_EQ(R.ExitCode, 0) << Package << ": " << R.Output;
    EXPECT_EQ(PdfPages(Dir / "out.pdf"), 1) << Package;
  }
  const TToolResult R = RunTool("vynreport", {"print", "numbers.dfm", "-q", "-o", "out.pdf",
                                              "--package", "pkgtest_exit"}, Dir);
  EXPECT_EQ(R.Output, "pkgtest_exit finalised\n") << "unloaded by vynreport, not left to the exit";
}
