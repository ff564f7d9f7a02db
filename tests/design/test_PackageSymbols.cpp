// What repchartide takes from repchart: the two classes (with the inner
// chart's type information), the host's GetChart and unit QrVyn's
// initialisation and finalisation; nothing else.
#include <cxxabi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// The dynamic symbols nm lists for Library with Options.
std::set<std::string> DynamicSymbols(const std::string& Library, const std::string& Options) {
  // The -D option reads the dynamic symbol table, the one the loader uses to bind one library to
  // another.
  const std::string Command = "nm -D " + Options + " '" + Library + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
  if (!Pipe) throw std::runtime_error("cannot run " + Command);
  std::string Out;
  char Buffer[4096];
  while (std::size_t N = fread(Buffer, 1, sizeof Buffer, Pipe.get())) Out.append(Buffer, N);
  std::set<std::string> Symbols;
  std::istringstream Lines(Out);
  for (std::string Line; std::getline(Lines, Line);) {
    auto Space = Line.find_last_of(' ');
    std::string Name = Space == std::string::npos ? Line : Line.substr(Space + 1);
    if (auto At = Name.find('@'); At != std::string::npos) Name.resize(At);
    if (!Name.empty()) Symbols.insert(Name);
  }
  return Symbols;
}

std::string Demangled(const std::string& Name) {
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> D(abi::__cxa_demangle(Name.c_str(), nullptr, nullptr,
                                                               &Status),
                                           std::free);
  // A name that does not demangle, such as that of a C function, comes back as it is.
  return Status == 0 && D ? std::string(D.get()) : Name;
}

bool MayCross(const std::string& Symbol) {
  for (const char* Prefix :
       {"TQRChart::", "TQRDBChart::", "typeinfo for TQRChart", "typeinfo for TQRDBChart",
        "typeinfo name for TQRChart", "typeinfo name for TQRDBChart", "vtable for TQRChart",
        "vtable for TQRDBChart", "QrVyn::Initialization()", "QrVyn::Finalization()"})
    if (Symbol.rfind(Prefix, 0) == 0) return true;
  return false;
}

TEST(PackageSymbols, RepChartIdeTakesOnlyTheHostsInterfaceFromRepChart) {
  const auto Wanted = DynamicSymbols(REPCHARTIDE_PACKAGE, "--undefined-only");
  const auto Offered = DynamicSymbols(REPCHART_PACKAGE, "--defined-only");
  // If nm failed, its output would be empty, nothing would cross and the loop below would pass
  // unseen.
  ASSERT_FALSE(Wanted.empty());
  ASSERT_FALSE(Offered.empty());
  std::set<std::string> Crossing;
  for (const std::string& S : Wanted)
    if (Offered.count(S)) Crossing.insert(Demangled(S));
  for (const std::string& S : Crossing) EXPECT_TRUE(MayCross(S)) << S << " crosses";
  // The loop sets the upper limit. This sets the lower one: these three must really be taken from
  // repchart.
  EXPECT_THAT(Crossing, ::testing::IsSupersetOf({"TQRChart::ClassInfo()", "TQRDBChart::ClassInfo()",
                                                 "TQRChart::GetChart()"}));
}

}  // namespace
