// How the report engine turns numbers and dates into text. A small stand-in
// until the component library has the platform's formatting routines; every
// caller goes through these three.
#pragma once

#include <string>

namespace QRFormat {
// At most 15 significant digits, the exponent form (1E20) outside 1E-4..1E15.
std::string NumberText(double Value);
// '0' digits always shown, '#' digits shown when significant, '.' decimals,
// ',' thousands; other characters as they are; ';' sections positive;negative;zero.
std::string FormatFloat(const std::string& Mask, double Value);
// yyyy yy mm m dd d hh h nn n ss s; other characters as they are.
std::string FormatDateTime(const std::string& Pattern, double Value);
}  // namespace QRFormat
