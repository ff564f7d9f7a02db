#include "vynchartdb/DBChart.h"

#include <algorithm>
#include <limits>

#include "vclinternal/ScopeGuard.h"
#include "vynchart/VynChartProps.h"

// Hears a dataset's opening, closing and record changes (not its scrolling,
// which the chart itself causes while reading).
class TCustomDBChart::TDBChartDataLink : public TDataLink {
 public:
  TDBChartDataLink(TCustomDBChart* Chart, TDataSet* DataSet) : FChart(Chart) { SetDataSet(DataSet); }
  ~TDBChartDataLink() override { SetDataSet(nullptr); }

 protected:
  void ActiveChanged() override { FChart->DataSetChanged(DataSet()); }
  void DataSetChanged() override { FChart->DataSetChanged(DataSet()); }
  void DataSetScrolled(std::int64_t) override {}
  void RecordChanged(TField*) override {}

 private:
  TCustomDBChart* FChart;
};

VCL_IMPLEMENT_CLASS(TCustomDBChart) {
  Published
      .Property("ShowGlassCursor", &TCustomDBChart::ShowGlassCursor,
                &TCustomDBChart::SetShowGlassCursor)
      .Default(true);
  Published.Field("OnProcessRecord", &TCustomDBChart::OnProcessRecord);
  PublishChartProperties(Published);
}

TCustomDBChart::TCustomDBChart(TComponent* AOwner) : TCustomChart(AOwner) {}

TCustomDBChart::~TCustomDBChart() { FLinks.clear(); }

TDataSet* TCustomDBChart::SeriesDataSet(const TChartSeries* Series) {
  TComponent* Source = Series->DataSource();
  if (auto* D = dynamic_cast<TDataSet*>(Source)) return D;
  if (auto* S = dynamic_cast<TDataSource*>(Source)) return S->DataSet();
  return nullptr;
}

void TCustomDBChart::RefreshData() {
  CheckDataSources();
  // Run each open dataset's query again once, so that the values are those
  // in the database now, then read every series.
  std::vector<TDataSet*> Done;
  for (int I = 0; I < SeriesCount(); ++I) {
    TDataSet* D = SeriesDataSet(GetSeries(I));
    if (!D || !D->Active() || std::find(Done.begin(), Done.end(), D) != Done.end()) continue;
    Done.push_back(D);
    {
      vcl_detail::TRestore Reading(FReading, true);
      D->Refresh();
    }
  }
  for (int I = 0; I < SeriesCount(); ++I)
    if (SeriesDataSet(GetSeries(I))) RefreshDataSet(GetSeries(I));
}

void TCustomDBChart::RefreshDataSet(TChartSeries* Series) {
  TDataSet* D = SeriesDataSet(Series);
  if (!D || FReading) return;
  FReading = true;
  const bool WasAllowed = RepaintAllowed();
  SetRepaintAllowed(false);
  struct TRestore {
    TCustomDBChart* Chart;
    bool Allowed;
    ~TRestore() {
      Chart->FReading = false;
      Chart->SetRepaintAllowed(Allowed);
    }
  } Restore{this, WasAllowed};
  Series->Clear();
  if (!D->Active()) return;
  const std::string& YName = Series->YValues()->ValueSource();
  const std::string& XName = Series->XValues()->ValueSource();
  const std::string& LabelName = Series->XLabelsSource();
  if (YName.empty()) return;
  // Looked up before moving, so that a wrong name fails before anything
  // changes, naming the series and its property: a chart has several.
  auto Field = [&](const std::string& Name, const char* Property) -> TField* {
    if (Name.empty()) return nullptr;
    if (TField* F = D->FindField(Name)) return F;
    throw EDatabaseError(Series->Name() + ": " + Property + " '" + Name + "' is not a field of " +
                         D->Name());
  };
  TField* YField = Field(YName, "YValues.ValueSource");
  TField* XField = Field(XName, "XValues.ValueSource");
  TField* LabelField = Field(LabelName, "XLabelsSource");
  // A date-time X list reads dates, datetimes and ISO-8601 text as TDateTime.
  const bool XDates = Series->XValues()->DateTime();
  auto XValue = [&] { return XDates ? XField->AsDateTime() : XField->AsFloat(); };
  const std::int64_t Saved = D->RecNo();
  D->DisableControls();
  vcl_detail::TScopeExit Enable([D] { D->EnableControls(); });
  for (D->First(); !D->Eof(); D->Next()) {
    if (OnProcessRecord) OnProcessRecord(this, D);
    const std::string Label = LabelField ? LabelField->DisplayText() : std::string();
    // A NULL is no point: the series keeps its place but draws nothing there.
    if (XField && XField->IsNull())
      Series->AddNullXY(std::numeric_limits<double>::quiet_NaN(), Label);
    else if (XField && YField->IsNull())
      Series->AddNullXY(XValue(), Label);
    else if (XField)
      Series->AddXY(XValue(), YField->AsFloat(), Label);
    else if (YField->IsNull())
      Series->AddNull(Label);
    else
      Series->Add(YField->AsFloat(), Label);
  }
  if (Saved > 0) D->SetRecNo(Saved);
}

void TCustomDBChart::CheckDataSources() {
  std::vector<TDataSet*> Wanted;
  for (int I = 0; I < SeriesCount(); ++I)
    if (TDataSet* D = SeriesDataSet(GetSeries(I));
        D && std::find(Wanted.begin(), Wanted.end(), D) == Wanted.end())
      Wanted.push_back(D);
  // Drop links to datasets no longer read (or freed), add the new ones.
  std::erase_if(FLinks, [&](const std::unique_ptr<TDBChartDataLink>& L) {
    return std::find(Wanted.begin(), Wanted.end(), L->DataSet()) == Wanted.end();
  });
  for (TDataSet* D : Wanted) {
    const bool Linked =
        std::any_of(FLinks.begin(), FLinks.end(),
                    [D](const std::unique_ptr<TDBChartDataLink>& L) { return L->DataSet() == D; });
    if (!Linked) FLinks.push_back(std::make_unique<TDBChartDataLink>(this, D));
  }
}

void TCustomDBChart::DataSetChanged(TDataSet* DataSet) {
  if (FReading || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying))
    return;
  // The dataset is in the middle of its own work (opening, closing): a series
  // that cannot be read (a wrong field name) is left empty here rather than
  // failing that work; RefreshData reports the error.
  for (int I = 0; I < SeriesCount(); ++I) {
    TChartSeries* S = GetSeries(I);
    if (SeriesDataSet(S) != DataSet) continue;
    try {
      RefreshDataSet(S);
    } catch (const Exception&) {
      S->Clear();
    }
  }
  Invalidate();
}

void TCustomDBChart::SeriesAdded(TChartSeries* Series) {
  TCustomChart::SeriesAdded(Series);
  if (!ComponentState().Contains(csLoading)) CheckDataSources();
}

void TCustomDBChart::SeriesRemoved(TChartSeries* Series) {
  TCustomChart::SeriesRemoved(Series);
  if (!ComponentState().Contains(csDestroying)) CheckDataSources();
}

void TCustomDBChart::Loaded() {
  TCustomChart::Loaded();
  // A series reads only a dataset; anything else (a report, a label) would
  // leave it empty without a word.
  for (int I = 0; I < SeriesCount(); ++I) {
    const TChartSeries* S = GetSeries(I);
    const TComponent* Source = S->DataSource();
    if (Source && !SeriesDataSet(S) && !dynamic_cast<const TDataSource*>(Source))
      throw EDatabaseError((S->Name().empty() ? S->ClassName() : S->Name()) + ": DataSource '" +
                           Source->Name() + "' is a " + Source->ClassName() +
                           ", not a dataset or a data source");
  }
  CheckDataSources();
}

VCL_IMPLEMENT_CLASS(TVynDBChart) {}

void DBChart::Initialization() { RegisterClass(TVynDBChart::ClassInfo()); }
