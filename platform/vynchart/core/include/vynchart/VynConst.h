// Texts and constants of the charting library that other packages read.
#pragma once

#include <string>

#include "vynchart/vynchart_export.h"

// The palette page on which report components that host a chart are placed.
// A variable, as on the platform: a translation may set another text before
// the design packages register.
extern VYNCHART_EXPORT std::string tcQReport;

// The library's version as shown by its packages and the chart designer.
extern VYNCHART_EXPORT const std::string VynChartVersion;
