// The palette registrar behind RegisterComponents, RegisterNoIcon and
// RegisterNonActiveX.
#include <gtest/gtest.h>

#include <ostream>

#include "TestClasses.h"
#include "designide/ComponentPalette.h"
#include "designide/DesignIntf.h"
#include "vcl/Controls.h"

namespace {

// A descendant of TGadget, so that both classes registered in the ActiveX tests have a derived
// class to query.
class TOtherGadget : public TGadget {
  VCL_DECLARE_CLASS(TOtherGadget, TGadget)
 public:
  using TGadget::TGadget;
};
VCL_IMPLEMENT_CLASS(TOtherGadget) {}

class ComponentPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesignRegistries();
    Previous = InstallDesignRegistrar();
  }
  void TearDown() override {
    SetComponentRegistrar(Previous);
    ResetDesignRegistries();
    // Registering a component also makes its class known to GetClass. These classes are removed
    // one by one so that a later test which expects GetClass to return null does not depend on the
    // tests before it.
    for (TClass C : {TWidget::ClassInfo(), TFancyWidget::ClassInfo(), TGadget::ClassInfo(),
                     TOtherGadget::ClassInfo()})
      UnRegisterClass(C);
  }

  // Turns the palette into one line per page, such as "Reports: TWidget TGadget", so a single
  // comparison covers pages, buttons and their order.
  static std::vector<std::string> Layout() {
    std::vector<std::string> Lines;
    for (const TPalettePage& Page : GetPalettePages()) {
      std::string Line = Page.Name + ":";
      for (const TPaletteEntry& E : Page.Buttons) Line += " " + E.ComponentClass->Name;
      Lines.push_back(Line);
    }
    return Lines;
  }

  IComponentRegistrar* Previous = nullptr;
};

TEST_F(ComponentPalette, PagesAndButtonsKeepTheirRegistrationOrder) {
  RegisterComponents("Reports", {TWidget::ClassInfo(), TGadget::ClassInfo()});
  RegisterComponents("Data", {TOtherGadget::ClassInfo()});
  // The page exists already, so the button goes to its end and the page keeps its place before
  // Data.
  RegisterComponents("Reports", {TFancyWidget::ClassInfo()});
  EXPECT_EQ(Layout(), (std::vector<std::string>{"Reports: TWidget TGadget TFancyWidget",
                                                "Data: TOtherGadget"}));
  EXPECT_EQ(PalettePageOf(TGadget::ClassInfo()), "Reports");
  // A class that was never registered gives the empty string, not an error.
  EXPECT_EQ(PalettePageOf(TTestForm::ClassInfo()), "");
}

// A class has one button at most. Moving it leaves Reports empty, and the empty page disappears
// from the layout.
TEST_F(ComponentPalette, RegisteringAgainMovesTheButton) {
  RegisterComponents("Reports", {TWidget::ClassInfo()});
  RegisterComponents("Charts", {TWidget::ClassInfo()});
  EXPECT_EQ(Layout(), std::vector<std::string>{"Charts: TWidget"});
}

TEST_F(ComponentPalette, RegisteredClassesCanBeReadFromForms) {
  RegisterComponents("Reports", {TWidget::ClassInfo()});
  RegisterNoIcon({TGadget::ClassInfo()});
  EXPECT_EQ(GetClass("TWidget"), TWidget::ClassInfo());
  EXPECT_EQ(GetClass("TGadget"), TGadget::ClassInfo());
}

TEST_F(ComponentPalette, NoIconClassesGetNoButton) {
  RegisterNoIcon({TGadget::ClassInfo()});
  // The repeated call is deliberate: the class must still be listed once.
  RegisterNoIcon({TGadget::ClassInfo()});
  EXPECT_TRUE(GetPalettePages().empty());
  auto NoIcon = GetNoIconClasses();
  ASSERT_EQ(NoIcon.size(), 1U);
  EXPECT_EQ(NoIcon[0].ComponentClass, TGadget::ClassInfo());
}

struct TActiveXCase {
  const char* Name;
  TActiveXRegType Type;
  // A function instead of a class pointer, so the class information is asked for when the test
  // runs and not while the table is being initialised.
  TClass (*Queried)();
  bool Excluded;
};
// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const TActiveXCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ActiveXExclusion : public ComponentPalette,
                         public ::testing::WithParamInterface<TActiveXCase> {};

TEST_P(ActiveXExclusion, CoversDescendantsOnlyWhenAsked) {
  const TActiveXCase& Case = GetParam();
  // Both classes go into one call, so the cases also show that the second entry of the list counts
  // as much as the first.
  RegisterNonActiveX({TGadget::ClassInfo(), TWidget::ClassInfo()}, Case.Type);
  EXPECT_EQ(IsNonActiveX(Case.Queried()), Case.Excluded);
}

// TFancyWidget derives from TWidget: it is not excluded under axrComponentOnly but is under
// axrIncludeDescendants. The rule runs downwards only, so the ancestor TComponent stays available.
const TActiveXCase ActiveXCases[] = {
    {"FirstClassItself", axrComponentOnly, [] { return TGadget::ClassInfo(); }, true},
    {"SecondClassItself", axrComponentOnly, [] { return TWidget::ClassInfo(); }, true},
    {"DescendantNotCoveredByComponentOnly", axrComponentOnly,
     [] { return TFancyWidget::ClassInfo(); }, false},
    {"DescendantOfSecondCovered", axrIncludeDescendants, [] { return TFancyWidget::ClassInfo(); },
     true},
    {"DescendantOfFirstCovered", axrIncludeDescendants, [] { return TOtherGadget::ClassInfo(); },
     true},
    {"AncestorNotCovered", axrIncludeDescendants, [] { return TComponent::ClassInfo(); }, false},
    {"UnrelatedNotCovered", axrIncludeDescendants, [] { return TTestForm::ClassInfo(); }, false},
};

INSTANTIATE_TEST_SUITE_P(Rules, ActiveXExclusion, ::testing::ValuesIn(ActiveXCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The first two calls put a valid class before a bad one. TWidget must not be left on a page or
// known to GetClass, so the whole list has to be checked before anything is stored.
TEST_F(ComponentPalette, BadCallsRegisterNothingOfThatCall) {
  EXPECT_THROW(RegisterComponents("Reports", {TWidget::ClassInfo(), nullptr}), EComponentError);
  EXPECT_THROW(RegisterComponents("Reports", {TWidget::ClassInfo(), TNotAComponent::ClassInfo()}),
               EComponentError);
  EXPECT_THROW(RegisterComponents("", {TWidget::ClassInfo()}), EComponentError);
  EXPECT_THROW(RegisterNoIcon({nullptr}), EComponentError);
  // The value 7 is not a registration type, so the cast produces an argument that has to be
  // refused.
  EXPECT_THROW(RegisterNonActiveX({TWidget::ClassInfo()}, static_cast<TActiveXRegType>(7)),
               EComponentError);
  EXPECT_TRUE(GetPalettePages().empty());
  EXPECT_TRUE(GetNoIconClasses().empty());
  EXPECT_FALSE(IsNonActiveX(TWidget::ClassInfo()));
  EXPECT_EQ(GetClass("TWidget"), nullptr);
}

TEST_F(ComponentPalette, UnregisteringAModuleDropsOnlyItsEntries) {
  // Only the addresses matter. Two separate objects have different addresses even with equal
  // values, so they can stand for two modules.
  static const int PackageA = 0, PackageB = 0;
  const TModuleHandle Before = CurrentRegisteringModule();
  // Entries are tagged with the module that is current when they are registered, so it is set
  // before each group of calls and restored after the last.
  SetCurrentRegisteringModule(&PackageA);
  RegisterComponents("Reports", {TWidget::ClassInfo()});
  RegisterNoIcon({TGadget::ClassInfo()});
  RegisterNonActiveX({TWidget::ClassInfo()}, axrIncludeDescendants);
  SetCurrentRegisteringModule(&PackageB);
  RegisterComponents("Reports", {TFancyWidget::ClassInfo()});
  SetCurrentRegisteringModule(Before);

  auto Pages = GetPalettePages();
  ASSERT_EQ(Pages.size(), 1U);
  EXPECT_EQ(Pages[0].Buttons[0].Module, &PackageA);

  // Drops the button, the no-icon entry and the ActiveX exclusion of the first module. The page
  // survives because the second module still has a button on it.
  UnregisterModuleDesignItems(&PackageA);
  EXPECT_EQ(Layout(), std::vector<std::string>{"Reports: TFancyWidget"});
  EXPECT_TRUE(GetNoIconClasses().empty());
  EXPECT_FALSE(IsNonActiveX(TWidget::ClassInfo()));
  UnregisterModuleDesignItems(&PackageB);
  EXPECT_TRUE(GetPalettePages().empty());  // an emptied page goes too
}

}  // namespace
