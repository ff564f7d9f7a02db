// Texts and constants of the charting library that other packages read.
#pragma once

#include <string>

// The palette page on which report components that host a chart are placed.
// A variable, as on the platform: a translation may set another text before
// the design packages register.
extern std::string tcQReport;

// The library's version as shown by its packages and the chart designer.
extern const std::string VynChartVersion;
