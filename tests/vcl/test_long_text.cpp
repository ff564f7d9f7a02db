// Text of any length: what a box shows of a long text is what it shows of
// the text's start, and drawing or measuring it needs memory for the box, not
// for the text.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "vcl/Graphics.h"

namespace {

// Words and line ends until Size bytes.
std::string LongText(std::size_t Size, bool Lines) {
  const char* Words[] = {"Revenue ", "by ", "region ", Lines ? "2024\n" : "2024 ", "x "};
  std::string Text;
  for (std::size_t I = 0; Text.size() < Size; ++I) Text += Words[I % 5];
  return Text;
}

TOwned<TBitmap> Drawn(const std::string& Text, bool Clipped) {
  auto B = MakeOwned<TBitmap>(300, 60);
  TCanvas* C = B->Canvas();
  C->Font()->SetName("DejaVu Sans");
  C->Font()->SetSize(10);
  C->Brush()->SetStyle(bsClear);
  if (Clipped)
    C->TextRect(Rect(10, 5, 250, 50), 12, 6, Text);
  else
    C->TextOut(12, 6, Text);
  return B;
}

void ExpectSamePixels(TBitmap& A, TBitmap& B) {
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      ASSERT_EQ(A.Canvas()->Pixels(X, Y), B.Canvas()->Pixels(X, Y)) << X << "," << Y;
}

}  // namespace

TEST(LongText, ABoxShowsWhatItShowsOfTheTextsStart) {
  for (bool Lines : {false, true})
    for (bool Clipped : {false, true}) {
      const std::string Text = LongText(200000, Lines);
      std::size_t Visible = Text.find(' ', 400);
      if (Lines) Visible = Text.find('\n', 3000);
      ExpectSamePixels(*Drawn(Text, Clipped), *Drawn(Text.substr(0, Visible), Clipped));
    }
}

TEST(LongText, MeasuresAsItsLinesAndWidestLine) {
  TBitmap B(10, 10);
  TCanvas* C = B.Canvas();
  C->Font()->SetName("DejaVu Sans");
  const std::string Line = LongText(1000, false) + "\n";
  std::string Text;
  while (Text.size() < 40000) Text += Line;
  const TPoint One = C->TextExtent(Line.substr(0, Line.size() - 1));
  const TPoint All = C->TextExtent(Text);
  const int Lines = static_cast<int>(Text.size() / Line.size()) + 1;  // the last one empty
  EXPECT_NEAR(All.X, One.X, 2);
  EXPECT_NEAR(All.Y, One.Y * Lines, Lines);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs Body in a child process whose address space may grow by Extra bytes
// over what it has; true when the child finished without dying or throwing.
bool RunsWithin(std::size_t Extra, const std::function<void()>& Body) {
  const pid_t Child = fork();
  if (Child == 0) {
    long Pages = 0;
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(Statm, "%ld", &Pages) != 1) Pages = 0;
      std::fclose(Statm);
    }
    const rlim_t Cap =
        static_cast<rlim_t>(Pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + Extra;
    const rlimit Limit{Cap, Cap};
    setrlimit(RLIMIT_AS, &Limit);
    try {
      Body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

}  // namespace

// Laying out 10 MB of text whole took over a gigabyte.
TEST(LongText, TenMegabytesDrawAndMeasureIn200MegabytesMore) {
  EXPECT_TRUE(RunsWithin(200u << 20, [] {
    const std::string Text = LongText(10u << 20, false);
    TBitmap B(600, 100);
    TCanvas* C = B.Canvas();
    C->Font()->SetName("DejaVu Sans");
    C->Brush()->SetStyle(bsClear);
    if (C->TextWidth(Text) < 1000000) throw Exception("too narrow");
    C->TextRect(Rect(0, 0, 600, 100), 0, 0, Text);
  }));
}
#endif
