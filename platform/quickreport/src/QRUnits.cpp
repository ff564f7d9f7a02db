/*
 * Converts report lengths between units by way of inches, and prints them with a unit name.
 */
#include "quickreport/QRPrntr.h"

#include <cmath>

long double QRUnitsPerInch(TQRUnit Unit) {
  switch (Unit) {
    case MM: return 25.4L;
    case Inches: return 1.0L;
    case Pixels: return static_cast<long double>(QRScreenPixelsPerInch);
  }
  throw EInvalidOperation("Unknown report unit " + IntToStr(static_cast<int>(Unit)));
}

long double QRConvertUnits(long double Value, TQRUnit From, TQRUnit To) {
  if (From == To) return Value;
  return Value / QRUnitsPerInch(From) * QRUnitsPerInch(To);
}

std::string QRUnitsText(long double Value, TQRUnit Unit) {
  static const char* const Names[] = {"mm", "in", "px"};
  // Two decimals are kept at most, so 12.346 reads as 12.35; the enum's value picks the name.
  return FloatToStr(std::round(Value * 100) / 100) + " " + Names[static_cast<int>(Unit) % 3];
}
