#include "ReportJob.h"

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Packages.h"
#include "vcldb/FormData.h"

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
        Job.Warn(
            fmt::format("{}: {}.{} names the handler '{}', which vynreport cannot bind; "
                        "the report prints without it",
                        Job.FormFile.string(), C->Name(), Prop->Name, M.Name));
    }
  };
  Check(Root);
  for (int I = 0; I < Root->ComponentCount(); ++I) Check(Root->Components(I));
}

// A stored method that names no rendering leaves the chart empty; say so
// rather than print a blank box silently.
void WarnOfUnknownPrintMethods(TComponent* Root, const TReportJob& Job) {
  if (!Job.Warn) return;
  for (TQRChart* Host : ComponentsOf<TQRChart>(Root)) {
    const TVynQuickMethod Method = Host->VynPrintMethod();
    if (Method == qtmBitmap || Method == qtmMetafile) continue;
    Job.Warn(
        fmt::format("{}: {}.VynPrintMethod is {}, neither qtmBitmap nor qtmMetafile; "
                    "the chart prints empty",
                    Job.FormFile.string(), Host->Name(), static_cast<int>(Method)));
  }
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

// The argument is not echoed: a target given without its NAME may be a URI
// that holds a password (postgresql://user:secret@host/db).
std::pair<std::string, std::string> ParseConnection(const std::string& Argument) {
  const std::size_t Equals = Argument.find('=');
  if (Equals == std::string::npos || Equals + 1 == Argument.size())
    throw EUsageError("--connection: expected NAME=TARGET, NAME a connection of the form");
  std::string Name = Argument.substr(0, Equals);
  if (!IsValidIdent(Name))
    throw EUsageError(
        "--connection: expected NAME=TARGET, NAME a connection of the form; what comes before "
        "the first '=' is no component name");
  return {std::move(Name), Argument.substr(Equals + 1)};
}

// Packages that the program does not link, by the classes that forms name:
// a form that names one loads its package.
constexpr std::pair<std::string_view, const char*> PackageOfClass[] = {
    {"TPgConnection", "vcldbpg"},
    {"TPgQuery", "vcldbpg"},
};

// Follows a dataset that the report walks (its master dataset or a
// sub-detail's) while the report prints, also while the report has its
// controls disabled, and tells where the master is: a long sub-detail list
// tells too, so that a deadline is checked within it.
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
    TDataSet* Data = FReport->DataSet();
    if (!Data || !Data->Active() || !FReport->Printing()) return;
    if (FTotal < 0) FTotal = static_cast<int>(Data->RecordCount());
    FTell(FReport->QRPrinter()->PageNumber(), static_cast<int>(Data->RecNo()), FTotal);
  }
  TQuickRep* FReport;
  std::function<void(int, int, int)> FTell;
  int FTotal = -1;
};

// The packages named with --package, unloaded in reverse before the program
// ends: their finalisation must run while the statics it uses still exist.
class TLoadedReport::TPackages {
 public:
  void Load(const std::string& Name) { FLoaded.push_back(LoadPackage(Name)); }
  ~TPackages() {
    for (auto It = FLoaded.rbegin(); It != FLoaded.rend(); ++It) {
      try {
        UnloadPackage(*It);
      } catch (const std::exception& E) {
        std::fprintf(stderr, "vynreport: %s\n", E.what());
      }
    }
  }

 private:
  std::vector<TModuleHandle> FLoaded;
};

TLoadedReport::TLoadedReport(const TReportJob& Job)
    : FJob(Job), FPackages(std::make_unique<TPackages>()) {
  // The host class is this program's: forms name it, so it registers it, as
  // any application of the component set does for the classes its forms use.
  RegisterClass(TQRChart::ClassInfo());
  for (const std::string& Package : Job.Packages) FPackages->Load(Package);
  // Class names stand as words in a text form and as strings in a binary one.
  const std::string Bytes = LoadFormFile(Job.FormFile);
  for (const auto& [Class, Package] : PackageOfClass)
    if (!GetClass(Class) && Bytes.find(Class) != std::string::npos) FPackages->Load(Package);

  // Nothing opens while the form is read: the database and parameters of
  // the command line come first.
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  Options.HoldConnectionsClosed = true;
  Options.DeclaredClassIfRegistered = true;  // a package's form class, an inherited form's ancestor
  std::string DeclaredClass;
  FRoot = ReadComponentFileAs(Job.FormFile, TForm::ClassInfo(), &DeclaredClass, Options);
  WarnOfUnboundHandlers(FRoot.get(), Job);
  WarnOfUnknownPrintMethods(FRoot.get(), Job);

  TDataSettings Settings;
  Settings.Database = Job.Database;
  Settings.Connections = Job.Connections;
  Settings.Snapshots = Job.Snapshots;
  Settings.Params = Job.Params;
  Settings.AllowWrites = Job.AllowWrites;
  Settings.QueryTimeout = Job.QueryTimeout;
  Settings.Warn = [&Job](const std::string& Text) {
    if (Job.Warn) Job.Warn(Job.FormFile.string() + ": " + Text);
  };
  try {
    ApplyDataSettings(FRoot.get(), Settings);
  } catch (const EDataSettingsError& E) {
    throw EUsageError(E.Message());
  }
  OpenFormData(FRoot.get());

  std::vector<TQuickRep*> Reports = ComponentsOf<TQuickRep>(FRoot.get());
  if (Reports.empty())
    throw Exception(fmt::format("{}: the form holds no report (TQuickRep)", Job.FormFile.string()));
  FReport = Reports.front();
  FReport->SetMaxPages(Job.MaxPages);
  if (Job.Locale) {
    try {
      FReport->SetLocale(*Job.Locale);
    } catch (const EConvertError& E) {
      throw EUsageError("--locale: " + E.Message());
    }
  }
  if (Job.Progress && FReport->DataSet()) {
    std::vector<TDataSet*> Walked = {FReport->DataSet()};
    for (TQRBand* Band : FReport->Bands())
      if (auto* Sub = dynamic_cast<TQRSubDetail*>(Band); Sub && Sub->DataSet())
        Walked.push_back(Sub->DataSet());
    for (TDataSet* Data : Walked) {
      FProgress.push_back(std::make_unique<TProgressLink>(FReport, Job.Progress));
      FProgress.back()->SetDataSet(Data);
    }
  }
}

TLoadedReport::~TLoadedReport() {
  FProgress.clear();
  FRoot.reset();
  FPackages.reset();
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
  // Charts on the page label in the report's Locale, as they print.
  const TDefaultFormatLocaleScope Locale(FReport->FormatLocale());
  auto* Form = As<TForm>(FRoot.get());
  // The form shows the whole report page at that zoom.
  Form->SetBounds(0, 0, FReport->Left() + FReport->Width(), FReport->Top() + FReport->Height());
  Form->SaveToPng(Output);
}
