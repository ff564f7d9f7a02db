// Growing text: printables that wrap at word boundaries and stretch their
// band, bands that go on on the next page, and text cut with an ellipsis
// where it does not grow. Read back from the PDF as pdftotext -bbox places
// the words.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <gmock/gmock.h>

#include "PdfText.h"
#include "ReportFixture.h"
#include "vcl/Filer.h"

namespace {

constexpr double PointsPerMM = 72 / 25.4;
constexpr const char* Ellipsis = "\u2026";

// "w001": a word that says where it belongs.
std::string Numbered(int I) {
  std::string Digits = std::to_string(I);
  return "w" + std::string(3 - std::min<std::size_t>(3, Digits.size()), '0') + Digits;
}

// "w001 w002 ... wN".
std::string NumberedWords(int Count) {
  std::string Text;
  for (int I = 1; I <= Count; ++I) Text += (I > 1 ? " " : "") + Numbered(I);
  return Text;
}

// The words of a PDF that start with Prefix, in reading order.
std::vector<TPdfWord> WordsStarting(const std::vector<TPdfWord>& Words, const std::string& Prefix) {
  std::vector<TPdfWord> Result;
  for (const TPdfWord& W : Words)
    if (W.Text.rfind(Prefix, 0) == 0) Result.push_back(W);
  return Result;
}

// Words grouped into the lines they print on, top to bottom, each line left
// to right.
std::vector<std::vector<TPdfWord>> ByLine(std::vector<TPdfWord> Words) {
  std::sort(Words.begin(), Words.end(), [](const TPdfWord& A, const TPdfWord& B) {
    if (A.Page != B.Page) return A.Page < B.Page;
    if (std::abs(A.YMin - B.YMin) > 1) return A.YMin < B.YMin;
    return A.XMin < B.XMin;
  });
  std::vector<std::vector<TPdfWord>> Lines;
  for (const TPdfWord& W : Words) {
    if (Lines.empty() || Lines.back().front().Page != W.Page ||
        std::abs(Lines.back().front().YMin - W.YMin) > 1)
      Lines.emplace_back();
    Lines.back().push_back(W);
  }
  return Lines;
}

class Stretch : public ReportFixture {
 protected:
  // A page of 100 x 100 mm with 10 mm margins: 80 mm of bands, the page
  // header's 10 on top and the page footer's 10 below leave 60 for the body.
  Stretch() {
    Report->Page()->SetPaperSize(Custom);
    Report->Page()->SetWidth(100);
    Report->Page()->SetLength(100);
    Report->Font()->SetName("DejaVu Sans");
    Report->Font()->SetSize(10);
    AddLabel(AddBand("PageHeader", rbPageHeader, 10), "HeaderLabel", "Header", 0, 2);
    TQRBand* Footer = AddBand("PageFooter", rbPageFooter, 10);
    auto* PageOf = new TQRSysData(Form.get());
    PageOf->SetName("PageOf");
    PageOf->SetParent(Footer);
    PageOf->SetData(qrsPageNumberOfCount);
    PageOf->SetText("Page ");
    PageOf->Size()->SetTop(2);
    PageOf->Size()->SetWidth(60);
    PageOf->Size()->SetHeight(6);
    Detail = AddBand("Detail", rbDetail, 10);
  }

  TQRMemo* AddMemo(TQRBand* Band, const std::string& Name, long double Left, long double Top,
                   long double Width, long double Height) {
    auto* M = new TQRMemo(Form.get());
    M->SetName(Name);
    M->SetParent(Band);
    M->Size()->SetLeft(Left);
    M->Size()->SetTop(Top);
    M->Size()->SetWidth(Width);
    M->Size()->SetHeight(Height);
    return M;
  }

  // One detail band per text, Memo showing it.
  void FeedTexts(TQRMemo* Memo, std::vector<std::string> Texts) {
    auto Next = std::make_shared<std::size_t>(0);
    Report->BeforePrint = TQRReportBeforePrintEvent([Next](TQuickRep*, bool&) { *Next = 0; });
    Report->OnNeedData = TQROnNeedDataEvent([Next, Memo, Texts](TObject*, bool& More) {
      More = *Next < Texts.size();
      if (More) Memo->Lines()->SetText(Texts[(*Next)++]);
    });
  }

  TQRBand* Detail;
};

TEST_F(Stretch, ABandThatGrowsPastThePageGoesOnBelowTheNextPagesHeader) {
  TQRMemo* Memo = AddMemo(Detail, "Memo", 0, 1, 60, 8);
  Memo->SetAutoStretch(true);
  // Two short records, then one of 20 lines (of 4.1 mm) where 40 mm are
  // left on the first page.
  FeedTexts(Memo, {"first", "second", NumberedWords(100)});
  TQRBand* Summary = AddBand("Summary", rbSummary, 8);
  auto* Count = new TQRExpr(Form.get());
  Count->SetName("CountExpr");
  Count->SetParent(Summary);
  Count->SetExpression("'records ' + count()");
  Count->Size()->SetWidth(60);
  Count->Size()->SetHeight(6);
  Report->Print(PdfPath());
  ASSERT_EQ(Report->PageCount(), 2);

  const std::vector<TPdfWord> All = PdfWords(PdfPath());
  const std::vector<TPdfWord> Words = WordsStarting(All, "w");
  ASSERT_EQ(Words.size(), 100u);
  const std::vector<std::vector<TPdfWord>> Lines = ByLine(Words);
  // Every word once, in order, split between two whole lines.
  int Expected = 1, PageOneLines = 0;
  for (const std::vector<TPdfWord>& Line : Lines) {
    PageOneLines += Line.front().Page == 1;
    for (const TPdfWord& W : Line) EXPECT_EQ(W.Text, Numbered(Expected++));
  }
  // The first page holds the lines that fit above its footer (10 + 70 mm).
  ASSERT_GT(PageOneLines, 5);
  ASSERT_LT(PageOneLines, static_cast<int>(Lines.size()));
  const double FooterTop = 80 * PointsPerMM;
  const double LineGap = Lines[1].front().YMin - Lines[0].front().YMin;
  for (const TPdfWord& W : Words) {
    if (W.Page == 1) {
      EXPECT_LT(W.YMax, FooterTop) << W.Text;
    }
  }
  EXPECT_GT(Lines[PageOneLines - 1].front().YMax + LineGap, FooterTop - 1);
  // The rest starts at the top of the next page's band area, below its header.
  const double BandAreaTop = 20 * PointsPerMM;
  EXPECT_GE(Lines[PageOneLines].front().YMin, BandAreaTop);
  EXPECT_LT(Lines[PageOneLines].front().YMin, BandAreaTop + 1.5 * PointsPerMM);
  // Headers, footers, page numbers and the total count the pages and records.
  std::map<std::string, std::vector<int>> Pages;
  for (const TPdfWord& W : All) Pages[W.Text].push_back(W.Page);
  EXPECT_EQ(Pages["Header"], (std::vector<int>{1, 2}));
  EXPECT_EQ(Pages["of"], (std::vector<int>{1, 2}));
  EXPECT_EQ(Pages["2"], (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(Pages["records"], (std::vector<int>{2}));
  EXPECT_EQ(Pages["3"], (std::vector<int>{2}));
}

// The layout check goes by the design: a printable that grows while it
// prints is refused only where its Size does not fit its band.
TEST_F(Stretch, TheLayoutCheckTakesTheDesignHeightOfAGrowingText) {
  TQRMemo* Memo = AddMemo(Detail, "Memo", 0, 1, 60, 8);
  Memo->SetAutoStretch(true);
  Memo->Lines()->SetText(NumberedWords(300));
  EXPECT_NO_THROW(Report->CheckLayout());
  Memo->Size()->SetHeight(12);
  try {
    Report->CheckLayout();
    ADD_FAILURE() << "a memo below its band's bottom was accepted";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(),
              "Memo on Detail does not fit its band: its bottom is at 13 mm, below the band's "
              "height of 10 mm");
  }
}

TEST_F(Stretch, WithoutAutoStretchTheBandKeepsItsHeightAndTheLastLineEndsInAnEllipsis) {
  TQRMemo* Memo = AddMemo(Detail, "Memo", 20, 1, 60, 8);  // two lines of 4.1 mm
  AddRecorder(Detail, 1);
  FeedTexts(Memo, {NumberedWords(40), "next"});
  Report->Print(PdfPath());
  EXPECT_EQ(Report->PageCount(), 1);
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log[0].OfsY, 10);
  EXPECT_EQ(Log[1].OfsY, 20);
  const std::vector<std::vector<TPdfWord>> Lines = ByLine(WordsStarting(PdfWords(PdfPath()), "w"));
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].front().Text, "w001");
  const std::string Last = Lines[1].back().Text;
  EXPECT_TRUE(Last.ends_with(Ellipsis)) << Last;
  EXPECT_EQ(Last.substr(0, Last.size() - 3), Numbered(static_cast<int>(Lines[0].size()) * 2));
}

// The pass that counts the pages, and a print of a page range on the pages
// it skips, measure growing totals as the print does: taken in record by
// record and reset after each print.
TEST_F(Stretch, GrowingTotalsMeasureAsThePrintDoesWhenPagesAreCountedOrSkipped) {
  auto AddExpr = [&](TQRBand* Band, const std::string& Name, const std::string& Expression) {
    auto* E = new TQRExpr(Form.get());
    E->SetName(Name);
    E->SetParent(Band);
    E->SetExpression(Expression);
    E->SetWordWrap(true);
    E->SetAutoStretch(true);
    E->Size()->SetWidth(60);
    E->Size()->SetHeight(6);
  };
  const std::string Long = "'" + NumberedWords(60) + "'";
  // Each detail prints after one record: the long text if a total were not
  // reset. The summary prints after all four: the long text, over the page.
  AddExpr(Detail, "PerRecord", "if(count() > 1, " + Long + ", 'one record')");
  AddExpr(AddBand("Summary", rbSummary, 8), "AfterAll", "if(count() > 3, " + Long + ", 'few')");
  FeedRecords(4);
  Report->Print(PdfPath());
  ASSERT_EQ(Report->PageCount(), 2);
  std::vector<std::string> PageOf;
  int Ones = 0;
  const std::vector<TPdfWord> Words = PdfWords(PdfPath());
  for (std::size_t I = 0; I + 1 < Words.size(); ++I) {
    if (Words[I].Text == "of") PageOf.push_back(Words[I - 1].Text + " of " + Words[I + 1].Text);
    Ones += Words[I].Text == "one" && Words[I + 1].Text == "record";
  }
  EXPECT_EQ(PageOf, (std::vector<std::string>{"1 of 2", "2 of 2"}));
  EXPECT_EQ(Ones, 4);
  EXPECT_EQ(WordsStarting(Words, "w").size(), 60u);

  // A print of the second page alone draws it as the whole print did: the
  // rest of the summary's text, the totals reset on the page it skipped.
  auto Page = [](const std::vector<TPdfWord>& All, int Number) {
    std::vector<std::string> Texts;
    for (const TPdfWord& W : All)
      if (W.Page == Number) Texts.push_back(W.Text);
    return Texts;
  };
  Report->SetPageRange(TQuickRep::TPageRange{2, 2});
  Report->Print(Dir / "second.pdf");
  const std::vector<TPdfWord> Second = PdfWords(Dir / "second.pdf");
  EXPECT_EQ(Page(Second, 1), Page(Words, 2));
  EXPECT_EQ(Page(Second, 2), std::vector<std::string>());
}

// A recorder stands for what never splits: a picture, a shape, a chart.
TEST_F(Stretch, PrintablesBelowAGrowingTextMoveDownWithItAndNeverSplit) {
  TQRMemo* Memo = AddMemo(Detail, "Memo", 0, 0, 60, 5);
  Memo->SetAutoStretch(true);
  TRecordingPrintable* Below = AddRecorder(Detail, 5);
  Below->Size()->SetTop(5);
  TRecordingPrintable* Beside = AddRecorder(Detail, 5);
  Beside->Size()->SetTop(5);
  Beside->Size()->SetLeft(70);
  Beside->Size()->SetWidth(10);
  AddRecorder(AddBand("Summary", rbSummary, 5), 1);
  // The third record's nine lines (37 mm) fit the 40 mm left on the first
  // page, the printable below them (32 mm further down) does not.
  FeedTexts(Memo, {"first", "second", NumberedWords(45)});
  Report->Print(PdfPath());
  ASSERT_EQ(Report->PageCount(), 2);
  const int Left = Report->QRPrinter()->XPos(0);
  auto Where = [&](const TPrintCall& C) {
    return std::to_string(C.Page) + (C.PaperRect.Left == Left ? " below at " : " beside at ") +
           std::to_string(C.OfsY);
  };
  std::vector<std::string> Calls;
  for (const TPrintCall& C : Log)
    if (C.Band == "Detail") Calls.push_back(Where(C));
  // On the next page, the printable that moved starts the band area (10 mm).
  EXPECT_THAT(Calls, testing::ElementsAre("1 below at 10", "1 beside at 10", "1 below at 20",
                                          "1 beside at 20", "1 beside at 30", "2 below at 5"));
  EXPECT_EQ(Log.back().Band, "Summary");
  EXPECT_EQ(Log.back().Page, 2);
  EXPECT_EQ(Log.back().OfsY, 15);
  for (const TPdfWord& W : WordsStarting(PdfWords(PdfPath()), "w")) EXPECT_EQ(W.Page, 1) << W.Text;
}

TEST_F(Stretch, TextThatDoesNotFitEndsInAnEllipsisInsideItsEdgeInPdfAndPng) {
  const std::string Caption = "Revenue by region and channel for the whole year";
  TQRLabel* Label = AddLabel(Detail, "Cut", Caption, 5, 1);
  Label->Size()->SetWidth(40);
  Label->Font()->SetSize(12);
  const double Edge = 10 + 5 + 40;  // mm from the paper's left edge
  Report->Print(PdfPath());
  std::string Text;
  double Right = 0;
  for (const TPdfWord& W : PdfWords(PdfPath()))
    if (W.YMin > 20 * PointsPerMM && W.YMax < 30 * PointsPerMM) {
      Text += (Text.empty() ? "" : " ") + W.Text;
      Right = std::max(Right, W.XMax);
    }
  ASSERT_TRUE(Text.ends_with(Ellipsis)) << Text;
  EXPECT_EQ(Caption.rfind(Text.substr(0, Text.size() - 3), 0), 0u) << Text;
  EXPECT_GT(Text.size(), 12u) << Text;
  EXPECT_LE(Right, Edge * PointsPerMM + 0.2);

  constexpr int Dpi = 100;
  const auto Files = Report->ExportPages(Dir / "page", Dpi);
  ASSERT_EQ(Files.size(), 1u);
  TBitmap Page;
  Page.LoadFromFile(Files[0]);
  auto Dots = [](double MM) { return static_cast<int>(MM / 25.4 * Dpi); };
  auto Inked = [&](double FromMM, double ToMM) {
    for (int Y = Dots(21); Y < Dots(27); ++Y)
      for (int X = Dots(FromMM); X < Dots(ToMM); ++X)
        if (GetRValue(ColorToRGB(Page.Canvas()->Pixels(X, Y))) < 160) return true;
    return false;
  };
  EXPECT_TRUE(Inked(Edge - 4, Edge - 0.5));
  // No glyph is cut at the edge: the ink stops before it.
  EXPECT_FALSE(Inked(Edge - 0.3, Edge + 20));
}

// Thai falls back from DejaVu to a font whose line stands taller, the vowel
// of "ครู" below its consonant: a growing text, and a label as tall as
// DejaVu's line, show it as a label with room to spare does, where a line
// of DejaVu's height cut it off.
TEST_F(Stretch, LinesInATallerFallbackFontKeepTheirMarksBelow) {
  const std::string Thai = "ครูภูมิศาสตร์";
  {
    TBitmap Probe(1, 1);
    Probe.Canvas()->Font()->Assign(Report->Font());
    ASSERT_GT(Probe.Canvas()->TextHeight(Thai), Probe.Canvas()->TextHeight(""))
        << "Thai needs the font of fonts-tlwg-loma-otf (build.sh installs it)";
  }
  TQRMemo* Memo = AddMemo(Detail, "Memo", 0, 1, 25, 1);
  Memo->SetAutoStretch(true);
  Memo->Lines()->SetText(Thai);
  TQRLabel* Tight = AddLabel(Detail, "Tight", Thai, 27, 1);
  Tight->Size()->SetWidth(25);
  Tight->Size()->SetHeight(4);  // DejaVu's line at 10 pt: 4.1 mm
  TQRLabel* Spare = AddLabel(Detail, "Spare", Thai, 54, 1);
  Spare->Size()->SetWidth(25);
  Spare->Size()->SetHeight(9);
  constexpr int Dpi = 200;
  const auto Files = Report->ExportPages(Dir / "page", Dpi);
  ASSERT_EQ(Files.size(), 1u);
  TBitmap Page;
  Page.LoadFromFile(Files[0]);
  auto Dots = [](double MM) { return static_cast<int>(MM / 25.4 * Dpi); };
  // The lowest inked row of a printable, from its left (mm on the paper).
  auto LowestInk = [&](double LeftMM) {
    int Lowest = -1;
    for (int Y = Dots(20); Y < Dots(35); ++Y)
      for (int X = Dots(LeftMM); X < Dots(LeftMM + 25); ++X)
        if (GetRValue(ColorToRGB(Page.Canvas()->Pixels(X, Y))) < 160) Lowest = Y;
    return Lowest;
  };
  const int Roomy = LowestInk(10 + 54);
  ASSERT_GT(Roomy, Dots(20));
  EXPECT_NEAR(LowestInk(10), Roomy, 1) << "the growing text";
  EXPECT_NEAR(LowestInk(10 + 27), Roomy, 1) << "the label as tall as DejaVu's line";
}

TEST_F(Stretch, WrappingGrowingTextAndMemosStreamInFormFiles) {
  TQRMemo* Memo = AddMemo(Detail, "Memo", 0, 1, 60, 8);
  Memo->Lines()->SetText("First line\nIt's the second\n");
  Memo->SetAutoStretch(true);
  TQRMemo* Plain = AddMemo(Detail, "Plain", 62, 1, 10, 8);
  Plain->SetWordWrap(false);
  TQRLabel* Label = AddLabel(Detail, "Label", "Caption", 0, 0);
  Label->SetWordWrap(true);
  auto* Expr = new TQRExpr(Form.get());
  Expr->SetName("Expr");
  Expr->SetParent(Detail);
  Expr->SetAutoStretch(true);

  const std::string Text = WriteComponentBytes(Form.get(), sofText);
  EXPECT_THAT(Text, testing::HasSubstr("object Memo: TQRMemo"));
  EXPECT_THAT(Text, testing::HasSubstr("Lines.Strings = (\n"));
  EXPECT_THAT(Text, testing::HasSubstr("'It''s the second')"));
  auto Section = [&](const std::string& Name) {
    const std::size_t At = Text.find("object " + Name + ":");
    return Text.substr(At, Text.find(" end\n", At) - At);
  };
  // Memos wrap unless told not to; the others grow or wrap only when told.
  EXPECT_THAT(Section("Memo"), testing::Not(testing::HasSubstr("WordWrap")));
  EXPECT_THAT(Section("Plain"), testing::HasSubstr("WordWrap = False"));
  EXPECT_THAT(Section("Label"), testing::HasSubstr("WordWrap = True"));
  EXPECT_THAT(Section("Label"), testing::Not(testing::HasSubstr("AutoStretch")));
  EXPECT_THAT(Section("Expr"), testing::HasSubstr("AutoStretch = True"));

  for (TStreamOriginalFormat Format : {sofText, sofBinary}) {
    auto Copy = MakeOwned<TForm>(nullptr);
    ReadComponentBytes(WriteComponentBytes(Form.get(), Format), Copy.get(), "copy");
    auto* Memo2 = As<TQRMemo>(Copy->FindComponent("Memo"));
    EXPECT_EQ(Memo2->Lines()->Count(), 2);
    EXPECT_EQ(Memo2->Lines()->Get(1), "It's the second");
    EXPECT_TRUE(Memo2->WordWrap());
    EXPECT_TRUE(Memo2->AutoStretch());
    EXPECT_FALSE(As<TQRMemo>(Copy->FindComponent("Plain"))->WordWrap());
    EXPECT_TRUE(As<TQRLabel>(Copy->FindComponent("Label"))->WordWrap());
    EXPECT_TRUE(As<TQRExpr>(Copy->FindComponent("Expr"))->AutoStretch());
    EXPECT_EQ(WriteComponentBytes(Copy.get(), sofText), Text);
  }
}

}  // namespace
