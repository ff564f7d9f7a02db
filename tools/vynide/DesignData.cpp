/*
 * Shows a form with live data while it is designed and gives it back its stored settings before it
 * is written. Open records the connection and parameter values first, then applies the settings,
 * then opens the queries and notes which of them it opened itself. Withdraw works back through
 * those three lists and empties them, so the two can alternate for as long as the form is edited.
 * Connections and queries are recognised by their published properties, not by a concrete class.
 */
#include "DesignData.h"

#include "DesignSession.h"
#include "vcl/TypInfo.h"
#include "vcldb/FormData.h"

namespace {

template <class T>
std::vector<T*> ComponentsOf(TComponent* Root) {
  std::vector<T*> Found;
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (Is<T>(Root->Components(I))) Found.push_back(static_cast<T*>(Root->Components(I)));
  return Found;
}

// Connections and queries of any package, by their published properties (as
// FormData.h takes them).
const char* TargetPropertyOf(const TComponent* C) {
  // Without a published ReadOnly a component is no connection here, and ConnectionString wins
  // where both target names exist. The result is a string literal, so TSavedConnection can keep
  // the bare pointer.
  if (!GetPropInfo(C, "ReadOnly")) return nullptr;
  if (GetPropInfo(C, "ConnectionString")) return "ConnectionString";
  if (GetPropInfo(C, "DatabaseName")) return "DatabaseName";
  return nullptr;
}

std::vector<TDataSet*> QueriesOf(TComponent* Root) {
  std::vector<TDataSet*> Found;
  for (TDataSet* Data : ComponentsOf<TDataSet>(Root))
    if (GetPropInfo(Data, "Connection") && GetPropInfo(Data, "Params")) Found.push_back(Data);
  return Found;
}

}  // namespace

TDesignData::TDesignData(TComponent* Root, TDesignDataOptions Options,
                         std::function<void(const std::string&)> Warn)
    : FRoot(Root), FOptions(std::move(Options)), FWarn(std::move(Warn)) {}

void TDesignData::Open() {
  // What the settings change, to be put back before the form is written.
  for (TComponent* Connection : ComponentsOf<TComponent>(FRoot))
    if (const char* Property = TargetPropertyOf(Connection))
      FSavedConnections.push_back(
          {Connection, Property, GetStrProp(Connection, Property),
           GetOrdProp(Connection, "ReadOnly") != 0,
           GetPropInfo(Connection, "Connected") && GetOrdProp(Connection, "Connected") != 0});
  // Saves only the parameters a setting names, and does so before ApplyDataSettings runs, because
  // afterwards their stored values would be gone.
  for (TDataSet* Query : QueriesOf(FRoot))
    for (const auto& Setting : FOptions.Params)
      if (TParam* Param = As<TParams>(GetObjectProp(Query, "Params"))->FindParam(Setting.first))
        FSavedParams.push_back({Param, Param->DataType(), Param->Bound(), Param->Value()});

  TDataSettings Settings;
  Settings.Database = FOptions.Database;
  Settings.Connections = FOptions.Connections;
  Settings.Params = FOptions.Params;
  try {
    ApplyDataSettings(FRoot, Settings);
  } catch (const EDataSettingsError& E) {
    throw EUsage(E.Message());
  }
  // A query that is already active here belongs to the form, so only those closed at this point
  // can end up in FOpened.
  std::vector<TDataSet*> WereClosed;
  for (TDataSet* Query : QueriesOf(FRoot))
    if (!Query->Active()) WereClosed.push_back(Query);
  // The insert into FReported comes first, so a query name warns once in this object's life,
  // however often Reopen tries it again.
  OpenFormData(FRoot, [this](TDataSet* Query, const std::exception& E) {
    if (FReported.insert(Query->Name()).second && FWarn)
      FWarn(Query->Name() + " shows no data: " + E.what());
  });
  for (TDataSet* Query : WereClosed)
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
    // Set last, so that a type changed by SetValue or Clear does not stay.
    It->Param->SetDataType(It->DataType);
  }
  FSavedParams.clear();
  for (const TSavedConnection& Saved : FSavedConnections) {
    if (GetStrProp(Saved.Connection, Saved.TargetProperty) != Saved.Target)
      SetStrProp(Saved.Connection, Saved.TargetProperty, Saved.Target);
    if ((GetOrdProp(Saved.Connection, "ReadOnly") != 0) != Saved.ReadOnly)
      SetOrdProp(Saved.Connection, "ReadOnly", Saved.ReadOnly);
    // Opened for the design data (its target unchanged leaves it open).
    if (GetPropInfo(Saved.Connection, "Connected") &&
        (GetOrdProp(Saved.Connection, "Connected") != 0) != Saved.Connected)
      SetOrdProp(Saved.Connection, "Connected", Saved.Connected);
  }
  FSavedConnections.clear();
}

void TDesignData::Reopen() noexcept {
  // Runs from a destructor (~TWithdrawn), where an escaping exception would end the program.
  try {
    Open();
  } catch (const std::exception& E) {
    if (FWarn) FWarn(std::string("the data did not open again: ") + E.what());
  }
}
