#include "vynchart/VynConst.h"

const std::string tcQReport = "VynChart QReport";
const std::string VynChartVersion = "VynChart 8";
