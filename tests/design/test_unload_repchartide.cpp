// Unloading repchartide drops what its Register put into the designer;
// loading it again registers it again. This program links repchart (and so
// the run-time classes) but not repchartide, so that it can really go.
#include <gtest/gtest.h>

#include "designide/ComponentPalette.h"
#include "designide/DesignIntf.h"
#include "repchart/QrVyn.h"
#include "vcl/Packages.h"

namespace {

class UnloadRepChartIde : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesignRegistries();
    Previous = InstallDesignRegistrar();
  }
  void TearDown() override {
    SetComponentRegistrar(Previous);
    ResetDesignRegistries();
  }

  static TModuleHandle LoadAndRegister() {
    TModuleHandle Package = LoadPackage(REPCHARTIDE_PACKAGE);
    RegisterPackage(Package);
    return Package;
  }

  static void ExpectRegistered(TModuleHandle Package) {
    TClass Host = TQRChart::ClassInfo();
    TClass Inner = TQRDBChart::ClassInfo();
    ASSERT_FALSE(PalettePageOf(Host).empty());
    auto Pages = GetPalettePages();
    ASSERT_EQ(Pages.size(), 1U);
    ASSERT_EQ(Pages[0].Buttons.size(), 1U);
    EXPECT_EQ(Pages[0].Buttons[0].Module, Package);
    ASSERT_EQ(GetNoIconClasses().size(), 1U);
    EXPECT_EQ(GetNoIconClasses()[0].ComponentClass, Inner);
    EXPECT_TRUE(IsNonActiveX(Host));
    EXPECT_TRUE(IsNonActiveX(Inner));
    EXPECT_EQ(EditorClassName(FindComponentEditorClass(Host)), "TQRChartCompEditor");
    EXPECT_EQ(EditorClassName(GetEditorClass(GetPropInfo(Host, "Chart"), Host)), "TQRChartProperty");
    EXPECT_NE(FindResource(Package, RT_BITMAP, "TQRCHART", 1033), nullptr);
  }

  static void ExpectGone() {
    TClass Host = TQRChart::ClassInfo();
    EXPECT_TRUE(GetPalettePages().empty());
    EXPECT_TRUE(GetNoIconClasses().empty());
    EXPECT_TRUE(GetNonActiveXClasses().empty());
    EXPECT_FALSE(IsNonActiveX(Host));
    // The chart editor of the charting library's design package is gone as
    // well: it came with repchartide and left with it.
    EXPECT_EQ(FindComponentEditorClass(Host), nullptr);
    EXPECT_NE(EditorClassName(GetEditorClass(GetPropInfo(Host, "Chart"), Host)), "TQRChartProperty");
    EXPECT_EQ(FindPackage("repchartide"), nullptr);
    // The run-time package stays: this program links it.
    EXPECT_NE(FindPackage("repchart"), nullptr);
  }

  IComponentRegistrar* Previous = nullptr;
};

TEST_F(UnloadRepChartIde, DropsItsRegistrationsAndRegistersThemAgainOnReload) {
  TModuleHandle Package = LoadAndRegister();
  ExpectRegistered(Package);
  UnloadPackage(Package);
  ExpectGone();

  Package = LoadAndRegister();
  ExpectRegistered(Package);
  UnloadPackage(Package);
  ExpectGone();
}

}  // namespace
