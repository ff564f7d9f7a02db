// The library's three packages: descriptors, requirements and the classes
// their units register for form streaming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Packages.h"
#include "vynchart/VynChart.h"

namespace {

// Requires is compared in order, so a row lists the packages just as the descriptor does.
struct TPackageCase {
  const char* Name;
  std::vector<std::string> Requires;
  std::vector<const char*> Classes;
};

class ChartPackages : public ::testing::TestWithParam<TPackageCase> {};

TEST_P(ChartPackages, DeclareTheirRequirementsAndRegisterTheirClasses) {
  TModuleHandle Module = FindPackage(GetParam().Name);
  // A null module ends the test here, before its descriptor is asked for.
  ASSERT_NE(Module, nullptr) << GetParam().Name << " is linked, so it is loaded";
  const TPackageDescriptor& D = GetPackageDescriptor(Module);
  EXPECT_EQ(D.Contents.Kind, pkRunTime);
  std::vector<std::string> Requires(D.Contents.Requires.begin(), D.Contents.Requires.end());
  EXPECT_EQ(Requires, GetParam().Requires);
  // Looks up each class by its streaming name. A class registered but not listed goes unnoticed,
  // and the empty list of vynchartui leaves just its kind and requirements to check.
  for (const char* Class : GetParam().Classes) EXPECT_NE(GetClass(Class), nullptr) << Class;
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, ChartPackages,
    ::testing::Values(TPackageCase{"vynchart",
                                   {"vcl"},
                                   {"TVynChart", "TVynBarSeries", "TVynLineSeries", "TVynAreaSeries",
                                    "TVynPointSeries", "TVynPieSeries", "TVynColorLineTool",
                                    "TVynAnnotationTool"}},
                      TPackageCase{"vynchartdb", {"vynchart", "vcldb", "vcl"}, {"TVynDBChart"}},
                      TPackageCase{"vynchartui", {"vynchartdb", "vynchart", "vcl"}, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
