// Fitting text to a width: lines broken at word boundaries (a word too wide
// where it must), and one line cut with an ellipsis between two characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace {

constexpr const char* Ellipsis = "\u2026";

class TextFit : public testing::Test {
 protected:
  TextFit() {
    C->Font()->SetName("DejaVu Sans");
    C->Font()->SetSize(10);
  }
  int Width(const std::string& Text) { return C->TextWidth(Text); }

  TBitmap Bitmap{10, 10};
  TCanvas* C = Bitmap.Canvas();
};

using Lines = std::vector<std::string>;

TEST_F(TextFit, WrapsAtWordBoundariesAndAtTheTextsLineBreaks) {
  const std::string Text = "alpha beta gamma delta epsilon";
  const int W = Width("alpha beta gamma") + 1;
  EXPECT_EQ(C->WrapText(Text, W), (Lines{"alpha beta gamma", "delta epsilon"}));
  // The spaces where a line breaks are dropped.
  EXPECT_EQ(C->WrapText("alpha     beta", Width("alpha  ")), (Lines{"alpha", "beta"}));
  EXPECT_EQ(C->WrapText("one\ntwo\r\n\nthree", 1000), (Lines{"one", "two", "", "three"}));
  EXPECT_EQ(C->WrapText(Text, Width("alpha"), 2), (Lines{"alpha", "beta"}));
  EXPECT_EQ(C->WrapText("", 100), (Lines{""}));
}

TEST_F(TextFit, BreaksAWordWiderThanTheLineBetweenCharacters) {
  const std::string Word = "Donaudampfschifffahrtsgesellschaft";
  const int W = Width("Donaudampf");
  const Lines Wrapped = C->WrapText(Word + " is long", W);
  ASSERT_GE(Wrapped.size(), 4u);
  EXPECT_EQ(Wrapped[0].substr(0, 5), "Donau");
  std::string Joined;
  for (const std::string& Line : Wrapped) {
    EXPECT_LE(Width(Line), W) << Line;
    Joined += Line;
  }
  // The word's pieces join up again; the space after it went with a break.
  EXPECT_EQ(Joined, Word + "is long");
}

// A paragraph longer than the canvas lays out whole (4 KiB) wraps piece by
// piece; the lines come out as one greedy wrap would make them.
TEST_F(TextFit, WrapsALongParagraphAsOneLayoutWould) {
  std::string Text;
  const char* Words[] = {"revenue", "by", "region", "and", "channel", "2024"};
  for (int I = 0; Text.size() < 20000; ++I) Text += std::string(I ? " " : "") + Words[I % 6];
  const int W = Width("revenue by region and channel");
  const Lines Wrapped = C->WrapText(Text, W);
  std::string Joined;
  for (std::size_t I = 0; I < Wrapped.size(); ++I) {
    Joined += (I ? " " : "") + Wrapped[I];
    ASSERT_LE(Width(Wrapped[I]), W) << I;
    if (I + 1 < Wrapped.size()) {
      const std::string Next = Wrapped[I + 1].substr(0, Wrapped[I + 1].find(' '));
      ASSERT_GT(Width(Wrapped[I] + " " + Next), W) << I << ": " << Wrapped[I] << " | " << Next;
    }
  }
  EXPECT_EQ(Joined, Text);
}

TEST_F(TextFit, CutsALineWithAnEllipsisAsLateAsItFits) {
  const std::string Text = "Supercalifragilisticexpialidocious";
  EXPECT_EQ(C->EllipsizeText(Text, Width(Text)), Text);
  for (int W = Width("Su"); W < Width(Text); W += 7) {
    const std::string Cut = C->EllipsizeText(Text, W);
    ASSERT_TRUE(Cut.ends_with(Ellipsis)) << W;
    const std::string Start = Cut.substr(0, Cut.size() - 3);
    EXPECT_EQ(Text.rfind(Start, 0), 0u) << Cut;
    EXPECT_LE(Width(Cut), W) << Cut;
    // One more character would not fit (or only within the rounding).
    EXPECT_GE(Width(Text.substr(0, Start.size() + 1) + Ellipsis), W) << Cut;
  }
  EXPECT_EQ(C->EllipsizeText(Text, 1), Ellipsis);
  // The spaces before the ellipsis go.
  EXPECT_EQ(C->EllipsizeText("total by region", Width("total by") + Width(Ellipsis) + 2),
            std::string("total by") + Ellipsis);
}

TEST_F(TextFit, NeverCutsAnAccentFromItsLetter) {
  std::string Text;
  for (int I = 0; I < 20; ++I) Text += "e\u0301";  // e and a combining acute: 3 bytes
  for (int W = Width("e"); W < Width(Text); W += 3) {
    const std::string Cut = C->EllipsizeText(Text, W);
    EXPECT_EQ((Cut.size() - 3) % 3, 0u) << W;
  }
}

TEST_F(TextFit, CutsAMegabyteLineFromItsStart) {
  const std::string Text(1 << 20, 'x');
  const std::string Cut = C->EllipsizeText(Text, 200);
  EXPECT_TRUE(Cut.ends_with(Ellipsis));
  EXPECT_LE(Width(Cut), 200);
  EXPECT_GT(Cut.size(), 10u);
}

}  // namespace
