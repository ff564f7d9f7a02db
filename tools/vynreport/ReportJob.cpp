#include "ReportJob.h"

#include <fmt/format.h>

#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Packages.h"
#include "vcldb/SQLite.h"

namespace {

template <class T>
std::vector<T*> ComponentsOf(TComponent* Root) {
  std::vector<T*> Found;
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (Is<T>(Root->Components(I))) Found.push_back(static_cast<T*>(Root->Components(I)));
  return Found;
}

// The report tool runs without the application's code: a handler that the
// form names stays unbound and the report prints without it.
void WarnOfUnboundHandlers(TComponent* Root, const TReportJob& Job) {
  auto Check = [&](TComponent* C) {
    for (PPropInfo Prop : GetPropList(C->ClassType())) {
      if (Prop->PropType->Kind != tkMethod || !Prop->GetMethod) continue;
      const TMethod M = Prop->GetMethod(C);
      if (!M.Name.empty() && !M.Assigned() && Job.Warn)
        Job.Warn(fmt::format("{}: {}.{} names the handler '{}', which vynreport cannot bind; "
                             "the report prints without it",
                             Job.FormFile.string(), C->Name(), Prop->Name, M.Name));
    }
  };
  Check(Root);
  for (int I = 0; I < Root->ComponentCount(); ++I) Check(Root->Components(I));
}

void UseDatabase(TComponent* Root, const std::filesystem::path& Database) {
  std::vector<TSQLiteConnection*> Connections = ComponentsOf<TSQLiteConnection>(Root);
  if (Connections.empty()) throw EUsageError("--db: the form has no database connection");
  const std::string Absolute = std::filesystem::absolute(Database).string();
  for (TSQLiteConnection* Connection : Connections) Connection->SetDatabaseName(Absolute);
}

// Values are bound to the queries' parameters, never put into their SQL.
void FillParams(TComponent* Root, const std::vector<std::pair<std::string, std::string>>& Params) {
  std::vector<TSQLiteQuery*> Queries = ComponentsOf<TSQLiteQuery>(Root);
  for (const auto& [Name, Value] : Params) {
    int Filled = 0;
    for (TSQLiteQuery* Query : Queries) {
      TParam* Param = Query->Params()->FindParam(Name);
      if (!Param) continue;
      const bool WasOpen = Query->Active();
      if (WasOpen) Query->Close();
      Param->SetAsString(Value);
      if (WasOpen) Query->Open();
      ++Filled;
    }
    if (Filled == 0)
      throw EUsageError(fmt::format("--param {}: no query of the form has a parameter ':{}'", Name, Name));
  }
}

// A report form's queries exist to be printed: open them once the database
// and the parameters are settled, masters before their details.
void OpenQueries(TComponent* Root) {
  std::vector<TSQLiteQuery*> Queries = ComponentsOf<TSQLiteQuery>(Root);
  for (bool Details : {false, true})
    for (TSQLiteQuery* Query : Queries)
      if ((Query->DataSource() != nullptr) == Details && !Query->Active()) Query->Open();
}

}  // namespace

std::pair<std::string, std::string> ParseParam(const std::string& Argument) {
  const std::size_t Equals = Argument.find('=');
  if (Equals == std::string::npos)
    throw EUsageError(fmt::format("--param '{}': expected NAME=VALUE", Argument));
  std::string Name = Argument.substr(0, Equals);
  if (!IsValidIdent(Name))
    throw EUsageError(fmt::format("--param '{}': '{}' is not a parameter name", Argument, Name));
  return {std::move(Name), Argument.substr(Equals + 1)};
}

// Follows the master dataset while the report prints, also while the report
// has its controls disabled.
class TLoadedReport::TProgressLink : public TDataLink {
 public:
  TProgressLink(TQuickRep* Report, std::function<void(int, int, int)> Tell)
      : FReport(Report), FTell(std::move(Tell)) {}

 protected:
  bool IsDetailLink() const override { return true; }
  void DataSetScrolled(std::int64_t) override { Tell(); }
  void DataSetChanged() override { Tell(); }

 private:
  void Tell() {
    TDataSet* Data = DataSet();
    if (!Data || !Data->Active() || !FReport->Printing()) return;
    if (FTotal < 0) FTotal = static_cast<int>(Data->RecordCount());
    FTell(FReport->QRPrinter()->PageNumber(), static_cast<int>(Data->RecNo()), FTotal);
  }
  TQuickRep* FReport;
  std::function<void(int, int, int)> FTell;
  int FTotal = -1;
};

TLoadedReport::TLoadedReport(const TReportJob& Job) : FJob(Job) {
  // The host class is this program's: forms name it, so it registers it, as
  // any application of the component set does for the classes its forms use.
  RegisterClass(TQRChart::ClassInfo());
  for (const std::string& Package : Job.Packages) LoadPackage(Package);

  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  std::string DeclaredClass;
  FRoot = ReadComponentFileAs(Job.FormFile, TForm::ClassInfo(), &DeclaredClass, Options);
  WarnOfUnboundHandlers(FRoot.get(), Job);

  if (Job.Database) UseDatabase(FRoot.get(), *Job.Database);
  FillParams(FRoot.get(), Job.Params);
  OpenQueries(FRoot.get());

  std::vector<TQuickRep*> Reports = ComponentsOf<TQuickRep>(FRoot.get());
  if (Reports.empty())
    throw Exception(fmt::format("{}: the form holds no report (TQuickRep)", Job.FormFile.string()));
  FReport = Reports.front();
  if (Job.Progress && FReport->DataSet()) {
    FProgress = std::make_unique<TProgressLink>(FReport, Job.Progress);
    FProgress->SetDataSet(FReport->DataSet());
  }
}

TLoadedReport::~TLoadedReport() {
  FProgress.reset();
  FRoot.reset();
}

void TLoadedReport::PrintPdf(const std::filesystem::path& Output) { FReport->Print(Output); }

std::vector<std::filesystem::path> TLoadedReport::ExportPng(const std::filesystem::path& Directory,
                                                            int Dpi) {
  if (!std::filesystem::is_directory(Directory))
    throw Exception(fmt::format("--png {}: no such folder", Directory.string()));
  return FReport->ExportPages(Directory / FJob.FormFile.stem(), Dpi);
}

void TLoadedReport::Preview(const std::filesystem::path& Output, int Zoom) {
  FReport->SetZoom(Zoom);
  auto* Form = As<TForm>(FRoot.get());
  // The form shows the whole report page at that zoom.
  Form->SetBounds(0, 0, FReport->Left() + FReport->Width(), FReport->Top() + FReport->Height());
  Form->SaveToPng(Output);
}
