// Collections: items belong to one collection, keep their order and go with it.
#include <gtest/gtest.h>

#include "FormSamples.h"

namespace {
// Drives a collection through its public calls and checks how its list changes as items are added,
// inserted, moved, freed, handed over and copied. The subclass counts Update calls and logs each
// Notify call with its item and whether it was added, since these calls leave no trace in the list
// itself. The collections live on the stack and own their items, so a test frees an item only when
// the removal is what it checks.
class TCountingCollection : public TCollection {
 public:
  TCountingCollection() : TCollection(TSampleItem::ClassInfo()) {}
  int Updates = 0;
  std::vector<std::pair<TCollectionItem*, bool>> Notes;

 protected:
  void Update(TCollectionItem*) override { ++Updates; }
  void Notify(TCollectionItem* Item, bool Added) override { Notes.emplace_back(Item, Added); }
};
}  // namespace

TEST(Collection, ItemsAreCreatedOfTheItemClassAndOwned) {
  TCollection C(TSampleItem::ClassInfo());
  auto* A = C.Add();
  auto* B = C.Add();
  EXPECT_EQ(A->ClassType(), TSampleItem::ClassInfo());
  EXPECT_EQ(C.Count(), 2);
  EXPECT_EQ(B->Index(), 1);
  EXPECT_EQ(B->Collection(), &C);
  EXPECT_NE(A->ID(), B->ID());
  EXPECT_EQ(C.FindItemID(B->ID()), B);
}

TEST(Collection, FreeingAnItemTakesItOutAndIndexesMove) {
  TCountingCollection C;
  auto* A = C.Add();
  auto* B = C.Add();
  A->Free();
  EXPECT_EQ(C.Count(), 1);
  EXPECT_EQ(B->Index(), 0);
  // Two additions and one removal make three notes, so the removal is at index 2. A is already
  // freed here: only its pointer value is compared.
  ASSERT_EQ(C.Notes.size(), 3u);
  EXPECT_EQ(C.Notes[2], std::make_pair(static_cast<TCollectionItem*>(A), false));
}

TEST(Collection, SetIndexMovesAndInsertPlaces) {
  TCollection C(TSampleItem::ClassInfo());
  auto* A = C.Add();
  auto* B = C.Add();
  auto* D = C.Insert(0);
  EXPECT_EQ(C.Items(0), D);
  // The order goes from D, A, B to D, B, A.
  A->SetIndex(2);
  EXPECT_EQ(C.Items(1), B);
  EXPECT_EQ(C.Items(2), A);
  A->SetIndex(99);  // clamped
  EXPECT_EQ(A->Index(), 2);
}

TEST(Collection, UpdatesWaitForEndUpdate) {
  TCountingCollection C;
  C.BeginUpdate();
  C.Add();
  C.Add();
  EXPECT_EQ(C.Updates, 0);
  C.EndUpdate();
  // Two additions inside the pair give one Update, not two.
  EXPECT_EQ(C.Updates, 1);
}

TEST(Collection, MovingAnItemBetweenCollections) {
  TCollection A(TSampleItem::ClassInfo()), B(TSampleItem::ClassInfo());
  auto* Item = A.Add();
  Item->SetCollection(&B);
  EXPECT_EQ(A.Count(), 0);
  EXPECT_EQ(B.Count(), 1);
}

TEST(Collection, AssignCopiesItems) {
  TCollection A(TSampleItem::ClassInfo()), B(TSampleItem::ClassInfo());
  static_cast<TSampleItem*>(A.Add())->SetCaption("one");
  static_cast<TSampleItem*>(A.Add())->SetValue(2);
  // B starts with an item of its own: Assign must replace it, or the count would be 3.
  B.Add();
  B.Assign(&A);
  ASSERT_EQ(B.Count(), 2);
  EXPECT_EQ(static_cast<TSampleItem*>(B.Items(0))->Caption(), "one");
  EXPECT_EQ(static_cast<TSampleItem*>(B.Items(1))->Value(), 2);
}

TEST(Collection, OnlyItemClassesAreAccepted) {
  EXPECT_THROW(TCollection(TComponent::ClassInfo()), EInvalidOperation);
  EXPECT_THROW(TCollection(nullptr), EInvalidOperation);
}
