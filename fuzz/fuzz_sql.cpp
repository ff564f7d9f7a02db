// The SQL text of a report form's query, fuzzed, over a copy of the example
// database. The form asks for a writable connection; the tools' data
// settings (writes not allowed) must open it read-only anyway, and every
// input must leave the database file byte for byte as it was and its folder
// holding nothing else. An error is the right answer to bad SQL; a write, a
// new file or a crash is a finding.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "vcl/Filer.h"
#include "vcldb/FormData.h"
#include "vcldb/SQLite.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

std::set<fs::path> Listing(const fs::path& Folder) {
  std::set<fs::path> Names;
  for (const auto& Entry : fs::directory_iterator(Folder)) Names.insert(Entry.path());
  return Names;
}

[[noreturn]] void Finding(const std::string& What, const std::string& SQL) {
  std::fprintf(stderr, "%s after the SQL:\n%s\n", What.c_str(), SQL.c_str());
  std::abort();
}

// A root that owns what it reads, as a report form does.
class TSqlForm : public TComponent {
  VCL_DECLARE_CLASS(TSqlForm, TComponent)
 public:
  using TComponent::TComponent;
  TComponent* GetChildOwner() override { return this; }
};

VCL_IMPLEMENT_CLASS(TSqlForm) {}

const char* const FormText = R"(object SqlForm: TSqlForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
    ReadOnly = False
    Connected = True
  end
  object Query: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT region FROM regions')
    Active = True
  end
end
)";

class TFixture {
 public:
  TFixture() {
    // The database goes into a folder of its own under the working folder
    // (the fuzz run's scratch folder).
    std::string Template = (fs::current_path() / "sql-XXXXXX").string();
    if (!mkdtemp(Template.data())) Finding("cannot make a scratch folder", "");
    FDir = Template;
    FDatabase = FDir / "sales.db";
    sqlite3* Db = nullptr;
    const std::string Script = ReadFile(fs::path(REPCHART_SOURCE_DIR) / "examples/sales.sql");
    if (Script.empty() || sqlite3_open(FDatabase.c_str(), &Db) != SQLITE_OK ||
        sqlite3_exec(Db, Script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Finding("cannot build the example database", "");
    sqlite3_close(Db);
    FOriginal = ReadFile(FDatabase);
    FWorkingFolder = Listing(fs::current_path());
    // What a hostile value costs stays small, so that a leak still shows
    // against the fuzzer's memory limit.
    sqlite3_hard_heap_limit64(256 << 20);

    RegisterClasses(
        {TSqlForm::ClassInfo(), TSQLiteConnection::ClassInfo(), TSQLiteQuery::ClassInfo()});
    TReadOptions Options;
    Options.HoldConnectionsClosed = true;
    FRoot = ReadComponentBytes(FormText, (FDir / "form.dfm").string(), Options);
    FConnection = As<TSQLiteConnection>(FRoot->FindComponent("Connection"));
    FQuery = As<TSQLiteQuery>(FRoot->FindComponent("Query"));
  }
  ~TFixture() {
    FRoot.reset();
    std::error_code Ec;
    fs::remove_all(FDir, Ec);
  }

  void Run(const std::string& SQL) {
    try {
      FQuery->SQL()->SetText(SQL);
      FConnection->SetReadOnly(false);  // as the form says, every time
      TDataSettings Settings;
      Settings.QueryTimeout = std::chrono::milliseconds(250);
      for (int I = 0; I < FQuery->ParamCount(); ++I)
        Settings.Params.emplace_back(FQuery->Params()->Items(I)->Name(), "1");
      ApplyDataSettings(FRoot.get(), Settings);
      if (!FConnection->ReadOnly()) Finding("the connection was left writable", SQL);
      OpenFormData(FRoot.get());
      // A few records, every field as a report prints it, and the count.
      for (int Row = 0; Row < 3 && !FQuery->Eof(); ++Row, FQuery->Next())
        for (int I = 0; I < FQuery->FieldCount(); ++I)
          (void)FQuery->Fields()->Fields(I)->DisplayText();
      (void)FQuery->RecordCount();
    } catch (const Exception&) {
      // A clear refusal is the right answer.
    }
    // The next input starts on a fresh connection: no state carries over.
    FConnection->Close();
    if (ReadFile(FDatabase) != FOriginal) Finding("the database file changed", SQL);
    if (Listing(FDir) != std::set<fs::path>{FDatabase})
      Finding("a file appeared beside the database", SQL);
    if (Listing(fs::current_path()) != FWorkingFolder)
      Finding("a file appeared in the working folder", SQL);
  }

 private:
  fs::path FDir;
  fs::path FDatabase;
  std::string FOriginal;
  std::set<fs::path> FWorkingFolder;
  TOwned<TComponent> FRoot;
  TSQLiteConnection* FConnection = nullptr;
  TSQLiteQuery* FQuery = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TFixture Fixture;
  Fixture.Run(std::string(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
