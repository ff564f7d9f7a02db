// The report engine's run-time package.
#include "quickreport/QRBarcode.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QRDBImage.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Packages.h"

namespace {
constexpr const char* Requires[] = {"vcldb", "vcl"};
// QRPrntr has no initialization routine. The other units name theirs; QuickRpt's, for one,
// registers the report and band classes, so that a form stream can create them by name.
constexpr TPackageUnit Units[] = {
    {"QRPrntr", nullptr, nullptr},
    {"QuickRpt", &QuickRpt::Initialization, nullptr},
    {"QRCtrls", &QRCtrls::Initialization, nullptr},
    {"QRDBImage", &QRDBImage::Initialization, nullptr},
    {"QRBarcode", &QRBarcode::Initialization, nullptr},
};
}  // namespace

// Requires and Units have static storage, so the description can point at them for the whole run.
VCL_PACKAGE(quickreport,
            {
                .Kind = pkRunTime,
                .Description = "Report engine: reports, bands, printables, printing to PDF and PNG",
                .Version = "1.0.0.0",
                .Requires = Requires,
                .Units = Units,
            });
