// Registering the report chart host in the designer, and its two editors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DesignTestUtil.h"
#include "designide/ComponentPalette.h"
#include "designide/FormDesigner.h"
#include "designide/ObjectInspector.h"
#include "repchartide/VynQRVynReg.h"
#include "vcl/Forms.h"
#include "vcl/Packages.h"
#include "vynchart/VynConst.h"

using namespace design_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Classes derived from the two report chart classes by an application.
class TMyQRChart : public TQRChart {
  // A descendant of the host class, used to check that leaving TQRChart out of ActiveX also covers
  // classes an application derives from it.
  VCL_DECLARE_CLASS(TMyQRChart, TQRChart)
 public:
  using TQRChart::TQRChart;
};
VCL_IMPLEMENT_CLASS(TMyQRChart) {}

class TMyQRDBChart : public TQRDBChart {
  // The same for the inner chart class, so both registered trees have a descendant to test.
  VCL_DECLARE_CLASS(TMyQRDBChart, TQRDBChart)
 public:
  using TQRDBChart::TQRDBChart;
};
VCL_IMPLEMENT_CLASS(TMyQRDBChart) {}

namespace {

// Joins the class names with ", " and puts no separator before the first, so two classes give
// "TQRDBChart, TQRChart" and an empty list gives "". The entries must not be null, as C->Name is
// read at once.
std::string Names(const std::vector<TComponentClass>& Classes) {
  std::string S;
  for (TComponentClass C : Classes) S += (S.empty() ? "" : ", ") + C->Name;
  return S;
}

// Records each palette call, with the editors registered at that moment,
// and raises at the call numbered FailAt (from 1).
class TRecordingRegistrar : public IComponentRegistrar {
 public:
  // The default of 0 matches no call: Record compares FailAt with the list size after adding the
  // call, which is at least 1 by then.
  explicit TRecordingRegistrar(int AFailAt = 0) : FailAt(AFailAt) {}

  void RegisterComponents(const std::string& Page,
                          const std::vector<TComponentClass>& Classes) override {
    Record("RegisterComponents('" + Page + "', [" + Names(Classes) + "])");
  }
  void RegisterNoIcon(const std::vector<TComponentClass>& Classes) override {
    Record("RegisterNoIcon([" + Names(Classes) + "])");
  }
  void RegisterNonActiveX(const std::vector<TComponentClass>& Classes,
                          TActiveXRegType AxRegType) override {
    Record("RegisterNonActiveX([" + Names(Classes) + "], " +
           TypeInfoOf<TActiveXRegType>()->EnumName(static_cast<int>(AxRegType)) + ")");
  }

  std::vector<std::string> Calls;
  int FailAt;

 private:
  // Builds one line per palette call from the call text and a snapshot of the editor lookups for
  // TQRChart. That snapshot is how the tests can tell on which side of a palette call the editor
  // registrations lie.
  void Record(const std::string& Call) {
    TClass Host = TQRChart::ClassInfo();
    std::string Editors = EditorClassName(FindComponentEditorClass(Host));
    TPropertyEditorClass Prop = GetEditorClass(GetPropInfo(Host, "Chart"), Host);
    // Other editors that the lookup may return for Chart are left out of the text, so "none" means
    // that neither of the two expected kinds was found.
    if (EditorClassName(Prop) == "TQRChartProperty") Editors += "+TQRChartProperty";
    // The call is stored before the exception is raised, so a refused call is still the last entry
    // in Calls. With FailAt 2 the list ends with two entries.
    Calls.push_back(Call + " editors=" + (Editors.empty() ? "none" : Editors));
    if (static_cast<int>(Calls.size()) == FailAt) throw EComponentError("refused: " + Call);
  }
};

// Gives each test empty design registries and undoes the global changes afterwards: the installed
// registrar, the registries and the page caption tcQReport.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ResetDesignRegistries(); }
  void TearDown() override {
    // The registrar is put back first, because a recorder that a test installed was a local of the
    // test body and no longer exists here.
    SetComponentRegistrar(Previous);
    ResetDesignRegistries();
    tcQReport = SavedPage;
  }
  // Keeps the registrar it replaces for TearDown. Call it once per test, since a second call would
  // overwrite Previous with the test's own registrar.
  void Install(IComponentRegistrar* Registrar) { Previous = SetComponentRegistrar(Registrar); }

  IComponentRegistrar* Previous = nullptr;
  // Read when the fixture is constructed, before a test body can assign tcQReport, so TearDown
  // restores the original caption.
  std::string SavedPage = tcQReport;
};

// The expected lines must match the text built by Record character for character. The first two
// palette calls see no editors and the third sees both, which fixes the place of the editor
// registrations between them.
const std::string NoIcon = "RegisterNoIcon([TQRDBChart]) editors=none";
const std::string Components = "RegisterComponents('VynChart QReport', [TQRChart]) editors=none";
const std::string NonActiveX =
    "RegisterNonActiveX([TQRDBChart, TQRChart], axrIncludeDescendants) "
    "editors=TQRChartCompEditor+TQRChartProperty";

// One run of Register with a chosen failure. Calls lists the palette calls expected, including the
// one that fails.
struct TRegisterCase {
  std::string Name;
  int FailAt;  // 0: no call fails
  std::vector<std::string> Calls;
  bool EditorsAfter;  // both editors registered when Register has ended
};

class RegisterCalls : public Registration, public ::testing::WithParamInterface<TRegisterCase> {};

// The editor registrations lie between the second and the last palette
// call; a failing call ends Register there and keeps what came before.
TEST_P(RegisterCalls, MakesItsFiveCallsInOrderAndStopsAtAFailure) {
  TRecordingRegistrar Recorder(GetParam().FailAt);
  Install(&Recorder);
  if (GetParam().FailAt)
    EXPECT_THROW(VynQRVynReg::Register(), EComponentError);
  else
    VynQRVynReg::Register();
  EXPECT_EQ(Recorder.Calls, GetParam().Calls);
  TClass Host = TQRChart::ClassInfo();
  // The comparison works both ways: a case with EditorsAfter false requires that no component
  // editor is found at all.
  EXPECT_EQ(FindComponentEditorClass(Host) != nullptr, GetParam().EditorsAfter);
  // Compared by class name instead of with null, so a different editor returned for the Chart
  // property counts as not registered.
  EXPECT_EQ(EditorClassName(GetEditorClass(GetPropInfo(Host, "Chart"), Host)) == "TQRChartProperty",
            GetParam().EditorsAfter);
}

// With FailAt 2 the second palette call raises before the editors are registered, so EditorsAfter
// is false. With FailAt 3 they are already in place when the last call raises, and they stay, so
// it is true.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterCalls,
    ::testing::Values(TRegisterCase{"AllSucceed", 0, {NoIcon, Components, NonActiveX}, true},
                      TRegisterCase{"NoIconFails", 1, {NoIcon}, false},
                      TRegisterCase{"PaletteFails", 2, {NoIcon, Components}, false},
                      TRegisterCase{"NonActiveXFails", 3, {NoIcon, Components, NonActiveX}, true}),
    [](const auto& Info) { return Info.param.Name; });

class PalettePage : public Registration, public ::testing::WithParamInterface<std::string> {};

// Assigns the caption before Register and again after it. The page must carry the first text,
// which shows that the name is taken when Register runs and that a later assignment does not
// rename the page.
TEST_P(PalettePage, IsTheTextOfTcQReportWhenRegisterRuns) {
  InstallDesignRegistrar();
  tcQReport = GetParam();
  VynQRVynReg::Register();
  tcQReport = "changed afterwards";
  auto Pages = GetPalettePages();
  ASSERT_EQ(Pages.size(), 1U);
  EXPECT_EQ(Pages[0].Name, GetParam());
  ASSERT_EQ(Pages[0].Buttons.size(), 1U);
  EXPECT_EQ(Pages[0].Buttons[0].ComponentClass, TQRChart::ClassInfo());
  EXPECT_EQ(PalettePageOf(TQRChart::ClassInfo()), GetParam());
}

// The tests are named by index (Page0, Page1, Page2), because GoogleTest accepts only ASCII
// letters, digits and underscores in these names and the captions hold spaces and Cyrillic.
INSTANTIATE_TEST_SUITE_P(Texts, PalettePage,
                         ::testing::Values("VynChart QReport", "Rapports", "Отчёты VynChart"),
                         [](const auto& Info) { return "Page" + std::to_string(Info.index); });

// The inner chart has no page, so its page name is the empty string, yet its class can still be
// found by name, as reading it from a form requires.
TEST_F(Registration, TheInnerChartIsKnownWithoutAButton) {
  Previous = InstallDesignRegistrar();
  VynQRVynReg::Register();
  EXPECT_EQ(PalettePageOf(TQRDBChart::ClassInfo()), "");
  ASSERT_EQ(GetNoIconClasses().size(), 1U);
  EXPECT_EQ(GetNoIconClasses()[0].ComponentClass, TQRDBChart::ClassInfo());
  EXPECT_EQ(GetClass("TQRDBChart"), TQRDBChart::ClassInfo());
  EXPECT_EQ(GetClass("TQRChart"), TQRChart::ClassInfo());
}

struct TActiveXCase {
  std::string Name;
  TClass Class;
  bool Excluded;
};

class ActiveX : public Registration, public ::testing::WithParamInterface<TActiveXCase> {};

// Register names just the two report chart classes; the derived cases pass because it asks for
// axrIncludeDescendants.
TEST_P(ActiveX, KeepsBothClassesAndTheirDescendantsOut) {
  Previous = InstallDesignRegistrar();
  VynQRVynReg::Register();
  EXPECT_EQ(IsNonActiveX(GetParam().Class), GetParam().Excluded);
}

// The last two cases are classes that are neither registered nor derived from a registered one.
// They would fail if the exclusion reached further than the two classes and their descendants.
INSTANTIATE_TEST_SUITE_P(
    Classes, ActiveX,
    ::testing::Values(TActiveXCase{"Host", TQRChart::ClassInfo(), true},
                      TActiveXCase{"InnerChart", TQRDBChart::ClassInfo(), true},
                      TActiveXCase{"DerivedHost", TMyQRChart::ClassInfo(), true},
                      TActiveXCase{"DerivedInnerChart", TMyQRDBChart::ClassInfo(), true},
                      TActiveXCase{"OtherPrintable", TQRPrintable::ClassInfo(), false},
                      TActiveXCase{"OtherChart", TCustomDBChart::ClassInfo(), false}),
    [](const auto& Info) { return Info.param.Name; });

// Compares the design-time package's descriptor with fixed values and with the run-time package's,
// so a new description or version has to be set in both packages and here.
TEST(RepChartIdePackage, SharesRepChartsIdentityAndOffersOnlyItsUnitsRegister) {
  TModuleHandle Ide = FindPackage("repchartide");
  TModuleHandle Run = FindPackage("repchart");
  ASSERT_NE(Ide, nullptr);
  ASSERT_NE(Run, nullptr);
  const TPackageContents& C = GetPackageDescriptor(Ide).Contents;
  EXPECT_EQ(C.Kind, pkDesignTime);
  EXPECT_STREQ(C.Description, "VynChart 8 for QuickReport 5");
  EXPECT_STREQ(C.Description, GetPackageDescriptor(Run).Contents.Description);
  EXPECT_STREQ(C.Version, "1.0.0.0");
  EXPECT_STREQ(C.Version, GetPackageDescriptor(Run).Contents.Version);
  std::vector<std::string> Requires(C.Requires.begin(), C.Requires.end());
  // ElementsAre checks the number and the order of the required packages as well as their names.
  EXPECT_THAT(Requires, ElementsAre("vynchartdesign", "vynchartdb", "repchart", "vcl"));
  ASSERT_EQ(C.Registrations.size(), 1U);
  EXPECT_STREQ(C.Registrations.Items[0].QualifiedName, "VynQRVynReg.Register");
  // Looks the procedure up by its qualified name and expects the address of the linked function,
  // so the descriptor's text and its pointer are both covered.
  EXPECT_EQ(FindPackageRegistration(Ide, "VynQRVynReg.Register"), &VynQRVynReg::Register);
  // The unit has nothing to initialise or finalise.
  ASSERT_EQ(C.Units.size(), 1U);
  EXPECT_STREQ(C.Units.Items[0].Name, "VynQRVynReg");
  EXPECT_EQ(C.Units.Items[0].Initialization, nullptr);
  EXPECT_EQ(C.Units.Items[0].Finalization, nullptr);
}

// ---------------------------------------------------------------------------
// The editors

class HostEditors : public Registration {
 protected:
  // The base SetUp has to run first, because it empties the registries that the steps after it
  // fill.
  void SetUp() override {
    Registration::SetUp();
    Previous = InstallDesignRegistrar();
    // As the IDE does: the charting library's package registers first.
    VynChartReg::Register();
    VynQRVynReg::Register();
    Form = MakeOwned<TForm>(nullptr);
    Form->SetName("ReportForm");
    Form->SetDesigning(true);
    Designer = std::make_unique<TFormDesigner>(Form.get());
  }
  // Frees the form, and with it the hosts it owns, before the base class empties the registries.
  void TearDown() override {
    Form.reset();
    Registration::TearDown();
  }

  // A host as a form read from a file holds it before its chart is read: no
  // inner chart yet.
  TQRChart* HostWithoutChart(const std::string& Name) {
    // The owner carries csLoading only while the host is created, which leaves the host with no
    // child control. The flag is cleared at once so that the later steps of a test meet a form
    // that is no longer loading.
    Form->SetComponentStateItem(csLoading, true);
    auto* Host = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
    Form->SetComponentStateItem(csLoading, false);
    Host->SetName(Name);
    return Host;
  }

  // Gets the Chart property's editor the way the IDE would, through an inspector with the host
  // selected. The inspector is a local, so the returned interface pointer is what keeps the editor
  // alive for the caller.
  TInterfacePtr<TPropertyEditor> ChartEditor(TQRChart* Host) {
    TObjectInspector Inspector(Designer.get());
    Inspector.SetSelection({Host});
    return Inspector.FindEditor("Chart");
  }

  // Text ends each line with a line break, which is why the expected titles are written as
  // "Edited\n".
  std::string TitleOf(TQRChart* Host) { return Host->Chart()->Title()->Lines()->Text(); }

  TOwned<TForm> Form;
  std::unique_ptr<TFormDesigner> Designer;
  const repchart_test::TScratchDir Scratch;
  // Must stay declared after Scratch, since members are initialised in the order of declaration
  // and this one reads Scratch.
  const std::filesystem::path Dir = Scratch.Path();
};

// Compares the host's component editor with the one a plain chart gets. The counts are asserted
// first because the loop uses one index for both editors.
TEST_F(HostEditors, TheComponentEditorHasTheChartEditorsVerbs) {
  auto* Host = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  auto HostEditor = GetComponentEditor(Host, Designer.get());
  EXPECT_EQ(HostEditor->ClassName(), "TQRChartCompEditor");
  auto* Plain = new TVynChart(Form.get());
  auto ChartEditor = GetComponentEditor(Plain, Designer.get());
  EXPECT_EQ(ChartEditor->ClassName(), "TChartCompEditor");
  ASSERT_EQ(HostEditor->GetVerbCount(), ChartEditor->GetVerbCount());
  for (int I = 0; I < HostEditor->GetVerbCount(); ++I)
    EXPECT_EQ(HostEditor->GetVerb(I), ChartEditor->GetVerb(I));
  // Verb 2 shows the version text; the other tests run verb 0 to open the chart designer and verb
  // 1 to export.
  EXPECT_THAT(HostEditor->GetVerb(2), HasSubstr(VynChartVersion));
}

// Three ways into the same designer: the property editor's Edit, verb 0 of the component editor,
// and the component editor's Edit.
enum class TOpenPath { PropertyDialog, FirstVerb, DoubleClick };

struct TOpenCase {
  std::string Name;
  TOpenPath Path;
};

class OpeningTheDesigner : public HostEditors, public ::testing::WithParamInterface<TOpenCase> {};

// Starts from a host without an inner chart and opens the designer by each path. The chart has to
// exist before the editor program starts, because that program is given the chart's text.
TEST_P(OpeningTheDesigner, OnAHostWithoutChartCreatesTheChartFirst) {
  TQRChart* Host = HostWithoutChart("QRChart1");
  ASSERT_EQ(Host->ControlCount(), 0);
  // VISUAL is unset so that the script in EDITOR is the program that runs, whatever the
  // environment of the test run holds.
  TScopedEnv Visual("VISUAL", std::nullopt);
  // The script replaces the quoted title 'TQRChart' with 'Edited' in the file it is given as $1.
  // The quotes in the pattern keep the class name in the object line out of the match.
  TScopedEnv Editor("EDITOR", EditorScript(Dir, "sed -i \"s/'TQRChart'/'Edited'/\" \"$1\""));
  switch (GetParam().Path) {
    case TOpenPath::PropertyDialog: ChartEditor(Host)->Edit(); break;
    case TOpenPath::FirstVerb: GetComponentEditor(Host, Designer.get())->ExecuteVerb(0); break;
    case TOpenPath::DoubleClick: GetComponentEditor(Host, Designer.get())->Edit(); break;
  }
  ASSERT_EQ(Host->ControlCount(), 1);
  // The designer was shown the new inner chart, titled with the host's class.
  EXPECT_THAT(ReadFile(Dir / "editor.seen"), HasSubstr("object QRDBChart1: TQRDBChart\n"));
  // The old title is still there, so this is the text as it was before the script changed it.
  EXPECT_THAT(ReadFile(Dir / "editor.seen"), HasSubstr("'TQRChart'"));
  EXPECT_EQ(TitleOf(Host), "Edited\n");
  // The form owns the new chart, not the host, although the chart is the host's child control.
  EXPECT_EQ(Host->Chart()->Owner(), Form.get());
}

INSTANTIATE_TEST_SUITE_P(Paths, OpeningTheDesigner,
                         ::testing::Values(TOpenCase{"PropertyDialog", TOpenPath::PropertyDialog},
                                           TOpenCase{"FirstVerb", TOpenPath::FirstVerb},
                                           TOpenCase{"DoubleClick", TOpenPath::DoubleClick}),
                         [](const auto& Info) { return Info.param.Name; });

// One run of the property dialog: the script that plays the editor, whether Edit raises, and the
// modified count and title expected afterwards.
struct TModifiedCase {
  std::string Name;
  std::string Script;
  bool Raises;
  int ModifiedCount;
  std::string Title;
};

class PropertyEditorModified : public HostEditors,
                               public ::testing::WithParamInterface<TModifiedCase> {};

TEST_P(PropertyEditorModified, FollowsEveryReturnOfTheDesignerAndNoException) {
  auto* Host = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  // Sets the count back after the host has been created, so that what is counted below comes from
  // Edit alone.
  Designer->ClearModified();
  TScopedEnv Visual("VISUAL", std::nullopt);
  TScopedEnv Editor("EDITOR", EditorScript(Dir, GetParam().Script));
  auto Prop = ChartEditor(Host);
  if (GetParam().Raises)
    EXPECT_THROW(Prop->Edit(), Exception);
  else
    Prop->Edit();
  EXPECT_EQ(Designer->ModifiedCount(), GetParam().ModifiedCount);
  EXPECT_EQ(TitleOf(Host), GetParam().Title + "\n");
}

// The command true leaves the file alone and succeeds, and that still counts as one modification.
// A failing script and a text with the unknown property Titel both make Edit raise; the count then
// stays 0 and the chart keeps its old title.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyEditorModified,
    ::testing::Values(
        TModifiedCase{"Changed", "sed -i \"s/'TQRChart'/'New'/\" \"$1\"", false, 1, "New"},
        TModifiedCase{"ClosedWithoutChange", "true", false, 1, "TQRChart"},
        TModifiedCase{"EditorFails", "exit 1", true, 0, "TQRChart"},
        TModifiedCase{"TextDoesNotRead", "sed -i 's/Title/Titel/' \"$1\"", true, 0, "TQRChart"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(HostEditors, TheChartPropertyShowsItsTypeAndADialogButtonOnly) {
  auto* Host = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  auto Prop = ChartEditor(Host);
  EXPECT_EQ(Prop->ClassName(), "TQRChartProperty");
  EXPECT_EQ(Prop->GetValue(), "(TQRDBChart)");
  // The bit value 4 is 1 << 2, so paDialog is the single attribute set; the next line checks the
  // same by name.
  EXPECT_EQ(Prop->GetAttributes().Bits(), 4U);
  EXPECT_EQ(Prop->GetAttributes(), TPropertyAttributes{paDialog});
  // Without paSubProperties the inspector offers nothing to expand.
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({Host});
  bool Found = false;
  for (const TInspectorRow& Row : Inspector.Rows(true)) {
    // The dot in the prefix matches rows below Chart but not the Chart row itself.
    EXPECT_FALSE(Row.Path.starts_with("Chart.")) << Row.Path;
    if (Row.Path == "Chart") {
      Found = true;
      EXPECT_EQ(Row.Value, "(TQRDBChart)");
      EXPECT_EQ(Row.EditorClassName, "TQRChartProperty");
    }
  }
  // Without this check the test would also pass if the loop never met a Chart row.
  EXPECT_TRUE(Found);
}

// With two hosts selected the property has no row and asking for its editor raises. Selecting one
// host again brings it back, so the selection decides and not the hosts themselves.
TEST_F(HostEditors, TheChartPropertyIsNotOfferedForTwoHosts) {
  auto* First = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  auto* Second = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  TObjectInspector Inspector(Designer.get());
  Inspector.SetSelection({First, Second});
  for (const TInspectorRow& Row : Inspector.Rows()) EXPECT_NE(Row.Path, "Chart");
  EXPECT_THROW(Inspector.FindEditor("Chart"), EPropertyError);
  Inspector.SetSelection({First});
  EXPECT_NO_THROW(Inspector.FindEditor("Chart"));
}

// The export writes into the current directory, so the test moves to the scratch directory for the
// call. The expected names start with QRDBChart1, the inner chart's name, not with the host's.
TEST_F(HostEditors, TheExportVerbWritesTheInnerChartNotTheHost) {
  auto* Host = static_cast<TQRChart*>(TQRChart::ClassInfo()->Create(Form.get()));
  const auto Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  testing::internal::CaptureStdout();
  try {
    GetComponentEditor(Host, Designer.get())->ExecuteVerb(1);
  } catch (...) {
    // The current directory belongs to the whole process, so it is put back on this path too;
    // later tests would otherwise run in the scratch directory.
    std::filesystem::current_path(Saved);
    throw;
  }
  const std::string Out = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(Saved);
  EXPECT_THAT(Out, HasSubstr("Exported QRDBChart1 (350 x 200)"));
  // A missing file makes file_size raise, and the limit of 100 bytes catches one that was created
  // but left nearly empty.
  for (const char* File : {"QRDBChart1.png", "QRDBChart1.svg", "QRDBChart1.pdf"})
    EXPECT_GT(std::filesystem::file_size(Dir / File), 100U) << File;
}

}  // namespace
