// The package loader: load order, one initialisation per load, unloading with
// the registrations, errors that name the missing package, resources.
#include "vcl/Packages.h"

#include "ScratchDir.h"
#include "vcl/Filer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "PackageTrace.h"
#include "PkgTestLinked.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const fs::path LibDir = fs::path(REPCHART_BINARY_DIR) / "lib";

std::string NameOf(TModuleHandle Module) { return GetPackageDescriptor(Module).Name; }

class PackagesTest : public ::testing::Test {
 protected:
  // The trace and the search path belong to the whole process, so each test starts by putting both
  // into a known state.
  void SetUp() override {
    PackageTrace().clear();
    ResetPackageSearchPath();
  }
  void TearDown() override {
    ResetPackageSearchPath();
    // A failed test must not leave its packages to the next one.
    for (const char* Name : {"pkgtest_a", "pkgtest_b"}) {
      // Every LoadPackage call counts as a use, so the loop unloads until the package can't be
      // found. The try encloses the loop: a refused unload leaves it, where retrying would go on
      // for ever. pkgtest_a comes first because it holds a use of pkgtest_b.
      try {
        while (TModuleHandle M = FindPackage(Name)) UnloadPackage(M);
      } catch (const EPackageError&) {
      }
    }
  }
};

// Loading A alone brings in B, which it requires. The last trace entry shows that B's class was
// registered by the time UnitA initialised, so a unit may rely on the packages it requires.
TEST_F(PackagesTest, RequirementsAreInitialisedFirstAndUnitsInOrder) {
  TModuleHandle A = LoadPackage("pkgtest_a");
  EXPECT_THAT(PackageTrace(),
              ElementsAre("init UnitB1", "init UnitB2", "init UnitA, TPkgThingB known"));

  TModuleHandle B = FindPackage("pkgtest_b");
  ASSERT_NE(B, nullptr);
  std::vector<TModuleHandle> Loaded = LoadedPackages();
  auto PosA = std::find(Loaded.begin(), Loaded.end(), A);
  auto PosB = std::find(Loaded.begin(), Loaded.end(), B);
  ASSERT_NE(PosA, Loaded.end());
  // The list has requirements before their users. If B were missing, PosB would be the end of the
  // list and the comparison would fail, so it needs no check of its own.
  EXPECT_LT(PosB, PosA);
  EXPECT_EQ(GetPackageFileName(B).parent_path(), fs::weakly_canonical(LibDir));

  // Both classes are known to a reader anywhere in the process.
  EXPECT_NE(GetClass("TPkgThingA"), nullptr);
  EXPECT_NE(GetClass("TPkgThingB"), nullptr);
  UnloadPackage(A);
}

// Everything runs backwards from the load: A's unit, the unload hook, then B's units with the last
// one first. The hook that A installed hears about A but not about B, because it is removed
// together with A.
TEST_F(PackagesTest, UnloadFinalisesInReverseAndDropsTheRegistrations) {
  TModuleHandle A = LoadPackage("pkgtest_a");
  PackageTrace().clear();
  UnloadPackage(A);
  EXPECT_THAT(PackageTrace(),
              ElementsAre("fin UnitA", "A's hook for pkgtest_a", "fin UnitB2", "fin UnitB1"));
  EXPECT_EQ(GetClass("TPkgThingA"), nullptr);
  EXPECT_EQ(GetClass("TPkgThingB"), nullptr);
  EXPECT_EQ(FindPackage("pkgtest_a"), nullptr);
  EXPECT_EQ(FindPackage("pkgtest_b"), nullptr);
  // A handle is dead once its package is gone, and using it gives an error.
  EXPECT_THROW(GetPackageDescriptor(A), EPackageError);
}

TEST_F(PackagesTest, LoadingAgainCountsAUseAndInitialisesNothing) {
  TModuleHandle B = LoadPackage("pkgtest_b");
  TModuleHandle A = LoadPackage("pkgtest_a");
  EXPECT_EQ(LoadPackage("pkgtest_a"), A);
  // The full path names the file already loaded, so it counts as one more use of the same module.
  // A now has three uses from these calls and B has one.
  EXPECT_EQ(LoadPackage((LibDir / "libpkgtest_a.so").string()), A);
  EXPECT_THAT(PackageTrace(),
              ElementsAre("init UnitB1", "init UnitB2", "init UnitA, TPkgThingB known"));

  // Two of A's three uses are given back, then the one taken on B. Both packages must stay, B
  // because A requires it. The unload further down is A's last, and it takes B with it.
  UnloadPackage(A);
  UnloadPackage(A);
  UnloadPackage(B);  // A still holds its use of B
  EXPECT_NE(FindPackage("pkgtest_a"), nullptr);
  EXPECT_NE(FindPackage("pkgtest_b"), nullptr);
  PackageTrace().clear();
  UnloadPackage(A);
  EXPECT_THAT(PackageTrace(),
              ElementsAre("fin UnitA", "A's hook for pkgtest_a", "fin UnitB2", "fin UnitB1"));
  EXPECT_EQ(FindPackage("pkgtest_b"), nullptr);

  // Loaded anew after the unload: initialised again, once.
  PackageTrace().clear();
  B = LoadPackage("pkgtest_b");
  EXPECT_THAT(PackageTrace(), ElementsAre("init UnitB1", "init UnitB2"));
  UnloadPackage(B);
}

TEST_F(PackagesTest, AFormReaderFindsTheClassesOfLoadedPackages) {
  const std::string Form =
      "object Root: TPkgThingA\n"
      "  object Child: TPkgThingB\n"
      "  end\n"
      "end\n";
  // One load is enough for the whole form: the child's class comes from pkgtest_b, which A brings
  // in.
  TModuleHandle A = LoadPackage("pkgtest_a");
  {
    TOwned<TComponent> Root = ReadComponentBytes(Form, "pkg.dfm");
    EXPECT_EQ(Root->ClassName(), "TPkgThingA");
    ASSERT_EQ(Root->ComponentCount(), 1);
    EXPECT_EQ(Root->Components(0)->ClassName(), "TPkgThingB");
  }  // freed while the packages' code is still mapped
  UnloadPackage(A);
  try {
    ReadComponentBytes(Form, "pkg.dfm");
    ADD_FAILURE() << "read a class of an unloaded package";
  } catch (const EClassNotFound& E) {
    // Reading fails at the root object, so its class is the one named and not the child's.
    EXPECT_THAT(E.Message(), HasSubstr("TPkgThingA"));
  }
}

// A class of the test program itself. It shows that unloading a package removes registrations by
// owner and does not clear the whole registry.
class TProgramThing : public TComponent {
  VCL_DECLARE_CLASS(TProgramThing, TComponent)
 public:
  using TComponent::TComponent;
};
VCL_IMPLEMENT_CLASS(TProgramThing) {}

TEST_F(PackagesTest, UnloadDropsOnlyWhatThePackageRegistered) {
  RegisterClass(TProgramThing::ClassInfo());
  TModuleHandle B = LoadPackage("pkgtest_b");
  UnloadPackage(B);
  EXPECT_EQ(GetClass("TPkgThingB"), nullptr);
  EXPECT_EQ(GetClass("TProgramThing"), TProgramThing::ClassInfo());
  // The class registry is shared by the whole process, so the test takes its own entry out again.
  UnRegisterClass(TProgramThing::ClassInfo());
}

TEST_F(PackagesTest, UnloadHooksSeeTheHandleAndAPackagesOwnHookLeavesWithIt) {
  std::vector<std::string> Seen;
  // The hook looks up the name while the module is being unloaded, which works because its
  // descriptor can still be read then; after the unload the same call throws. The lambda holds a
  // reference to Seen, so it has to be removed before Seen goes out of scope.
  int Id = AddModuleUnloadHook([&Seen](TModuleHandle M) { Seen.push_back(NameOf(M)); });
  TModuleHandle A = LoadPackage("pkgtest_a");
  UnloadPackage(A);
  // One UnloadPackage call reports both modules, since giving up A also drops B's last use.
  EXPECT_THAT(Seen, ElementsAre("pkgtest_a", "pkgtest_b"));

  // A's own hook left with A: unloading B alone no longer calls it.
  PackageTrace().clear();
  TModuleHandle B = LoadPackage("pkgtest_b");
  UnloadPackage(B);
  EXPECT_THAT(PackageTrace(), ElementsAre("init UnitB1", "init UnitB2", "fin UnitB2", "fin UnitB1"));
  RemoveModuleUnloadHook(Id);
  // The third entry comes from unloading B by itself, which this hook still saw, being installed
  // by the test and not by a package.
  EXPECT_THAT(Seen, ElementsAre("pkgtest_a", "pkgtest_b", "pkgtest_b"));
}

TEST_F(PackagesTest, RegistrationProceduresAreFoundByQualifiedName) {
  TModuleHandle A = LoadPackage("pkgtest_a");
  EXPECT_EQ(GetPackageDescriptor(A).Contents.Kind, pkDesignTime);
  // The qualified name is matched without regard to case. The result points into the package's
  // code, so it must be called before the package is unloaded.
  TPackageProcedure Register = FindPackageRegistration(A, "unita.register");
  ASSERT_NE(Register, nullptr);
  PackageTrace().clear();
  Register();
  EXPECT_THAT(PackageTrace(), ElementsAre("UnitA.Register"));
  // UnitB1 belongs to pkgtest_b, and asking A does not reach into the packages it requires.
  EXPECT_EQ(FindPackageRegistration(A, "UnitB1.Register"), nullptr);
  UnloadPackage(A);
}

TEST_F(PackagesTest, DescriptorCarriesTheIdentity) {
  TModuleHandle B = LoadPackage("pkgtest_b");
  // This is a reference and not a copy, so the checks on it are finished before B is unloaded.
  const TPackageDescriptor& D = GetPackageDescriptor(B);
  EXPECT_EQ(D.FormatVersion, PackageFormatVersion);
  EXPECT_STREQ(D.Name, "pkgtest_b");
  EXPECT_STREQ(D.Contents.Description, "Test package B");
  EXPECT_STREQ(D.Contents.Version, "2.1.0.0");
  ASSERT_EQ(D.Contents.Requires.size(), 1u);
  EXPECT_STREQ(D.Contents.Requires.Items[0], "vcl");
  UnloadPackage(B);
}

// ---------------------------------------------------------------------------
// Resources

struct ResourceCase {
  const char* Label;
  std::uint16_t Type;
  const char* Name;
  std::uint16_t Language;
  // Because empty stands for "not found", a resource with no bytes can't be described in this
  // table.
  std::string Expected;  // the bytes; empty for "not found"
};
void PrintTo(const ResourceCase& C, std::ostream* Out) { *Out << C.Label; }

class PackageResourceTest : public PackagesTest,
                            public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(PackageResourceTest, FindResource) {
  const ResourceCase& C = GetParam();
  TModuleHandle B = LoadPackage("pkgtest_b");
  const TPackageResource* R = FindResource(B, C.Type, C.Name, C.Language);
  if (C.Expected.empty()) {
    EXPECT_EQ(R, nullptr);
  } else {
    ASSERT_NE(R, nullptr);
    // The size is passed explicitly because resource data may contain zero bytes, and the
    // comparison is made before B and its data are unloaded.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(R->Data), R->Size), C.Expected);
  }
  UnloadPackage(B);
}

// An exact language wins, and a neutral request takes the first entry. A request for a language
// that is absent falls back to the neutral entry if there is one, as for Greeting, but not to some
// other language: 1036 finds no TPKGLOGO. The blob is given with its length of 23 because it
// contains a zero byte, and its literal is split so that the digits after \xff are not read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageResourceTest,
    ::testing::Values(
        ResourceCase{"ExactLanguage", RT_BITMAP, "TPKGLOGO", 1033, "\x42\x4d\x01\x02"},
        ResourceCase{"OtherLanguage", RT_BITMAP, "TPKGLOGO", 1031, "\x42\x4d\x07"},
        ResourceCase{"NeutralTakesTheFirst", RT_BITMAP, "TPKGLOGO", LANG_NEUTRAL, "\x42\x4d\x01\x02"},
        ResourceCase{"NameIgnoresCase", RT_BITMAP, "tpkglogo", 1033, "\x42\x4d\x01\x02"},
        ResourceCase{"LanguageWithoutResource", RT_BITMAP, "TPKGLOGO", 1036, ""},
        ResourceCase{"FallsBackToNeutral", RT_RCDATA, "Greeting", 1033, "hello"},
        ResourceCase{"EmbeddedFromAFile", RT_RCDATA, "Blob", LANG_NEUTRAL,
                     std::string("AB\0\xff"
                                 "0123456789abcdefXYZ",
                                 23)},
        ResourceCase{"WrongType", RT_RCDATA, "TPKGLOGO", 1033, ""},
        ResourceCase{"UnknownName", RT_BITMAP, "TQRCHART", 1033, ""}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// ---------------------------------------------------------------------------
// Failures: each names the package and what is missing, and leaves nothing of
// the failed load initialised.

struct FailureCase {
  const char* Label;
  // Either a bare package name, looked up in the search folders, or the path of a file.
  std::string Request;
  // All of these must occur in the message. Matching parts leaves the rest of the wording free to
  // change.
  std::vector<std::string> MessageParts;
};
void PrintTo(const FailureCase& C, std::ostream* Out) { *Out << C.Label; }

class PackageFailureTest : public PackagesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackageFailureTest, FailsWithAClearErrorAndLeavesNothingLoaded) {
  const FailureCase& C = GetParam();
  // Packages linked into the program stay loaded throughout, so the list is compared with its
  // earlier state and not with an empty one.
  std::vector<TModuleHandle> Before = LoadedPackages();
  try {
    LoadPackage(C.Request);
    ADD_FAILURE() << "LoadPackage(" << C.Request << ") did not fail";
  } catch (const EPackageError& E) {
    for (const std::string& Part : C.MessageParts) EXPECT_THAT(E.Message(), HasSubstr(Part));
  }
  EXPECT_EQ(LoadedPackages(), Before);
  // Whatever was initialised on the way was finalised again, in reverse, and
  // a unit whose initialisation failed is not finalised.
  std::vector<std::string> Inits, Fins;
  for (const std::string& Event : PackageTrace()) {
    // Names go in at the front, so Inits ends up in reverse order: "init X", "init Y" gives Y, X.
    // It equals Fins only if each initialised unit was finalised once and in reverse order. The
    // numbers 5 and 4 strip the prefixes "init " and "fin ".
    if (Event.rfind("init ", 0) == 0) Inits.insert(Inits.begin(), Event.substr(5));
    if (Event.rfind("fin ", 0) == 0) Fins.push_back(Event.substr(4));
  }
  EXPECT_EQ(Fins, Inits);
  EXPECT_EQ(GetClass("TPkgThingB"), nullptr);
  EXPECT_EQ(GetClass("TPkgFailGood"), nullptr);
}

// A bare name stands for the file lib<name>.so, and a path gives the package name from its file
// name. When a requirement is missing, the message must name both the package asked for and the
// one that could not be found.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageFailureTest,
    ::testing::Values(
        FailureCase{"MissingPackage",
                    "pkgtest_nowhere",
                    {"'pkgtest_nowhere' not found", "libpkgtest_nowhere.so"}},
        FailureCase{"MissingFile",
                    "/nonexistent/libpkgtest_b.so",
                    {"'pkgtest_b' not found", "/nonexistent/libpkgtest_b.so"}},
        FailureCase{"MissingRequirement",
                    "pkgtest_missing",
                    {"'pkgtest_missing'", "'pkgtest_absent' not found"}},
        FailureCase{"WrongFormatVersion",
                    "pkgtest_version",
                    {"'pkgtest_version'", "format version 99", "reads version 1"}},
        FailureCase{"UnitInitialisationFails",
                    "pkgtest_failinit",
                    {"'pkgtest_failinit'", "unit 'Bad' failed: boom"}},
        FailureCase{"CircularRequirement", "pkgtest_cycle1", {"'pkgtest_cycle1'", "requires itself"}},
        FailureCase{"NotAPackage", "pkgtest_trace", {"'pkgtest_trace'", "is not a package"}},
        FailureCase{"InvalidName", "pkg test", {"Invalid package name 'pkg test'"}}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// B is in memory solely because A requires it. UnloadPackage gives back uses taken by LoadPackage,
// and here there is none to give back.
TEST_F(PackagesTest, ARequirementIsUnloadedOnlyByThePackageThatHoldsIt) {
  TModuleHandle A = LoadPackage("pkgtest_a");
  TModuleHandle B = FindPackage("pkgtest_b");
  PackageTrace().clear();
  try {
    UnloadPackage(B);
    ADD_FAILURE() << "a requirement was unloaded under its package";
  } catch (const EPackageError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("'pkgtest_b' was not loaded by LoadPackage"));
  }
  // The refusal comes before anything is finalised, so A can go on using B.
  EXPECT_THAT(PackageTrace(), IsEmpty());
  EXPECT_EQ(FindPackage("pkgtest_b"), B);
  UnloadPackage(A);
}

// An address that the loader did not hand out is refused with an exception, and so is null.
// FindResource applies the same rule to the module it is given.
TEST_F(PackagesTest, UnloadingAnUnknownHandleFails) {
  int NotAPackage = 0;
  EXPECT_THROW(UnloadPackage(&NotAPackage), EPackageError);
  EXPECT_THROW(UnloadPackage(nullptr), EPackageError);
  EXPECT_THROW(FindResource(nullptr, RT_BITMAP, "X"), EPackageError);
}

// ---------------------------------------------------------------------------
// Where packages are found

class PackageSearchTest : public PackagesTest {
 protected:
  void SetUp() override {
    PackagesTest::SetUp();
    // Both packages are copied so that the scratch folder is complete in itself: the tests can
    // then tell from a package's folder which copy was loaded.
    for (const char* File : {"libpkgtest_a.so", "libpkgtest_b.so"})
      fs::copy_file(LibDir / File, Dir / File, fs::copy_options::overwrite_existing);
  }
  void TearDown() override { PackagesTest::TearDown(); }
  // Must stay above Dir: members are initialised in the order of declaration, and Dir takes its
  // value from Scratch.
  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_F(PackageSearchTest, ARequirementIsFoundBesideThePackageThatNeedsIt) {
  // With an empty search path, the folder of the requesting package has to supply B. Checking that
  // folder afterwards rules out the copy in the library folder.
  SetPackageSearchPath({});
  TModuleHandle A = LoadPackage((Dir / "libpkgtest_a.so").string());
  TModuleHandle B = FindPackage("pkgtest_b");
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(GetPackageFileName(A).parent_path(), fs::weakly_canonical(Dir));
  EXPECT_EQ(GetPackageFileName(B).parent_path(), fs::weakly_canonical(Dir));
  UnloadPackage(A);
}

TEST_F(PackageSearchTest, TheSearchPathComesBeforeTheLibraryFolder) {
  // A folder that does not exist is passed over without an error, and the search goes on to the
  // next one.
  SetPackageSearchPath({"/nonexistent", Dir});
  EXPECT_THAT(PackageSearchPath(), ElementsAre(fs::path("/nonexistent"), Dir));
  TModuleHandle B = LoadPackage("pkgtest_b");
  EXPECT_EQ(GetPackageFileName(B).parent_path(), fs::weakly_canonical(Dir));
  UnloadPackage(B);
}

TEST_F(PackageSearchTest, TheEnvironmentGivesTheDefaultSearchPath) {
  // ctest runs every test with REPCHART_PACKAGE_PATH set to the build's lib/.
  const char* Env = std::getenv("REPCHART_PACKAGE_PATH");
  if (!Env) GTEST_SKIP() << "REPCHART_PACKAGE_PATH is not set";
  // SetUp has reset the search path, so this reads the default. The comparison expects the
  // variable to hold a single folder.
  EXPECT_THAT(PackageSearchPath(), ElementsAre(fs::path(Env)));
}

TEST_F(PackageSearchTest, ASecondCopyOfALoadedPackageIsRefused) {
  TModuleHandle B = LoadPackage("pkgtest_b");
  try {
    // The name is the same but the file is another one. Loading the same file again would just
    // count a use; a different file under a loaded name is an error, and the first copy stays in
    // place.
    LoadPackage((Dir / "libpkgtest_b.so").string());
    ADD_FAILURE() << "a second copy loaded";
  } catch (const EPackageError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("loaded already"));
  }
  EXPECT_EQ(FindPackage("pkgtest_b"), B);
  UnloadPackage(B);
}

// ---------------------------------------------------------------------------
// Packages linked into the program

TEST_F(PackagesTest, ALinkedPackageIsInitialisedOnceWhenTheProgramStarts) {
  EXPECT_EQ(PkgTestLinkedInitCount(), 1);
  TModuleHandle Linked = FindPackage("pkgtest_linked");
  ASSERT_NE(Linked, nullptr);
  EXPECT_EQ(LoadPackage("pkgtest_linked"), Linked);
  EXPECT_EQ(PkgTestLinkedInitCount(), 1);
  UnloadPackage(Linked);  // gives back the use just taken
  EXPECT_EQ(PkgTestLinkedInitCount(), 1);
  // The program's own hold on a linked package is not a use that UnloadPackage can give back. Once
  // the counted use is returned, a further unload throws and the package stays.
  EXPECT_THROW(UnloadPackage(Linked), EPackageError);
  EXPECT_NE(FindPackage("pkgtest_linked"), nullptr);
}

TEST_F(PackagesTest, TheVclPackageIsLinkedAndComesFirst) {
  TModuleHandle Vcl = FindPackage("vcl");
  ASSERT_NE(Vcl, nullptr);
  std::vector<TModuleHandle> Loaded = LoadedPackages();
  ASSERT_FALSE(Loaded.empty());
  // Other packages require vcl, pkgtest_b among them, so in a list with requirements first it
  // leads.
  EXPECT_EQ(Loaded.front(), Vcl);
  EXPECT_EQ(LoadPackage("vcl"), Vcl);
  UnloadPackage(Vcl);
}

}  // namespace

// ---------------------------------------------------------------------------
// The end of the program

// A program that ends with a package still loaded: the package's statics may
// be gone before its anchor is, so the loader runs none of its code then.
TEST(PackagesAtExit, APackageStillLoadedIsNotFinalisedWhenTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, no statics made yet
  // The statement runs in a child process and the matcher looks at what that child wrote to
  // standard error. Both a clean exit code and the absence of the message are required.
  EXPECT_EXIT(
      {
        LoadPackage("pkgtest_exit");
        std::exit(0);
      },
      testing::ExitedWithCode(0), testing::Not(HasSubstr("pkgtest_exit finalised")));
}

TEST(PackagesAtExit, UnloadingBeforeTheEndFinalises) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The counterpart of the test above: it proves that the message does reach standard error when
  // the package is finalised, so its absence there means something.
  EXPECT_EXIT(
      {
        UnloadPackage(LoadPackage("pkgtest_exit"));
        std::exit(0);
      },
      testing::ExitedWithCode(0), HasSubstr("pkgtest_exit finalised"));
}
