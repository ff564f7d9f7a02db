// The design-time package repchartide.
#include "PaletteBitmap.h"
#include "repchartide/VynQRVynReg.h"
#include "vcl/Packages.h"

namespace {
// The names of the packages this one needs, as plain text that must match their names exactly.
constexpr const char* Requires[] = {"vynchartdesign", "vynchartdb", "repchart", "vcl"};
constexpr TPackageUnit Units[] = {{"VynQRVynReg", nullptr, nullptr}};
// The text and the function address are paired by hand; the compiler checks only the address, so
// renaming Register means changing the string too.
constexpr TPackageRegistration Registrations[] = {{"VynQRVynReg.Register", &VynQRVynReg::Register}};
// The image of the host's palette button, found by the class name in capitals.
constexpr std::uint16_t LangEnglishUS = 1033;
// The image has static storage, so the pointer stays valid. Its 392 bytes are 40 of header, 64 of
// palette and 288 of pixels.
constexpr TPackageResource Resources[] = {
    {RT_BITMAP, "TQRCHART", LangEnglishUS, PaletteBitmap::Bytes.data(), PaletteBitmap::Bytes.size()}};
}  // namespace

VCL_PACKAGE(repchartide, {
                             .Kind = pkDesignTime,
                             .Description = "VynChart 8 for QuickReport 5",
                             .Version = "1.0.0.0",
                             .Requires = Requires,
                             .Units = Units,
                             .Registrations = Registrations,
                             .Resources = Resources,
                         });
