// The package loader: maps packages once, initialises their units in
// dependency order, and unloads them with everything they registered.
#include "vcl/Packages.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

enum class TPackageState : std::uint8_t {
  Mapped,       // in memory, units not initialised
  Loading,      // requirements being loaded, units being initialised
  Initialized,  // units initialised; the package is usable
};

struct TPackage {
  const TPackageDescriptor* Descriptor = nullptr;
  std::string Name;
  fs::path File;
  TPackageState State = TPackageState::Mapped;
  bool Linked = false;              // mapped by the dynamic loader, not by LoadPackage
  void* Handle = nullptr;           // our dlopen handle while loaded through LoadPackage
  int UseCount = 0;                 // LoadPackage calls, requiring packages, the program's link
  int Loads = 0;                    // LoadPackage calls not yet matched by UnloadPackage
  int InitializedUnits = 0;         // units whose initialisation has run
  std::vector<TPackage*> Required;  // the uses this package holds on others
};

struct THook {
  int Id = 0;
  TModuleHandle Owner = nullptr;
  TModuleUnloadHook Function;
};

struct TLoader {
  std::recursive_mutex Lock;
  std::vector<std::unique_ptr<TPackage>> Packages;
  std::vector<TPackage*> InitOrder;
  // Descriptors of libraries mapped but refused: a layout this loader cannot
  // read, or a second copy of a package known already.
  std::vector<const TPackageDescriptor*> Rejected;
  int LoadDepth = 0;  // > 0 while LoadPackage maps a library
  std::optional<std::vector<fs::path>> SearchPath;
  std::vector<THook> Hooks;
  int NextHookId = 1;
};

// Lives until the process ends (never destroyed), so anchors that run at exit
// still find it.
TLoader& Loader() {
  static TLoader* Instance = new TLoader;
  return *Instance;
}

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

TPackage* ByName(std::string_view Name) {
  for (auto& P : Loader().Packages)
    if (SameText(P->Name, Name)) return P.get();
  return nullptr;
}

TPackage* ByDescriptor(const TPackageDescriptor* D) {
  for (auto& P : Loader().Packages)
    if (P->Descriptor == D) return P.get();
  return nullptr;
}

TPackage* ByHandle(TModuleHandle Module) {
  for (auto& P : Loader().Packages)
    if (P.get() == Module && P->State == TPackageState::Initialized) return P.get();
  return nullptr;
}

TPackage& CheckedPackage(TModuleHandle Module) {
  TPackage* P = ByHandle(Module);
  if (!P) throw EPackageError("Invalid package handle: not a loaded package");
  return *P;
}

fs::path FileOfAddress(const void* Address) {
  Dl_info Info{};
  if (dladdr(Address, &Info) == 0 || !Info.dli_fname) return {};
  std::error_code Ec;
  fs::path Canonical = fs::weakly_canonical(Info.dli_fname, Ec);
  return Ec ? fs::path(Info.dli_fname) : Canonical;
}

bool SameFile(const fs::path& A, const fs::path& B) {
  std::error_code Ec;
  return !A.empty() && !B.empty() && fs::equivalent(A, B, Ec);
}

// "librepchart.so.1.0.0" -> "repchart"
std::string PackageNameOfFile(const fs::path& File) {
  std::string Base = File.filename().string();
  if (Base.rfind("lib", 0) == 0) Base.erase(0, 3);
  if (auto Pos = Base.find(".so"); Pos != std::string::npos) Base.erase(Pos);
  return Base;
}

std::vector<fs::path> EnvironmentSearchPath() {
  std::vector<fs::path> Dirs;
  const char* Value = std::getenv("REPCHART_PACKAGE_PATH");
  if (!Value) return Dirs;
  std::string_view Rest(Value);
  while (!Rest.empty()) {
    auto Colon = Rest.find(':');
    std::string_view Dir = Rest.substr(0, Colon);
    if (!Dir.empty()) Dirs.emplace_back(std::string(Dir));
    if (Colon == std::string_view::npos) break;
    Rest.remove_prefix(Colon + 1);
  }
  return Dirs;
}

std::vector<fs::path> CurrentSearchPath() {
  TLoader& L = Loader();
  return L.SearchPath ? *L.SearchPath : EnvironmentSearchPath();
}

// Where to look for lib<Name>.so, in order; found files first.
std::optional<fs::path> LocatePackage(const std::string& Name, const fs::path& RequirerDir,
                                      std::string& Searched) {
  std::vector<fs::path> Dirs;
  if (!RequirerDir.empty()) Dirs.push_back(RequirerDir);
  for (auto& D : CurrentSearchPath()) Dirs.push_back(D);
  // Packages are installed side by side, so the vcl library's own folder
  // holds the others.
  fs::path Own = FileOfAddress(reinterpret_cast<const void*>(&LoadPackage)).parent_path();
  if (!Own.empty()) Dirs.push_back(Own);
  const std::string FileName = "lib" + Name + ".so";
  for (auto& D : Dirs) {
    if (!Searched.empty()) Searched += ", ";
    Searched += D.string();
    std::error_code Ec;
    fs::path Candidate = D / FileName;
    if (fs::is_regular_file(Candidate, Ec)) return Candidate;
  }
  return std::nullopt;
}

// Drops what a package registered: its classes, and through the hooks the
// entries of the other registries; then the hooks the package itself added.
void DropRegistrations(TPackage& P) {
  TLoader& L = Loader();
  UnRegisterModuleClasses(&P);
  // A hook may add or remove hooks; call a copy.
  std::vector<THook> Hooks = L.Hooks;
  for (auto& H : Hooks) {
    try {
      H.Function(&P);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "package %s: an unload hook failed: %s\n", P.Name.c_str(), E.what());
    }
  }
  std::erase_if(L.Hooks, [&](const THook& H) { return H.Owner == &P; });
}

// Finalises the initialised units in reverse. Returns the first failure's
// message, empty when all went well; every unit is finalised regardless.
std::string FinalizeUnits(TPackage& P) {
  std::string Failure;
  TModuleHandle Previous = CurrentRegisteringModule();
  SetCurrentRegisteringModule(&P);
  const auto& Units = P.Descriptor->Contents.Units;
  for (int I = P.InitializedUnits - 1; I >= 0; --I) {
    const TPackageUnit& U = Units.Items[I];
    if (!U.Finalization) continue;
    std::string Error;
    try {
      U.Finalization();
    } catch (const std::exception& E) {
      Error = E.what();
    } catch (...) {
      Error = "an exception that is not an Exception";
    }
    if (!Error.empty() && Failure.empty())
      Failure = "finalisation of unit " + Quoted(U.Name ? U.Name : "?") + " failed: " + Error;
  }
  P.InitializedUnits = 0;
  SetCurrentRegisteringModule(Previous);
  return Failure;
}

// Initialises the units in order. When one fails, the ones before it are
// finalised and what they registered is dropped before the error leaves.
void InitializeUnits(TPackage& P) {
  TModuleHandle Previous = CurrentRegisteringModule();
  SetCurrentRegisteringModule(&P);
  const auto& Units = P.Descriptor->Contents.Units;
  for (std::uint32_t I = 0; I < Units.Count; ++I) {
    const TPackageUnit& U = Units.Items[I];
    std::string Failure;
    try {
      if (U.Initialization) U.Initialization();
    } catch (const std::exception& E) {
      Failure = E.what();
    } catch (...) {
      Failure = "an exception that is not an Exception";
    }
    if (!Failure.empty()) {
      SetCurrentRegisteringModule(Previous);
      FinalizeUnits(P);
      DropRegistrations(P);
      throw EPackageError("Cannot load package " + Quoted(P.Name) + ": initialisation of unit " +
                          Quoted(U.Name ? U.Name : "?") + " failed: " + Failure);
    }
    ++P.InitializedUnits;
  }
  SetCurrentRegisteringModule(Previous);
}

void ReleasePackage(TPackage* P);

void ReleaseRequirements(std::vector<TPackage*> Required) {
  for (auto It = Required.rbegin(); It != Required.rend(); ++It) {
    try {
      ReleasePackage(*It);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s\n", E.what());
    }
  }
}

// Counts one use back; the last use finalises, drops the registrations,
// unmaps and releases the requirements. The record may be gone afterwards.
void ReleasePackage(TPackage* P) {
  if (--P->UseCount > 0) return;
  std::string Failure = FinalizeUnits(*P);
  DropRegistrations(*P);
  std::erase(Loader().InitOrder, P);
  P->State = TPackageState::Mapped;
  const std::string Name = P->Name;
  std::vector<TPackage*> Required = std::move(P->Required);
  P->Required.clear();
  void* Handle = std::exchange(P->Handle, nullptr);
  // Unmapping runs the package's anchor, which forgets the record.
  if (Handle) dlclose(Handle);
  ReleaseRequirements(std::move(Required));
  if (!Failure.empty())
    throw EPackageError("Package " + Quoted(Name) + " was unloaded, but " + Failure);
}

// Explains why a library that was mapped is not a package we can use.
std::string RejectionOf(const fs::path& File, const std::string& Name) {
  for (const TPackageDescriptor* D : Loader().Rejected) {
    if (!SameFile(FileOfAddress(D), File)) continue;
    if (D->FormatVersion != PackageFormatVersion)
      return "Cannot load package " + Quoted(Name) + " from " + Quoted(File.string()) +
             ": its descriptor has format version " + std::to_string(D->FormatVersion) +
             ", this loader reads version " + std::to_string(PackageFormatVersion);
    TPackage* Known = D->Name ? ByName(D->Name) : nullptr;
    return "Cannot load package " + Quoted(Name) + " from " + Quoted(File.string()) +
           ": a package of that name is loaded already" +
           (Known ? " from " + Quoted(Known->File.string()) : std::string());
  }
  return "Cannot load package " + Quoted(Name) + ": " + Quoted(File.string()) +
         " is not a package (it declares no package descriptor)";
}

TPackage* LoadPackageFrom(const std::string& Request, const fs::path& RequirerDir);

// Loads the requirements and initialises the units of a package that is
// mapped and held by our handle. On failure everything is undone.
void CompleteLoad(TPackage& P) {
  P.State = TPackageState::Loading;
  const fs::path Dir = P.File.parent_path();
  try {
    for (const char* Requirement : P.Descriptor->Contents.Requires) {
      try {
        P.Required.push_back(LoadPackageFrom(Requirement, Dir));
      } catch (const EPackageError& E) {
        throw EPackageError("Cannot load package " + Quoted(P.Name) + ": its required package " +
                            Quoted(Requirement) + " cannot be loaded: " + E.Message());
      }
    }
    InitializeUnits(P);
  } catch (...) {
    std::vector<TPackage*> Required = std::move(P.Required);
    P.Required.clear();
    P.State = TPackageState::Mapped;
    void* Handle = std::exchange(P.Handle, nullptr);
    if (Handle) dlclose(Handle);
    ReleaseRequirements(std::move(Required));
    throw;
  }
  P.State = TPackageState::Initialized;
  P.UseCount = 1;
  Loader().InitOrder.push_back(&P);
}

void* OpenLibrary(const std::string& FileOrName, std::string& Error) {
  TLoader& L = Loader();
  ++L.LoadDepth;
  void* Handle = dlopen(FileOrName.c_str(), RTLD_NOW | RTLD_GLOBAL);
  --L.LoadDepth;
  if (!Handle) {
    const char* Message = dlerror();
    Error = Message ? Message : "unknown error";
  }
  return Handle;
}

// The file a dlopen handle mapped.
fs::path FileOfHandle(void* Handle) {
  link_map* Map = nullptr;
  if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || !Map || !Map->l_name) return {};
  std::error_code Ec;
  fs::path Canonical = fs::weakly_canonical(Map->l_name, Ec);
  return Ec ? fs::path(Map->l_name) : Canonical;
}

// Loads a package by name or path for a requirer in RequirerDir (empty for a
// direct call) and returns it with one more use.
TPackage* LoadPackageFrom(const std::string& Request, const fs::path& RequirerDir) {
  const bool IsPath = Request.find('/') != std::string::npos;
  const std::string Name = IsPath ? PackageNameOfFile(Request) : Request;
  if (Name.empty() || (!IsPath && !IsValidIdent(Name)))
    throw EPackageError("Invalid package name " + Quoted(Request));

  TPackage* Known = ByName(Name);
  if (Known && Known->State == TPackageState::Loading)
    throw EPackageError("Cannot load package " + Quoted(Name) +
                        ": it requires itself through its requirements");
  if (Known && Known->State == TPackageState::Initialized &&
      (!IsPath || SameFile(Known->File, Request))) {
    ++Known->UseCount;
    return Known;
  }

  fs::path File;
  std::string Searched;
  if (IsPath) {
    std::error_code Ec;
    if (!fs::is_regular_file(Request, Ec))
      throw EPackageError("Package " + Quoted(Name) + " not found: " + Quoted(Request) +
                          " does not exist");
    File = fs::absolute(Request, Ec);
  } else if (Known) {
    File = Known->File;  // mapped already, by a library that links it
  } else if (auto Found = LocatePackage(Name, RequirerDir, Searched)) {
    File = *Found;
  }

  // Without a file of our own search, the dynamic loader's search is the last.
  const std::string Target = File.empty() ? "lib" + Name + ".so" : File.string();
  std::string Error;
  void* Handle = OpenLibrary(Target, Error);
  if (!Handle && File.empty())
    throw EPackageError("Package " + Quoted(Name) + " not found (looked for " + Target + " in " +
                        (Searched.empty() ? std::string("no directory") : Searched) +
                        " and the system's library path)");
  if (!Handle)
    throw EPackageError("Cannot load package " + Quoted(Name) + " from " + Quoted(Target) + ": " +
                        Error);
  if (File.empty()) File = FileOfHandle(Handle);

  TPackage* P = ByName(Name);
  if (!P || !SameFile(P->File, File)) {
    std::string Why = RejectionOf(File, Name);
    dlclose(Handle);
    throw EPackageError(Why);
  }
  if (P->State == TPackageState::Initialized) {  // the same file under another path
    dlclose(Handle);
    ++P->UseCount;
    return P;
  }
  P->Handle = Handle;
  CompleteLoad(*P);
  return P;
}

// A package the dynamic loader mapped on its own: linked into the program or
// opened by a plain dlopen. Its requirements are normally linked too and so
// initialised already; one that is not is loaded as LoadPackage would.
void InitializeLinked(TPackage& P) {
  P.Linked = true;
  P.State = TPackageState::Loading;
  const fs::path Dir = P.File.parent_path();
  for (const char* Requirement : P.Descriptor->Contents.Requires) {
    try {
      P.Required.push_back(LoadPackageFrom(Requirement, Dir));
    } catch (const EPackageError& E) {
      throw EPackageError("Cannot initialise package " + Quoted(P.Name) + ": its required package " +
                          Quoted(Requirement) + " cannot be loaded: " + E.Message());
    }
  }
  InitializeUnits(P);
  P.State = TPackageState::Initialized;
  P.UseCount = 1;  // the program's own use, never given back
  Loader().InitOrder.push_back(&P);
}

}  // namespace

// ---------------------------------------------------------------------------

namespace vcl_detail {

void PackageMapped(const TPackageDescriptor* D) noexcept {
  TLoader& L = Loader();
  std::lock_guard Guard(L.Lock);
  if (D->FormatVersion != PackageFormatVersion || !D->Name || ByName(D->Name)) {
    L.Rejected.push_back(D);
    return;
  }
  auto Owned = std::make_unique<TPackage>();
  TPackage& P = *Owned;
  P.Descriptor = D;
  P.Name = D->Name;
  P.File = FileOfAddress(D);
  L.Packages.push_back(std::move(Owned));
  if (L.LoadDepth > 0) return;  // LoadPackage initialises it once mapped
  try {
    InitializeLinked(P);
  } catch (const std::exception& E) {
    // Like a missing shared library: the program cannot start without it.
    std::fprintf(stderr, "%s\n", E.what());
    std::_Exit(127);
  }
}

void PackageUnmapping(const TPackageDescriptor* D) noexcept {
  TLoader& L = Loader();
  std::lock_guard Guard(L.Lock);
  std::erase(L.Rejected, D);
  TPackage* P = ByDescriptor(D);
  if (!P) return;
  if (P->State == TPackageState::Initialized && P->Handle) {
    // Unmapped while LoadPackage still holds it: only the end of the program
    // does that. The libraries' statics are being destroyed in an order the
    // loader does not control, so the package's code must not run: what its
    // finalisation or the unload hooks would touch may be gone already.
    std::erase(L.InitOrder, P);
  } else if (P->State == TPackageState::Initialized) {
    // Unmapped without UnloadPackage: the program ends, or someone closed a
    // package they opened with a plain dlopen.
    std::string Failure = FinalizeUnits(*P);
    if (!Failure.empty()) std::fprintf(stderr, "package %s: %s\n", P->Name.c_str(), Failure.c_str());
    DropRegistrations(*P);
    std::erase(L.InitOrder, P);
  }
  std::erase_if(L.Packages, [P](const std::unique_ptr<TPackage>& Q) { return Q.get() == P; });
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------

TModuleHandle LoadPackage(const std::string& Name) {
  std::lock_guard Guard(Loader().Lock);
  TPackage* P = LoadPackageFrom(Name, {});
  ++P->Loads;
  return P;
}

// Only what LoadPackage loaded can be unloaded: the use a requiring package
// or the program's link holds is given back by them, never by this call.
void UnloadPackage(TModuleHandle Module) {
  std::lock_guard Guard(Loader().Lock);
  TPackage& P = CheckedPackage(Module);
  if (P.Loads == 0 && P.Linked)
    throw EPackageError("Package " + Quoted(P.Name) +
                        " is linked into the program and stays loaded until it ends");
  if (P.Loads == 0)
    throw EPackageError("Package " + Quoted(P.Name) +
                        " was not loaded by LoadPackage; the packages that require it hold it");
  --P.Loads;
  ReleasePackage(&P);
}

TModuleHandle FindPackage(std::string_view Name) {
  std::lock_guard Guard(Loader().Lock);
  TPackage* P = ByName(Name);
  return P && P->State == TPackageState::Initialized ? P : nullptr;
}

std::vector<TModuleHandle> LoadedPackages() {
  std::lock_guard Guard(Loader().Lock);
  return {Loader().InitOrder.begin(), Loader().InitOrder.end()};
}

const TPackageDescriptor& GetPackageDescriptor(TModuleHandle Module) {
  std::lock_guard Guard(Loader().Lock);
  return *CheckedPackage(Module).Descriptor;
}

std::filesystem::path GetPackageFileName(TModuleHandle Module) {
  std::lock_guard Guard(Loader().Lock);
  return CheckedPackage(Module).File;
}

TPackageProcedure FindPackageRegistration(TModuleHandle Module, std::string_view QualifiedName) {
  std::lock_guard Guard(Loader().Lock);
  for (const TPackageRegistration& R : CheckedPackage(Module).Descriptor->Contents.Registrations)
    if (R.QualifiedName && SameText(R.QualifiedName, QualifiedName)) return R.Procedure;
  return nullptr;
}

void SetPackageSearchPath(std::vector<std::filesystem::path> Directories) {
  std::lock_guard Guard(Loader().Lock);
  Loader().SearchPath = std::move(Directories);
}

void ResetPackageSearchPath() {
  std::lock_guard Guard(Loader().Lock);
  Loader().SearchPath.reset();
}

std::vector<std::filesystem::path> PackageSearchPath() {
  std::lock_guard Guard(Loader().Lock);
  return CurrentSearchPath();
}

const TPackageResource* FindResource(TModuleHandle Module, std::uint16_t Type, std::string_view Name,
                                     std::uint16_t Language) {
  std::lock_guard Guard(Loader().Lock);
  const TPackageResource* Neutral = nullptr;
  for (const TPackageResource& R : CheckedPackage(Module).Descriptor->Contents.Resources) {
    if (R.Type != Type || !R.Name || !SameText(R.Name, Name)) continue;
    if (Language == LANG_NEUTRAL || R.Language == Language) return &R;
    if (R.Language == LANG_NEUTRAL && !Neutral) Neutral = &R;
  }
  return Neutral;
}

int AddModuleUnloadHook(TModuleUnloadHook Hook) {
  TLoader& L = Loader();
  std::lock_guard Guard(L.Lock);
  // A hook added during a package's initialisation lives in that package.
  TModuleHandle Owner = nullptr;
  for (auto& P : L.Packages)
    if (P.get() == CurrentRegisteringModule()) Owner = P.get();
  L.Hooks.push_back({L.NextHookId, Owner, std::move(Hook)});
  return L.NextHookId++;
}

void RemoveModuleUnloadHook(int Id) {
  TLoader& L = Loader();
  std::lock_guard Guard(L.Lock);
  std::erase_if(L.Hooks, [Id](const THook& H) { return H.Id == Id; });
}
