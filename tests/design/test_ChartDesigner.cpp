// The chart designer: the chart's text in the user's editor, read back all
// or nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DesignTestUtil.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynSeries.h"
#include "vynchart/VynTools.h"
#include "vynchartdesign/VynChartReg.h"

using namespace design_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the chart designer on a small form with scripts in place of a person at the editor, then
// looks at the chart, its series and tools, and the form. SetUp builds the same starting state for
// each test, and Design writes a script, points EDITOR at it and calls EditChartDesign. The script
// leaves its log in Dir, where the tests find the text, mode and path that the editor was given.
// Edits that must be refused share one parameterised test, which ends with ExpectUnchanged and
// ExpectTempFileGone.
class ChartDesigner : public ::testing::Test {
 protected:
  void SetUp() override {
    VynChart::Initialization();
    Form = MakeOwned<TForm>(nullptr);
    Form->SetName("ReportForm");
    Chart = new TVynChart(Form.get());
    Chart->SetName("Chart1");
    Chart->SetParent(Form.get());
    Chart->Title()->Lines()->Clear();
    Chart->Title()->Lines()->Add("Old title");
    Bars = new TVynBarSeries(Form.get());
    Bars->SetName("Series1");
    Chart->AddSeries(Bars);
    Line = new TVynColorLineTool(Form.get());
    Line->SetName("Target");
    Chart->AddTool(Line);
    Other = new TComponent(Form.get());
    Other->SetName("Other");
  }

  std::string Title() const { return Chart->Title()->Lines()->Text(); }

  // Runs the designer with EDITOR set to a script of Body; VISUAL unset.
  void Design(const std::string& Body) {
    // VISUAL wins over EDITOR, so one set in the developer's own environment would otherwise start
    // instead of the script. Both variables are put back when Design returns or throws.
    TScopedEnv Visual("VISUAL", std::nullopt);
    TScopedEnv Editor("EDITOR", EditorScript(Dir, Body));
    EditChartDesign(Chart);
  }

  void ExpectUnchanged() {
    EXPECT_EQ(Title(), "Old title\n");
    ASSERT_EQ(Chart->SeriesCount(), 1);
    // Compares pointers, not names: after a refused or empty edit the very same objects must still
    // be in the chart.
    EXPECT_EQ(Chart->GetSeries(0), Bars);
    ASSERT_EQ(Chart->Tools()->Count(), 1);
    EXPECT_EQ(Chart->Tools()->Get(0), Line);
    EXPECT_EQ(Chart->Name(), "Chart1");
    // The chart, Bars, Line and Other. A component left on the form by an abandoned reading would
    // raise the count.
    EXPECT_EQ(Form->ComponentCount(), 4);
  }

  void ExpectTempFileGone() {
    const std::string Path = FirstLine(Dir / "editor.path");
    // With an empty path the check below would pass without having looked at anything, so a script
    // that never ran must fail here.
    ASSERT_FALSE(Path.empty());
    EXPECT_FALSE(std::filesystem::exists(Path)) << Path;
  }

  TOwned<TForm> Form;
  TVynChart* Chart = nullptr;
  TVynBarSeries* Bars = nullptr;
  TVynColorLineTool* Line = nullptr;
  TComponent* Other = nullptr;
  const repchart_test::TScratchDir Scratch;
  // Initialised from Scratch, so it must stay declared after it.
  const std::filesystem::path Dir = Scratch.Path();
};

TEST_F(ChartDesigner, ShowsTheChartWithItsSeriesAndToolsInAPrivateFile) {
  // The shell command true edits nothing, so only the logging part of the script matters and the
  // text goes back as it came.
  Design("true");
  const std::string Seen = ReadFile(Dir / "editor.seen");
  EXPECT_THAT(Seen, HasSubstr("object Chart1: TVynChart\n"));
  EXPECT_THAT(Seen, HasSubstr("'Old title'"));
  EXPECT_THAT(Seen, HasSubstr("  object Series1: TVynBarSeries\n"));
  EXPECT_THAT(Seen, HasSubstr("  object Target: TVynColorLineTool\n"));
  EXPECT_EQ(FirstLine(Dir / "editor.mode"), "600");
  EXPECT_THAT(FirstLine(Dir / "editor.path"), HasSubstr("vynchart-Chart1-"));
  ExpectUnchanged();
  ExpectTempFileGone();
}

TEST_F(ChartDesigner, ReadsTheEditedTitleBackIntoTheSameChart) {
  Design("sed -i \"s/'Old title'/'Sales by region'/\" \"$1\"");
  EXPECT_EQ(Title(), "Sales by region\n");
  ASSERT_EQ(Chart->SeriesCount(), 1);
  // Checked by name and owner rather than against Bars, since the reading need not keep the same
  // series object.
  EXPECT_EQ(Chart->GetSeries(0)->Name(), "Series1");
  EXPECT_EQ(Chart->GetSeries(0)->Owner(), Form.get());
  ASSERT_EQ(Chart->Tools()->Count(), 1);
  EXPECT_EQ(Chart->Tools()->Get(0)->Owner(), Form.get());
  ExpectTempFileGone();
}

TEST_F(ChartDesigner, SeriesAddedAndRemovedInTheTextJoinTheFormInTextOrder) {
  // The here-document replaces the whole text. Series1 and Target do not appear in it and so must
  // leave the form, while Revenue and Share are new. The quotes around END keep the shell from
  // expanding anything in the text.
  Design(
      "cat > \"$1\" <<'END'\n"
      "object Chart1: TVynChart\n"
      "  Title.Lines.Strings = (\n"
      "    'Old title')\n"
      "  object Revenue: TVynLineSeries\n"
      "  end\n"
      "  object Share: TVynPieSeries\n"
      "  end\n"
      "end\n"
      "END");
  ASSERT_EQ(Chart->SeriesCount(), 2);
  EXPECT_EQ(Chart->GetSeries(0)->Name(), "Revenue");
  EXPECT_EQ(Chart->GetSeries(0)->ClassName(), "TVynLineSeries");
  EXPECT_EQ(Chart->GetSeries(1)->Name(), "Share");
  EXPECT_EQ(Chart->GetSeries(1)->Owner(), Form.get());
  // Looked up by name, because Bars and Line may no longer point to live objects.
  EXPECT_EQ(Form->FindComponent("Series1"), nullptr);
  EXPECT_EQ(Form->FindComponent("Target"), nullptr);
  EXPECT_EQ(Chart->Tools()->Count(), 0);
  // What the chart now holds is what the designer shows next time.
  EXPECT_THAT(ChartDesignText(Chart), HasSubstr("  object Share: TVynPieSeries\n"));
}

TEST_F(ChartDesigner, ReferencesToOtherComponentsOfTheFormReadBack) {
  auto* Query = new TSQLiteQuery(Form.get());
  Query->SetName("SalesQuery");
  Bars->SetDataSource(Query);
  // Form components are named through the form, which the reading looks in.
  EXPECT_THAT(ChartDesignText(Chart), HasSubstr("DataSource = ReportForm.SalesQuery\n"));
  // The title is changed only to make the text differ: unchanged text changes nothing, and the
  // reference would then not be read back at all.
  Design("sed -i \"s/'Old title'/'New'/\" \"$1\"");
  ASSERT_EQ(Chart->SeriesCount(), 1);
  EXPECT_EQ(Chart->GetSeries(0)->DataSource(), Query);
}

TEST_F(ChartDesigner, ABareNameIsAComponentOfTheFormBeingDesigned) {
  auto* Query = new TSQLiteQuery(Form.get());
  Query->SetName("Q");
  // In the replacement, & stands for the matched line and \n starts a new one, so the property
  // lands just inside Series1. Q is written without the ReportForm prefix that the designer itself
  // puts there.
  Design("sed -i 's/^  object Series1: TVynBarSeries$/&\\n    DataSource = Q/' \"$1\"");
  ASSERT_EQ(Chart->SeriesCount(), 1);
  EXPECT_EQ(Chart->GetSeries(0)->DataSource(), Query);
}

TEST_F(ChartDesigner, AChildThatNamesTheChartKeepsTheChartItself) {
  Design("sed -i 's/^  object Series1: TVynBarSeries$/&\\n    DataSource = Chart1/' \"$1\"");
  ASSERT_EQ(Chart->SeriesCount(), 1);
  // The reference must end at the fixture's own chart, not at some other object made while
  // reading.
  EXPECT_EQ(Chart->GetSeries(0)->DataSource(), Chart);
}

TEST_F(ChartDesigner, RenamesTheChartAndItsChildren) {
  Design("sed -i 's/object Chart1:/object SalesChart:/; s/object Series1:/object Revenue:/' \"$1\"");
  EXPECT_EQ(Chart->Name(), "SalesChart");
  ASSERT_EQ(Chart->SeriesCount(), 1);
  EXPECT_EQ(Chart->GetSeries(0)->Name(), "Revenue");
  // The new name must lead to the series that the chart holds, and the old name to nothing, so no
  // second copy stays on the form.
  EXPECT_EQ(Form->FindComponent("Revenue"), Chart->GetSeries(0));
  EXPECT_EQ(Form->FindComponent("Series1"), nullptr);
}

TEST_F(ChartDesigner, UnchangedTextChangesNothing) {
  // Calls the reading directly, without an editor; false reports that there was nothing to change.
  EXPECT_FALSE(ReadChartDesignText(Chart, ChartDesignText(Chart), "same.dfm"));
  ExpectUnchanged();
}

// One edit that the designer must refuse. Name becomes part of the test's name, so it must be
// unique among the cases and hold only letters, digits and underscores.
struct TBadEdit {
  std::string Name;
  std::string Script;
  std::string Error;  // part of the message
};

class ChartDesignerRefuses : public ChartDesigner, public ::testing::WithParamInterface<TBadEdit> {};

TEST_P(ChartDesignerRefuses, AndLeavesTheChartAsItWas) {
  try {
    Design(GetParam().Script);
    // Reached only when Design did not throw. FAIL also leaves the test, so the checks after the
    // catch run only once the expected error has been seen.
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr(GetParam().Error));
  }
  ExpectUnchanged();
  ExpectTempFileGone();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartDesignerRefuses,
    ::testing::Values(
        TBadEdit{"UnknownProperty", "sed -i \"s/'Old title'/'New'/; 1a\\  Colour = 3\" \"$1\"",
                 "Line 2: property 'Colour' does not exist in TVynChart"},
        TBadEdit{"BrokenSyntax", "sed -i 's/^end$/en/' \"$1\"", "Line 9: 'object' expected"},
        TBadEdit{"UnknownSeriesClass", "sed -i 's/TVynBarSeries/TNoSuchSeries/' \"$1\"",
                 "Class TNoSuchSeries not found"},
        TBadEdit{"ChangedChartClass", "sed -i 's/: TVynChart/: TVynBarSeries/' \"$1\"", "stays one"},
        TBadEdit{"NameTakenInTheForm", "sed -i 's/object Series1:/object Other:/' \"$1\"",
                 "a component named Other already exists in ReportForm"},
        TBadEdit{"ChildNamedLikeTheChart", "sed -i 's/object Target:/object Chart1:/' \"$1\"",
                 "the chart and one of its children are both named Chart1"},
        TBadEdit{"NotASeries",
                 "sed -i 's/object Target: TVynColorLineTool/object Pane: TVynChart/' \"$1\"",
                 "Pane is a TVynChart: a chart holds only series and tools"},
        TBadEdit{"EditorFails", "sed -i \"s/'Old title'/'New'/\" \"$1\"; exit 3",
                 "failed with exit status 3"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(ChartDesigner, ErrorsNameTheFileAndLine) {
  try {
    Design("sed -i '1a\\  Top = high' \"$1\"");
    FAIL() << "no error";
  } catch (const EReadError& E) {
    // The designer picks the temporary file's name itself, so the test learns it from the script's
    // log.
    const std::string Path = FirstLine(Dir / "editor.path");
    EXPECT_THAT(E.Message(), HasSubstr(Path + ": Line 2: invalid value 'high' for property 'Top'"));
    EXPECT_THAT(E.Message(), HasSubstr("Chart1 is unchanged"));
  }
}

TEST_F(ChartDesigner, AnEditorThatCannotStartIsAnError) {
  TScopedEnv Visual("VISUAL", std::nullopt);
  // The value carries an argument, and the message must quote it whole. Design is not used here
  // because it would set EDITOR to a working script.
  TScopedEnv Editor("EDITOR", "/nonexistent/editor --wait");
  try {
    EditChartDesign(Chart);
    FAIL() << "no error";
  } catch (const EOSError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("Cannot start the editor '/nonexistent/editor --wait'"));
  }
  ExpectUnchanged();
}

TEST_F(ChartDesigner, VisualComesBeforeEditor) {
  TScopedEnv Visual("VISUAL",
                    EditorScript(Dir, "sed -i \"s/'Old title'/'Visual'/\" \"$1\"", "visual.sh"));
  // The command false exits with a failure status, so choosing EDITOR would end in an error
  // instead of the new title.
  TScopedEnv Editor("EDITOR", "false");
  EditChartDesign(Chart);
  EXPECT_EQ(Title(), "Visual\n");
}

}  // namespace
