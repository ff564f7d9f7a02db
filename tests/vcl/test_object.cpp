// The object root and the run-time helpers: class identity, casts, rounding,
// Format and the text helpers.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "FormSamples.h"

// The class objects form a chain through Parent that ends with null at TObject. InheritsFrom
// answers for indirect ancestors as well, and for unrelated classes such as TStrings it says no.
TEST(Object, ClassNameAndInheritanceFollowTheMetaObjects) {
  TSampleComponent W(nullptr);
  EXPECT_EQ(W.ClassName(), "TSampleComponent");
  EXPECT_EQ(W.ClassType(), TSampleComponent::ClassInfo());
  EXPECT_TRUE(W.InheritsFrom(TComponent::ClassInfo()));
  EXPECT_TRUE(W.InheritsFrom(TObject::ClassInfo()));
  EXPECT_FALSE(W.InheritsFrom(TStrings::ClassInfo()));
  EXPECT_EQ(TSampleComponent::ClassInfo()->Parent(), TComponent::ClassInfo());
  EXPECT_EQ(TObject::ClassInfo()->Parent(), nullptr);
  EXPECT_EQ(TypeInfo<TSampleComponent>(), TSampleComponent::ClassInfo());
}

// As passes null through and throws on a wrong class, while Is answers the same question without
// throwing. The message names the object's actual class, TStringList, and not the static type
// TObject of the pointer.
TEST(Object, AsRaisesInvalidCastNamingBothClasses) {
  TStringList L;
  TObject* O = &L;
  EXPECT_EQ(As<TStrings>(O), &L);
  EXPECT_EQ(As<TStrings>(nullptr), nullptr);
  try {
    As<TComponent>(O);
    FAIL() << "no exception";
  } catch (const EInvalidCast& E) {
    EXPECT_STREQ(E.what(), "Invalid class typecast: TStringList is not a TComponent");
  }
  EXPECT_TRUE(Is<TStrings>(O));
  EXPECT_FALSE(Is<TComponent>(O));
}

namespace {
// Logs into a vector owned by the test, because the probe itself is gone when the order is
// checked. The vector must outlive the probe.
struct TOrderProbe : TObject {
  std::vector<std::string>* Log;
  explicit TOrderProbe(std::vector<std::string>* L) : Log(L) {}
  void BeforeDestruction() override { Log->push_back("before"); }
  ~TOrderProbe() override { Log->push_back("destroy"); }
};
}  // namespace

TEST(Object, FreeRunsBeforeDestructionThenDeletes) {
  std::vector<std::string> Log;
  auto* P = new TOrderProbe(&Log);
  P->Free();
  EXPECT_EQ(Log, (std::vector<std::string>{"before", "destroy"}));
  TOrderProbe* Null = nullptr;
  FreeAndNil(Null);  // null is allowed
}

TEST(Object, AnOwnedPointerFreesWithFree) {
  std::vector<std::string> Log;
  {
    // The probe is held through its base class, so the log also shows that the derived destructor
    // runs. Empty owns nothing and must add nothing to the log when it goes out of scope.
    TOwned<TObject> Owned = MakeOwned<TOrderProbe>(&Log);
    TOwned<TOrderProbe> Empty;
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"before", "destroy"}));
}

struct TRoundCase {
  const char* Name;
  long double Value;
  std::int64_t Expected;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TRoundCase& C, std::ostream* Out) { *Out << C.Name; }
class RoundTable : public testing::TestWithParam<TRoundCase> {};
TEST_P(RoundTable, TiesGoToEven) { EXPECT_EQ(Round(GetParam().Value), GetParam().Expected); }
// A tie goes to the even neighbour: 1.5 and 2.5 both give 2, and -0.5 gives 0. 2.5000001 is past
// the tie and gives 3. For the large case the tie lies between 1000000000000000 and the odd number
// above it, so the lower one wins.
INSTANTIATE_TEST_SUITE_P(
    Object, RoundTable,
    testing::Values(TRoundCase{"HalfDown", 0.5L, 0}, TRoundCase{"OneAndHalf", 1.5L, 2},
                    TRoundCase{"TwoAndHalf", 2.5L, 2}, TRoundCase{"MinusHalf", -0.5L, 0},
                    TRoundCase{"MinusOneAndHalf", -1.5L, -2}, TRoundCase{"AboveHalf", 2.5000001L, 3},
                    TRoundCase{"Large", 1e15L + 0.5L, 1000000000000000}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// NaN has no integer value and 1e30 is far above the 64-bit limit of about 9.2e18. Both must
// throw, since converting them directly would be undefined.
TEST(Object, RoundRefusesWhatDoesNotFit) {
  EXPECT_THROW(Round(std::numeric_limits<long double>::quiet_NaN()), EInvalidOperation);
  EXPECT_THROW(Round(1e30L), EInvalidOperation);
}

TEST(Object, FormatHandlesThePatternsInUse) {
  EXPECT_EQ(Format("%s has %d rows", "Sales", 12), "Sales has 12 rows");
  EXPECT_EQ(Format("$%x", 255), "$FF");
  // A negative int is shown as its 32-bit pattern, not widened to 64 bits.
  EXPECT_EQ(Format("%x", -1), "FFFFFFFF");
  EXPECT_EQ(Format("%.2f%%", 12.345), "12.35%");
  // A tie in the last digit shown goes to even, as Round does.
  EXPECT_EQ(Format("%.0f", 2.5), "2");
  EXPECT_EQ(Format("[%5d|%-3s]", 42, "a"), "[   42|a  ]");
  EXPECT_EQ(Format("%.3d", 7), "007");
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  // Too few and too many arguments are both errors, so a pattern and its argument list must match
  // exactly.
  EXPECT_THROW(Format("%s %s", "one"), EConvertError);
  EXPECT_THROW(Format("%s", "one", "two"), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(Object, TextHelpers) {
  EXPECT_TRUE(SameText("QRChart", "qrCHART"));
  EXPECT_FALSE(SameText("QRChart", "QRChart1"));
  EXPECT_EQ(UpperCase("aBc1"), "ABC1");
  EXPECT_TRUE(IsValidIdent("_Chart1"));
  EXPECT_FALSE(IsValidIdent("1Chart"));
  EXPECT_FALSE(IsValidIdent("Chart.Title"));
  EXPECT_FALSE(IsValidIdent(""));
  EXPECT_EQ(StrToInt("-42"), -42);
  EXPECT_EQ(StrToInt("$FF"), 255);
  // The largest 64-bit value is accepted, and the next one throws instead of wrapping round to a
  // negative number.
  EXPECT_EQ(StrToInt("9223372036854775807"), INT64_MAX);
  EXPECT_THROW(StrToInt("9223372036854775808"), EConvertError);
  try {
    StrToInt("12x");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "'12x' is not a valid integer value");
  }
  EXPECT_EQ(ToString(Rect(0, 0, 300, 150)), "(0, 0, 300, 150)");
  // Bounds takes a width and a height where Rect takes the far corner: 10 + 30 = 40 and 20 + 40 =
  // 60.
  EXPECT_EQ(Bounds(10, 20, 30, 40), Rect(10, 20, 40, 60));
}

struct TWordsCase {
  const char* Name;
  const char* Line;
  std::vector<std::string> Words;
};
void PrintTo(const TWordsCase& C, std::ostream* Out) { *Out << C.Name; }

class ShellWords : public testing::TestWithParam<TWordsCase> {};

TEST_P(ShellWords, SplitAsAShellWithoutExpansions) {
  EXPECT_EQ(SplitShellWords(GetParam().Line), GetParam().Words);
}

// Quoted pieces with no blank between them form one word, so 'a b'"c d" gives "a bc d". Single
// quotes keep a backslash and a # as they are, and an empty pair of quotes still yields an empty
// word. A # begins a comment at the start of a word, while x#1 stays whole.
INSTANTIATE_TEST_SUITE_P(
    Object, ShellWords,
    testing::Values(
        TWordsCase{"Blanks", " code\t--wait \r\n", {"code", "--wait"}},
        TWordsCase{"Nothing", "   ", {}},
        TWordsCase{"QuotesJoinAndKeepTheirText",
                   R"(say 'a b'"c d" "it's" '#\')",
                   {"say", "a bc d", "it's", "#\\"}},
        TWordsCase{"EmptyQuotesAreAWord", "open '' x", {"open", "", "x"}},
        TWordsCase{"BackslashTakesTheNextCharacter", R"(a\ b \'c \\)", {"a b", "'c", "\\"}},
        TWordsCase{"CommentStartsAWordOnly", "set x#1 # the rest", {"set", "x#1"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Object, ShellWordsRefuseAnUnbalancedQuote) {
  try {
    SplitShellWords("edit 'Chart1");
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "unbalanced quote");
  }
}

TEST(Object, FloatToStrIsShortestAndReadsBack) {
  EXPECT_EQ(FloatToStr(0.25L), "0.25");
  EXPECT_EQ(FloatToStr(2.0L), "2");
  EXPECT_EQ(FloatToStr(1e30L), "1E30");
  // None of these values is exact in binary, so too few digits would read back as a neighbouring
  // value. strtold compares at full long double precision, which is stricter than a round trip
  // through double.
  for (long double V : {0.1L, 1.0L / 3, -123.456L, 6.02214076e23L})
    EXPECT_EQ(std::strtold(FloatToStr(V).c_str(), nullptr), V);
}

TEST(Object, SetsHoldTheirMembersAsBits) {
  TSampleStyles S{ssBold, ssUnderline};
  // Each member's bit is its position in the enumeration: ssBold is bit 0 and ssUnderline bit 2,
  // giving 1 + 4 = 5.
  EXPECT_EQ(S.Bits(), 0b101u);
  EXPECT_TRUE(S.Contains(ssUnderline));
  // Subtraction gives a new set and leaves S as it was, so the text below still lists both
  // members.
  EXPECT_FALSE((S - ssBold).Contains(ssBold));
  EXPECT_EQ(SetToString(TypeInfoOf<TSampleStyles>(), static_cast<std::int64_t>(S.Bits())),
            "[ssBold,ssUnderline]");
  // ssItalic is bit 1 and ssStrikeOut bit 3, giving 2 + 8 = 10. A blank after the comma is
  // accepted, though SetToString writes none.
  EXPECT_EQ(StringToSet(TypeInfoOf<TSampleStyles>(), "[ssItalic, ssStrikeOut]"), 0b1010);
  EXPECT_THROW(StringToSet(TypeInfoOf<TSampleStyles>(), "[ssWide]"), EPropertyError);
}
