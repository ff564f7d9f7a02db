// A design package's registrations leave with the package and come back
// with it.
#include <gtest/gtest.h>

#include "designide/ComponentPalette.h"
#include "designide/DesignIntf.h"
#include "vcl/Packages.h"

namespace {

// Checks that what a design package registers disappears when it is unloaded and returns when it
// is loaded again. One helper loads and registers the package, and two others check the palette,
// class lists and lookups by name after loading and after unloading. SetUp installs the design
// registrar before any load, and TearDown puts back the one it replaced.
class PackageUnload : public ::testing::Test {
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
    TModuleHandle Package = LoadPackage(DESIGNIDE_TEST_PACKAGE);
    RegisterPackage(Package);
    return Package;
  }

  static void ExpectRegistered() {
    auto Pages = GetPalettePages();
    // A failed ASSERT leaves only this helper, which keeps Pages[0] from being read on an empty
    // list; the calling test carries on.
    ASSERT_EQ(Pages.size(), 1U);
    EXPECT_EQ(Pages[0].Name, "Package Page");
    ASSERT_EQ(Pages[0].Buttons.size(), 1U);
    TClass Widget = Pages[0].Buttons[0].ComponentClass;
    EXPECT_EQ(Widget->Name, "TPkgWidget");
    EXPECT_EQ(Pages[0].Buttons[0].Module, FindPackage("designidetestpkg"));
    EXPECT_EQ(GetClass("TPkgWidget"), Widget);
    ASSERT_EQ(GetNoIconClasses().size(), 1U);
    EXPECT_TRUE(IsNonActiveX(Widget));
    EXPECT_EQ(EditorClassName(FindComponentEditorClass(Widget)), "TPkgWidgetEditor");
    EXPECT_EQ(EditorClassName(GetEditorClass(GetPropInfo(Widget, "Size"), Widget)),
              "TPkgSizeProperty");
  }

  // Classes are looked up by name here, because class pointers taken from the package must not be
  // used after it is unloaded.
  static void ExpectGone() {
    EXPECT_TRUE(GetPalettePages().empty());
    EXPECT_TRUE(GetNoIconClasses().empty());
    EXPECT_TRUE(GetNonActiveXClasses().empty());
    EXPECT_EQ(GetClass("TPkgWidget"), nullptr);
    EXPECT_EQ(GetClass("TPkgHidden"), nullptr);
  }

  IComponentRegistrar* Previous = nullptr;
};

TEST_F(PackageUnload, DropsItsRegistrationsAndRegistersThemAgainOnReload) {
  TModuleHandle Package = LoadAndRegister();
  ExpectRegistered();
  UnloadPackage(Package);
  ExpectGone();

  Package = LoadAndRegister();
  ExpectRegistered();
  UnloadPackage(Package);
  ExpectGone();
}

TEST_F(PackageUnload, RegistrationsAreTaggedWithThePackageNotTheCaller) {
  // Serves twice: to show that registering leaves the current module unchanged, and as the other
  // module's tag below.
  const TModuleHandle Before = CurrentRegisteringModule();
  TModuleHandle Package = LoadAndRegister();
  EXPECT_EQ(CurrentRegisteringModule(), Before);
  // Dropping another module's items leaves the package's alone.
  UnregisterModuleDesignItems(Before);
  ExpectRegistered();
  UnloadPackage(Package);
  ExpectGone();
}

}  // namespace
