#include "DesignData.h"

#include "DesignSession.h"
#include "vcldb/SQLite.h"

namespace {

template <class T>
std::vector<T*> ComponentsOf(TComponent* Root) {
  std::vector<T*> Found;
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (Is<T>(Root->Components(I))) Found.push_back(static_cast<T*>(Root->Components(I)));
  return Found;
}

}  // namespace

TDesignData::TDesignData(TComponent* Root, TDesignDataOptions Options,
                         std::function<void(const std::string&)> Warn)
    : FRoot(Root), FOptions(std::move(Options)), FWarn(std::move(Warn)) {}

void TDesignData::Open() {
  const std::vector<TSQLiteQuery*> Queries = ComponentsOf<TSQLiteQuery>(FRoot);
  if (FOptions.Database) {
    const std::vector<TSQLiteConnection*> Connections = ComponentsOf<TSQLiteConnection>(FRoot);
    if (Connections.empty()) throw EUsage("--db: the form has no database connection");
    const std::string Absolute = std::filesystem::absolute(*FOptions.Database).string();
    for (TSQLiteConnection* Connection : Connections) {
      FSavedNames.emplace_back(Connection, Connection->DatabaseName());
      Connection->SetDatabaseName(Absolute);
    }
  }
  // Values are bound to the queries' parameters, never put into their SQL.
  for (const auto& [Name, Value] : FOptions.Params) {
    int Filled = 0;
    for (TSQLiteQuery* Query : Queries) {
      TParam* Param = Query->Params()->FindParam(Name);
      if (!Param) continue;
      FSavedParams.push_back({Param, Param->DataType(), Param->Bound(), Param->Value()});
      Param->SetAsString(Value);
      ++Filled;
    }
    if (Filled == 0)
      throw EUsage("--param " + Name + ": no query of the form has a parameter ':" + Name + "'");
  }
  for (bool Details : {false, true}) {
    for (TSQLiteQuery* Query : Queries) {
      if ((Query->DataSource() != nullptr) != Details || Query->Active()) continue;
      try {
        Query->Open();
        FOpened.push_back(Query);
      } catch (const Exception& E) {
        if (FReported.insert(Query->Name()).second && FWarn)
          FWarn(Query->Name() + " shows no data: " + E.Message());
      }
    }
  }
}

void TDesignData::Withdraw() {
  for (auto It = FOpened.rbegin(); It != FOpened.rend(); ++It) (*It)->Close();
  FOpened.clear();
  for (auto It = FSavedParams.rbegin(); It != FSavedParams.rend(); ++It) {
    if (It->Bound)
      It->Param->SetValue(It->Value);
    else
      It->Param->Clear();
    It->Param->SetDataType(It->DataType);
  }
  FSavedParams.clear();
  for (auto& [Connection, Name] : FSavedNames) Connection->SetDatabaseName(Name);
  FSavedNames.clear();
}

void TDesignData::Reopen() noexcept {
  try {
    Open();
  } catch (const std::exception& E) {
    if (FWarn) FWarn(std::string("the data did not open again: ") + E.what());
  }
}
