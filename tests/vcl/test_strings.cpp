// String lists: text, comma text, change events and assignment.
#include <gtest/gtest.h>

#include "vcl/Classes.h"

// Drives TStringList through splitting, joining, quoting, change events, bad indexes and
// assignment, and TList through pointer order. Splitting is table-driven: each TSplitCase becomes
// one test, named by its Name, which compares the lines SetText makes with Lines. The event tests
// count OnChange calls, so each expected count builds on the calls before it.
struct TSplitCase {
  const char* Name;
  const char* Text;
  std::vector<std::string> Lines;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TSplitCase& C, std::ostream* Out) { *Out << C.Name; }
class StringsSetTextTable : public testing::TestWithParam<TSplitCase> {};
TEST_P(StringsSetTextTable, SplitsOnEveryLineBreak) {
  TStringList L;
  L.SetText(GetParam().Text);
  std::vector<std::string> Got;
  for (int I = 0; I < L.Count(); ++I) Got.push_back(L[I]);
  EXPECT_EQ(Got, GetParam().Lines);
}
// A break ends a line rather than starting one: "a\n" is one line, while "\n\nx" is two empty
// lines and then x.
INSTANTIATE_TEST_SUITE_P(Strings, StringsSetTextTable,
                         testing::Values(TSplitCase{"Empty", "", {}},
                                         TSplitCase{"OneLine", "a", {"a"}},
                                         TSplitCase{"TrailingBreak", "a\n", {"a"}},
                                         TSplitCase{"Unix", "a\nb", {"a", "b"}},
                                         TSplitCase{"Windows", "a\r\nb\r\n", {"a", "b"}},
                                         TSplitCase{"OldMac", "a\rb", {"a", "b"}},
                                         TSplitCase{"EmptyLines", "\n\nx", {"", "", "x"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Strings, TextEndsEveryLineWithABreak) {
  TStringList L{"one", "two"};
  EXPECT_EQ(L.Text(), "one\ntwo\n");
}

TEST(Strings, CommaTextQuotesWhatNeedsIt) {
  TStringList L{"plain", "two words", "a,b", "say \"hi\"", ""};
  // Inner quotes are doubled, and an empty line is written as a quoted empty string.
  EXPECT_EQ(L.CommaText(), "plain,\"two words\",\"a,b\",\"say \"\"hi\"\"\",\"\"");
}

TEST(Strings, ChangeEventsWaitForTheOutermostEndUpdate) {
  TStringList L;
  int Changes = 0;
  L.OnChange = TNotifyEvent([&Changes](TObject*) { ++Changes; });
  L.Add("a");
  EXPECT_EQ(Changes, 1);
  // Two BeginUpdate calls need two EndUpdate calls; both Adds then count as one event, taking
  // Changes from 1 to 2.
  L.BeginUpdate();
  L.BeginUpdate();
  L.Add("b");
  L.Add("c");
  L.EndUpdate();
  EXPECT_EQ(Changes, 1);
  L.EndUpdate();
  EXPECT_EQ(Changes, 2);
  L.SetText("x\ny");
  EXPECT_EQ(Changes, 3);
}

TEST(Strings, AFailingChangeHandlerReachesTheCallerOfABulkChange) {
  TStringList L;
  L.OnChange = TNotifyEvent([](TObject*) { throw EListError("no change wanted"); });
  // The handler's exception comes out of SetText, yet both lines stay and the update is closed.
  EXPECT_THROW(L.SetText("a\nb"), EListError);
  EXPECT_FALSE(L.Updating());
  EXPECT_EQ(L.Count(), 2);
}

TEST(Strings, IndexErrorsNameTheIndex) {
  TStringList L{"a"};
  try {
    L.Get(5);
    FAIL();
  } catch (const EStringListError& E) {
    EXPECT_STREQ(E.what(), "List index out of bounds (5)");
  }
  EXPECT_THROW(L.Insert(3, "x"), EStringListError);
  EXPECT_THROW(L.Delete(-1), EStringListError);
}

TEST(Strings, AssignCopiesLinesAndObjects) {
  TStringList Source{"a", "b"};
  TObject Tagged;
  Source.PutObject(1, &Tagged);
  TStringList Dest{"old"};
  Dest.Assign(&Source);
  EXPECT_TRUE(Dest.Equals(Source));
  // The same address is expected: the pointer is copied, not the object.
  EXPECT_EQ(Dest.GetObject(1), &Tagged);
  // "B" finds "b", so the lookup ignores case.
  EXPECT_EQ(Dest.IndexOf("B"), 1);
  Dest.Assign(&Dest);  // self-assignment keeps the lines
  EXPECT_EQ(Dest.Count(), 2);
}

TEST(List, KeepsPointersInOrder) {
  TList L;
  int A = 0, B = 0, C = 0;
  L.Add(&A);
  L.Add(&C);
  L.Insert(1, &B);
  EXPECT_EQ(L.Items(1), &B);
  EXPECT_EQ(L.IndexOf(&C), 2);
  // Remove returns the index the pointer had; two items remain, making index 2 the first invalid
  // one.
  EXPECT_EQ(L.Remove(&A), 0);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_THROW(L.Items(2), EListError);
}
