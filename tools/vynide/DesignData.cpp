#include "DesignData.h"

#include "DesignSession.h"
#include "vcldb/FormData.h"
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
  // What the settings change, to be put back before the form is written.
  for (TSQLiteConnection* Connection : ComponentsOf<TSQLiteConnection>(FRoot))
    FSavedConnections.push_back({Connection, Connection->DatabaseName(), Connection->ReadOnly()});
  for (TSQLiteQuery* Query : ComponentsOf<TSQLiteQuery>(FRoot))
    for (const auto& Setting : FOptions.Params)
      if (TParam* Param = Query->Params()->FindParam(Setting.first))
        FSavedParams.push_back({Param, Param->DataType(), Param->Bound(), Param->Value()});

  TDataSettings Settings;
  Settings.Database = FOptions.Database;
  Settings.Params = FOptions.Params;
  try {
    ApplyDataSettings(FRoot, Settings);
  } catch (const EDataSettingsError& E) {
    throw EUsage(E.Message());
  }
  std::vector<TSQLiteQuery*> WereClosed;
  for (TSQLiteQuery* Query : ComponentsOf<TSQLiteQuery>(FRoot))
    if (!Query->Active()) WereClosed.push_back(Query);
  OpenFormData(FRoot, [this](TDataSet* Query, const std::exception& E) {
    if (FReported.insert(Query->Name()).second && FWarn)
      FWarn(Query->Name() + " shows no data: " + E.what());
  });
  for (TSQLiteQuery* Query : WereClosed)
    if (Query->Active()) FOpened.push_back(Query);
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
  for (const TSavedConnection& Saved : FSavedConnections) {
    if (Saved.Connection->DatabaseName() != Saved.DatabaseName)
      Saved.Connection->SetDatabaseName(Saved.DatabaseName);
    if (Saved.Connection->ReadOnly() != Saved.ReadOnly) Saved.Connection->SetReadOnly(Saved.ReadOnly);
  }
  FSavedConnections.clear();
}

void TDesignData::Reopen() noexcept {
  try {
    Open();
  } catch (const std::exception& E) {
    if (FWarn) FWarn(std::string("the data did not open again: ") + E.what());
  }
}
