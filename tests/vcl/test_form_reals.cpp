// Reals are written in the shortest text that reads back to the same value,
// in the precision the property holds: a double is not written as the long
// expansion of its 80-bit image, and a computed extended keeps every digit
// it needs.
#include <gtest/gtest.h>

#include <functional>

#include "FormSamples.h"
#include "vcl/Filer.h"

namespace {

// Checks that real-valued properties of a sample component are written as one exact line of text
// and compare equal once read back. Each case supplies a setter, the expected line and a
// comparison. The single test body applies the setter to a component on one form, writes that form
// as text, reads the text into a second form and compares the two components. The fixture fills
// the class registry before the body runs, because the reader meets the component's class only as
// a name in the text.
struct TRealCase {
  const char* Name;
  std::function<void(TSampleComponent*)> Set;
  std::string Line;  // as written
  std::function<bool(const TSampleComponent*, const TSampleComponent*)> Same;
};
void PrintTo(const TRealCase& C, std::ostream* Out) { *Out << C.Name; }

class FormReals : public testing::TestWithParam<TRealCase> {
 protected:
  FormReals() {
    // Clears first, so registration starts from an empty registry whatever an earlier test left
    // behind.
    ResetClassRegistry();
    RegisterFormSamples();
  }
  ~FormReals() override { ResetClassRegistry(); }
};

TEST_P(FormReals, AreWrittenShortestAndReadBackExactly) {
  TSampleForm Root(nullptr);
  Root.SetName("Form1");
  auto* C = new TSampleComponent(&Root);
  C->SetName("C");
  GetParam().Set(C);
  const std::string Text = WriteComponentBytes(&Root, sofText);
  // The newlines and the four spaces pin a whole property line one level down. A longer expansion
  // such as "Ratio = 0.10000000000000001" therefore fails instead of matching on its first digits.
  EXPECT_NE(Text.find("\n    " + GetParam().Line + "\n"), std::string::npos) << Text;

  TSampleForm Again(nullptr);
  ReadComponentBytes(Text, &Again, "reals.dfm");
  auto* Read = static_cast<TSampleComponent*>(Again.FindComponent("C"));
  ASSERT_NE(Read, nullptr);
  EXPECT_TRUE(GetParam().Same(C, Read)) << Text;
}

// The comparisons use plain ==, with no tolerance, so a value that comes back as the neighbouring
// representable number fails.
auto SameRatio = [](const TSampleComponent* A, const TSampleComponent* B) {
  return A->Ratio() == B->Ratio();
};
auto SameScale = [](const TSampleComponent* A, const TSampleComponent* B) {
  return A->Scale() == B->Scale();
};
auto SamePrecise = [](const TSampleComponent* A, const TSampleComponent* B) {
  return A->Precise() == B->Precise();
};
auto SamePrice = [](const TSampleComponent* A, const TSampleComponent* B) {
  return A->Price() == B->Price();
};

// Names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormReals,
    testing::Values(TRealCase{"DoubleTenth", [](TSampleComponent* C) { C->SetRatio(0.1); },
                              "Ratio = 0.1", SameRatio},
                    TRealCase{"DoubleThird", [](TSampleComponent* C) { C->SetRatio(1.0 / 3); },
                              "Ratio = 0.3333333333333333", SameRatio},
                    TRealCase{"SingleTenth", [](TSampleComponent* C) { C->SetScale(0.1f); },
                              "Scale = 0.1s", SameScale},
                    TRealCase{"ExtendedTenth", [](TSampleComponent* C) { C->SetPrecise(0.1L); },
                              "Precise = 0.1", SamePrecise},
                    TRealCase{"ExtendedWhole", [](TSampleComponent* C) { C->SetPrecise(2.0L); },
                              "Precise = 2.0", SamePrecise},
                    TRealCase{"ExtendedComputed",
                              [](TSampleComponent* C) { C->SetPrecise(200 * 25.4L / 96); },
                              "Precise = 52.916666666666666668", SamePrecise},
                    TRealCase{"ExtendedTiny", [](TSampleComponent* C) { C->SetPrecise(1e-300L); },
                              "Precise = 1E-300", SamePrecise},
                    TRealCase{"Currency", [](TSampleComponent* C) { C->SetPrice(12.5L); },
                              "Price = 12.5c", SamePrice}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
