#include "vcldb/DB.h"

#include <algorithm>

#include <fmt/format.h>

#include "Values.h"
#include "vcl/Filer.h"
#include "vclinternal/ScopeGuard.h"

using namespace vcldb_detail;

namespace {

const TDBValue NullDBValue;

// Counts a notification in progress; removals meanwhile leave null slots,
// swept once the outermost notification ends, so iteration stays valid.
template <class T>
class TNotifyScope {
 public:
  TNotifyScope(int& Depth, std::vector<T*>& List) : FDepth(Depth), FList(List) { ++FDepth; }
  ~TNotifyScope() {
    if (--FDepth == 0) std::erase(FList, nullptr);
  }
  TNotifyScope(const TNotifyScope&) = delete;
  TNotifyScope& operator=(const TNotifyScope&) = delete;

 private:
  int& FDepth;
  std::vector<T*>& FList;
};

template <class T>
void RemoveFrom(std::vector<T*>& List, T* Item, int Notifying) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It == List.end()) return;
  if (Notifying > 0)
    *It = nullptr;
  else
    List.erase(It);
}

}  // namespace

// ---------------------------------------------------------------------------
// TField

VCL_IMPLEMENT_CLASS(TField) {
  Published.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
  Published.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
      .Stored(&TField::IsDisplayLabelStored);
}

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

void TField::SetFieldName(const std::string& Value) { FFieldName = Value; }

std::string TField::DisplayLabel() const {
  return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
}

void TField::SetDisplayLabel(const std::string& Value) {
  FDisplayLabel = Value == FFieldName ? std::string() : Value;
}

namespace {
// Names the record too: a value that does not convert is one row among thousands.
std::string FieldLabel(const TField* Field) {
  std::string Label = "field '" + Field->FieldName() + "' of " + ComponentLabel(Field->DataSet());
  if (const TDataSet* D = Field->DataSet(); D && D->RecNo() > 0)
    Label += ", record " + std::to_string(D->RecNo());
  return Label;
}
}  // namespace

std::string TField::AsString() const { return ValueAsString(CurrentValue(), FDataType); }
std::int32_t TField::AsInteger() const {
  return ValueAsInteger(CurrentValue(), FDataType, FieldLabel(this));
}
std::int64_t TField::AsLargeInt() const {
  return ValueAsLargeInt(CurrentValue(), FDataType, FieldLabel(this));
}
double TField::AsFloatOfText() const {
  return ValueAsFloat(CurrentValue(), FDataType, FieldLabel(this));
}
TDateTime TField::AsDateTime() const { return ValueAsDateTime(CurrentValue(), FieldLabel(this)); }
bool TField::AsBoolean() const { return ValueAsBoolean(CurrentValue(), FieldLabel(this)); }

std::string TField::DisplayText() const {
  const TDBValue& V = CurrentValue();
  if (FDataType == ftBoolean && V.Kind == TDBValueKind::Text)
    return ValueAsBoolean(V, FieldLabel(this)) ? "True" : "False";
  return ValueAsString(V, FDataType);
}

// ---------------------------------------------------------------------------
// TFields

VCL_IMPLEMENT_CLASS(TFields) {}

TField* TFields::Fields(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(
        fmt::format("Field index out of range ({}) in {}", Index, ComponentLabel(FDataSet)));
  return FList[static_cast<std::size_t>(Index)];
}

TField* TFields::FindField(std::string_view FieldName) const {
  for (TField* Field : FList)
    if (SameText(Field->FieldName(), FieldName)) return Field;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view FieldName) const {
  if (TField* Field = FindField(FieldName)) return Field;
  throw EDatabaseError("Field '" + std::string(FieldName) + "' not found in " +
                       ComponentLabel(FDataSet));
}

// ---------------------------------------------------------------------------
// TDataSet

VCL_IMPLEMENT_CLASS(TDataSet) {
  Published.Property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
  Published.Field("BeforeOpen", &TDataSet::BeforeOpen);
  Published.Field("AfterOpen", &TDataSet::AfterOpen);
  Published.Field("BeforeClose", &TDataSet::BeforeClose);
  Published.Field("AfterClose", &TDataSet::AfterClose);
  Published.Field("BeforeScroll", &TDataSet::BeforeScroll);
  Published.Field("AfterScroll", &TDataSet::AfterScroll);
}

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)) {}

TDataSet::~TDataSet() {
  // The driver is gone by now: release what is ours without calling it.
  FState = dsInactive;
  FreeFields();
  ClearDataLinks();
}

void TDataSet::BeforeDestruction() {
  try {
    Close();
  } catch (...) {
    // A handler of BeforeClose/AfterClose failed; the cursor is closed
    // regardless and destruction must go on.
  }
  TComponent::BeforeDestruction();
}

void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Value)
    Open();
  else
    Close();
}

void TDataSet::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  if (Reader->Options().HoldConnectionsClosed) FStreamedActive = false;
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    Open();
  }
}

void TDataSet::DatabaseError(const std::string& Message) const {
  throw EDatabaseError(ComponentLabel(this) + ": " + Message);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckMasterSource(TDataSource* Source) const {
  for (; Source;) {
    TDataSet* Master = Source->DataSet();
    if (!Master) break;
    if (Master == this) DatabaseError("Circular data links are not allowed");
    Source = Master->GetDataSource();
  }
}

void TDataSet::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(this);
  try {
    std::vector<TFieldDef> Defs;
    InternalOpen(Defs);
    BindFields(Defs);
    FState = dsBrowse;
    FetchFirst();
    SetAtFirst();
  } catch (...) {
    CloseCursor();
    throw;
  }
  DataEvent(TDataEvent::ActiveChanged);
  if (AfterOpen) AfterOpen(this);
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::Close() {
  if (!Active()) return;
  // While the owner is being freed, the handlers' objects may be gone already.
  const bool Events = !ComponentState().Contains(csDestroying);
  if (Events && BeforeClose) BeforeClose(this);
  CloseCursor();
  DataEvent(TDataEvent::ActiveChanged);
  if (Events && AfterClose) AfterClose(this);
}

void TDataSet::CloseCursor() noexcept {
  InternalClose();
  FState = dsInactive;
  FreeFields();
  FColumnCount = 0;
  FWindow.clear();
  FWindow.shrink_to_fit();
  FFetched = 0;
  FRecNo = 0;
  FCurrent = nullptr;
  FEndReached = false;
  FRecordCount = -1;
  FEof = FBof = true;
}

// A fetch failed while moving: the window may no longer hold the current
// record, so the dataset closes rather than show a half-valid state.
void TDataSet::FailClosed() noexcept {
  const bool WasActive = Active();
  CloseCursor();
  if (!WasActive) return;
  try {
    DataEvent(TDataEvent::ActiveChanged);
  } catch (...) {
    // The original error is the one the caller must see.
  }
}

void TDataSet::BindFields(const std::vector<TFieldDef>& Defs) {
  bool Same = FFields->Count() == static_cast<int>(Defs.size());
  for (std::size_t I = 0; Same && I < Defs.size(); ++I)
    Same = FFields->FList[I]->FFieldName == Defs[I].Name;
  if (!Same) {
    FreeFields();
    for (std::size_t I = 0; I < Defs.size(); ++I) {
      auto* Field = new TField(nullptr);
      Field->FDataSet = this;
      Field->FIndex = static_cast<int>(I);
      Field->FFieldName = Defs[I].Name;
      FFields->FList.push_back(Field);
    }
  }
  for (std::size_t I = 0; I < Defs.size(); ++I) FFields->FList[I]->FDataType = Defs[I].DataType;
  FColumnCount = static_cast<int>(Defs.size());
  FWindow.assign(static_cast<std::size_t>(WindowSize) * Defs.size(), TDBValue());
}

void TDataSet::FreeFields() noexcept {
  std::vector<TField*> Old;
  Old.swap(FFields->FList);
  for (TField* Field : Old) ::Free(Field);
}

const TDBValue& TDataSet::NullValue() { return NullDBValue; }

const TDBValue& TDataSet::CurrentValue(int Index) const {
  if (Index < 0 || Index >= FColumnCount)
    throw EListError(fmt::format("Field index out of range ({}) in {}", Index, ComponentLabel(this)));
  return FCurrent ? FCurrent[Index] : NullDBValue;
}

void TDataSet::SetCurrent(std::int64_t RecNo) {
  FRecNo = RecNo;
  FCurrent = RecNo == 0 ? nullptr
                        : &FWindow[static_cast<std::size_t>((RecNo - 1) % WindowSize) *
                                   static_cast<std::size_t>(FColumnCount)];
}

bool TDataSet::FetchOne() {
  if (FEndReached) return false;
  TDBValue* Row = &FWindow[static_cast<std::size_t>(FFetched % WindowSize) *
                           static_cast<std::size_t>(FColumnCount)];
  if (!InternalFetch(Row)) {
    FEndReached = true;
    FRecordCount = FFetched;
    return false;
  }
  ++FFetched;
  return true;
}

// Stands on the first record of a query that has just run (none when it is
// empty); Eof and Bof are the caller's.
void TDataSet::FetchFirst() {
  FFetched = 0;
  FEndReached = false;
  SetCurrent(FetchOne() ? 1 : 0);
}

void TDataSet::Restart() {
  InternalRewind();
  FetchFirst();
}

void TDataSet::SetAtFirst() {
  FBof = true;
  FEof = FRecNo == 0;
}

// Makes Target (>= 1) the current record, or the last one when there are
// fewer; leaves Eof and Bof to the caller.
void TDataSet::GoTo(std::int64_t Target) {
  // The common step of a walk: one record past the newest one.
  if (Target == FFetched + 1 && FFetched > 0) {
    FetchOne();
    SetCurrent(FFetched);  // the new record, or the last one at the end
    return;
  }
  const std::int64_t WindowStart = std::max<std::int64_t>(1, FFetched - WindowSize + 1);
  if (Target < WindowStart) Restart();
  if (FFetched == 0) {
    SetCurrent(0);
    return;
  }
  while (FFetched < Target && FetchOne()) {
  }
  SetCurrent(std::min(Target, FFetched));
}

std::int64_t TDataSet::MoveBy(std::int64_t Distance) {
  CheckActive();
  if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
  if (BeforeScroll) BeforeScroll(this);
  const std::int64_t From = FRecNo;
  try {
    if (Distance > 0) {
      FBof = false;
      std::int64_t Target = From + Distance;
      GoTo(Target);
      if (FRecNo < Target) FEof = true;
    } else {
      FEof = false;
      std::int64_t Target = From + Distance;
      if (Target < 1) {
        Target = 1;
        FBof = true;
      }
      GoTo(Target);
    }
  } catch (...) {
    FailClosed();
    throw;
  }
  const std::int64_t Moved = FRecNo - From;
  if (Moved != 0) DataEvent(TDataEvent::Scrolled, Moved);
  if (AfterScroll) AfterScroll(this);
  return Moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::First() {
  CheckActive();
  if (BeforeScroll) BeforeScroll(this);
  const std::int64_t From = FRecNo;
  try {
    if (FFetched > WindowSize)
      Restart();
    else
      SetCurrent(FFetched > 0 ? 1 : 0);
    SetAtFirst();
  } catch (...) {
    FailClosed();
    throw;
  }
  if (FRecNo != From) DataEvent(TDataEvent::Scrolled, FRecNo - From);
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::Last() {
  CheckActive();
  if (BeforeScroll) BeforeScroll(this);
  const std::int64_t From = FRecNo;
  try {
    while (FetchOne()) {
    }
    SetCurrent(FFetched);
    FEof = true;
    FBof = FFetched == 0;
  } catch (...) {
    FailClosed();
    throw;
  }
  if (FRecNo != From) DataEvent(TDataEvent::Scrolled, FRecNo - From);
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::SetRecNo(std::int64_t Value) {
  CheckActive();
  if (Value < 1) Value = 1;
  MoveBy(Value - FRecNo);
}

std::int64_t TDataSet::RecordCount() {
  if (!Active()) return 0;
  if (FRecordCount < 0) FRecordCount = InternalRecordCount();
  return FRecordCount;
}

// Counts by walking to the end and back; drivers that can count without
// moving the cursor do better.
std::int64_t TDataSet::InternalRecordCount() {
  const std::int64_t Saved = FRecNo;
  const bool SavedEof = FEof, SavedBof = FBof;
  try {
    while (FetchOne()) {
    }
    const std::int64_t Count = FFetched;
    GoTo(std::max<std::int64_t>(Saved, 1));
    FEof = SavedEof;
    FBof = SavedBof;
    return Count;
  } catch (...) {
    FailClosed();
    throw;
  }
}

void TDataSet::Refresh() {
  CheckActive();
  const std::int64_t Saved = FRecNo;
  try {
    Restart();
    FRecordCount = -1;
    SetAtFirst();
    if (Saved > 1 && FFetched > 0) {
      GoTo(Saved);
      FBof = false;
    }
  } catch (...) {
    FailClosed();
    throw;
  }
  DataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::Requery() {
  if (!Active()) return;
  try {
    Restart();
    FRecordCount = -1;
    SetAtFirst();
  } catch (...) {
    FailClosed();
    throw;
  }
  DataEvent(TDataEvent::DataSetChanged);
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::GetFieldNames(TStrings* List) const {
  List->BeginUpdate();
  List->Clear();
  for (int I = 0; I < FFields->Count(); ++I) List->Add(FFields->Fields(I)->FieldName());
  List->EndUpdate();
}

// --- notifications --------------------------------------------------------

void TDataSet::DisableControls() {
  if (FDisableCount++ == 0) {
    FActiveWhenDisabled = Active();
    FMissedActiveChange = false;
    FMissedDataChange = false;
  }
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  if (FMissedActiveChange) {
    // Closed and opened again while disabled: the fields are new ones.
    DataEvent(Active() != FActiveWhenDisabled ? TDataEvent::ActiveChanged : TDataEvent::LayoutChanged,
              0, true);
  } else if (FMissedDataChange) {
    DataEvent(TDataEvent::DataSetChanged, 0, true);
  }
}

void TDataSet::DataEvent(TDataEvent Event, std::int64_t Info, bool CatchUp) {
  const bool Disabled = FDisableCount > 0;
  if (Disabled) {
    if (Event == TDataEvent::ActiveChanged || Event == TDataEvent::LayoutChanged)
      FMissedActiveChange = true;
    else
      FMissedDataChange = true;
  }
  if (FDataSources.empty() && FDataLinks.empty()) return;
  TNotifyScope<TDataSource> SourceScope(FNotifying, FDataSources);
  TNotifyScope<TDataLink> LinkScope(FNotifying, FDataLinks);
  for (std::size_t I = 0; I < FDataSources.size(); ++I)
    if (TDataSource* Source = FDataSources[I]) Source->NotifyLinks(Event, Info, Disabled, CatchUp);
  for (std::size_t I = 0; I < FDataLinks.size(); ++I)
    if (TDataLink* Link = FDataLinks[I]) Link->Deliver(Event, Info, Disabled, CatchUp);
}

void TDataSet::AddDataSource(TDataSource* Source) { FDataSources.push_back(Source); }
void TDataSet::RemoveDataSource(TDataSource* Source) { RemoveFrom(FDataSources, Source, FNotifying); }
void TDataSet::AddDataLink(TDataLink* Link) { FDataLinks.push_back(Link); }
void TDataSet::RemoveDataLink(TDataLink* Link) { RemoveFrom(FDataLinks, Link, FNotifying); }

void TDataSet::ClearDataLinks() noexcept {
  // Detach everything first, so that a link told of it finds no dataset.
  std::vector<TDataSource*> Sources;
  std::vector<TDataLink*> Links;
  Sources.swap(FDataSources);
  Links.swap(FDataLinks);
  for (TDataSource* Source : Sources)
    if (Source) Source->FDataSet = nullptr;
  for (TDataLink* Link : Links)
    if (Link) Link->FDirectDataSet = nullptr;
  try {
    for (TDataSource* Source : Sources)
      if (Source)
        for (TDataLink* Link : Source->FDataLinks)
          if (Link) Link->UpdateActive();
    for (TDataLink* Link : Links)
      if (Link) Link->UpdateActive();
  } catch (...) {
    // Destruction goes on; a link that failed to hear of it is detached anyway.
  }
}

// ---------------------------------------------------------------------------
// TDataSource

VCL_IMPLEMENT_CLASS(TDataSource) {
  Published.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
  Published.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
  Published.Field("OnDataChange", &TDataSource::OnDataChange);
  Published.Field("OnStateChange", &TDataSource::OnStateChange);
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = nullptr;
  std::vector<TDataLink*> Links;
  Links.swap(FDataLinks);
  for (TDataLink* Link : Links)
    if (Link) Link->FDataSource = nullptr;
  try {
    for (TDataLink* Link : Links)
      if (Link) Link->UpdateActive();
  } catch (...) {
    // As in the dataset: detached regardless.
  }
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Walk up Value's masters: a dataset whose master is read through this
  // source would requery itself without end. A form can close such a loop
  // from this side, its references being resolved in any order.
  for (TDataSet* Data = Value; Data;) {
    TDataSource* Master = Data->GetDataSource();
    if (!Master) break;
    if (Master == this)
      throw EDatabaseError(ComponentLabel(this) + ": Circular data links are not allowed (" +
                           ComponentLabel(Value) + " reads its master through it)");
    Data = Master->DataSet();
  }
  if (FDataSet) FDataSet->RemoveDataSource(this);
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = Value;
  if (FDataSet) FDataSet->AddDataSource(this);
  TNotifyScope<TDataLink> Scope(FNotifying, FDataLinks);
  for (std::size_t I = 0; I < FDataLinks.size(); ++I)
    if (TDataLink* Link = FDataLinks[I]) Link->UpdateActive();
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  TNotifyScope<TDataLink> Scope(FNotifying, FDataLinks);
  for (std::size_t I = 0; I < FDataLinks.size(); ++I)
    if (TDataLink* Link = FDataLinks[I]) Link->UpdateActive();
}

TDataSetState TDataSource::State() const {
  return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

int TDataSource::DataLinkCount() const {
  return static_cast<int>(
      std::count_if(FDataLinks.begin(), FDataLinks.end(), [](TDataLink* L) { return L != nullptr; }));
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::NotifyLinks(TDataSet::TDataEvent Event, std::int64_t Info, bool Disabled,
                              bool CatchUp) {
  {
    TNotifyScope<TDataLink> Scope(FNotifying, FDataLinks);
    for (std::size_t I = 0; I < FDataLinks.size(); ++I)
      if (TDataLink* Link = FDataLinks[I]) Link->Deliver(Event, Info, Disabled, CatchUp);
  }
  if (Disabled || !FEnabled) return;
  if (Event == TDataSet::TDataEvent::ActiveChanged) {
    if (OnStateChange) OnStateChange(this);
  } else if (OnDataChange) {
    OnDataChange(this, nullptr);
  }
}

void TDataSource::AddDataLink(TDataLink* Link) { FDataLinks.push_back(Link); }
void TDataSource::RemoveDataLink(TDataLink* Link) { RemoveFrom(FDataLinks, Link, FNotifying); }

// ---------------------------------------------------------------------------
// TDataLink

VCL_IMPLEMENT_CLASS(TDataLink) {}

TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (FDirectDataSet) FDirectDataSet->RemoveDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : FDirectDataSet; }

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource && !FDirectDataSet) return;
  if (FDirectDataSet) FDirectDataSet->RemoveDataLink(this);
  FDirectDataSet = nullptr;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = Value;
  if (FDataSource) FDataSource->AddDataLink(this);
  UpdateActive();
}

void TDataLink::SetDataSet(TDataSet* Value) {
  if (Value == FDirectDataSet && !FDataSource) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = nullptr;
  if (FDirectDataSet) FDirectDataSet->RemoveDataLink(this);
  FDirectDataSet = Value;
  if (FDirectDataSet) FDirectDataSet->AddDataLink(this);
  UpdateActive();
}

bool TDataLink::ComputeActive() const {
  if (FDataSource) return FDataSource->State() != dsInactive;
  return FDirectDataSet && FDirectDataSet->Active();
}

void TDataLink::UpdateActive() {
  const bool Now = ComputeActive();
  if (Now == FActive) return;
  FActive = Now;
  ActiveChanged();
}

void TDataLink::Deliver(TDataSet::TDataEvent Event, std::int64_t Info, bool Disabled, bool CatchUp) {
  // Detail links hear everything as it happens, so they skip the catch-up.
  if (IsDetailLink() ? CatchUp : Disabled) return;
  if (FDataSource && !FDataSource->Enabled()) return;
  switch (Event) {
    case TDataSet::TDataEvent::ActiveChanged: UpdateActive(); break;
    case TDataSet::TDataEvent::DataSetChanged:
      if (FActive) DataSetChanged();
      break;
    case TDataSet::TDataEvent::Scrolled:
      if (FActive) DataSetScrolled(Info);
      break;
    case TDataSet::TDataEvent::LayoutChanged:
      if (FActive) LayoutChanged();
      break;
  }
}

// ---------------------------------------------------------------------------
// TParam, TParams

VCL_IMPLEMENT_CLASS(TParam) {
  Published.Property("Name", &TParam::Name, &TParam::SetName);
  Published.Property("DataType", &TParam::DataType, &TParam::SetDataType).Default(ftUnknown);
  Published.Property("Value", &TParam::ValueText, &TParam::SetValueText)
      .Stored(&TParam::IsValueStored);
}

// Joins the collection from this constructor's body, where the object is a
// TParam already: the collection checks the class of what it is given.
TParam::TParam(TCollection* ACollection) : TCollectionItem(nullptr) { SetCollection(ACollection); }

void TParam::SetName(const std::string& Value) { FName = Value; }
void TParam::SetDataType(TFieldType Value) { FDataType = Value; }

namespace {
std::string ParamLabel(const TParam* Param) {
  std::string Owner;
  if (Param->Collection())
    if (auto* Component = dynamic_cast<TComponent*>(Param->Collection()->GetOwner()))
      Owner = " of " + ComponentLabel(Component);
  return "parameter '" + Param->Name() + "'" + Owner;
}
}  // namespace

std::string TParam::ValueText() const { return FBound ? ValueAsString(FValue, FDataType) : ""; }

void TParam::SetValueText(const std::string& Value) {
  TDBValue V;
  V.Kind = TDBValueKind::Text;
  V.Text = Value;
  if (FDataType == ftUnknown) FDataType = ftString;
  if (IsIntegerType(FDataType)) {
    V = TDBValue{TDBValueKind::Integer, ValueAsLargeInt(V, FDataType, ParamLabel(this)), 0, {}};
  } else if (IsFloatType(FDataType)) {
    V = TDBValue{TDBValueKind::Float, 0, ValueAsFloat(V, FDataType, ParamLabel(this)), {}};
  } else if (FDataType == ftBoolean) {
    V = TDBValue{TDBValueKind::Integer, ValueAsBoolean(V, ParamLabel(this)) ? 1 : 0, 0, {}};
  } else if (IsDateTimeType(FDataType)) {
    V.Text = DateTimeToISO(ValueAsDateTime(V, ParamLabel(this)), FDataType);
  }
  FValue = std::move(V);
  FBound = true;
}

void TParam::SetValue(const TDBValue& Value) {
  FValue = Value;
  FBound = true;
}

void TParam::Clear() {
  FValue = TDBValue();
  FBound = false;
}

void TParam::SetNull() {
  FValue = TDBValue();
  FBound = true;
}

std::string TParam::AsString() const { return ValueAsString(FValue, FDataType); }
void TParam::SetAsString(const std::string& Value) {
  FDataType = ftString;
  SetValue(TDBValue{TDBValueKind::Text, 0, 0, Value});
}
std::int32_t TParam::AsInteger() const { return ValueAsInteger(FValue, FDataType, ParamLabel(this)); }
void TParam::SetAsInteger(std::int32_t Value) {
  FDataType = ftInteger;
  SetValue(TDBValue{TDBValueKind::Integer, Value, 0, {}});
}
std::int64_t TParam::AsLargeInt() const {
  return ValueAsLargeInt(FValue, FDataType, ParamLabel(this));
}
void TParam::SetAsLargeInt(std::int64_t Value) {
  FDataType = ftLargeint;
  SetValue(TDBValue{TDBValueKind::Integer, Value, 0, {}});
}
double TParam::AsFloat() const { return ValueAsFloat(FValue, FDataType, ParamLabel(this)); }
void TParam::SetAsFloat(double Value) {
  FDataType = ftFloat;
  SetValue(TDBValue{TDBValueKind::Float, 0, Value, {}});
}
bool TParam::AsBoolean() const { return ValueAsBoolean(FValue, ParamLabel(this)); }
void TParam::SetAsBoolean(bool Value) {
  FDataType = ftBoolean;
  SetValue(TDBValue{TDBValueKind::Integer, Value ? 1 : 0, 0, {}});
}
TDateTime TParam::AsDateTime() const { return ValueAsDateTime(FValue, ParamLabel(this)); }
void TParam::SetAsDateTime(TDateTime Value) {
  std::string Text = DateTimeToISO(Value, ftDateTime);
  FDataType = ftDateTime;
  SetValue(TDBValue{TDBValueKind::Text, 0, 0, std::move(Text)});
}

std::string TParam::GetDisplayName() const { return FName.empty() ? ClassName() : FName; }

void TParam::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TParam*>(Source)) {
    FName = Other->FName;
    FDataType = Other->FDataType;
    FValue = Other->FValue;
    FBound = Other->FBound;
    return;
  }
  TCollectionItem::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TParams) {}

TParams::TParams(TPersistent* AOwner) : TOwnedCollection(AOwner, TParam::ClassInfo()) {}

bool TParams::HasOwnSettings() const {
  for (int I = 0; I < Count(); ++I) {
    const TParam* Param = Items(I);
    if (Param->DataType() != ftUnknown || Param->IsValueStored()) return true;
  }
  return false;
}

TParam* TParams::Items(int Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }

TParam* TParams::AddParam(const std::string& Name) {
  auto* Param = static_cast<TParam*>(Add());
  Param->SetName(Name);
  return Param;
}

TParam* TParams::FindParam(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I)
    if (SameText(Items(I)->Name(), Name)) return Items(I);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view Name) const {
  if (TParam* Param = FindParam(Name)) return Param;
  std::string Owner;
  if (auto* Component = dynamic_cast<TComponent*>(GetOwner()))
    Owner = " in " + ComponentLabel(Component);
  throw EDatabaseError("Parameter '" + std::string(Name) + "' not found" + Owner);
}

void TParams::Reconcile(const std::vector<std::string>& Names) {
  vcl_detail::TUpdateGuard Update(this);
  for (std::size_t I = 0; I < Names.size(); ++I) {
    TParam* Found = nullptr;
    for (int J = static_cast<int>(I); J < Count() && !Found; ++J)
      if (SameText(Items(J)->Name(), Names[I])) Found = Items(J);
    if (!Found) Found = AddParam(Names[I]);
    Found->SetIndex(static_cast<int>(I));
  }
  while (Count() > static_cast<int>(Names.size())) Delete(Count() - 1);
}

void DB::Initialization() { RegisterClasses({TDataSource::ClassInfo()}); }
