// Axis label formats and time axes: a float mask on a value axis, calendar
// steps on a date axis labelled in its pattern, labels at an angle, and all
// of it read from a form file as it was built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

#include "ChartTestUtil.h"
#include "PdfText.h"
#include "ScratchDir.h"
#include "vcl/Filer.h"
#include "vcl/SysUtils.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynMath.h"
#include "vynchartdb/DBChart.h"

namespace {

using VynMath::EncodeDate;
using U = VynMath::TDateTimeUnit;

// ---------------------------------------------------------------------------
// Calendar ticks

struct TStepCase {
  const char* Name;
  // Day numbers with the time of day as the fraction. A tick may fall on High itself, as 16:00
  // does in EveryTwoHours.
  double Low, High;
  VynMath::TDateTimeStep Step;
  std::vector<std::string> Ticks;  // yyyy-mm-dd hh:nn
};
// GoogleTest finds this overload by argument-dependent lookup and shows the name of a failing case
// instead of the struct's raw bytes.
void PrintTo(const TStepCase& C, std::ostream* Out) { *Out << C.Name; }

class CalendarTicks : public ::testing::TestWithParam<TStepCase> {};

TEST_P(CalendarTicks, LieOnTheStepsBoundaries) {
  const TStepCase& C = GetParam();
  // The last argument limits the number of ticks. These cases stay far below 100, so only the
  // boundaries decide the result.
  const TAxisScale Scale = VynMath::DateTimeScale(C.Low, C.High, C.Step, 100);
  std::vector<std::string> Ticks;
  // Compared as text to the minute, so that a failure shows dates instead of day numbers.
  for (double V : Scale.Ticks) Ticks.push_back(FormatDateTime("yyyy-mm-dd hh:nn", V));
  EXPECT_EQ(Ticks, C.Ticks);
}

// In all but the last case Low lies off a boundary, and the first tick has to be the next boundary
// after it, not Low plus a step. 10.3 / 24 is 10:18, so two-hour steps counted from midnight begin
// at 12:00; 21:30 with three-hour steps goes on to 00:00. 1 March 2024 is a Friday, so weeks begin
// on Monday the 4th. Steps of two years land on even years. The last range ends before 1 January
// of year 1 and must give an empty list.
INSTANTIATE_TEST_SUITE_P(
    Steps, CalendarTicks,
    ::testing::Values(
        TStepCase{"EveryTwoHours",
                  EncodeDate(2024, 3, 1) + 10.3 / 24,
                  EncodeDate(2024, 3, 1) + 16.0 / 24,
                  {U::Hour, 2},
                  {"2024-03-01 12:00", "2024-03-01 14:00", "2024-03-01 16:00"}},
        TStepCase{"HoursOverMidnight",
                  EncodeDate(2024, 3, 1) + 21.5 / 24,
                  EncodeDate(2024, 3, 2) + 3.0 / 24,
                  {U::Hour, 3},
                  {"2024-03-02 00:00", "2024-03-02 03:00"}},
        TStepCase{"DaysAtMidnight",
                  EncodeDate(2024, 2, 27) + 0.4,
                  EncodeDate(2024, 3, 2),
                  {U::Day, 1},
                  {"2024-02-28 00:00", "2024-02-29 00:00", "2024-03-01 00:00", "2024-03-02 00:00"}},
        TStepCase{"WeeksOnMondays",
                  EncodeDate(2024, 3, 1),
                  EncodeDate(2024, 3, 20),
                  {U::Week, 1},
                  {"2024-03-04 00:00", "2024-03-11 00:00", "2024-03-18 00:00"}},
        TStepCase{"MonthsOnTheFirst",
                  EncodeDate(2024, 1, 31),
                  EncodeDate(2024, 5, 2),
                  {U::Month, 1},
                  {"2024-02-01 00:00", "2024-03-01 00:00", "2024-04-01 00:00", "2024-05-01 00:00"}},
        TStepCase{"QuartersFromJanuary",
                  EncodeDate(2023, 11, 10),
                  EncodeDate(2024, 12, 31),
                  {U::Month, 3},
                  {"2024-01-01 00:00", "2024-04-01 00:00", "2024-07-01 00:00", "2024-10-01 00:00"}},
        TStepCase{"YearsOnTheFirstOfJanuary",
                  EncodeDate(2019, 6, 1),
                  EncodeDate(2024, 2, 1),
                  {U::Year, 2},
                  {"2020-01-01 00:00", "2022-01-01 00:00", "2024-01-01 00:00"}},
        TStepCase{"NothingBeforeTheYearOne",
                  EncodeDate(1, 1, 1) - 400,
                  EncodeDate(1, 1, 1) - 10,
                  {U::Year, 1},
                  {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CalendarTicks, TooManyForTheRoomGiveNone) {
  // A tick a day over 3650 days is far more than 100. The result is then empty, not a thinned or
  // cut-off list.
  EXPECT_TRUE(VynMath::DateTimeScale(0, 3650, {U::Day, 1}, 100).Ticks.empty());
  // Day 0 is 30 December 1899 and day 3650 falls late in December 1909, so the range holds the
  // firsts of January from 1900 to 1909, which are ten.
  EXPECT_EQ(VynMath::DateTimeScale(0, 3650, {U::Year, 1}, 100).Ticks.size(), 10u);
}

// ---------------------------------------------------------------------------
// Drawn charts

// The texts drawn below the plot (the bottom axis' labels), left to right.
std::vector<std::string> BottomLabels(const TMetafile& M, const TCustomChart& C) {
  // Pairs of the x position and the text, so that the result does not depend on the order of
  // drawing.
  std::vector<std::pair<int, std::string>> Found;
  // In a text record Args[0] is x and Args[1] is y. ChartRect comes from the chart and not from
  // the metafile, so M has to be what C drew last.
  for (const TMetafileRecord& R : M.Records())
    if (R.Kind == mrTextOut && R.Args.size() >= 2 && R.Args[1] > C.ChartRect().Bottom)
      Found.emplace_back(R.Args[0], R.Text);
  // Compares positions only; texts at the same x keep the order in which they were drawn.
  std::stable_sort(Found.begin(), Found.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::string> Texts;
  for (auto& [X, Text] : Found) Texts.push_back(Text);
  return Texts;
}

// The texts drawn left of the plot (the left axis' labels), top to bottom.
std::vector<std::string> LeftLabels(const TMetafile& M, const TCustomChart& C) {
  // Unlike in BottomLabels nothing is sorted: the texts come in the order of drawing, which the
  // cases below list from the lowest value up.
  std::vector<std::string> Texts;
  for (const TMetafileRecord& R : M.Records())
    if (R.Kind == mrTextOut && R.Args.size() >= 2 && R.Args[0] < C.ChartRect().Left)
      Texts.push_back(R.Text);
  return Texts;
}

// A flat chart without a legend, so that the texts beside and below the plot are axis labels;
// BottomLabels and LeftLabels tell them by position alone. The chart belongs to Owner, so callers
// hold a plain pointer and do not delete it.
TVynChart* PlainChart(TComponent* Owner) {
  auto* C = new TVynChart(Owner);
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  return C;
}

// Daily revenue from a first day, one point every Every days.
TVynLineSeries* DailySeries(TCustomChart* Chart, double First, int Count, double Every) {
  // Owned by the chart's owner, so the series is freed along with the chart's other companions and
  // not by the caller.
  auto* S = new TVynLineSeries(Chart->Owner());
  // Marks the x values as dates; without it the axis would treat them as plain numbers such as
  // 45352.
  S->XValues()->SetDateTime(true);
  // A fixed curve, the same on each run: the sine and the term of 0, 60 or 120 keep the values
  // between 1100 and 2020, so the left axis' labels are alike in width from case to case.
  for (int I = 0; I < Count; ++I)
    S->AddXY(First + I * Every, 1500 + 400 * std::sin(I * 0.21) + 60 * ((I * 7) % 3));
  S->AttachToChart(Chart);
  return S;
}

// Count points lie Every days apart, so the last is at First + (Count - 1) * Every: ten hourly
// points from 08:00 end at 17:00. Labels lists what the bottom axis has to show, left to right.
struct TTimeCase {
  const char* Name;
  double First;
  int Count;
  double Every;
  int Width;
  std::vector<std::string> Labels;
};
void PrintTo(const TTimeCase& C, std::ostream* Out) { *Out << C.Name; }

class TimeAxis : public ::testing::TestWithParam<TTimeCase> {};

TEST_P(TimeAxis, StepsByTheCalendarAndLabelsInThePatternOfTheStep) {
  const TTimeCase& Case = GetParam();
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  DailySeries(C, Case.First, Case.Count, Case.Every);
  // The width is part of the case because it decides which step has room: the same 1100 days are
  // labelled by the quarter at 900 and by the half year at 500.
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, Case.Width, 260)));
  // The picture is for looking at; the checks read the metafile and the chart.
  M->SaveToFile(ChartOutputDir() / (std::string("time_axis_") + Case.Name + ".png"));
  EXPECT_EQ(BottomLabels(*M, *C), Case.Labels);
  // No two texts of the chart touch.
  const std::vector<TRect>& Boxes = C->LastTextBoxes();
  // The boxes are those of the drawing just made, so they are read after VynCreateMetafile. J
  // starts after I, which compares each pair once and no box with itself.
  for (std::size_t I = 0; I < Boxes.size(); ++I)
    for (std::size_t J = I + 1; J < Boxes.size(); ++J)
      EXPECT_FALSE(VynMath::Overlaps(Boxes[I], Boxes[J])) << I << " " << J;
}

// The step follows from the range and from how wide its labels are. Sixty days from 1 March have
// room for every Monday, while sixty days over New Year, where one label also carries the year,
// show every second Monday: 11 and 25 December, 8 and 22 January. Sixty hours from 08:00 on 1
// March end at 19:00 on 3 March and get steps of twelve hours, with the day in place of 00:00.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TimeAxis,
    ::testing::Values(TTimeCase{"Hours",
                                EncodeDate(2024, 3, 1) + 8.0 / 24,
                                10,
                                1.0 / 24,
                                500,
                                {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "14:00",
                                 "15:00", "16:00", "17:00"}},
                      // Weeks over the year's end: the first label of the new year shows it.
                      TTimeCase{"WeeksOverTheYearsEnd",
                                EncodeDate(2023, 12, 1),
                                60,
                                1,
                                500,
                                {"11 Dec", "25 Dec", "08 Jan 2024", "22 Jan"}},
                      // Hours over days: midnight shows the day it begins.
                      TTimeCase{"HoursOverDays",
                                EncodeDate(2024, 3, 1) + 8.0 / 24,
                                60,
                                1.0 / 24,
                                500,
                                {"12:00", "02 Mar", "12:00", "03 Mar", "12:00"}},
                      // Dates without a time of day are labelled by the day, however few.
                      TTimeCase{"OneDay", EncodeDate(2024, 3, 1), 1, 1, 500, {"01 Mar"}},
                      TTimeCase{"TwoDays", EncodeDate(2024, 3, 1), 2, 1, 500, {"01 Mar", "02 Mar"}},
                      TTimeCase{"Days",
                                EncodeDate(2024, 3, 1),
                                10,
                                1,
                                500,
                                {"01 Mar", "02 Mar", "03 Mar", "04 Mar", "05 Mar", "06 Mar", "07 Mar",
                                 "08 Mar", "09 Mar", "10 Mar"}},
                      TTimeCase{"Weeks",
                                EncodeDate(2024, 3, 1),
                                60,
                                1,
                                500,
                                {"04 Mar", "11 Mar", "18 Mar", "25 Mar", "01 Apr", "08 Apr", "15 Apr",
                                 "22 Apr", "29 Apr"}},
                      // Jan 2024 reaches under the left axis' lowest label, which makes way.
                      TTimeCase{"Months",
                                EncodeDate(2024, 1, 1),
                                400,
                                1,
                                500,
                                {"Jan 2024", "Mar 2024", "May 2024", "Jul 2024", "Sep 2024",
                                 "Nov 2024", "Jan 2025"}},
                      TTimeCase{"Quarters",
                                EncodeDate(2023, 1, 1),
                                1100,
                                1,
                                900,
                                {"Jan 2023", "Apr 2023", "Jul 2023", "Oct 2023", "Jan 2024",
                                 "Apr 2024", "Jul 2024", "Oct 2024", "Jan 2025", "Apr 2025",
                                 "Jul 2025", "Oct 2025", "Jan 2026"}},
                      TTimeCase{"HalfYears",
                                EncodeDate(2023, 1, 1),
                                1100,
                                1,
                                500,
                                {"Jan 2023", "Jul 2023", "Jan 2024", "Jul 2024", "Jan 2025",
                                 "Jul 2025", "Jan 2026"}},
                      TTimeCase{"Years",
                                EncodeDate(2012, 1, 1),
                                12 * 12,
                                30.5,
                                500,
                                {"2012", "2014", "2016", "2018", "2020", "2022", "2024"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Bars at dates a month apart are as wide as the month leaves them room,
// not a day, and the first and last keep half a month's room from the frame.
TEST(TimeAxis, BarsAtMonthlyDatesAreAMonthWide) {
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  auto* Bars = new TVynBarSeries(&Owner);
  Bars->XValues()->SetDateTime(true);
  // The firsts of January, February and March 2024 lie 31 and 29 days apart; the smaller gap
  // decides the width of all the bars.
  for (int Month = 1; Month <= 3; ++Month) Bars->AddXY(EncodeDate(2024, Month, 1), 7);
  Bars->AttachToChart(C);
  // Has to come before CalcPosValue and ChartRect are used below, since both depend on the layout
  // of this drawing.
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 500, 260)));
  M->SaveToFile(ChartOutputDir() / "time_axis_monthly_bars.png");
  // Feb to Mar, the closest two, is 29 days.
  const double Month = C->BottomAxis()->CalcPosValue(EncodeDate(2024, 3, 1)) -
                       C->BottomAxis()->CalcPosValue(EncodeDate(2024, 2, 1));
  // A fill record holds only its rectangle. Its colour is that of the brush selected last, so the
  // loop carries the brush along and keeps the rectangles filled in the series' colour.
  std::vector<TRect> Faces;
  TColor Brush = clWhite;
  for (const TMetafileRecord& R : M->Records()) {
    if (R.Kind == mrSelectBrush) Brush = R.Args[0];
    if ((R.Kind == mrFillRect || R.Kind == mrRectangle) && Brush == Bars->SeriesColor())
      Faces.push_back({R.Args[0], R.Args[1], R.Args[2], R.Args[3]});
  }
  // Fatal, because front() and back() below need a face to return.
  ASSERT_EQ(Faces.size(), 3u);
  // A bar takes BarWidthPercent of the distance between the two closest dates, give or take 2 for
  // rounding. A bar sized by the day would be about a 29th of that.
  for (const TRect& Face : Faces) EXPECT_NEAR(Face.Width(), Month * Bars->BarWidthPercent() / 100, 2);
  // The bars are centred on their dates, so without room at the ends half of the first and half of
  // the last would lie outside the plot.
  EXPECT_GE(Faces.front().Left, C->ChartRect().Left);
  EXPECT_LE(Faces.back().Right, C->ChartRect().Right);
}

TEST(TimeAxis, UsesTheAxisPatternWhenItHasOne) {
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  DailySeries(C, EncodeDate(2024, 3, 1), 5, 1);
  // Replaces the pattern that goes with the step, which for days reads "01 Mar". The ticks stay
  // daily; only their text changes. 1 March 2024 is a Friday.
  C->BottomAxis()->SetDateTimeFormat("ddd d/m");
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 500, 260)));
  EXPECT_EQ(BottomLabels(*M, *C),
            (std::vector<std::string>{"Fri 1/3", "Sat 2/3", "Sun 3/3", "Mon 4/3", "Tue 5/3"}));
}

TEST(TimeAxis, TurnedLabelsKeepClearOfEachOther) {
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  DailySeries(C, EncodeDate(2024, 3, 1), 31, 1);
  C->BottomAxis()->SetDateTimeFormat("dd mmm yyyy");
  // Upright labels take up their line's height along the axis and not their text's length, which
  // is what lets this many long dates fit.
  C->BottomAxis()->SetLabelsAngle(90);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 500, 300)));
  M->SaveToFile(ChartOutputDir() / "time_axis_turned.png");
  // A day's label needs its line's height and a gap: every second day.
  std::vector<std::string> Expected;
  // 1, 3, 5 and so on up to 31, which makes sixteen labels for 31 points.
  for (int Day = 1; Day <= 31; Day += 2)
    Expected.push_back(FormatDateTime("dd mmm yyyy", EncodeDate(2024, 3, Day)));
  EXPECT_EQ(BottomLabels(*M, *C), Expected);
}

// ---------------------------------------------------------------------------
// Masks on a value axis

struct TMaskCase {
  const char* Name;
  const char* Mask;
  // The range and the increment are both set on the axis, so they fix where the labels stand and
  // the mask decides only how they read: -1000 to 1000 by 500 gives five.
  double Minimum, Maximum, Increment;
  std::vector<std::string> Labels;  // top to bottom
};
void PrintTo(const TMaskCase& C, std::ostream* Out) { *Out << C.Name; }

class ValueAxisMask : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(ValueAxisMask, FormatsEveryLabelOfTheAxis) {
  const TMaskCase& Case = GetParam();
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  // The series holds just the two ends of the range, so the chart has data without reaching beyond
  // the limits set next.
  AddSeries<TVynBarSeries>(C, {Case.Minimum, Case.Maximum});
  C->LeftAxis()->SetMinMax(Case.Minimum, Case.Maximum);
  C->LeftAxis()->SetIncrement(Case.Increment);
  C->LeftAxis()->SetAxisValuesFormat(Case.Mask);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  EXPECT_EQ(LeftLabels(*M, *C), Case.Labels);
}

// The percent mask multiplies by 100, so 0.125 reads 12.5%. In a mask of two sections the second
// is for negative values and brings its own brackets in place of the minus sign, so -500 reads
// (500.00); zero uses the first section and reads 0.00.
INSTANTIATE_TEST_SUITE_P(
    Masks, ValueAxisMask,
    ::testing::Values(
        TMaskCase{"Thousands",
                  "#,##0",
                  0,
                  12500,
                  2500,
                  {"0", "2,500", "5,000", "7,500", "10,000", "12,500"}},
        TMaskCase{"Percent", "0.0%", 0, 0.5, 0.125, {"0.0%", "12.5%", "25.0%", "37.5%", "50.0%"}},
        TMaskCase{"NegativeInBrackets",
                  "#,##0.00;(#,##0.00)",
                  -1000,
                  1000,
                  500,
                  {"(1,000.00)", "(500.00)", "0.00", "500.00", "1,000.00"}},
        TMaskCase{"Currency", "$#,##0", 0, 3000, 1000, {"$0", "$1,000", "$2,000", "$3,000"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// An axis that picks its own step under a mask steps no finer than the mask
// prints: counts of 0 to 3 under '#,##0' read 0, 1, 2, 3, not 0, 1, 1, 2, 2,
// 3 (0.5 rounds to 1), and a chart of zeros 0 and 1.
TEST(ValueAxisMask, ChoosesNoStepFinerThanTheMaskPrints) {
  struct TCase {
    const char* Mask;
    std::vector<double> Values;
    std::vector<std::string> Labels;
  };
  // Under '0%' the finest step the mask can show is 0.01, so values up to 0.03 give four labels; a
  // step of 0.005 would print some of them twice. Two equal values of zero have no spread to
  // derive a step from and still need a range, here 0 to 1.
  for (const TCase& Case :
       {TCase{"#,##0", {1, 3, 2}, {"0", "1", "2", "3"}},
        TCase{"0%", {0.01, 0.03}, {"0%", "1%", "2%", "3%"}}, TCase{"#,##0", {0, 0}, {"0", "1"}}}) {
    SCOPED_TRACE(Case.Mask);
    TTestOwner Owner;
    TVynChart* C = PlainChart(&Owner);
    auto* Bars = new TVynBarSeries(&Owner);
    for (double V : Case.Values) Bars->Add(V);
    Bars->AttachToChart(C);
    // Neither SetMinMax nor SetIncrement is called, so the axis has to choose both its range and
    // its step with this mask in view.
    C->LeftAxis()->SetAxisValuesFormat(Case.Mask);
    TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
    EXPECT_EQ(LeftLabels(*M, *C), Case.Labels);
  }
}

// ---------------------------------------------------------------------------
// Labels in the default locale (what a report sets while it prints)

struct TLocaleCase {
  // The locale's name also becomes the name of the case, so it may hold only letters, digits and
  // underscores.
  const char* Locale;
  const char* Thousands;  // 10000 under #,##0
  const char* March;      // March under mmm
};
void PrintTo(const TLocaleCase& C, std::ostream* Out) { *Out << C.Locale; }

class LabelsInTheDefaultLocale : public ::testing::TestWithParam<TLocaleCase> {};

TEST_P(LabelsInTheDefaultLocale, GroupAndNameMonthsAsItDoes) {
  const TLocaleCase& Case = GetParam();
  // Needs a name: an unnamed temporary would end with this statement, before any label is
  // formatted. It covers both drawings below.
  const TDefaultFormatLocaleScope Scope(TFormatLocale::Create(Case.Locale));
  TTestOwner Owner;
  TVynChart* Values = PlainChart(&Owner);
  AddSeries<TVynBarSeries>(Values, {0, 12500});
  Values->LeftAxis()->SetMinMax(0, 12500);
  Values->LeftAxis()->SetIncrement(2500);
  Values->LeftAxis()->SetAxisValuesFormat("#,##0");
  TOwned<TMetafile> M(Values->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  const std::vector<std::string> Left = LeftLabels(*M, *Values);
  // Fatal, because the next line indexes the list. 0 to 12500 by 2500 makes six labels.
  ASSERT_EQ(Left.size(), 6u);
  // Counted from the lowest label, index 4 is 4 * 2500 = 10000.
  EXPECT_EQ(Left[4], Case.Thousands);

  TVynChart* Times = PlainChart(&Owner);
  // 120 days from 1 January 2024 end on 29 April, so March lies well inside the axis.
  DailySeries(Times, EncodeDate(2024, 1, 1), 120, 1);
  Times->BottomAxis()->SetDateTimeFormat("mmm");
  TOwned<TMetafile> T(Times->VynCreateMetafile(true, Rect(0, 0, 500, 260)));
  const std::vector<std::string> Bottom = BottomLabels(*T, *Times);
  // Asks only that March is among the labels; how many months are labelled depends on the room and
  // is no matter of the locale.
  EXPECT_NE(std::find(Bottom.begin(), Bottom.end(), Case.March), Bottom.end())
      << ::testing::PrintToString(Bottom);
}

// The German month is spelled as the UTF-8 bytes of its umlaut, whatever encoding the source is
// read in. The escape ends before the r because r is no hexadecimal digit; a letter from a to f in
// its place would be taken into it.
INSTANTIATE_TEST_SUITE_P(Locales, LabelsInTheDefaultLocale,
                         ::testing::Values(TLocaleCase{"C", "10,000", "Mar"},
                                           TLocaleCase{"de_DE", "10.000", "M\xc3\xa4r"}),
                         [](const auto& Info) { return std::string(Info.param.Locale); });

}  // namespace

namespace {
// ---------------------------------------------------------------------------
// Form files

class TFormRoot : public TComponent {
  VCL_DECLARE_CLASS(TFormRoot, TComponent)
 public:
  explicit TFormRoot(TComponent* AOwner) : TComponent(AOwner) {}
  // Hands on the components Root owns that have no parent. One with a parent, such as a series
  // inside a chart, is written by that parent and would otherwise appear twice in the form.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (Components(I)->Owner() == Root && !Components(I)->GetParentComponent()) Proc(Components(I));
  }
  // Components read directly under the root get no parent, so GetChildren finds them again when
  // the form is written back.
  TComponent* GetChildParent() override { return nullptr; }
};
}  // namespace

VCL_IMPLEMENT_CLASS(TFormRoot) {}

namespace {

// The chart of the form below, built in code.
TVynChart* RevenueChart(TComponent* Root) {
  // Root owns both the chart and the series, while attaching the series to the chart is what nests
  // it there in the form. Each setting made here has its line in RevenueForm, so the two have to
  // be changed together.
  auto* C = new TVynChart(Root);
  C->SetName("Revenue");
  C->SetView3D(false);
  C->Legend()->SetVisible(false);
  C->BottomAxis()->SetDateTimeFormat("dd mmm");
  C->BottomAxis()->SetLabelsAngle(45);
  C->LeftAxis()->SetAxisValuesFormat("#,##0");
  auto* S = new TVynLineSeries(Root);
  S->SetName("Daily");
  S->SetSeriesColor(clNavy);
  S->XValues()->SetDateTime(true);
  // 1 to 6 March 2024, days 45352 to 45357, with revenues from 1200 to 1200 + 350 * 5 = 2950.
  for (int I = 0; I < 6; ++I) S->AddXY(EncodeDate(2024, 3, 1 + I), 1200 + 350 * I);
  S->AttachToChart(C);
  return C;
}

constexpr const char* RevenueForm = R"(object Form1: TFormRoot
  object Revenue: TVynChart
    BottomAxis.DateTimeFormat = 'dd mmm'
    BottomAxis.LabelsAngle = 45
    LeftAxis.AxisValuesFormat = '#,##0'
    Legend.Visible = False
    View3D = False
    object Daily: TVynLineSeries
      SeriesColor = clNavy
      XValues.DateTime = True
      Points = (
        45352.0
        1200.0
        536870912
        ''
        45353.0
        1550.0
        536870912
        ''
        45354.0
        1900.0
        536870912
        ''
        45355.0
        2250.0
        536870912
        ''
        45356.0
        2600.0
        536870912
        ''
        45357.0
        2950.0
        536870912
        '')
    end
  end
end
)";

// Every text a chart draws, in order, with where it is drawn.
std::vector<std::string> DrawnTexts(TCustomChart* C) {
  // One fixed size for both charts, since another size could change the labels.
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 480, 280)));
  M->SaveToFile(ChartOutputDir() / ("time_axis_form_" + C->Name() + ".png"));
  std::vector<std::string> Texts;
  // Font selections are kept along with the texts because the font carries the angle: a label that
  // lost its turn would have the same text but another font record.
  for (const TMetafileRecord& R : M->Records())
    if (R.Kind == mrTextOut || R.Kind == mrSelectFont) Texts.push_back(ToString(R));
  return Texts;
}

TEST(TimeAxisForm, ReadsAsBuiltInCodeAndWritesBackUnchanged) {
  // The reader creates objects from the class names in the form, so the root's class has to be
  // registered before ReadComponentBytes.
  RegisterClasses({TFormRoot::ClassInfo()});
  // On the stack and without an owner; it frees the chart and the series it owns when the test
  // ends.
  TFormRoot Built(nullptr);
  Built.SetName("Form1");
  TVynChart* InCode = RevenueChart(&Built);
  EXPECT_EQ(WriteComponentBytes(&Built, sofText), RevenueForm);

  TOwned<TComponent> Read = ReadComponentBytes(RevenueForm, "revenue.dfm");
  auto* FromForm = dynamic_cast<TVynChart*>(Read->FindComponent("Revenue"));
  // Fatal, because the chart is used from here on. The cast also fails if the form gave the name
  // to an object of another class.
  ASSERT_NE(FromForm, nullptr);
  EXPECT_EQ(FromForm->BottomAxis()->DateTimeFormat(), "dd mmm");
  EXPECT_EQ(FromForm->BottomAxis()->LabelsAngle(), 45);
  EXPECT_EQ(FromForm->LeftAxis()->AxisValuesFormat(), "#,##0");
  EXPECT_TRUE(FromForm->GetSeries(0)->XValues()->DateTime());
  const std::vector<std::string> Texts = DrawnTexts(FromForm);
  EXPECT_EQ(Texts, DrawnTexts(InCode));
  // Two charts that both drew nothing would pass the comparison above, so some labels are asked
  // for by name. The quotes around each are part of the record's text and keep '1,500' from
  // matching inside a longer number.
  for (const char* Label : {"'02 Mar'", "'06 Mar'", "'1,500'", "'3,000'"})
    EXPECT_NE(std::find_if(Texts.begin(), Texts.end(),
                           [&](const std::string& T) { return T.find(Label) != std::string::npos; }),
              Texts.end())
        << Label;
  // Written only after the chart has been drawn, so this also shows that drawing changes no stored
  // property.
  EXPECT_EQ(WriteComponentBytes(Read.get(), sofText), RevenueForm);
}

}  // namespace

namespace {
TEST(TimeAxisForm, DefaultsAreNotWritten) {
  RegisterClasses({TFormRoot::ClassInfo()});
  TFormRoot Root(nullptr);
  Root.SetName("Form1");
  TVynChart* C = PlainChart(&Root);
  AddSeries<TVynLineSeries>(C, {1, 2, 3});
  const std::string Text = WriteComponentBytes(&Root, sofText);
  // "DateTime" is searched for in the whole text, so it covers XValues.DateTime as well as any
  // longer name containing it.
  for (const char* Name : {"AxisValuesFormat", "DateTimeFormat", "LabelsAngle", "DateTime"})
    EXPECT_EQ(Text.find(Name), std::string::npos) << Name << "\n" << Text;
}

TEST(LabelsAngle, IsKeptWithinOneTurn) {
  TChartAxis Axis;
  // Whole turns are added or taken away until the angle lies from 0 to 359: -90 + 360 = 270, 450 -
  // 360 = 90, and a full 360 becomes 0. The first pair is spelled out to give the bare braces
  // after it their type.
  for (const auto& [Given, Kept] : {std::pair{-90, 270}, {450, 90}, {360, 0}, {45, 45}}) {
    Axis.SetLabelsAngle(Given);
    EXPECT_EQ(Axis.LabelsAngle(), Kept) << Given;
  }
}

TEST(LabelsAngle, TurnsTheLabelsOfAVerticalAxisClearOfEachOther) {
  TTestOwner Owner;
  TVynChart* C = PlainChart(&Owner);
  AddSeries<TVynBarSeries>(C, {1200, 5400, 3100});
  // The suffix also marks the axis' labels, so the loop below can pick them out among the drawn
  // texts.
  C->LeftAxis()->SetAxisValuesFormat("#,##0 EUR");
  C->LeftAxis()->SetLabelsAngle(30);
  TOwned<TMetafile> M(C->VynCreateMetafile(true, Rect(0, 0, 400, 300)));
  M->SaveToFile(ChartOutputDir() / "left_axis_turned.png");
  int Turned = 0;
  // The angle belongs to the font and not to the text record, so the font selected last is carried
  // along, as the brush is for the bars.
  int Orientation = 0;
  for (const TMetafileRecord& R : M->Records()) {
    if (R.Kind == mrSelectFont) Orientation = R.Args[3];
    if (R.Kind == mrTextOut && R.Text.ends_with(" EUR")) {
      // The orientation is in tenths of a degree, so 30 degrees are 300.
      EXPECT_EQ(Orientation, 300) << R.Text;
      ++Turned;
    }
  }
  // The axis picks its own step, so the exact number is left open. Without a minimum, a chart that
  // drew no labels would pass.
  EXPECT_GE(Turned, 3);
  const std::vector<TRect>& Boxes = C->LastTextBoxes();
  for (std::size_t I = 0; I < Boxes.size(); ++I) {
    // A turned label reaches left of the axis by part of its length and still has to stay inside
    // the picture, which begins at 0.
    EXPECT_GE(Boxes[I].Left, 0);
    for (std::size_t J = I + 1; J < Boxes.size(); ++J)
      EXPECT_FALSE(VynMath::Overlaps(Boxes[I], Boxes[J])) << I << " " << J;
  }
}

// ---------------------------------------------------------------------------
// Dates from a database

class DateColumns : public ::testing::Test {
 protected:
  // Fills a new SQLite file through the C interface, closes it, and then opens the way from
  // connection to query to series. The x column is left unset, so each test names one before it
  // refreshes the chart. If an assertion fails here, GoogleTest skips the test's body but still
  // calls TearDown.
  void SetUp() override {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((FDir / "orders.db").c_str(), &Db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // SQLite keeps all three date columns as text. They differ in their declared type, and iso has
    // none that speaks of a date.
    std::string Sql =
        "CREATE TABLE daily(day DATE, stamp DATETIME, iso TEXT, revenue REAL);"
        "INSERT INTO daily VALUES ";
    // Day 3 gives ('2024-03-03', '2024-03-03 12:30:00', '2024-03-03', 1125), as 900 + 75 * 3 is
    // 1125. Days below 10 need the leading zero, both for the ISO form and for ORDER BY, which
    // compares text.
    for (int Day = 1; Day <= 10; ++Day) {
      const std::string D = (Day < 10 ? "2024-03-0" : "2024-03-") + std::to_string(Day);
      Sql += (Day > 1 ? ", ('" : "('") + D + "', '" + D + " 12:30:00', '" + D + "', " +
             std::to_string(900 + 75 * Day) + ")";
    }
    ASSERT_EQ(sqlite3_exec(Db, (Sql + ";").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Db);
    auto* Connection = new TSQLiteConnection(&Owner);
    Connection->SetDatabaseName((FDir / "orders.db").string());
    Query = new TSQLiteQuery(&Owner);
    Query->SetConnection(Connection);
    // The order matters to the tests: the first point has to be 1 March and the tenth 10 March.
    Query->SQL()->SetText("SELECT day, stamp, iso, revenue FROM daily ORDER BY day");
    Chart = new TVynDBChart(&Owner);
    Chart->SetView3D(false);
    Chart->Legend()->SetVisible(false);
    Series = new TVynLineSeries(&Owner);
    Series->SetDataSource(Query);
    Series->YValues()->SetValueSource("revenue");
    Series->XValues()->SetDateTime(true);
    Series->AttachToChart(Chart);
  }
  // Frees the chart, the query and the connection while the scratch directory still exists.
  void TearDown() override { Owner.DestroyComponents(); }

  // Must stay ahead of FDir, which is initialised from it: members are built in the order of their
  // declaration and destroyed in reverse, so the directory also outlasts Owner.
  const repchart_test::TScratchDir FScratch;
  const std::filesystem::path FDir = FScratch.Path();
  TTestOwner Owner;
  TSQLiteQuery* Query = nullptr;
  TVynDBChart* Chart = nullptr;
  TVynLineSeries* Series = nullptr;
};

TEST_F(DateColumns, GiveDaysSinceTheEpochWithTheTimeAsTheFraction) {
  struct {
    const char* Column;
    double First;
  } Cases[] = {{"day", EncodeDate(2024, 3, 1)},
               {"stamp", EncodeDate(2024, 3, 1) + 12.5 / 24},
               {"iso", EncodeDate(2024, 3, 1)}};
  Query->Open();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Column);
    // The query stays open while the column changes, so each round has to read the same ten rows
    // again from the first.
    Series->XValues()->SetValueSource(Case.Column);
    Chart->RefreshData();
    // Still ten after the second and third refresh, so new points replace the old ones and are not
    // added to them. Fatal, because points 0 and 9 are read next.
    ASSERT_EQ(Series->Count(), 10);
    EXPECT_DOUBLE_EQ(Series->XValue(0), Case.First);
    EXPECT_DOUBLE_EQ(Series->XValue(9), Case.First + 9);
  }
}

TEST_F(DateColumns, PrintDailyLabelsOnAPdfPage) {
  // The text column, with no pattern set on the axis: the "01 Mar" form has to come from the step
  // of one day.
  Series->XValues()->SetValueSource("iso");
  Chart->LeftAxis()->SetAxisValuesFormat("#,##0.00");
  Query->Open();
  Chart->RefreshData();
  TOwned<TMetafile> M(Chart->VynCreateMetafile(true, Rect(0, 0, 560, 280)));
  // The file's extension selects PDF, where the other tests write PNG.
  M->SaveToFile(FDir / "daily.pdf");
  const std::string Text = PdfText(FDir / "daily.pdf");
  // The days in one line, in order.
  std::size_t At = Text.find("01 Mar");
  ASSERT_NE(At, std::string::npos) << Text;
  const std::size_t LineEnd = Text.find('\n', At);
  // Each search starts at the label found before, which checks the order. A missing label gives
  // npos, which is not below LineEnd and so fails.
  for (const char* Day : {"02 Mar", "03 Mar", "05 Mar", "08 Mar", "10 Mar"}) {
    const std::size_t Next = Text.find(Day, At);
    EXPECT_LT(Next, LineEnd) << Day << "\n" << Text;
    At = Next;
  }
  EXPECT_NE(Text.find("1,000.00"), std::string::npos) << Text;
  // Printed as a number, 1 March 2024 would be 45,352.
  EXPECT_EQ(Text.find("45,3"), std::string::npos) << Text;  // no day numbers
}

}  // namespace
