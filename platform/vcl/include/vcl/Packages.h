// Packages: shared libraries that carry units, registration procedures and
// resources, loaded and unloaded as one piece.
//
// A package is a lib<name>.so that declares one descriptor with VCL_PACKAGE
// (below). The descriptor names the packages it requires, in order, its units
// with their initialisation and finalisation, the registration procedures of
// a design package ("VynQRVynReg.Register") and its resources.
//
// Mapping. Every package is mapped once per process. LoadPackage opens a
// package with dlopen(RTLD_NOW | RTLD_GLOBAL): RTLD_NOW so that a missing
// symbol fails the load rather than a later call, RTLD_GLOBAL so that the
// vague-linkage objects packages share (the type information of enumerations,
// inline statics) bind to one definition process-wide. A package that a
// program or another package links against is the same mapping: the dynamic
// loader recognises the file and LoadPackage returns the package it already
// knows.
//
// Initialisation. Each package's units are initialised once, after those of
// the packages it requires, with the class registry's current module set to
// the package, so that the classes they register are tagged with it.
//  - A package linked into a program (or opened by a plain dlopen) is
//    initialised when the dynamic loader maps it: the descriptor's anchor,
//    a static object, runs its units then. Its requirements are linked too and
//    the dynamic loader runs their constructors first, so they are ready.
//    LoadPackage on such a package initialises nothing again: it counts one
//    more use and returns its handle. Such a package stays until the process
//    ends; its units are finalised when the dynamic loader unmaps it.
//  - A package opened by LoadPackage is initialised by LoadPackage after its
//    requirements are loaded.
// The anchor is a static object of the package; so that the units of a
// package may use its other namespace-scope objects, repchart_library links
// the descriptor's source (a file named *Package.cpp) last, which makes its
// constructor run after theirs.
//
// Unloading. UnloadPackage counts one use back; at the last, it finalises the
// units in reverse, then drops what the package registered (its classes and,
// through the unload hooks, the entries of other registries such as the
// palette and the editors: a unit's finalisation unregisters nothing), unmaps
// the library and releases its requirements. A package that LoadPackage
// loaded and that is still loaded when the program ends is not finalised:
// by then the objects its finalisation would use may be destroyed already
// (statics end in an order no loader controls). Programs unload what they
// loaded before they end.
//
// Errors raise EPackageError naming the package and, for a requirement, the
// missing one. A load that fails leaves nothing of the package initialised.
// Packages are loaded and unloaded on the main thread; the loader takes a lock
// only so that a stray call from elsewhere cannot corrupt its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/vcl_export.h"

// The layout version of TPackageDescriptor. FormatVersion and Name lead every
// version of the layout, so a loader can read them before trusting the rest.
inline constexpr std::uint32_t PackageFormatVersion = 1;

enum class TPackageKind : std::uint8_t { pkRunTime = 0, pkDesignTime = 1, pkRunAndDesign = 2 };
using enum TPackageKind;

// Resource types of the platform (numeric resource types).
inline constexpr std::uint16_t RT_BITMAP = 2;
inline constexpr std::uint16_t RT_RCDATA = 10;
// The neutral language; FindResource with it accepts any language.
inline constexpr std::uint16_t LANG_NEUTRAL = 0;

// A constant array inside a descriptor: a pointer and a count, built from a
// C array of static storage (List = MyArray).
template <class T>
struct VCL_EXPORT TPackageList {
  const T* Items = nullptr;
  std::uint32_t Count = 0;

  constexpr TPackageList() = default;
  template <std::size_t N>
  constexpr TPackageList(const T (&Array)[N]) : Items(Array), Count(static_cast<std::uint32_t>(N)) {}
  constexpr const T* begin() const { return Items; }
  constexpr const T* end() const { return Items + Count; }
  constexpr std::uint32_t size() const { return Count; }
};

struct VCL_EXPORT TPackageUnit {
  const char* Name = nullptr;
  void (*Initialization)() = nullptr;  // may be null
  void (*Finalization)() = nullptr;    // may be null
};

// A registration procedure of a design package, found by its qualified name.
struct VCL_EXPORT TPackageRegistration {
  const char* QualifiedName = nullptr;  // "Unit.Register"
  void (*Procedure)() = nullptr;
};

struct VCL_EXPORT TPackageResource {
  std::uint16_t Type = RT_RCDATA;
  const char* Name = nullptr;  // compared without regard to case
  std::uint16_t Language = LANG_NEUTRAL;
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

// What a package says about itself, apart from its format version and name.
struct VCL_EXPORT TPackageContents {
  TPackageKind Kind = pkRunTime;
  const char* Description = "";
  const char* Version = "1.0.0.0";
  TPackageList<const char*> Requires;  // package names, in order
  TPackageList<TPackageUnit> Units;    // in initialisation order
  TPackageList<TPackageRegistration> Registrations;
  TPackageList<TPackageResource> Resources;
};

struct VCL_EXPORT TPackageDescriptor {
  std::uint32_t FormatVersion = PackageFormatVersion;
  const char* Name = nullptr;
  TPackageContents Contents;
};

// ---------------------------------------------------------------------------
// Loading

// Loads a package by name ("repchart", found as librepchart.so) or by path (a
// name with a '/'), with what it requires, and initialises it. A name is looked
// for in the directory of the package that requires it, then in the search
// path, then beside the vcl library, then by the dynamic loader's own rules.
// Loading a package that is loaded already counts one more use and returns the
// same handle. Raises EPackageError.
VCL_EXPORT TModuleHandle LoadPackage(const std::string& Name);
// Gives back one use that LoadPackage took; the last use unloads it (see
// above). Raises EPackageError for a handle that is not a loaded package and
// for a package with no LoadPackage left to give back (one held only by the
// packages that require it, or by the program that links it).
VCL_EXPORT void UnloadPackage(TModuleHandle Module);

// The loaded (or linked) package of that name; null when there is none.
VCL_EXPORT TModuleHandle FindPackage(std::string_view Name);
// Every initialised package, in the order it was initialised.
VCL_EXPORT std::vector<TModuleHandle> LoadedPackages();
// Raise EPackageError for a handle that is not a loaded package.
VCL_EXPORT const TPackageDescriptor& GetPackageDescriptor(TModuleHandle Module);
VCL_EXPORT std::filesystem::path GetPackageFileName(TModuleHandle Module);
// The registration procedure of that qualified name (case-insensitive); null
// when the package has none of that name.
using TPackageProcedure = void (*)();
VCL_EXPORT TPackageProcedure FindPackageRegistration(TModuleHandle Module,
                                                     std::string_view QualifiedName);

// The search path for packages. Until it is set, it is REPCHART_PACKAGE_PATH
// (directories separated by ':'), read at each load.
VCL_EXPORT void SetPackageSearchPath(std::vector<std::filesystem::path> Directories);
VCL_EXPORT void ResetPackageSearchPath();  // back to REPCHART_PACKAGE_PATH
VCL_EXPORT std::vector<std::filesystem::path> PackageSearchPath();

// ---------------------------------------------------------------------------
// Resources

// The resource of that type, name and language in the package; null when it
// has none. LANG_NEUTRAL accepts the first resource of any language; another
// language falls back to a neutral resource of that type and name.
VCL_EXPORT const TPackageResource* FindResource(TModuleHandle Module, std::uint16_t Type,
                                                std::string_view Name,
                                                std::uint16_t Language = LANG_NEUTRAL);

// ---------------------------------------------------------------------------
// Unload hooks: registries other than the class registry drop a package's
// entries here. A hook is called with the package's handle after its units
// are finalised and before it is unmapped (also when a load fails after some
// of its units ran). A hook added while a package initialises belongs to that
// package and is removed when the package unloads.

using TModuleUnloadHook = std::function<void(TModuleHandle Module)>;
VCL_EXPORT int AddModuleUnloadHook(TModuleUnloadHook Hook);  // returns an id for removal
VCL_EXPORT void RemoveModuleUnloadHook(int Id);

// ---------------------------------------------------------------------------
// Declaring a package. In the package's src/<Name>Package.cpp:
//
//   namespace {
//   constexpr const char* Requires[] = {"vcldb", "vcl"};
//   constexpr TPackageUnit Units[] = {{"QrVyn", &QrVyn::Initialization, &QrVyn::Finalization}};
//   }
//   VCL_PACKAGE(repchart, {
//       .Kind = pkRunTime,
//       .Description = "VynChart 8 for QuickReport 5",
//       .Version = "1.0.0.0",
//       .Requires = Requires,
//       .Units = Units,
//   });
//
// The package name is the library's name without "lib" and ".so". The macro
// defines the descriptor, internal to the library, and the static anchor that
// hands it to the loader when the library is mapped and takes it back when the
// library is unmapped.

namespace vcl_detail {
// Called by a package's anchor when the dynamic loader maps and unmaps it.
VCL_EXPORT void PackageMapped(const TPackageDescriptor* Descriptor) noexcept;
VCL_EXPORT void PackageUnmapping(const TPackageDescriptor* Descriptor) noexcept;

struct VCL_EXPORT TPackageAnchor {
  explicit TPackageAnchor(const TPackageDescriptor* D) : Descriptor(D) { PackageMapped(D); }
  ~TPackageAnchor() { PackageUnmapping(Descriptor); }
  TPackageAnchor(const TPackageAnchor&) = delete;
  TPackageAnchor& operator=(const TPackageAnchor&) = delete;
  const TPackageDescriptor* Descriptor;
};

constexpr TPackageDescriptor MakePackageDescriptor(const char* Name, TPackageContents Contents) {
  return TPackageDescriptor{PackageFormatVersion, Name, Contents};
}
}  // namespace vcl_detail

// Members left out of the braces keep their defaults, which is intended, so
// the missing-initializer warning is silenced around the descriptor. The
// descriptor is not exported: an exported name may bind to another library's
// object (RTLD_GLOBAL interposes), and a second copy of a package must still
// present its own descriptor, so that the loader can refuse it.
#define VCL_PACKAGE(Name_, ...) VCL_PACKAGE_DESCRIPTOR_(Name_, __VA_ARGS__)
#define VCL_PACKAGE_DESCRIPTOR_(Name_, ...)                                                          \
  _Pragma("GCC diagnostic push") _Pragma(                                                            \
      "GCC diagnostic ignored \"-Wmissing-field-initializers\"") static constexpr TPackageDescriptor \
      RepChartPackageDescriptor_##Name_ =                                                            \
          vcl_detail::MakePackageDescriptor(#Name_, TPackageContents __VA_ARGS__);                   \
  _Pragma("GCC diagnostic pop") static const vcl_detail::TPackageAnchor                              \
      RepChartPackageAnchor_##Name_(&RepChartPackageDescriptor_##Name_)
