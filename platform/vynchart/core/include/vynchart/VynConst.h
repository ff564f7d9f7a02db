// Texts and constants of the charting library that other packages read.
#pragma once

#include <string>

// The palette page on which report components that host a chart are placed.
extern const std::string tcQReport;

// The library's version as shown by its packages and the chart designer.
extern const std::string VynChartVersion;
