// The class registry: registration, lookup, module tagging.
#include <gtest/gtest.h>

#include "FormSamples.h"

namespace {
// Checks that the class registry finds classes by name, takes in their ancestors and drops them
// singly or by module. The registry and the current module tag are shared by the whole process, so
// the fixture resets the registry around each test and no test sees the registrations of another.
class Registry : public testing::Test {
 protected:
  void SetUp() override { ResetClassRegistry(); }
  void TearDown() override { ResetClassRegistry(); }
};
}  // namespace

TEST_F(Registry, FindsRegisteredClassesByNameIgnoringCase) {
  RegisterClass(TSampleComponent::ClassInfo());
  EXPECT_EQ(FindClass("tsamplecomponent"), TSampleComponent::ClassInfo());
  EXPECT_EQ(GetClass("TSampleComponent"), TSampleComponent::ClassInfo());
  // Ancestors up to TPersistent come along, as a reader may meet them too.
  EXPECT_EQ(GetClass("TComponent"), TComponent::ClassInfo());
  EXPECT_EQ(GetClass("TPersistent"), TPersistent::ClassInfo());
  // The walk up the ancestors ends at TPersistent, so TObject is not registered.
  EXPECT_EQ(GetClass("TObject"), nullptr);
}

TEST_F(Registry, AnUnknownClassIsNotFound) {
  EXPECT_EQ(GetClass("TNoSuch"), nullptr);
  try {
    FindClass("TNoSuch");
    FAIL();
  } catch (const EClassNotFound& E) {
    EXPECT_STREQ(E.what(), "Class TNoSuch not found");
  }
}

TEST_F(Registry, RegisteringTwiceIsHarmlessAndUnregisteringKeepsAncestors) {
  // Registrations are not counted: after two of them, one UnRegisterClass is enough to remove the
  // class.
  RegisterClasses({TSampleComponent::ClassInfo(), TSampleComponent::ClassInfo()});
  UnRegisterClass(TSampleComponent::ClassInfo());
  EXPECT_EQ(GetClass("TSampleComponent"), nullptr);
  EXPECT_EQ(GetClass("TComponent"), TComponent::ClassInfo());
}

TEST_F(Registry, UnloadingAModuleDropsOnlyItsRegistrations) {
  int ModuleTag = 0;
  // Registered before a module is set, so TSampleForm and its ancestor TComponent belong to the
  // program. TSampleComponent meets TComponent again under the tag, but that does not hand it to
  // the module.
  RegisterClass(TSampleForm::ClassInfo());
  SetCurrentRegisteringModule(&ModuleTag);
  EXPECT_EQ(CurrentRegisteringModule(), &ModuleTag);
  RegisterClass(TSampleComponent::ClassInfo());
  SetCurrentRegisteringModule(nullptr);
  UnRegisterModuleClasses(&ModuleTag);
  EXPECT_EQ(GetClass("TSampleComponent"), nullptr);
  EXPECT_EQ(GetClass("TSampleForm"), TSampleForm::ClassInfo());
  EXPECT_EQ(GetClass("TComponent"), TComponent::ClassInfo());  // made by the program
}
