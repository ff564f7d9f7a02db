// A connection, a master query, its data source and a detail query in a form
// file: read back, opened, written again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "vcl/Filer.h"
#include "vcl/Packages.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

using namespace vcldb_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A root that streams the components it owns, as a data module does.
class TTestDataModule : public TComponent {
  // Gives the module the class information that its name in the first line of the form is looked
  // up by, once SetUp has registered it.
  VCL_DECLARE_CLASS(TTestDataModule, TComponent)
 public:
  explicit TTestDataModule(TComponent* AOwner) : TComponent(AOwner) {}
  // Passes each owned component to Proc whatever Root is, so the writer gets the connection, both
  // queries and the source although none of them has a visual parent.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    (void)Root;
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  // Components read from the form get the module as their owner. GetChildren walks that same list,
  // so with another owner they would be missing when the form is written back.
  TComponent* GetChildOwner() override { return this; }
};

VCL_IMPLEMENT_CLASS(TTestDataModule) {}

namespace {

// The region_id item has a name and no value, so it has to come from Regions through
// RegionsSource; year brings its own type and value. Connected and both Active lines are True, so
// reading this text also opens the database and runs the queries. The comment inside the master's
// SQL holds a colon that must not be taken for a parameter.
const char* const FormText = R"(object SalesData: TTestDataModule
  object Conn1: TSQLiteConnection
    DatabaseName = 'data/sales.db'
    Connected = True
  end
  object Regions: TSQLiteQuery
    Connection = Conn1
    SQL.Strings = (
      'SELECT region_id, region'
      'FROM regions  -- every region: the master'
      'ORDER BY region_id')
    Active = True
  end
  object RegionsSource: TDataSource
    DataSet = Regions
  end
  object RegionSales: TSQLiteQuery
    Connection = Conn1
    SQL.Strings = (
      'SELECT month, sum(amount) AS amount FROM sales'
      'WHERE region_id = :region_id AND year = :year'
      'GROUP BY month ORDER BY month')
    Params = <
      item
        Name = 'region_id'
      end
      item
        Name = 'year'
        DataType = ftInteger
        Value = '2024'
      end>
    DataSource = RegionsSource
    Active = True
  end
end
)";

// Region 1 has two rows in month 1 of 2024, so the detail must add them up: 10 + 5 = 15, then 20
// for month 2. The 999 of 2023 would turn the 15 into 1014 if the year were not applied.
const char* const DataScript =
    "CREATE TABLE regions(region_id INTEGER PRIMARY KEY, region TEXT);"
    "INSERT INTO regions VALUES (1, 'North'), (2, 'South');"
    "CREATE TABLE sales(region_id INTEGER, year INTEGER, month INTEGER, amount REAL);"
    "INSERT INTO sales VALUES (1, 2024, 1, 10), (1, 2024, 1, 5), (1, 2024, 2, 20),"
    " (1, 2023, 1, 999), (2, 2024, 3, 7);";

// Each test gets a folder with the form in reports and the database in reports/data, so the form's
// 'data/sales.db' is found only when it is taken from the form's own folder.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Linking vcldb initialises its units; the registry may have been reset since.
    RegisterClasses({TTestDataModule::ClassInfo(), TSQLiteConnection::ClassInfo(),
                     TSQLiteQuery::ClassInfo(), TDataSource::ClassInfo()});
    // Creates reports on the way to data; both the database and the form file need their folders
    // to exist first.
    std::filesystem::create_directories(Dir.Path() / "reports" / "data");
    CreateDatabase(Dir.Path() / "reports" / "data" / "sales.db", DataScript);
    FormFile = Dir.Path() / "reports" / "sales.dfm";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(FormFile) << FormText;
  }
  // Rewinds the detail before reading, so it can be called again after each move of the master. It
  // leaves the detail at its end.
  static std::vector<double> Amounts(TSQLiteQuery* Detail) {
    std::vector<double> Result;
    for (Detail->First(); !Detail->Eof(); Detail->Next())
      Result.push_back(Detail->FieldByName("amount")->AsFloat());
    return Result;
  }

  TTempDir Dir;
  // Set in SetUp. Its parent folder is what the relative database name in the form is resolved
  // against.
  std::filesystem::path FormFile;
};

TEST_F(FormTest, AFormWithConnectionMasterAndDetailReadsBackAndOpens) {
  // The working directory is not the form's: the relative name must not use it.
  ASSERT_NE(std::filesystem::current_path(), FormFile.parent_path());
  // Root owns the components looked up below, so the plain pointers are valid as long as Root is
  // and must not be freed on their own.
  TOwned<TComponent> Root = ReadComponentFile(FormFile);
  auto* Conn = As<TSQLiteConnection>(Root->FindComponent("Conn1"));
  auto* Regions = As<TSQLiteQuery>(Root->FindComponent("Regions"));
  auto* Source = As<TDataSource>(Root->FindComponent("RegionsSource"));
  auto* Sales = As<TSQLiteQuery>(Root->FindComponent("RegionSales"));
  // A failed lookup or cast gives null, and the pointers are used unchecked from here on, so the
  // test has to stop at this point.
  ASSERT_TRUE(Conn && Regions && Source && Sales);

  EXPECT_TRUE(Conn->Connected());
  EXPECT_TRUE(Conn->ReadOnly());
  // The name stays as the form has it while DatabasePath gives the resolved file. Writing the form
  // back relies on the two being kept apart.
  EXPECT_EQ(Conn->DatabaseName(), "data/sales.db");
  EXPECT_EQ(Conn->DatabasePath(), Dir.Path() / "reports" / "data" / "sales.db");
  EXPECT_EQ(Regions->Connection(), Conn);
  EXPECT_EQ(Regions->SQL()->Count(), 3);
  EXPECT_EQ(Source->DataSet(), Regions);
  EXPECT_EQ(Sales->DataSource(), Source);
  ASSERT_EQ(Sales->ParamCount(), 2);
  // Still unbound although the query is open: the value taken from the master serves the run and
  // does not become the parameter's own.
  EXPECT_FALSE(Sales->ParamByName("region_id")->Bound());
  EXPECT_EQ(Sales->ParamByName("year")->AsInteger(), 2024);

  ASSERT_TRUE(Regions->Active());
  ASSERT_TRUE(Sales->Active());
  EXPECT_EQ(Regions->FieldByName("region")->AsString(), "North");
  EXPECT_THAT(Amounts(Sales), ElementsAre(15, 20));
  Regions->Next();
  // Region 2 has one row, 7 in month 3. Moving the master is enough to run the detail again;
  // nothing here refreshes it.
  EXPECT_THAT(Amounts(Sales), ElementsAre(7));
}

// Looks for single properties in the written text, then reads that text from a second file and
// writes it once more. Equal text both times shows that reading loses nothing the writer puts out.
TEST_F(FormTest, WritingTheFormBackKeepsWhatWasRead) {
  TOwned<TComponent> Root = ReadComponentFile(FormFile);
  const std::string Written = WriteComponentBytes(Root.get(), sofText);
  EXPECT_THAT(Written, HasSubstr("DatabaseName = 'data/sales.db'"));  // still relative
  EXPECT_THAT(Written, HasSubstr("Connection = Conn1"));
  EXPECT_THAT(Written, HasSubstr("DataSource = RegionsSource"));
  EXPECT_THAT(Written, HasSubstr("SQL.Strings = ("));
  EXPECT_THAT(Written, HasSubstr("'WHERE region_id = :region_id AND year = :year'"));
  EXPECT_THAT(Written, HasSubstr("Value = '2024'"));
  EXPECT_THAT(Written, ::testing::Not(HasSubstr("ReadOnly")));  // the default
  // The copy goes into the same folder as the form, because reading it opens the database and
  // 'data/sales.db' must lead to the same file.
  const std::filesystem::path Copy = FormFile.parent_path() / "copy.dfm";
  std::ofstream(Copy) << Written;
  TOwned<TComponent> Reread = ReadComponentFile(Copy);
  // Compared with Written and not with FormText, since the hand-made text may differ from the
  // writer's in layout or order without being wrong.
  EXPECT_EQ(WriteComponentBytes(Reread.get(), sofText), Written);
}

TEST_F(FormTest, FormBytesNamedByTheirFileResolveAgainstItsFolder) {
  // A loader that reads the bytes itself names them by the file's path.
  TOwned<TComponent> Root = ReadComponentBytes(FormText, FormFile.string());
  auto* Conn = As<TSQLiteConnection>(Root->FindComponent("Conn1"));
  // The form asks for Connected = True, so a name resolved against another folder would have
  // failed during the read already.
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->DatabasePath(), Dir.Path() / "reports" / "data" / "sales.db");
}

// Connected = True makes the connection open while the form is being read, so the error comes out
// of ReadComponentFile itself and the caller gets no root.
TEST_F(FormTest, AFormWhoseDatabaseIsMissingFailsNamingTheConnectionAndTheFile) {
  std::filesystem::remove(Dir.Path() / "reports" / "data" / "sales.db");
  try {
    ReadComponentFile(FormFile);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.what(), HasSubstr("Conn1"));
    // The message must hold the resolved path, not the relative name in the form, so that the
    // reader sees where the file was looked for.
    EXPECT_THAT(E.what(), HasSubstr((Dir.Path() / "reports" / "data" / "sales.db").string()));
    EXPECT_THAT(E.what(), HasSubstr("unable to open database file"));
  }
}

TEST_F(FormTest, TheExampleSalesDatabaseOpensReadOnly) {
  const std::filesystem::path Sales =
      std::filesystem::path(REPCHART_BINARY_DIR) / "examples" / "sales.db";
  ASSERT_TRUE(std::filesystem::exists(Sales)) << Sales << " is missing (target example_databases)";
  // Owns the connection and the query created below and frees them when it goes out of scope, also
  // when an assertion ends the test early.
  TComponent Owner(nullptr);
  auto* Conn = new TSQLiteConnection(&Owner);
  Conn->SetDatabaseName(Sales.string());
  auto* Q = new TSQLiteQuery(&Owner);
  Q->SetConnection(Conn);
  Q->SQL()->SetText(
      "SELECT count(*) AS n, count(DISTINCT region_id) AS regions, count(DISTINCT month) AS "
      "months, count(DISTINCT product_id) AS products, min(amount) > 0 AS positive FROM sales");
  Q->Open();
  EXPECT_GE(Q->FieldByName("n")->AsInteger(), 2000);
  EXPECT_EQ(Q->FieldByName("regions")->AsInteger(), 5);
  EXPECT_EQ(Q->FieldByName("months")->AsInteger(), 12);
  EXPECT_EQ(Q->FieldByName("products")->AsInteger(), 6);
  // SQLite has no boolean type: the comparison gives 1 when the smallest amount is above zero, and
  // AsBoolean reads that as true.
  EXPECT_TRUE(Q->FieldByName("positive")->AsBoolean());
  // Seasonal: ski jackets sell in winter, tents in summer.
  Q->Close();
  // A CASE without ELSE gives null for the other months, and sum skips nulls, so each column adds
  // up just its three months.
  Q->SQL()->SetText(
      "SELECT sum(CASE WHEN month IN (12, 1, 2) THEN units END) AS winter,"
      " sum(CASE WHEN month IN (6, 7, 8) THEN units END) AS summer FROM sales_report "
      "WHERE product = :product");
  Q->ParamByName("product")->SetAsString("Ski Jacket");
  Q->Open();
  EXPECT_GT(Q->FieldByName("winter")->AsFloat(), 5 * Q->FieldByName("summer")->AsFloat());
  // A new value for product needs a new run, so the query is closed, given the value and opened
  // again with the same SQL.
  Q->Close();
  Q->ParamByName("product")->SetAsString("Dome Tent");
  Q->Open();
  EXPECT_LT(2 * Q->FieldByName("winter")->AsFloat(), Q->FieldByName("summer")->AsFloat());
}

TEST(VclDbPackageTest, TheLibraryIsAPackageThatRegistersItsClasses) {
  TModuleHandle Package = FindPackage("vcldb");
  ASSERT_NE(Package, nullptr);
  const TPackageDescriptor& D = GetPackageDescriptor(Package);
  // Must be an ASSERT, because the next line reads Items[0], which an empty list does not have.
  ASSERT_EQ(D.Contents.Requires.size(), 1u);
  EXPECT_STREQ(D.Contents.Requires.Items[0], "vcl");
  SQLite::Initialization();  // idempotent: registering the same class again is allowed
  DB::Initialization();
  // Compares pointers: the registry must hold the very ClassInfo of the type after the repeated
  // registration.
  EXPECT_EQ(GetClass("TSQLiteQuery"), TSQLiteQuery::ClassInfo());
  EXPECT_EQ(GetClass("TSQLiteConnection"), TSQLiteConnection::ClassInfo());
  EXPECT_EQ(GetClass("TDataSource"), TDataSource::ClassInfo());
}

}  // namespace
