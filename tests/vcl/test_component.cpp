// Components: ownership, names, notifications and design state, for every
// order in which a tree can be torn down.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FormSamples.h"
#include "vcl/ComponentLinks.h"

namespace {
// Records what it is told.
class TListener : public TComponent {
 public:
  using TComponent::TComponent;
  std::vector<std::pair<TComponent*, TOperation>> Heard;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Heard.emplace_back(AComponent, Operation);
  }
};

// Two references that may name the same component, each kept safe with
// SetWatchedComponent.
class TTwoLinks : public TListener {
 public:
  using TListener::TListener;
  TComponent* A = nullptr;
  TComponent* B = nullptr;
  void SetA(TComponent* Value) { SetWatchedComponent(this, A, Value, {B}); }
  void SetB(TComponent* Value) { SetWatchedComponent(this, B, Value, {A}); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TListener::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == A) A = nullptr;
    if (AComponent == B) B = nullptr;
  }
};
}  // namespace

TEST(Component, AWatchedReferenceMovesItsNotificationButKeepsItWhileAnotherNeedsIt) {
  // Owned elsewhere: only their free notifications reach the holder.
  TComponent Module(nullptr);
  auto* X = new TComponent(&Module);
  auto* Y = new TComponent(&Module);
  TTwoLinks Holder(nullptr);
  Holder.SetA(X);
  Holder.SetB(X);
  Holder.SetA(Y);
  X->Free();  // B still named it
  EXPECT_EQ(Holder.B, nullptr);
  EXPECT_EQ(Holder.A, Y);
  Holder.SetA(nullptr);
  Holder.Heard.clear();
  Y->Free();  // named by none
  EXPECT_TRUE(Holder.Heard.empty());
}

TEST(Component, OwnerListsWhatItOwnsInInsertionOrder) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  ASSERT_EQ(Owner.ComponentCount(), 2);
  EXPECT_EQ(Owner.Components(0), A);
  EXPECT_EQ(Owner.Components(1), B);
  EXPECT_EQ(B->ComponentIndex(), 1);
  EXPECT_EQ(A->Owner(), &Owner);
  EXPECT_THROW(Owner.Components(2), EListError);
}

TEST(Component, FreeingAnOwnedComponentLeavesItsOwner) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName("A");
  A->Free();
  ASSERT_EQ(Owner.ComponentCount(), 1);
  EXPECT_EQ(Owner.Components(0), B);
  EXPECT_EQ(Owner.FindComponent("A"), nullptr);
}

TEST(Component, OwnerFreesWhatItOwnsAndTheirOwnedToo) {
  // Each is freed exactly once (ASan also reports a leak or a double free).
  auto* Root = new TComponent(nullptr);
  auto* Mid = new TComponent(Root);
  auto* Leaf = new TComponent(Mid);
  auto* Other = new TComponent(Root);
  TListener Listener(nullptr);
  for (TComponent* C : {Root, Mid, Leaf, Other}) Listener.FreeNotification(C);
  Root->Free();
  std::multiset<TComponent*> Freed;
  for (const auto& [C, Operation] : Listener.Heard)
    if (Operation == opRemove) Freed.insert(C);
  EXPECT_EQ(Freed, (std::multiset<TComponent*>{Root, Mid, Leaf, Other}));
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwnerIgnoringCase) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName("Chart1");
  EXPECT_EQ(Owner.FindComponent("CHART1"), A);
  try {
    B->SetName("chart1");
    FAIL();
  } catch (const EComponentError& E) {
    EXPECT_STREQ(E.what(), "A component named chart1 already exists");
  }
  try {
    B->SetName("1x");
    FAIL();
  } catch (const EComponentError& E) {
    EXPECT_STREQ(E.what(), "'1x' is not a valid component name");
  }
  EXPECT_EQ(B->Name(), "");
  A->SetName("CHART1");  // a change of case only is no clash with itself
  EXPECT_EQ(Owner.FindComponent("chart1"), A);
  A->SetName("Other");
  EXPECT_EQ(Owner.FindComponent("Chart1"), nullptr);
  B->SetName("Chart1");
  EXPECT_EQ(Owner.FindComponent("Chart1"), B);
  A->SetName("");
  EXPECT_EQ(Owner.FindComponent("Other"), nullptr);
}

// Names come and go in any order (freed, renamed, moved to another owner)
// while the owner holds thousands: every remaining one is still found, in
// any case, and no name that left is.
TEST(Component, ThousandsOfNamesStayFoundWhileOthersComeAndGo) {
  TComponent Owner(nullptr);
  TComponent Elsewhere(nullptr);
  std::map<std::string, TComponent*> Expected;
  std::vector<TComponent*> Live;
  for (int I = 0; I < 3000; ++I) {
    auto* C = new TComponent(&Owner);
    C->SetName("Label" + std::to_string(I));
    Expected[C->Name()] = C;
    Live.push_back(C);
  }
  std::mt19937 Random(7);
  std::shuffle(Live.begin(), Live.end(), Random);
  std::vector<std::string> Gone;
  for (std::size_t I = 0; I < 1500; ++I) {
    TComponent* C = Live[I];
    Gone.push_back(C->Name());
    Expected.erase(C->Name());
    switch (I % 3) {
      case 0: C->Free(); break;
      case 1: Elsewhere.InsertComponent(C); break;
      default:
        C->SetName("Renamed" + std::to_string(I));
        Expected[C->Name()] = C;
        break;
    }
  }
  for (const auto& [Name, C] : Expected) {
    ASSERT_EQ(Owner.FindComponent(Name), C) << Name;
    ASSERT_EQ(Owner.FindComponent(UpperCase(Name)), C) << Name;
  }
  for (const std::string& Name : Gone) ASSERT_EQ(Owner.FindComponent(Name), nullptr) << Name;
  EXPECT_EQ(Owner.ComponentCount(), static_cast<int>(Expected.size()));
}

TEST(Component, InsertingANameThatClashesIsRefused) {
  TComponent Owner(nullptr);
  TComponent Other(nullptr);
  (new TComponent(&Owner))->SetName("Same");
  auto* Stray = new TComponent(&Other);
  Stray->SetName("Same");
  EXPECT_THROW(Owner.InsertComponent(Stray), EComponentError);
  Other.InsertComponent(Stray);  // back where it was: Other frees it
}

TEST(Component, RemovalIsToldToTheOwnersComponents) {
  TComponent Owner(nullptr);
  auto* L = new TListener(&Owner);
  auto* A = new TComponent(&Owner);
  A->Free();
  ASSERT_FALSE(L->Heard.empty());
  EXPECT_EQ(L->Heard.back(), std::make_pair(A, opRemove));
}

TEST(Component, InsertionIsToldToTheOwner) {
  TListener Owner(nullptr);
  auto* A = new TComponent(&Owner);
  ASSERT_EQ(Owner.Heard.size(), 1u);
  EXPECT_EQ(Owner.Heard[0], std::make_pair(A, opInsert));
}

// Many components watching one (data-aware texts on one dataset), dropped
// in any order: the ones still watching are told once when it goes, and
// the ones that stopped or went are not.
TEST(Component, AComponentWatchedByManyTellsExactlyThoseStillWatching) {
  for (int Count : {5, 40, 400}) {
    TComponent Owner(nullptr);
    auto* Watched = new TComponent(&Owner);
    std::vector<TListener*> Watchers;
    for (int I = 0; I < Count; ++I) {
      Watchers.push_back(new TListener(nullptr));
      Watched->FreeNotification(Watchers.back());
      Watched->FreeNotification(Watchers.back());  // twice is once
    }
    // Drop every third (first ones first, the order a report frees its
    // texts in), and free every third of the next.
    std::vector<TListener*> Still;
    for (int I = 0; I < Count; ++I) {
      if (I % 3 == 0)
        Watched->RemoveFreeNotification(Watchers[I]);
      else if (I % 3 == 1)
        Free(Watchers[I]);
      if (I % 3 != 1) Still.push_back(Watchers[I]);
    }
    Free(Watched);
    for (int I = 0; I < static_cast<int>(Still.size()); ++I) {
      const bool Watching = I % 2 == 1;  // of Still: 0, 2, 3, 5, ... -> dropped, kept, ...
      const auto Removals = std::count_if(Still[I]->Heard.begin(), Still[I]->Heard.end(),
                                          [](const auto& H) { return H.second == opRemove; });
      EXPECT_EQ(Removals, Watching ? 1 : 0) << Count << " watchers, #" << I;
      delete Still[I];
    }
  }
}

// Watchers that watch two long-watched components each and leave in a mixed
// order, so that both lists close their holes while each watcher's own list
// holds two links: a watcher still watching hears each watched one go once.
TEST(Component, WatchersOfTwoAreToldByEachWhileTheyWatch) {
  constexpr int Count = 120;
  auto* A = new TComponent(nullptr);
  auto* B = new TComponent(nullptr);
  std::vector<TListener*> Watchers;
  for (int I = 0; I < Count; ++I) {
    Watchers.push_back(new TListener(nullptr));
    // Linked from either side, A or B first.
    if (I % 2) {
      Watchers[I]->FreeNotification(A);
      B->FreeNotification(Watchers[I]);
    } else {
      B->FreeNotification(Watchers[I]);
      A->FreeNotification(Watchers[I]);
    }
  }
  // By I % 6: 0-2 are freed (last ones first), 3 stops watching A, 4 stops
  // watching B, 5 watches both to the end.
  for (int I = Count; I-- > 0;)
    if (I % 6 < 3) Free(Watchers[I]);
  for (int I = 0; I < Count; ++I) {
    if (I % 6 == 3) Watchers[I]->RemoveFreeNotification(A);
    if (I % 6 == 4) B->RemoveFreeNotification(Watchers[I]);
  }
  Free(A);
  Free(B);
  for (int I = 0; I < Count; ++I) {
    if (I % 6 < 3) continue;
    const auto Heard = [&](TComponent* C) {
      return std::count(Watchers[I]->Heard.begin(), Watchers[I]->Heard.end(),
                        std::make_pair(C, opRemove));
    };
    EXPECT_EQ(Heard(A), I % 6 == 3 ? 0 : 1) << "watcher " << I;
    EXPECT_EQ(Heard(B), I % 6 == 4 ? 0 : 1) << "watcher " << I;
    delete Watchers[I];
  }
}

// A reference across owners, torn down in each order.
enum class TTeardown { ReferencedFirst, ReferrerFirst, ReferrerOwnerFirst, ReferencedOwnerFirst };
struct TTeardownCase {
  const char* Name;
  TTeardown Order;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TTeardownCase& C, std::ostream* Out) { *Out << C.Name; }
class FreeNotificationTable : public testing::TestWithParam<TTeardownCase> {};

TEST_P(FreeNotificationTable, NoDanglingReferenceInAnyOrder) {
  auto* OwnerA = new TComponent(nullptr);
  auto* OwnerB = new TComponent(nullptr);
  auto* Referrer = new TSampleComponent(OwnerA);
  auto* Referenced = new TSampleComponent(OwnerB);
  Referrer->SetLink(Referenced);
  switch (GetParam().Order) {
    case TTeardown::ReferencedFirst:
      Referenced->Free();
      EXPECT_EQ(Referrer->Link(), nullptr);
      OwnerA->Free();
      OwnerB->Free();
      break;
    case TTeardown::ReferrerFirst:
      Referrer->Free();
      Referenced->Free();  // must not notify the freed referrer
      OwnerA->Free();
      OwnerB->Free();
      break;
    case TTeardown::ReferrerOwnerFirst:
      OwnerA->Free();
      OwnerB->Free();
      break;
    case TTeardown::ReferencedOwnerFirst:
      OwnerB->Free();
      EXPECT_EQ(Referrer->Link(), nullptr);
      OwnerA->Free();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Component, FreeNotificationTable,
    testing::Values(TTeardownCase{"ReferencedFirst", TTeardown::ReferencedFirst},
                    TTeardownCase{"ReferrerFirst", TTeardown::ReferrerFirst},
                    TTeardownCase{"ReferrerOwnerFirst", TTeardown::ReferrerOwnerFirst},
                    TTeardownCase{"ReferencedOwnerFirst", TTeardown::ReferencedOwnerFirst}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Component, SiblingReferencesSurviveTheOwnersDestructionInBothOrders) {
  // Each widget notes its buddy as it goes: the one freed second never still
  // points at the one freed first.
  struct TGone {
    TSampleComponent* Widget;
    TSampleComponent* Link;
  };
  std::vector<TGone> Gone;
  class TNotingWidget : public TSampleComponent {
   public:
    TNotingWidget(TComponent* AOwner, std::vector<TGone>& Log)
        : TSampleComponent(AOwner), FLog(Log) {}
    ~TNotingWidget() override { FLog.push_back({this, Link()}); }

   private:
    std::vector<TGone>& FLog;
  };
  for (bool ReferrerFirst : {true, false}) {
    SCOPED_TRACE(ReferrerFirst);
    Gone.clear();
    auto* Owner = new TComponent(nullptr);
    TSampleComponent* A = new TNotingWidget(Owner, Gone);
    TSampleComponent* B = new TNotingWidget(Owner, Gone);
    TSampleComponent* Referrer = ReferrerFirst ? A : B;
    TSampleComponent* Referee = ReferrerFirst ? B : A;
    Referrer->SetLink(Referee);
    Owner->Free();
    ASSERT_EQ(Gone.size(), 2u);
    EXPECT_EQ(Gone[1].Link, nullptr);
    if (Gone[0].Widget == Referrer) {
      EXPECT_EQ(Gone[0].Link, Referee);
    }
  }
}

TEST(Component, ChildrenOfAParentLeaveTheirOwnerWhenTheParentGoes) {
  TComponent Owner(nullptr);
  auto* Parent = new TSampleComponent(&Owner);
  auto* Child = new TSampleComponent(&Owner);
  Child->SetParentComponent(Parent);
  EXPECT_EQ(Owner.ComponentCount(), 2);
  Parent->Free();
  EXPECT_EQ(Owner.ComponentCount(), 0);
}

TEST(Component, DestroyingMarksTheTreeBeforeAnythingIsFreed) {
  auto* Root = new TComponent(nullptr);
  auto* Child = new TComponent(Root);
  Root->Destroying();
  EXPECT_TRUE(Child->ComponentState().Contains(csDestroying));
  Root->Free();
}

TEST(Component, DesigningIsInheritedOnInsertion) {
  struct TProbe : TComponent {
    explicit TProbe(TComponent* AOwner) : TComponent(AOwner) {
      DesigningInConstructor = ComponentState().Contains(csDesigning);
    }
    bool DesigningInConstructor = false;
  };
  TComponent Form(nullptr);
  Form.SetDesigning(true);
  auto* P = new TProbe(&Form);
  EXPECT_TRUE(P->DesigningInConstructor);
  auto* Nested = new TComponent(P);
  EXPECT_TRUE(Nested->ComponentState().Contains(csDesigning));
  Form.SetDesigning(false);
  EXPECT_FALSE(Nested->ComponentState().Contains(csDesigning));
}

TEST(Component, TheVirtualConstructorBuildsTheMostDerivedClass) {
  TComponent Owner(nullptr);
  TComponent* C = TSampleComponent::ClassInfo()->Create(&Owner);
  EXPECT_EQ(C->ClassType(), TSampleComponent::ClassInfo());
  EXPECT_EQ(C->Owner(), &Owner);
  EXPECT_FALSE(TStrings::ClassInfo()->CanCreate());
  EXPECT_THROW(TStrings::ClassInfo()->Create(nullptr), EInvalidOperation);
}

TEST(Component, AssignWithoutSupportNamesBothClasses) {
  TSampleFont Font;
  TStringList Lines;
  try {
    Font.Assign(&Lines);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Cannot assign a TStringList to a TSampleFont");
  }
}

TEST(Component, NamePathsNameOwnersAndProperties) {
  TSampleForm Root(nullptr);
  auto* W = new TSampleComponent(&Root);
  W->SetName("Widget1");
  auto* Item = W->Items()->Add();
  EXPECT_EQ(W->GetNamePath(), "Widget1");
  EXPECT_EQ(W->Items()->GetNamePath(), "Widget1.Items");
  EXPECT_EQ(Item->GetNamePath(), "Widget1.Items[0]");
}
