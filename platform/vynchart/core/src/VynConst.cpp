/*
 * Holds two library-wide strings: tcQReport can be reassigned at run time, VynChartVersion cannot.
 */
#include "vynchart/VynConst.h"

std::string tcQReport = "VynChart QReport";
const std::string VynChartVersion = "VynChart 8";
