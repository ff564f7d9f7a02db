// The database layer: datasets as forward cursors with a small window of
// records, their fields, parameters, and the data links through which report
// bands, chart series and detail queries learn that a dataset opened, closed,
// scrolled or changed.
//
// Ownership: a dataset owns its fields; they live while the dataset is open
// (Close frees them; a re-query that keeps the same columns keeps them). A
// data source and a data link only point at a dataset; a dataset that is freed
// detaches every source and link that points at it, and a source or link that
// is freed leaves its dataset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"  // TDateTime
#include "vcldb/vcldb_export.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

VCL_EXCEPTION(EDatabaseError, Exception);

VCL_ENUM(TFieldType, std::uint8_t, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean,
         ftFloat, ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc,
         ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,
         ftFixedChar, ftWideString, ftLargeint)

VCL_ENUM(TDataSetState, std::uint8_t, dsInactive, dsBrowse)

VCL_DECLARE_EVENT(TDataSetNotifyEvent, TDataSet*);
VCL_DECLARE_EVENT(TDataChangeEvent, TObject*, TField*);

// One value as the database holds it. Text and bytes share Text.
enum class TDBValueKind : std::uint8_t { Null, Integer, Float, Text, Blob };
struct VCLDB_EXPORT TDBValue {
  TDBValueKind Kind = TDBValueKind::Null;
  std::int64_t Integer = 0;
  double Float = 0;
  std::string Text;

  bool IsNull() const { return Kind == TDBValueKind::Null; }
};

// Conversions shared by fields and parameters. Text dates are ISO 8601
// ("2024-03-01", "2024-03-01 14:30:00", "14:30"); EConvertError names the text.
VCLDB_EXPORT TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Minute = 0,
                                      int Second = 0, int Millisecond = 0);
VCLDB_EXPORT TDateTime ISOToDateTime(const std::string& Text);
// The same without an error: false, Value untouched, for text that is no date.
VCLDB_EXPORT bool TryISOToDateTime(const std::string& Text, TDateTime& Value);
VCLDB_EXPORT std::string DateTimeToISO(TDateTime Value, TFieldType Kind = ftDateTime);

// The names of the :name parameters in SQL text, each once, in order of first
// appearance. Colons inside string literals, quoted identifiers and comments
// are not parameters.
VCLDB_EXPORT std::vector<std::string> ParseSQLParams(std::string_view SQL);

// ---------------------------------------------------------------------------
// TField: one column of the dataset's current record.

class VCLDB_EXPORT TField : public TComponent {
  VCL_DECLARE_CLASS(TField, TComponent)
 public:
  explicit TField(TComponent* AOwner);

  // Published
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  // FieldName until one is set.
  std::string DisplayLabel() const;
  void SetDisplayLabel(const std::string& Value);
  bool IsDisplayLabelStored() const { return !FDisplayLabel.empty(); }

  TDataSet* DataSet() const { return FDataSet; }
  TFieldType DataType() const { return FDataType; }
  int FieldNo() const { return FIndex + 1; }
  int Index() const { return FIndex; }

  // The current record's value; a closed or empty dataset reads as null.
  bool IsNull() const { return CurrentValue().IsNull(); }
  inline const TDBValue& CurrentValue() const;
  // Null reads as "", 0, 0.0, 0 and false. Text that is not a number, date or
  // Boolean raises EConvertError naming the field and the text.
  std::string AsString() const;
  std::int32_t AsInteger() const;  // EConvertError outside 32 bits
  std::int64_t AsLargeInt() const;
  inline double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // The text a report prints: AsString, with dates in ISO form and Booleans
  // as "True"/"False".
  std::string DisplayText() const;

 private:
  friend class TDataSet;
  double AsFloatOfText() const;

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  std::string FDisplayLabel;
  TFieldType FDataType = ftUnknown;
  int FIndex = 0;
};

// The fields of a dataset, in column order.
class VCLDB_EXPORT TFields : public TObject {
  VCL_DECLARE_CLASS(TFields, TObject)
 public:
  explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  int Count() const { return static_cast<int>(FList.size()); }
  TField* Fields(int Index) const;  // EListError out of range
  TField* operator[](int Index) const { return Fields(Index); }
  TField* FindField(std::string_view FieldName) const;    // case-insensitive; null when absent
  TField* FieldByName(std::string_view FieldName) const;  // EDatabaseError when absent

 private:
  friend class TDataSet;
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

// ---------------------------------------------------------------------------
// TDataSet: a forward cursor over a result with a window of the most recent
// records. Next fetches; Prior and First move inside the window when they can
// and otherwise run the query again; Last fetches to the end; RecordCount is
// known once the end was reached and otherwise counted by a second run. So a
// report over any number of records runs in flat memory.

class VCLDB_EXPORT TDataSet : public TComponent {
  VCL_DECLARE_CLASS(TDataSet, TComponent)
 public:
  // How many recent records the window keeps.
  static constexpr int WindowSize = 16;

  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;
  void BeforeDestruction() override;

  // Published
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool Value);
  TDataSetNotifyEvent BeforeOpen;
  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent BeforeClose;
  TDataSetNotifyEvent AfterClose;
  TDataSetNotifyEvent BeforeScroll;
  TDataSetNotifyEvent AfterScroll;

  TDataSetState State() const { return FState; }
  // Open leaves the dataset fully open on the first record or, on an error,
  // closed as it was; the error reaches the caller. Navigation on a closed
  // dataset raises EDatabaseError; a read error while moving closes the
  // dataset and raises.
  void Open();
  void Close();
  void First();
  void Next();
  void Prior();
  void Last();
  // Moves by Distance records; returns how many it moved (negative backwards).
  std::int64_t MoveBy(std::int64_t Distance);
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return Active() && FFetched == 0 && FEndReached; }
  // The current record's number from 1; 0 when closed or empty.
  std::int64_t RecNo() const { return Active() ? FRecNo : 0; }
  void SetRecNo(std::int64_t Value);
  // 0 when closed. Known once the walk reached the end; before that the
  // query is counted by a run of its own, and the cursor stays where it is.
  std::int64_t RecordCount();
  // Runs the query again and comes back to the same record number (or the
  // last record when there are fewer now).
  void Refresh();

  TFields* Fields() const { return FFields.get(); }
  int FieldCount() const { return FFields->Count(); }
  TField* FindField(std::string_view FieldName) const { return FFields->FindField(FieldName); }
  // EDatabaseError "Field 'X' not found in Query1".
  TField* FieldByName(std::string_view FieldName) const { return FFields->FieldByName(FieldName); }
  void GetFieldNames(TStrings* List) const;

  // While disabled, data links hear nothing (except the links of detail
  // datasets, which follow their master throughout); the last EnableControls
  // tells them what they missed (ActiveChanged, LayoutChanged after a close
  // and reopen, or DataSetChanged).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // The master's data source of a detail dataset; none by default.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // The values of the current record, by column; for fields and drivers.
  const TDBValue& CurrentValue(int Index) const;
  static const TDBValue& NullValue();

 protected:
  struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
  };

  // The driver. InternalOpen prepares and runs the query, positioned before
  // its first row, and describes the columns (it may peek at the first row to
  // do so; that row must still come from the first InternalFetch).
  // InternalFetch copies the next row into Row (one value per column) and
  // answers false at the end. InternalRewind runs the query again from the
  // start. InternalClose releases everything and must not throw.
  virtual void InternalOpen(std::vector<TFieldDef>& Defs) = 0;
  virtual bool InternalFetch(TDBValue* Row) = 0;
  virtual void InternalRewind() = 0;
  virtual void InternalClose() noexcept = 0;
  // The number of rows; by default the query runs again to count them.
  virtual std::int64_t InternalRecordCount();

  // A form read with TReadOptions::HoldConnectionsClosed leaves the dataset
  // closed whatever its Active says.
  void ReadState(TReader* Reader) override;
  void Loaded() override;
  // Runs the query again from its first record (a detail after its master
  // moved) and tells the links that the records changed.
  void Requery();
  // "Query1: message".
  [[noreturn]] void DatabaseError(const std::string& Message) const;
  void CheckActive() const;
  // Raises "Circular data links are not allowed" when Source's chain of
  // masters leads back to this dataset (a detail must not be its own master).
  void CheckMasterSource(TDataSource* Source) const;
  // Closes without BeforeClose/AfterClose and tells the links: for a cursor
  // that failed, or whose connection went away.
  void FailClosed() noexcept;

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;
  enum class TDataEvent : std::uint8_t { ActiveChanged, DataSetChanged, Scrolled, LayoutChanged };

  void CloseCursor() noexcept;
  void BindFields(const std::vector<TFieldDef>& Defs);
  void FreeFields() noexcept;
  bool FetchOne();
  void Restart();
  void GoTo(std::int64_t Target);
  void SetCurrent(std::int64_t RecNo);
  void FetchFirst();
  void SetAtFirst();
  void DataEvent(TDataEvent Event, std::int64_t Info = 0, bool CatchUp = false);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  void ClearDataLinks() noexcept;

  TDataSetState FState = dsInactive;
  std::unique_ptr<TFields> FFields;
  int FColumnCount = 0;
  // Window of the most recent WindowSize fetched records, record N at slot
  // (N - 1) % WindowSize, each row FColumnCount values.
  std::vector<TDBValue> FWindow;
  std::int64_t FFetched = 0;           // records fetched since the query last ran
  std::int64_t FRecNo = 0;             // current record, 0 when none
  const TDBValue* FCurrent = nullptr;  // its row in the window
  bool FEndReached = false;            // the cursor answered its end
  std::int64_t FRecordCount = -1;      // known count, -1 when not known
  bool FEof = true;
  bool FBof = true;
  bool FStreamedActive = false;

  int FDisableCount = 0;
  bool FMissedActiveChange = false;
  bool FMissedDataChange = false;
  bool FActiveWhenDisabled = false;

  std::vector<TDataSource*> FDataSources;
  std::vector<TDataLink*> FDataLinks;  // links attached directly, without a source
  int FNotifying = 0;                  // removals during notification leave null slots
};

// A chart or report reads every value of a walk through these, so they are
// inline: the field's column in the dataset's current row.
inline const TDBValue& TField::CurrentValue() const {
  return FDataSet && FDataSet->FCurrent ? FDataSet->FCurrent[FIndex] : TDataSet::NullValue();
}

inline double TField::AsFloat() const {
  const TDBValue& V = CurrentValue();
  if (V.Kind == TDBValueKind::Float) return V.Float;
  if (V.Kind == TDBValueKind::Integer) return static_cast<double>(V.Integer);
  return AsFloatOfText();
}

// ---------------------------------------------------------------------------
// TDataSource: connects data links (report bands, detail queries, series) to
// a dataset.

class VCLDB_EXPORT TDataSource : public TComponent {
  VCL_DECLARE_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  // Published
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TDataChangeEvent OnDataChange;  // the dataset scrolled or changed
  TNotifyEvent OnStateChange;     // the dataset opened or closed

  TDataSetState State() const;
  int DataLinkCount() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void NotifyLinks(TDataSet::TDataEvent Event, std::int64_t Info, bool Disabled, bool CatchUp);
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  std::vector<TDataLink*> FDataLinks;
  int FNotifying = 0;
};

// ---------------------------------------------------------------------------
// TDataLink: a user's tie to a dataset, through a data source or directly.
// Derive and override what you need to hear:
// - ActiveChanged: the link became active or inactive (the dataset opened or
//   closed, the link or its source was attached, detached, enabled or disabled);
// - DataSetScrolled: the current record moved by Distance (calls DataSetChanged);
// - DataSetChanged: the records changed, e.g. a re-query (calls RecordChanged);
// - LayoutChanged: the columns changed (calls DataSetChanged);
// - RecordChanged: the current record's values changed (Field null: all).

class VCLDB_EXPORT TDataLink : public TPersistent {
  VCL_DECLARE_CLASS(TDataLink, TPersistent)
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);  // leaves a direct dataset
  // The linked dataset: the source's, or the one attached directly.
  TDataSet* DataSet() const;
  void SetDataSet(TDataSet* Value);  // attaches directly; leaves a source
  // Linked to an open dataset through an enabled source (or directly).
  bool Active() const { return FActive; }

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(std::int64_t Distance) {
    (void)Distance;
    DataSetChanged();
  }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) { (void)Field; }
  // A detail dataset's link to its master answers true: it is told even
  // while the master's controls are disabled, so that a report that walks
  // the master with DisableControls still sees each master's details.
  virtual bool IsDetailLink() const { return false; }

 private:
  friend class TDataSet;
  friend class TDataSource;
  void Deliver(TDataSet::TDataEvent Event, std::int64_t Info, bool Disabled, bool CatchUp);
  void UpdateActive();
  bool ComputeActive() const;

  TDataSource* FDataSource = nullptr;
  TDataSet* FDirectDataSet = nullptr;
  bool FActive = false;
};

// ---------------------------------------------------------------------------
// Parameters of a query. A parameter either has a value of its own (Bound,
// possibly null) or none, in which case a detail query takes its master's
// current field of the same name. Values are always bound to the statement,
// never spliced into the SQL text.

class VCLDB_EXPORT TParam : public TCollectionItem {
  VCL_DECLARE_CLASS(TParam, TCollectionItem)
 public:
  explicit TParam(TCollection* ACollection);

  // Published
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  // The value as text, as a form file stores it; read back as DataType says.
  std::string ValueText() const;
  void SetValueText(const std::string& Value);
  // A null is not stored: read back, the parameter has no value of its own.
  bool IsValueStored() const { return FBound && !FValue.IsNull(); }

  bool Bound() const { return FBound; }
  bool IsNull() const { return FValue.IsNull(); }
  const TDBValue& Value() const { return FValue; }
  void SetValue(const TDBValue& Value);
  void Clear();    // no value of its own
  void SetNull();  // a value of its own: null

  std::string AsString() const;
  void SetAsString(const std::string& Value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t Value);
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  // Dates are bound as ISO 8601 text, as SQLite's date functions expect.
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);

  std::string GetDisplayName() const override;
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
  TFieldType FDataType = ftUnknown;
  TDBValue FValue;
  bool FBound = false;
};

class VCLDB_EXPORT TParams : public TOwnedCollection {
  VCL_DECLARE_CLASS(TParams, TOwnedCollection)
 public:
  explicit TParams(TPersistent* AOwner = nullptr);

  TParam* Items(int Index) const;  // EListError out of range
  TParam* operator[](int Index) const { return Items(Index); }
  TParam* AddParam(const std::string& Name);
  TParam* FindParam(std::string_view Name) const;  // case-insensitive; null when absent
  // EDatabaseError "Parameter 'x' not found in Query1".
  TParam* ParamByName(std::string_view Name) const;
  // Makes the list hold exactly these names in this order; parameters that
  // stay keep their values.
  void Reconcile(const std::vector<std::string>& Names);
  // The names come from the SQL; only a type or a value is the form's own,
  // so a query stores its Params when this is true.
  bool HasOwnSettings() const;
};

// What the SQL queries of every backend share: the SQL text, its Params and
// the master of a detail query. A backend reads the parameter names from
// its SQL, runs the statement, and names itself and its database in errors.
class VCLDB_EXPORT TCustomQuery : public TDataSet {
  VCL_DECLARE_CLASS(TCustomQuery, TDataSet)
 public:
  explicit TCustomQuery(TComponent* AOwner);
  ~TCustomQuery() override;

  // One SQL statement. Changing it closes the query and re-reads Params.
  TStrings* SQL() const { return FSQL.get(); }
  void SetSQL(TStrings* Value);
  TParams* Params() const { return FParams.get(); }
  void SetParams(TParams* Value);
  // Stored when a parameter has a type or a value of its own.
  bool IsParamsStored() const;
  // The master of a detail query: a parameter with no value of its own takes
  // the master's current field of the same name, and the query runs again
  // whenever the master moves or changes.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);  // EDatabaseError on a circular link

  int ParamCount() const { return FParams->Count(); }
  TParam* ParamByName(std::string_view Name) const { return FParams->ParamByName(Name); }

  TDataSource* GetDataSource() const override { return DataSource(); }

 protected:
  // The names of the parameters in SQL, in the order the backend binds them.
  virtual std::vector<std::string> ParseParams(const std::string& SQL) = 0;
  // Where the query runs, for errors: " (database '/path/x.db')"; empty
  // without a connection.
  virtual std::string ErrorPlace() const = 0;
  // "Query1: Message" and ErrorPlace(), as EDatabaseError.
  [[noreturn]] void QueryError(const std::string& Message) const;
  // The value of parameter Name: its own, else the master's current field of
  // that name (null while the master is closed); QueryError when neither has one.
  TDBValue ParamValue(const std::string& Name) const;
  // Leaves the master, so that it can no longer call in: the first step of
  // a backend's destructor.
  void LeaveMaster() noexcept;

 private:
  class TMasterLink;
  friend class TMasterLink;
  void SQLChanged();
  void MasterChanged();

  std::unique_ptr<TStrings> FSQL;
  std::unique_ptr<TParams> FParams;
  std::unique_ptr<TMasterLink> FMasterLink;
};

// The unit's initialisation: registers TDataSource for form files.
namespace DB {
VCLDB_EXPORT void Initialization();
}  // namespace DB
