// The component model: persistent objects, components, lists, strings,
// collections and the class registry.
#include "vcl/Classes.h"

#include <algorithm>
#include <bit>
#include <map>
#include "vclinternal/ScopeGuard.h"

// ---------------------------------------------------------------------------
// TPersistent

VCL_IMPLEMENT_CLASS(TPersistent) {}

// The target has no rule for this source, so the source is asked whether it can write itself into
// the target. A class that overrides Assign handles the types it knows and passes the rest here. A
// null source has nobody to ask and throws.
void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

// The end of the chain: neither side knew the other, so the assignment fails with both class names
// in the message.
void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                      (Dest ? Dest->ClassName() : std::string("nil")));
}

void TPersistent::DefineProperties(TFiler*) {}

// Builds the path from the outermost owner inwards. With an owner whose path is Edit1, an object
// of class TFont gives Edit1.TFont; when the owner's path is empty, the class name stands alone.
std::string TPersistent::GetNamePath() const {
  std::string Result = ClassName();
  if (TPersistent* Owner = GetOwner()) {
    std::string OwnerPath = Owner->GetNamePath();
    if (!OwnerPath.empty()) Result = OwnerPath + "." + Result;
  }
  return Result;
}

// ---------------------------------------------------------------------------
// TComponent

VCL_IMPLEMENT_CLASS(TComponent) {
  // The name is written in the object header, never as a property.
  Published.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  Published.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

// Open addressing with linear probing over a power-of-two table at most 3/4
// full; an entry leaves by moving the entries after it back (no tombstones),
// and growing rehashes from the stored hashes without touching a component.
struct TComponent::TNameIndex {
  struct TSlot {
    // Kept so that growing the table needs no names, and so that a search compares names only when
    // the hashes agree.
    std::size_t Hash = 0;
    TComponent* Component = nullptr;  // null: a free slot
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::size_t HashOf(std::string_view Name) { return vcl_detail::TTextHash{}(Name); }
  // Shift leaves as many high bits as the table needs: 16 slots give a Shift of 60 and results
  // from 0 to 15. With no table Shift is 64, which is not a valid shift, so callers must have
  // slots first.
  std::size_t Home(std::size_t Hash) const {
    // The high bits of a multiplication spread names that differ in their
    // last characters (Label1, Label2...) over the whole table.
    return static_cast<std::size_t>((Hash * 0x9E3779B97F4A7C15ull) >> Shift);
  }
  // The mask wraps only because the size is a power of two: with 16 slots, 15 is followed by 0.
  std::size_t Next(std::size_t I) const { return (I + 1) & (Slots.size() - 1); }

  // The walk ends at a free slot, which must exist; the 3/4 limit kept by Reserve guarantees one.
  // Names that SameText takes as equal must also hash alike, or an entry would not be found.
  std::size_t Find(std::string_view Name, std::size_t Hash) const {
    if (Slots.empty()) return npos;
    for (std::size_t I = Home(Hash); Slots[I].Component; I = Next(I))
      if (Slots[I].Hash == Hash && SameText(Slots[I].Component->FName, Name)) return I;
    return npos;
  }
  TComponent* Lookup(std::string_view Name) const {
    const std::size_t I = Find(Name, HashOf(Name));
    return I == npos ? nullptr : Slots[I].Component;
  }
  // Room for one more entry, so that Add cannot fail.
  void Reserve() {
    // With 16 slots the twelfth entry still fits (12 * 4 = 48 against 48), while the thirteenth
    // (52) doubles the table. An empty table fails the test too and starts with 16.
    if ((Count + 1) * 4 <= Slots.size() * 3) return;
    // Allocated before anything is changed, so running out of memory leaves the index as it was.
    std::vector<TSlot> Old(std::max<std::size_t>(16, Slots.size() * 2));
    Old.swap(Slots);
    Shift = 64 - static_cast<unsigned>(std::countr_zero(Slots.size()));
    for (const TSlot& S : Old)
      if (S.Component) {
        // The old entries are already distinct, so any free slot on the path will do and no names
        // are compared.
        std::size_t I = Home(S.Hash);
        while (Slots[I].Component) I = Next(I);
        Slots[I] = S;
      }
  }
  // C under its Name, in place of a component of the same name (after Reserve).
  void Add(TComponent* C) noexcept {
    const std::size_t Hash = HashOf(C->FName);
    std::size_t I = Home(Hash);
    for (; Slots[I].Component; I = Next(I))
      if (Slots[I].Hash == Hash && SameText(Slots[I].Component->FName, C->FName)) break;
    // A replaced entry was counted before, so only a newly used slot adds to the count.
    if (!Slots[I].Component) ++Count;
    Slots[I] = {Hash, C};
  }
  // Drops the entry of Name; with Only, only when Only holds it.
  void Erase(std::string_view Name, const TComponent* Only = nullptr) noexcept {
    std::size_t Hole = Find(Name, HashOf(Name));
    if (Hole == npos || (Only && Slots[Hole].Component != Only)) return;
    Slots[Hole] = {};
    --Count;
    // An entry after the hole whose home is not between the hole and it moves
    // into the hole, which then moves on to where the entry was.
    for (std::size_t I = Next(Hole); Slots[I].Component; I = Next(I)) {
      // An entry may stay only if its home lies after the hole, up to its own slot, going round
      // the end. With the hole at 3 and the entry at 5, home 4 stays and home 3 moves. With the
      // hole at 14 and the entry at 1, homes 15, 0 and 1 stay and 14 moves. Leaving a wrong one
      // behind would end its search at the hole.
      const std::size_t H = Home(Slots[I].Hash);
      const bool Stays = Hole < I ? (H > Hole && H <= I) : (H > Hole || H <= I);
      if (Stays) continue;
      Slots[Hole] = Slots[I];
      Slots[I] = {};
      Hole = I;
    }
  }

  std::vector<TSlot> Slots;
  std::size_t Count = 0;
  unsigned Shift = 64;
};

// The component joins its owner while it is still nameless and only a TComponent. No name can
// clash here, and an opInsert handler must not treat it as its final class yet.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

// The order matters: mark as going, tell the linked components, free the owned ones, then leave
// the owner. Derived destructors have already run, so a handler may use the pointer it gets only
// as a TComponent.
TComponent::~TComponent() {
  Destroying();
  // Everyone that asked is told while this object is still listed nowhere else.
  // (A list never ends in a hole.)
  while (FFreeNotifies.Size() > 0) {
    const std::size_t Last = FFreeNotifies.Size() - 1;
    TComponent* Other = FFreeNotifies[Last].Other;
    // The link goes before the call, so a handler that drops it again finds nothing. The size is
    // read afresh on each pass because a handler may change the list.
    DropLinkAt(Last);
    Other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::BeforeDestruction() { Destroying(); }

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

// A linear search in the owner's list; -1 without an owner.
int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& List = FOwner->FComponents;
  auto It = std::find(List.begin(), List.end(), this);
  return It == List.end() ? -1 : static_cast<int>(It - List.begin());
}

// Nameless components are not in the index, so an empty name finds nothing. The index itself
// exists only once a named component has needed it.
TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty() || !FNameIndex) return nullptr;
  return FNameIndex->Lookup(AName);
}

// The comparison here is exact, so changing edit1 to Edit1 goes through, while ValidateRename
// ignores case and does not take that for a clash. The checks come before any change, so a refused
// name leaves the old one in place.
void TComponent::SetName(const std::string& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  if (!FOwner) {
    FName = NewName;
    return;
  }
  // Room first: nothing below can fail then.
  if (!NewName.empty()) FOwner->ReserveName();
  // Erased while FName still holds the old name, as the index finds the entry through it; the new
  // name is entered only after the assignment.
  if (!FName.empty() && FOwner->FNameIndex) FOwner->FNameIndex->Erase(FName);
  FName = NewName;
  if (!FName.empty()) FOwner->FNameIndex->Add(this);
}

// Only a real change of name within this owner is checked. Clearing a name, or changing only its
// case, cannot clash with another component.
void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) {
  if (AComponent && !NewName.empty() && !SameText(CurName, NewName) && AComponent->FOwner == this &&
      FindComponent(NewName))
    throw EComponentError("A component named " + NewName + " already exists");
}

void TComponent::ValidateInsert(TComponent*) {}

void TComponent::SetSubComponent(bool IsSubComponent) {
  if (IsSubComponent)
    FComponentStyle.Include(csSubComponent);
  else
    FComponentStyle.Exclude(csSubComponent);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent) throw EComponentError("Cannot insert a nil component");
  if (AComponent->FOwner == this) return;
  // Tested before the component leaves its old owner, so a clash leaves it where it was.
  if (TComponent* Same = FindComponent(AComponent->FName); Same && Same != AComponent)
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  ValidateInsert(AComponent);
  Insert(AComponent);
  // The component takes on the design state before the notification, so handlers of opInsert
  // already see it.
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

// Handlers hear of the removal while the component is still listed and owned. The destructor also
// comes through here; the component is then marked csDestroying and its design state is left
// alone.
void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  if (!AComponent->ComponentState().Contains(csDestroying)) AComponent->SetDesigning(false);
  Remove(AComponent);
}

// Room in the index is made before the component enters the list, so the Add that follows cannot
// fail and leave it listed but not findable by name.
void TComponent::Insert(TComponent* AComponent) {
  if (!AComponent->FName.empty()) ReserveName();
  FComponents.push_back(AComponent);
  if (!AComponent->FName.empty()) FNameIndex->Add(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  // Components mostly leave last-in first-out, so search from the back.
  auto It = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  // A reverse iterator's base lies one past its element, hence the step. For the last of three
  // components, base is position 3 and the next one's base is 2, the element to erase.
  if (It != FComponents.rend()) FComponents.erase(std::next(It).base());
  // Erased only if this component holds the entry, so another one indexed under the same name
  // keeps its place.
  if (!AComponent->FName.empty() && FNameIndex) FNameIndex->Erase(AComponent->FName, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Works from the back and looks at the list again each time, as freeing one component may free
  // or remove others.
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    // Marked before it leaves, as it no longer reports its owner's state then.
    Instance->Destroying();
    // Leaves before it is freed, so its destructor finds no owner and does not call
    // RemoveComponent. Remove sends no notification itself; the components linked through
    // FreeNotification are told by the destructor.
    Remove(Instance);
    Instance->Free();
  }
}

void TComponent::Destroying() { FComponentState.Include(csDestroying); }

void TComponent::ReserveName() {
  if (!FNameIndex) FNameIndex = std::make_unique<TNameIndex>();
  FNameIndex->Reserve();
}

// The link works both ways: whichever of the two goes first tells the other. Asking twice keeps
// one link, and a component cannot be linked to itself.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (FindLink(this, AComponent) == std::string::npos) {
    TFreeNotifyList& Mine = FFreeNotifies;
    TFreeNotifyList& Theirs = AComponent->FFreeNotifies;
    // The two entries store each other's position. With two entries here and five there, this adds
    // {AComponent, 5} at position 2 and the next line adds {this, 2} at position 5, so either end
    // finds its twin without a search.
    Mine.PushBack({AComponent, Theirs.Size()});
    Theirs.PushBack({this, Mine.Size() - 1});
    ++FFreeNotifies.Live;
    ++AComponent->FFreeNotifies.Live;
  }
  FComponentState.Include(csFreeNotification);
  AComponent->FComponentState.Include(csFreeNotification);
}

// Drops the link for both sides, so afterwards neither tells the other.
void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  // The lists hold each other both ways: an empty one here means neither
  // holds the other (most components on their way out).
  if (!AComponent || FFreeNotifies.Live == 0) return;
  if (std::size_t Index = FindLink(this, AComponent); Index != std::string::npos) DropLinkAt(Index);
}

// Gives the position in A's list whichever list is searched. The shorter one is walked, and when
// that is B's, the twin's Back supplies the answer. This keeps a component that many others are
// linked to cheap to look up.
std::size_t TComponent::FindLink(const TComponent* A, const TComponent* B) {
  // Links mostly go last-made first, so search from the back.
  const TFreeNotifyList& InA = A->FFreeNotifies;
  const TFreeNotifyList& InB = B->FFreeNotifies;
  if (InA.Size() <= InB.Size()) {
    for (std::size_t I = InA.Size(); I-- > 0;)
      if (InA[I].Other == B) return I;
  } else {
    for (std::size_t I = InB.Size(); I-- > 0;)
      if (InB[I].Other == A) return InB[I].Back;
  }
  return std::string::npos;
}

void TComponent::DropLinkAt(std::size_t Index) {
  // Drops the entry here and its twin in the other list, then tidies each:
  // trailing holes go at once, and a list that is mostly holes closes them
  // in order, telling each moved entry's twin where it now is.
  auto Drop = [](TComponent* Owner, std::size_t At) {
    TFreeNotifyList& L = Owner->FFreeNotifies;
    // The entry becomes a hole rather than being erased, as erasing would shift later entries and
    // make the positions held by their twins wrong.
    L[At] = {nullptr, 0};
    --L.Live;
    std::size_t Size = L.Size();
    while (Size > 0 && !L[Size - 1].Other) --Size;
    if (L.Live == 0) {
      Size = 0;
    } else if (Size > 2 * std::size_t{L.Live} + 16) {
      // With 10 live entries this starts above 36 places. The cost of moving entries is thus
      // spread over many removals, and short lists are left alone.
      std::size_t To = 0;
      for (std::size_t From = 0; From < Size; ++From) {
        const TFreeNotifyLink Link = L[From];
        if (!Link.Other) continue;
        // The twin must learn the new position before anything uses it, or a later drop would
        // clear the wrong entry.
        Link.Other->FFreeNotifies[Link.Back].Back = To;
        L[To++] = Link;
      }
      Size = To;
    }
    L.Shrink(Size);
  };
  // Copied first, because the first Drop clears the entry and may shrink the list. That Drop moves
  // entries of this list only, so Link.Back still points at the twin for the second.
  const TFreeNotifyLink Link = FFreeNotifies[Index];
  Drop(this, Index);
  Drop(Link.Other, Link.Back);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // An insertion stops here, so overrides that care about opInsert must handle it themselves.
  if (Operation != opRemove || !AComponent) return;
  // Removes the link first, so the departing component and this one no longer refer to each other.
  RemoveFreeNotification(AComponent);
  // A removal reaches every owned component so that references to it are dropped.
  // While this owner is being destroyed its components go too, and those that
  // keep references across the tree asked with FreeNotification.
  // Insertions reach only the owner, which keeps reading large forms linear.
  if (ComponentState().Contains(csDestroying)) return;
  for (std::size_t I = FComponents.size(); I-- > 0;) {
    // If the handler at 4 of five components frees two, three are left: 3 is skipped and the walk
    // goes on at 2.
    if (I >= FComponents.size()) continue;  // a handler may free components
    FComponents[I]->Notification(AComponent, Operation);
  }
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

TComponent* TComponent::GetChildOwner() { return nullptr; }

TComponent* TComponent::GetChildParent() { return this; }

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::SetChildOrder(TComponent*, int) {}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

// Replaces the path through owners with the bare name, which is empty for a nameless component.
// Objects owned by one then show only their class name.
std::string TComponent::GetNamePath() const { return FName; }

// Goes down through the whole tree of owned components unless SetChildren is false, which limits
// it to this one.
void TComponent::SetDesigning(bool Value, bool SetChildren) {
  SetComponentStateItem(csDesigning, Value);
  if (SetChildren)
    for (TComponent* C : FComponents) C->SetDesigning(Value, true);
}

void TComponent::SetInline(bool Value) { SetComponentStateItem(csInline, Value); }

void TComponent::SetDesignInstance(bool Value) { SetComponentStateItem(csDesignInstance, Value); }

void TComponent::SetComponentStateItem(TComponentStateItem Item, bool On) {
  if (On)
    FComponentState.Include(Item);
  else
    FComponentState.Exclude(Item);
}

// ---------------------------------------------------------------------------
// TDataModule

VCL_IMPLEMENT_CLASS(TDataModule) {}

// Reports the components that have no parent. Those with one are left out here, as they belong to
// their parent's children.
void TDataModule::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  (void)Root;
  for (int I = 0; I < ComponentCount(); ++I) {
    TComponent* C = Components(I);
    if (!C->HasParent()) Proc(C);
  }
}

// ---------------------------------------------------------------------------
// TList

VCL_IMPLEMENT_CLASS(TList) {}

namespace {
[[noreturn]] void ListIndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

void* TList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

int TList::Add(void* Item) {
  FItems.push_back(Item);
  return Count() - 1;
}

// An Index equal to Count is allowed and appends.
void TList::Insert(int Index, void* Item) {
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item);
}

void TList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

// Removes the first match and returns the position it had, or -1 when the item is not there.
int TList::Remove(void* Item) {
  int Index = IndexOf(Item);
  if (Index >= 0) Delete(Index);
  return Index;
}

int TList::IndexOf(void* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

// ---------------------------------------------------------------------------
// TStrings

VCL_IMPLEMENT_CLASS(TStrings) {}

// The position is taken before the insertion, as the new string lands at the old count.
int TStrings::Add(const std::string& S) {
  int Index = Count();
  Insert(Index, S);
  return Index;
}

// The string and its object are set in two steps, so a TStringList reports two changes unless an
// update is open.
int TStrings::AddObject(const std::string& S, TObject* AObject) {
  int Index = Add(S);
  PutObject(Index, AObject);
  return Index;
}

// The guard brackets the loop as one update, so OnChange does not fire for single lines.
void TStrings::AddStrings(const TStrings& Strings) {
  vcl_detail::TUpdateGuard Update(this);
  for (int I = 0; I < Strings.Count(); ++I) AddObject(Strings.Get(I), Strings.GetObject(I));
}

// Ignores case and returns the first match, unlike Equals below, which compares exactly.
int TStrings::IndexOf(const std::string& S) const {
  for (int I = 0; I < Count(); ++I)
    if (SameText(Get(I), S)) return I;
  return -1;
}

// The last line gets its line end too: a and b give "a\nb\n". SetText reads that back as two
// lines.
std::string TStrings::Text() const {
  std::string R;
  for (int I = 0; I < Count(); ++I) {
    R += Get(I);
    R += '\n';
  }
  return R;
}

// Accepts CR, LF and CR LF as line ends, also mixed. A line end at the very end of the text adds
// no empty line, since the loop stops once Start reaches the size.
void TStrings::SetText(const std::string& Value) {
  vcl_detail::TUpdateGuard Update(this);
  Clear();
  std::size_t Start = 0;
  while (Start < Value.size()) {
    std::size_t End = Value.find_first_of("\r\n", Start);
    if (End == std::string::npos) {
      Add(Value.substr(Start));
      break;
    }
    Add(Value.substr(Start, End - Start));
    // CR LF counts as one line end and skips two characters. "a\r\n\nb" gives a, an empty line and
    // b.
    Start = End + ((Value[End] == '\r' && End + 1 < Value.size() && Value[End + 1] == '\n') ? 2 : 1);
  }
}

std::string TStrings::CommaText() const {
  std::string R;
  for (int I = 0; I < Count(); ++I) {
    if (I) R += ',';
    std::string S = Get(I);
    // An empty string is quoted as well, so that a list holding one empty string differs from an
    // empty list.
    bool Quote = S.empty() || S.find_first_of(" ,\"\t") != std::string::npos;
    if (!Quote) {
      R += S;
      continue;
    }
    R += '"';
    for (char C : S) {
      // A quote inside a quoted string is doubled: x"y is written as "x""y".
      if (C == '"') R += '"';
      R += C;
    }
    R += '"';
  }
  return R;
}

void TStrings::BeginUpdate() { ++FUpdateCount; }

// Updates nest, and only the outermost end reports, whether or not anything changed in between. An
// end without a beginning is ignored.
void TStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TStrings*>(Source)) {
    // Clear would empty the source as well, so a list assigned to itself stops here.
    if (Other == this) return;
    {
      vcl_detail::TUpdateGuard Update(this);
      Clear();
      AddStrings(*Other);
    }
    return;
  }
  // Any other source, null included, goes to the general rule, which lets the source try or
  // throws.
  TPersistent::Assign(Source);
}

// Order and case count; the attached objects are not compared.
bool TStrings::Equals(const TStrings& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (Get(I) != Other.Get(I)) return false;
  return true;
}

void TStrings::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TStringList

VCL_IMPLEMENT_CLASS(TStringList) {}

// Fills the lines directly, so building a list reports no change.
TStringList::TStringList(std::initializer_list<std::string> Lines) {
  for (const std::string& L : Lines) FLines.push_back({L, nullptr});
}

namespace {
[[noreturn]] void StringIndexError(int Index) {
  throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

std::string TStringList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) StringIndexError(Index);
  return FLines[static_cast<std::size_t>(Index)].Text;
}

// Replaces the text only; the object at that line stays attached.
void TStringList::Put(int Index, const std::string& S) {
  if (Index < 0 || Index >= Count()) StringIndexError(Index);
  FLines[static_cast<std::size_t>(Index)].Text = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) StringIndexError(Index);
  return FLines[static_cast<std::size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  if (Index < 0 || Index >= Count()) StringIndexError(Index);
  FLines[static_cast<std::size_t>(Index)].Object = AObject;
  Changed();
}

// The new line starts without an object, and an Index equal to Count appends.
void TStringList::Insert(int Index, const std::string& S) {
  if (Index < 0 || Index > Count()) StringIndexError(Index);
  FLines.insert(FLines.begin() + Index, TLine{S, nullptr});
  Changed();
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) StringIndexError(Index);
  FLines.erase(FLines.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list is not a change, so OnChange stays silent.
  if (FLines.empty()) return;
  FLines.clear();
  Changed();
}

// ---------------------------------------------------------------------------
// Collections

VCL_IMPLEMENT_CLASS(TCollectionItem) {}

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

// An item leaves its collection by being destroyed. Delete, Clear and the collection's destructor
// rely on this and only free items, never erasing them from the list.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// FCollection is not written here: RemoveItem and InsertItem set it along with the list, so the
// two cannot disagree. The item leaves the old collection before it joins the new one.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& Items = FCollection->FItems;
  auto It = std::find(Items.begin(), Items.end(), this);
  return It == Items.end() ? -1 : static_cast<int>(It - Items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int Current = Index();
  if (Current < 0 || Current == Value) return;
  auto& Items = FCollection->FItems;
  // Out-of-range positions are brought to the nearest end rather than refused.
  if (Value < 0) Value = 0;
  if (Value >= static_cast<int>(Items.size())) Value = static_cast<int>(Items.size()) - 1;
  // Value is the position after the move. Moving A from 0 to 2 in A B C D first leaves B C D, then
  // gives B C A D.
  Items.erase(Items.begin() + Current);
  Items.insert(Items.begin() + Value, this);
  Changed(true);
}

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

std::string TCollectionItem::GetNamePath() const {
  if (!FCollection) return ClassName();
  return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

// Update gets this item when it alone changed, and null when the whole collection must be looked
// at again, as after a move. Nothing is sent while an update is open.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

VCL_IMPLEMENT_CLASS(TCollection) {}

// Checked once here, so Add can create items without testing the class again.
TCollection::TCollection(TClass ItemClass) : FItemClass(ItemClass) {
  if (!ItemClass || !ItemClass->InheritsFrom(TCollectionItem::ClassInfo()))
    throw EInvalidOperation("A collection's item class must be a TCollectionItem, not " +
                            ClassNameOf(ItemClass));
}

TCollection::~TCollection() {
  // No Update calls from a collection on its way out.
  FUpdateCount = 1;
  while (!FItems.empty()) FItems.back()->Free();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

// The list is not touched here, as the new item adds itself through its constructor.
TCollectionItem* TCollection::Add() { return FItemClass->CreateItem(this); }

// The item is appended first and then moved, so Update may be called for both steps.
TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* Item = Add();
  Item->SetIndex(Index);
  return Item;
}

// Items checks the range and throws, so a wrong index frees nothing.
void TCollection::Delete(int Index) { Items(Index)->Free(); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  // Each freed item would otherwise call Update; the guard leaves one call at the end.
  vcl_detail::TUpdateGuard Update(this);
  while (!FItems.empty()) FItems.back()->Free();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* Item : FItems)
    if (Item->FID == ID) return Item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TCollection*>(Source)) {
    if (Other == this) return;
    {
      vcl_detail::TUpdateGuard Update(this);
      Clear();
      // New items of this collection's own item class are made and filled from the others. They
      // get new IDs, so an ID from the source does not find its copy here.
      for (TCollectionItem* Item : Other->FItems) Add()->Assign(Item);
    }
    return;
  }
  TPersistent::Assign(Source);
}

std::string TCollection::GetNamePath() const {
  TPersistent* Owner = GetOwner();
  if (!Owner) return ClassName();
  std::string OwnerPath = Owner->GetNamePath();
  if (OwnerPath.empty()) return ClassName();
  // The path names the owner's property that holds this collection.
  for (PPropInfo P : Owner->ClassType()->Properties()) {
    // Only class-typed properties with a getter can hold the collection; reading others as
    // pointers would mean nothing. The match is by address, so a property Panels of StatusBar1
    // gives StatusBar1.Panels.
    if (P->PropType->Kind != tkClass || !P->GetOrd) continue;
    if (reinterpret_cast<const TObject*>(static_cast<std::intptr_t>(P->GetOrd(Owner))) == this)
      return OwnerPath + "." + P->Name;
  }
  return OwnerPath + "." + ClassName();
}

void TCollection::InsertItem(TCollectionItem* Item) {
  // No class check here: an item joins from its base constructor, before it is
  // of its final class; Add creates items of the item class.
  FItems.push_back(Item);
  Item->FCollection = this;
  // The counter only goes up, so the ID of a deleted item is not given to a later one, and an ID
  // stays with its item when the order changes.
  Item->FID = FNextID++;
  Notify(Item, true);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Sent while the item is still listed and still knows its collection; the matching call in
  // InsertItem comes after joining.
  Notify(Item, false);
  // Searched from the back, as Clear and the destructor free the last item first.
  auto It = std::find(FItems.rbegin(), FItems.rend(), Item);
  if (It != FItems.rend()) FItems.erase(std::next(It).base());
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

VCL_IMPLEMENT_CLASS(TOwnedCollection) {}

// ---------------------------------------------------------------------------
// Class registry

namespace {
struct TRegistration {
  TClass Class;
  TModuleHandle Module;
};

struct TClassRegistry {
  // The text hash and comparison allow a lookup by std::string_view without building a string.
  std::unordered_map<std::string, TRegistration, vcl_detail::TTextHash, vcl_detail::TTextEqual>
      ByName;
  TModuleHandle CurrentModule = nullptr;
};

// Created on first use, so classes can register during static initialization whatever the order of
// the source files.
TClassRegistry& Registry() {
  static TClassRegistry Instance;
  return Instance;
}
}  // namespace

void RegisterClass(TClass AClass) {
  if (!AClass) throw EFilerError("Cannot register a nil class");
  TClassRegistry& R = Registry();
  // The class and its ancestors up to TPersistent, as a reader may meet any of them.
  for (TClass C = AClass; C && C != TPersistent::ClassInfo()->Parent(); C = C->Parent()) {
    auto It = R.ByName.find(C->Name);
    if (It != R.ByName.end()) {
      // A class already registered keeps its entry and the module noted with it. The walk still
      // goes on to its ancestors.
      if (It->second.Class == C) continue;
      // Only the class asked for may fail on a taken name, and it is the first one visited, so
      // nothing has been added by then.
      if (C == AClass) throw EFilerError("A class named " + C->Name + " already exists");
      continue;  // an ancestor whose name another class holds stays as it is
    }
    R.ByName.emplace(C->Name, TRegistration{C, R.CurrentModule});
  }
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  for (TClass C : Classes) RegisterClass(C);
}

// Takes out this class alone; ancestors that were registered along with it stay. A different class
// holding the same name is left in place.
void UnRegisterClass(TClass AClass) {
  if (!AClass) return;
  auto& Map = Registry().ByName;
  auto It = Map.find(AClass->Name);
  if (It != Map.end() && It->second.Class == AClass) Map.erase(It);
}

// Returns null for an unknown name, for callers that can go on without the class; FindClass throws
// instead.
TClass GetClass(std::string_view ClassName) {
  auto& Map = Registry().ByName;
  auto It = Map.find(ClassName);
  return It == Map.end() ? nullptr : It->second.Class;
}

TClass FindClass(std::string_view ClassName) {
  TClass C = GetClass(ClassName);
  if (!C) throw EClassNotFound("Class " + std::string(ClassName) + " not found");
  return C;
}

TModuleHandle CurrentRegisteringModule() { return Registry().CurrentModule; }

// Registrations made from now on are noted under Module, until this is called again or the
// registry is reset.
void SetCurrentRegisteringModule(TModuleHandle Module) { Registry().CurrentModule = Module; }

// Removes exactly the entries noted under Module; null removes those registered while no module
// was set. Erasing returns the next position, which keeps the walk valid.
void UnRegisterModuleClasses(TModuleHandle Module) {
  auto& Map = Registry().ByName;
  for (auto It = Map.begin(); It != Map.end();) {
    if (It->second.Module == Module)
      It = Map.erase(It);
    else
      ++It;
  }
}

void ResetClassRegistry() {
  Registry().ByName.clear();
  Registry().CurrentModule = nullptr;
}
