/*
 * Keeps a query's parameters in step with its SQL text, and its records in step with a master
 * dataset. Changed SQL closes the query and reconciles the parameters with the names ParseParams
 * finds. Master events arrive through TMasterLink and end in Requery, and ParamValue then supplies
 * the values when the statement is bound. A descendant's destructor must call LeaveMaster before
 * it releases anything Requery uses.
 */
#include "Values.h"
#include "vcldb/DB.h"

using vcldb_detail::ComponentLabel;

// The detail's link to its master: every move or change of the master runs
// the detail again with the master's new values.
class TCustomQuery::TMasterLink : public TDataLink {
 public:
  explicit TMasterLink(TCustomQuery* Query) : FQuery(Query) {}

 protected:
  // The events need no telling apart, since MasterChanged checks the current state itself.
  void ActiveChanged() override { FQuery->MasterChanged(); }
  void DataSetChanged() override { FQuery->MasterChanged(); }
  void DataSetScrolled(std::int64_t) override { FQuery->MasterChanged(); }
  void LayoutChanged() override { FQuery->MasterChanged(); }
  bool IsDetailLink() const override { return true; }

 private:
  TCustomQuery* FQuery;
};

VCL_IMPLEMENT_CLASS(TCustomQuery) {}

TCustomQuery::TCustomQuery(TComponent* AOwner)
    : TDataSet(AOwner),
      FSQL(std::make_unique<TStringList>()),
      FParams(std::make_unique<TParams>(this)),
      FMasterLink(std::make_unique<TMasterLink>(this)) {
  // Attached last, because SQLChanged needs FParams.
  FSQL->OnChange = TNotifyEvent([this](TObject*) { SQLChanged(); });
}

TCustomQuery::~TCustomQuery() {
  LeaveMaster();
  FSQL->OnChange.Clear();
}

// May run twice, first from a descendant's destructor and then from this class's; afterwards
// DataSource() returns null.
void TCustomQuery::LeaveMaster() noexcept { FMasterLink.reset(); }

void TCustomQuery::SetSQL(TStrings* Value) { FSQL->Assign(Value); }

void TCustomQuery::SetParams(TParams* Value) { FParams->Assign(Value); }

bool TCustomQuery::IsParamsStored() const { return FParams->HasOwnSettings(); }

TDataSource* TCustomQuery::DataSource() const {
  return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

void TCustomQuery::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  // Checked before the link changes, so a refused source leaves the old one in place.
  CheckMasterSource(Value);
  FMasterLink->SetDataSource(Value);
}

void TCustomQuery::SQLChanged() {
  if (!ComponentState().Contains(csLoading)) Close();
  // Also runs while loading, when only the Close is skipped.
  FParams->Reconcile(ParseParams(FSQL->Text()));
}

void TCustomQuery::MasterChanged() {
  const TComponentState State = ComponentState();
  // A closed detail stays closed: master events rerun it but do not open it.
  if (!Active() || State.Contains(csLoading) || State.Contains(csDestroying)) return;
  // A master that closed leaves the detail as it is; it runs again when the
  // master opens.
  if (!FMasterLink->Active()) return;
  Requery();
}

void TCustomQuery::QueryError(const std::string& Message) const {
  throw EDatabaseError(ComponentLabel(this) + ": " + Message + ErrorPlace());
}

TDBValue TCustomQuery::ParamValue(const std::string& Name) const {
  // The query's own bound value wins over a master field of the same name. With :ID unbound and
  // the master on a record whose ID is 7, the result is 7.
  if (const TParam* Param = FParams->FindParam(Name); Param && Param->Bound()) return Param->Value();
  if (TDataSource* Source = DataSource()) {
    TDataSet* Master = Source->DataSet();
    // An inactive master has no current record: its details show nothing.
    if (!Master || !Master->Active()) return TDBValue();
    if (const TField* Field = Master->FindField(Name)) return Field->CurrentValue();
    QueryError("no value for parameter '" + Name + "', and the master " + ComponentLabel(Master) +
               " has no field of that name");
  }
  QueryError("no value for parameter '" + Name + "'");
}
