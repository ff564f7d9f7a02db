// The data-aware chart: series whose DataSource is a dataset (or a data
// source) read their values from it, on RefreshData and whenever the dataset
// opens or its records change.
#pragma once

#include <memory>
#include <vector>

#include "vcldb/DB.h"
#include "vynchart/VynChart.h"
#include "vynchart/VynSeries.h"
#include "vynchartdb/vynchartdb_export.h"

class TCustomDBChart;

// Fired for each record read, before its values are taken: the chart, the
// dataset positioned on the record.
VCL_DECLARE_EVENT(TProcessRecordEvent, TCustomDBChart*, TDataSet*);

class VYNCHARTDB_EXPORT TCustomDBChart : public TCustomChart {
  VCL_DECLARE_CLASS(TCustomDBChart, TCustomChart)
 public:
  explicit TCustomDBChart(TComponent* AOwner);
  ~TCustomDBChart() override;

  // Data-aware chart
  // Shown as the wait cursor while datasets are read (interactive use only).
  bool ShowGlassCursor() const { return FShowGlassCursor; }
  void SetShowGlassCursor(bool Value) { FShowGlassCursor = Value; }
  TProcessRecordEvent OnProcessRecord;

  // Every series whose DataSource is a dataset or a data source reads its
  // values again: one point per record, Y from YValues.ValueSource, X from
  // XValues.ValueSource (else the record's index; read as a date when
  // XValues.DateTime: a date, datetime or ISO-8601 text column gives
  // TDateTime values), the label from
  // XLabelsSource; a record whose value is NULL gives a point without a
  // value. A dataset that is not open leaves its series empty. The
  // dataset's current record is kept. A field name that the dataset lacks
  // raises EDatabaseError naming the field and the dataset. Open datasets
  // run their query again first, so the values are the database's current
  // ones. (When a dataset opens or changes by itself, its series are read
  // again too; a series that cannot be read then is left empty.)
  void RefreshData() override;
  // Reads one series from its data source (as RefreshData does for each).
  void RefreshDataSet(TChartSeries* Series);

  // The dataset a series reads: its DataSource as a dataset, or a data
  // source's dataset; null otherwise.
  static TDataSet* SeriesDataSet(const TChartSeries* Series);

 protected:
  void SeriesAdded(TChartSeries* Series) override;
  void SeriesRemoved(TChartSeries* Series) override;
  // EDatabaseError naming a series whose DataSource is neither a dataset nor
  // a data source.
  void Loaded() override;

 private:
  class TDBChartDataLink;
  friend class TDBChartDataLink;
  // One link per dataset the series read, rebuilt whenever series change.
  void CheckDataSources();
  void DataSetChanged(TDataSet* DataSet);

  bool FShowGlassCursor = true;
  bool FReading = false;
  std::vector<std::unique_ptr<TDBChartDataLink>> FLinks;
};

// A data-aware chart for applications and forms.
class VYNCHARTDB_EXPORT TVynDBChart : public TCustomDBChart {
  VCL_DECLARE_CLASS(TVynDBChart, TCustomDBChart)
 public:
  using TCustomDBChart::TCustomDBChart;
};

namespace DBChart {
// Registers the data-aware chart class for form streaming.
VYNCHARTDB_EXPORT void Initialization();
}  // namespace DBChart
