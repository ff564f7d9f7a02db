/*
 * Defines the class information of TTestOwner, which publishes no properties.
 */
#include "ChartTestUtil.h"

VCL_IMPLEMENT_CLASS(TTestOwner) {}
