// Navigation of the forward cursor with its window, events, data links and
// the lifetimes of datasets, sources and links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDatabase.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

using namespace vcldb_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs a query over a 50-row table through its moves and checks position, field values, events and
// what attached links and sources hear. SetUp builds the database and opens the query before each
// test body, so a test starts on record 1. The link tests extend the same fixture and run twice,
// once with the link on the dataset itself and once through a TDataSource. Query, connection and
// sources belong to Owner while the links are locals of the test, which lets a test end either
// side first.
class DataSetTest : public TDatabaseFixture {
 protected:
  void SetUp() override {
    // The script holds several statements and one sqlite3_exec call runs them in turn. The second
    // table stays without rows, for the empty-result test.
    Build(NumbersScript(50) + "CREATE TABLE empty(n INTEGER);");
    Query->SQL()->SetText("SELECT n FROM t ORDER BY n");
    // The cursor stands on record 1 from here, so a first MoveBy(k) in a test lands on record k +
    // 1.
    Query->Open();
  }
  // Looks the field up on every call instead of keeping a pointer, so it also holds after a reopen
  // has replaced the field objects.
  std::int64_t N() const { return Query->FieldByName("n")->AsLargeInt(); }
};

TEST_F(DataSetTest, OpenStandsOnTheFirstRecordWithBofSet) {
  EXPECT_TRUE(Query->Active());
  EXPECT_EQ(Query->State(), dsBrowse);
  // Bof is set although a record is current: it tells that the cursor is at the start, not that
  // there is nothing to read.
  EXPECT_TRUE(Query->Bof());
  EXPECT_FALSE(Query->Eof());
  EXPECT_EQ(Query->RecNo(), 1);
  EXPECT_EQ(N(), 1);
}

TEST_F(DataSetTest, NextWalksEveryRecordOnceAndSetsEofAfterTheLast) {
  std::vector<std::int64_t> Seen;
  // Eof must be set by the Next that fails to leave record 50, not on arriving there. Otherwise
  // the loop would stop before pushing 50 and Seen would hold 49 values.
  for (Query->First(); !Query->Eof(); Query->Next()) Seen.push_back(N());
  ASSERT_EQ(Seen.size(), 50u);
  for (std::size_t I = 0; I < Seen.size(); ++I) EXPECT_EQ(Seen[I], static_cast<std::int64_t>(I + 1));
  // At Eof the last record stays current, as the platform's datasets do.
  EXPECT_EQ(N(), 50);
  EXPECT_EQ(Query->RecNo(), 50);
  // A further Next at Eof is harmless: it neither raises nor moves off record 50.
  Query->Next();
  EXPECT_EQ(N(), 50);
}

TEST_F(DataSetTest, PriorInsideTheWindowAndBeyondItGivesTheRightRecords) {
  Query->MoveBy(39);  // record 40
  ASSERT_EQ(N(), 40);
  Query->Prior();  // inside the window
  EXPECT_EQ(N(), 39);
  EXPECT_FALSE(Query->Bof());
  Query->MoveBy(-30);  // far behind the window: the query runs again
  EXPECT_EQ(N(), 9);
  // 39 - 30 = 9. The number and the field value are checked separately, because after a second run
  // both have to be brought back to the same record.
  EXPECT_EQ(Query->RecNo(), 9);
  // Reading on after the rerun must continue from record 9, not from where the earlier run had got
  // to.
  Query->Next();
  EXPECT_EQ(N(), 10);
}

TEST_F(DataSetTest, WalkingBackwardsFromLastReachesBof) {
  std::vector<std::int64_t> Seen;
  // The mirror of the forward loop: Bof comes from the Prior that fails on record 1, so 1 is still
  // pushed and the count is 50.
  for (Query->Last(); !Query->Bof(); Query->Prior()) Seen.push_back(N());
  ASSERT_EQ(Seen.size(), 50u);
  EXPECT_EQ(Seen.front(), 50);
  EXPECT_EQ(Seen.back(), 1);
  EXPECT_EQ(N(), 1);
}

TEST_F(DataSetTest, LastSetsEofAndKnowsTheCount) {
  Query->Last();
  EXPECT_TRUE(Query->Eof());
  // With more than one record Last clears the Bof that opening had set.
  EXPECT_FALSE(Query->Bof());
  EXPECT_EQ(N(), 50);
  EXPECT_EQ(Query->RecordCount(), 50);
}

TEST_F(DataSetTest, RecordCountDoesNotMoveTheCursor) {
  Query->MoveBy(4);
  // The count covers records the cursor has not reached: it stands on 1 + 4 = 5 and still gets 50.
  // The Next below shows that counting did not disturb the reading position.
  EXPECT_EQ(Query->RecordCount(), 50);
  EXPECT_EQ(N(), 5);
  Query->Next();
  EXPECT_EQ(N(), 6);
}

TEST_F(DataSetTest, FirstAfterTheWindowMovedOnRunsAgain) {
  while (!Query->Eof()) Query->Next();
  // The loop above leaves the cursor on record 50 with Eof set. First has to clear Eof, set Bof
  // and make record 1 current again.
  Query->First();
  EXPECT_TRUE(Query->Bof());
  EXPECT_FALSE(Query->Eof());
  EXPECT_EQ(N(), 1);
  Query->Next();
  EXPECT_EQ(N(), 2);
}

TEST_F(DataSetTest, SetRecNoGoesToThatRecord) {
  // Record numbers count from 1, so 33 is the row holding 33. The next call goes backwards, from
  // 33 to 2.
  Query->SetRecNo(33);
  EXPECT_EQ(N(), 33);
  Query->SetRecNo(2);
  EXPECT_EQ(N(), 2);
  Query->SetRecNo(500);  // beyond the end: the last one
  EXPECT_EQ(N(), 50);
  EXPECT_TRUE(Query->Eof());
}

TEST_F(DataSetTest, MovingPastTheEndStopsOnTheLastRecord) {
  Query->Last();
  Query->MoveBy(-3);  // record 47, inside the window
  // MoveBy returns the signed distance really moved, not the one asked for: from 47, ten steps
  // stop at 50, which gives 3.
  EXPECT_EQ(Query->MoveBy(10), 3);
  EXPECT_EQ(N(), 50);
  EXPECT_TRUE(Query->Eof());
  // Prior goes to 49, so only one of the two steps asked for next can be made.
  Query->Prior();
  EXPECT_EQ(Query->MoveBy(2), 1);  // one past the newest record, at the end
  EXPECT_EQ(N(), 50);
  Query->First();
  Query->MoveBy(2);
  // First and MoveBy(2) stand on record 3, and 50 - 3 = 47.
  EXPECT_EQ(Query->MoveBy(100), 47);  // fetching on to the end
  EXPECT_EQ(N(), 50);
  EXPECT_TRUE(Query->Eof());
  // Backwards the result is negative: from 50 to 1 is -49, and running into the start sets Bof.
  EXPECT_EQ(Query->MoveBy(-100), -49);
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(Query->Bof());
}

TEST_F(DataSetTest, RefreshKeepsTheRecordNumber) {
  Query->MoveBy(20);
  // The query runs again and the cursor goes back to number 21. The rows have not changed, so the
  // same value is found there.
  Query->Refresh();
  EXPECT_EQ(N(), 21);
  EXPECT_EQ(Query->RecNo(), 21);
}

TEST_F(DataSetTest, AnEmptyResultIsBofAndEofWithNullFields) {
  OpenSQL("SELECT n FROM empty");
  EXPECT_TRUE(Query->IsEmpty());
  EXPECT_TRUE(Query->Bof());
  EXPECT_TRUE(Query->Eof());
  // 0 stands for no current record, since real numbers start at 1.
  EXPECT_EQ(Query->RecNo(), 0);
  EXPECT_EQ(Query->RecordCount(), 0);
  // The fields come from the statement's columns, so they exist without a row, and reading one
  // gives null instead of raising.
  EXPECT_EQ(Query->FieldCount(), 1);
  EXPECT_TRUE(Query->FieldByName("n")->IsNull());
  // None of the four moves may raise when there is nothing to move to.
  Query->Next();
  Query->Prior();
  Query->Last();
  Query->First();
  EXPECT_TRUE(Query->Eof());
}

TEST_F(DataSetTest, NavigatingAClosedDatasetRaises) {
  Query->Close();
  EXPECT_THROW(Query->Next(), EDatabaseError);
  EXPECT_THROW(Query->First(), EDatabaseError);
  // Unlike the moves, the counts can be asked of a closed dataset and answer 0.
  EXPECT_EQ(Query->FieldCount(), 0);
  EXPECT_EQ(Query->RecordCount(), 0);
}

TEST_F(DataSetTest, FieldByNameNamesTheFieldAndTheDataset) {
  try {
    Query->FieldByName("missing");
    // FAIL leaves the test function, so reaching it means that FieldByName returned without
    // raising.
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Field 'missing' not found in Query1");
  }
  // FindField reports the same missing name with a null pointer, for callers that treat absence as
  // normal.
  EXPECT_EQ(Query->FindField("missing"), nullptr);
  EXPECT_EQ(Query->FindField("N"), Query->Fields()->Fields(0));  // case-insensitive
}

TEST_F(DataSetTest, ReRunningTheSameStatementKeepsTheFieldObjects) {
  // Callers may hold a TField pointer across a Refresh, so the rerun must reuse the object and not
  // build an equal one.
  TField* Before = Query->FieldByName("n");
  Query->Refresh();
  EXPECT_EQ(Query->FieldByName("n"), Before);
}

TEST_F(DataSetTest, EventsComeInTheirOrder) {
  // SetUp has opened the query already. It is closed before the handlers are set so that the log
  // starts with BeforeOpen.
  Query->Close();
  std::vector<std::string> Log;
  auto Logger = [&Log](const char* Name) {
    // Log is captured by reference and must outlive the handlers' calls. Name is copied, as a
    // pointer to a string literal.
    return TDataSetNotifyEvent([&Log, Name](TDataSet*) { Log.push_back(Name); });
  };
  Query->BeforeOpen = Logger("BeforeOpen");
  Query->AfterOpen = Logger("AfterOpen");
  Query->BeforeScroll = Logger("BeforeScroll");
  Query->AfterScroll = Logger("AfterScroll");
  Query->BeforeClose = Logger("BeforeClose");
  Query->AfterClose = Logger("AfterClose");
  Query->Open();
  Query->Next();
  Query->Close();
  // Opening gives an AfterScroll without a BeforeScroll, because a record becomes current but none
  // is left. Next gives the pair.
  EXPECT_THAT(Log, ElementsAre("BeforeOpen", "AfterOpen", "AfterScroll", "BeforeScroll",
                               "AfterScroll", "BeforeClose", "AfterClose"));
}

TEST_F(DataSetTest, FreeingTheOwnerClosesWithoutCallingCloseHandlers) {
  // The handlers' objects may be freed before the dataset is.
  int Calls = 0;
  Query->BeforeClose = TDataSetNotifyEvent([&Calls](TDataSet*) { ++Calls; });
  Query->AfterClose = TDataSetNotifyEvent([&Calls](TDataSet*) { ++Calls; });
  Conn->BeforeDisconnect = TNotifyEvent([&Calls](TObject*) { ++Calls; });
  // This frees the open query and its connection, so Query and Conn must not be used afterwards.
  Owner.reset();
  EXPECT_EQ(Calls, 0);
}

TEST_F(DataSetTest, AFailingBeforeOpenLeavesTheDatasetClosed) {
  Query->Close();
  Query->BeforeOpen = TDataSetNotifyEvent([](TDataSet*) { throw EAbort("stop"); });
  // The handler's own exception comes out of Open unchanged, so a handler can veto an opening by
  // throwing.
  EXPECT_THROW(Query->Open(), EAbort);
  EXPECT_FALSE(Query->Active());
}

// --- data links --------------------------------------------------------------

// Records what a link hears.
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Log;

 protected:
  // Active() is read during the call, so the link must already have its new state when it is told.
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  // Distance is the number of records moved in one step, so a MoveBy(3) is logged once as
  // "scrolled 3".
  void DataSetScrolled(std::int64_t Distance) override {
    Log.push_back("scrolled " + std::to_string(Distance));
  }
};

enum class TLinkKind { Direct, ThroughSource };

class DataLinkTest : public DataSetTest, public ::testing::WithParamInterface<TLinkKind> {
 protected:
  // The source gets its dataset before the link joins it, so the link hears a single "active" in
  // both kinds.
  void Attach(TRecordingLink& Link) {
    if (GetParam() == TLinkKind::Direct) {
      Link.SetDataSet(Query);
    } else {
      Source = new TDataSource(Owner.get());
      Source->SetDataSet(Query);
      Link.SetDataSource(Source);
    }
  }
  // Stays null for a direct link; tests check it before asking the source anything.
  TDataSource* Source = nullptr;
};

TEST_P(DataLinkTest, HearsOpenScrollRefreshAndClose) {
  TRecordingLink Link;
  Attach(Link);  // the dataset is open already
  EXPECT_EQ(Link.DataSet(), Query);
  Query->Next();
  Query->MoveBy(3);
  Query->Refresh();
  Query->Close();
  Query->Open();
  // The first "active" comes from attaching to a dataset that is already open. Refresh is told as
  // "changed", not as a close and an open.
  EXPECT_THAT(Link.Log,
              ElementsAre("active", "scrolled 1", "scrolled 3", "changed", "inactive", "active"));
}

TEST_P(DataLinkTest, HearsNothingWhileControlsAreDisabledAndOneChangeAfter) {
  TRecordingLink Link;
  Attach(Link);
  // Attaching has logged "active"; clearing leaves just what follows.
  Link.Log.clear();
  Query->DisableControls();
  // Disabling nests: after two calls the first EnableControls still leaves one in force, and the
  // links stay silent until the second.
  Query->DisableControls();
  EXPECT_TRUE(Query->ControlsDisabled());
  for (Query->First(); !Query->Eof(); Query->Next()) {
  }
  Query->EnableControls();
  EXPECT_TRUE(Link.Log.empty());
  Query->EnableControls();
  EXPECT_FALSE(Query->ControlsDisabled());
  // The whole walk over 50 records is folded into one "changed" instead of a scroll for each step.
  EXPECT_THAT(Link.Log, ElementsAre("changed"));
}

TEST_P(DataLinkTest, AReopenWhileDisabledIsToldAsALayoutChange) {
  TRecordingLink Link;
  Attach(Link);
  Link.Log.clear();
  Query->DisableControls();
  Query->Close();
  Query->Open();
  // The link was active before and is active again now, so it hears no "inactive" and "active"
  // pair.
  Query->EnableControls();
  // LayoutChanged's default is DataSetChanged: the fields are new objects.
  EXPECT_THAT(Link.Log, ElementsAre("changed"));
}

TEST_P(DataLinkTest, ACloseWhileDisabledIsToldOnEnable) {
  TRecordingLink Link;
  Attach(Link);
  Link.Log.clear();
  Query->DisableControls();
  Query->Close();
  EXPECT_TRUE(Link.Log.empty());
  // The close was held back while controls were disabled. Enabling compares nothing away here: the
  // link still has to learn that its dataset is inactive.
  Query->EnableControls();
  EXPECT_THAT(Link.Log, ElementsAre("inactive"));
}

TEST_P(DataLinkTest, FreeingTheDatasetFirstDetachesTheLink) {
  TRecordingLink Link;
  Attach(Link);
  Query->Free();
  // The fixture's pointer dangles after Free, so it is cleared.
  Query = nullptr;
  EXPECT_EQ(Link.DataSet(), nullptr);
  EXPECT_FALSE(Link.Active());
  EXPECT_EQ(Link.Log.back(), "inactive");
}

TEST_P(DataLinkTest, FreeingTheLinkFirstLeavesTheDataset) {
  {
    // The inner scope destroys the link while the dataset, and the source if there is one, live
    // on.
    TRecordingLink Link;
    Attach(Link);
  }
  Query->Next();  // would reach a freed link if it were still listed
  if (Source) {
    EXPECT_EQ(Source->DataLinkCount(), 0);
  }
  SUCCEED();
}

TEST_P(DataLinkTest, ALinkMayDetachItselfWhileBeingTold) {
  struct TSelfDetaching : TDataLink {
    // Detaching here changes the list of links while it is being gone through to tell them.
    void DataSetScrolled(std::int64_t) override { SetDataSet(nullptr); }
  };
  TSelfDetaching First;
  TRecordingLink Second;
  // Attach is not used because it takes a TRecordingLink and makes a new source per call; here
  // both links must share one.
  if (GetParam() == TLinkKind::Direct) {
    First.SetDataSet(Query);
    Second.SetDataSet(Query);
  } else {
    Source = new TDataSource(Owner.get());
    Source->SetDataSet(Query);
    First.SetDataSource(Source);
    Second.SetDataSource(Source);
  }
  Query->Next();
  Query->Next();
  EXPECT_EQ(First.DataSet(), nullptr);
  // Second hears both moves. Had First's leaving shifted the list under the loop, the first
  // "scrolled 1" could be missing.
  EXPECT_THAT(Second.Log, ElementsAre("active", "scrolled 1", "scrolled 1"));
}

INSTANTIATE_TEST_SUITE_P(Links, DataLinkTest,
                         ::testing::Values(TLinkKind::Direct, TLinkKind::ThroughSource),
                         [](const auto& Info) {
                           return Info.param == TLinkKind::Direct ? "Direct" : "ThroughSource";
                         });

TEST_F(DataSetTest, DataSourceEventsAndEnabled) {
  auto* Source = new TDataSource(Owner.get());
  int StateChanges = 0, DataChanges = 0;
  // The handlers are set before SetDataSet, so that attaching to the open dataset counts as the
  // first state change.
  Source->OnStateChange = TNotifyEvent([&](TObject*) { ++StateChanges; });
  Source->OnDataChange = TDataChangeEvent([&](TObject*, TField*) { ++DataChanges; });
  Source->SetDataSet(Query);
  TRecordingLink Link;
  Link.SetDataSource(Source);
  Query->Next();
  EXPECT_EQ(DataChanges, 1);
  Source->SetEnabled(false);
  // To a link a disabled source looks like a closed dataset, although Query stays open.
  EXPECT_FALSE(Link.Active());
  Query->Next();  // a disabled source tells nobody
  EXPECT_EQ(DataChanges, 1);
  Source->SetEnabled(true);
  Query->Close();
  EXPECT_EQ(StateChanges, 2);  // SetDataSet and Close
  // The second scroll is absent because it fell in the disabled stretch. Disabling and enabling
  // give the middle "inactive" and "active".
  EXPECT_THAT(Link.Log, ElementsAre("active", "scrolled 1", "inactive", "active", "inactive"));
}

TEST_F(DataSetTest, FreeingTheSourceFirstDetachesItsLinks) {
  auto* Source = new TDataSource(Owner.get());
  Source->SetDataSet(Query);
  TRecordingLink Link;
  Link.SetDataSource(Source);
  Source->Free();
  EXPECT_EQ(Link.DataSource(), nullptr);
  EXPECT_EQ(Link.DataSet(), nullptr);
  EXPECT_FALSE(Link.Active());
  // The dataset must have dropped the freed source too, or this move would reach it.
  Query->Next();
}

TEST_F(DataSetTest, FreeingTheDatasetFirstClearsTheSource) {
  auto* Source = new TDataSource(Owner.get());
  Source->SetDataSet(Query);
  Query->Free();
  Query = nullptr;
  EXPECT_EQ(Source->DataSet(), nullptr);
  // A source without a dataset answers with the inactive state.
  EXPECT_EQ(Source->State(), dsInactive);
}

TEST_F(DataSetTest, FreeingTheOwnerWithLinksInPlaceIsClean) {
  // Whatever order the owner frees them in, each goes exactly once and nothing
  // dangles (ASan checks the latter).
  auto* Source = new TDataSource(Owner.get());
  Source->SetDataSet(Query);
  auto* Detail = NewQuery("Detail", "SELECT n FROM t WHERE n = :n");
  // Detail takes :n from the source's current record. This makes a chain from Query through Source
  // and Detail to Source2, with links at each step.
  Detail->SetDataSource(Source);
  Detail->Open();
  auto* Source2 = new TDataSource(Owner.get());
  Source2->SetDataSet(Detail);
  class TFreeWatch : public TComponent {
   public:
    using TComponent::TComponent;
    std::vector<TComponent*> Freed;

   protected:
    // Collects what is reported as removed. A component freed twice, or reported twice, would show
    // as an extra entry.
    void Notification(TComponent* AComponent, TOperation Operation) override {
      TComponent::Notification(AComponent, Operation);
      if (Operation == opRemove) Freed.push_back(AComponent);
    }
  };
  // Has no owner, so it outlives Owner.reset() and can still be read afterwards.
  TFreeWatch Watch(nullptr);
  const std::vector<TComponent*> Linked{Query, Source, Detail, Source2};
  for (TComponent* C : Linked) Watch.FreeNotification(C);
  Owner.reset();
  // The order is left open, but the matcher also compares the number of entries, so each component
  // must appear exactly once.
  EXPECT_THAT(Watch.Freed, ::testing::UnorderedElementsAreArray(Linked));
}

}  // namespace
