// Exporting a chart as a picture file: PNG (pixels), SVG and PDF (vector).
// Files are written whole or not at all (temporary file, then rename).
#pragma once

#include <filesystem>

#include "vcl/System.h"
#include "vynchart/VynChart.h"
#include "vynchartui/vynchartui_export.h"

VCL_ENUM(TVynExportFormat, std::uint8_t, efPNG, efSVG, efPDF)

// The format of a file name's extension (.png, .svg, .pdf, any case).
// EConvertError "Cannot export a chart as 'x.gif': use .png, .svg or .pdf".
VYNCHARTUI_EXPORT TVynExportFormat VynExportFormatOf(const std::filesystem::path& FileName);

// Renders Chart laid out in Width x Height pixels (at 96 per inch) into
// FileName. EInvalidOperation for a size below 1; file errors name the file.
VYNCHARTUI_EXPORT void VynExportChart(TCustomChart* Chart, const std::filesystem::path& FileName,
                                      int Width, int Height, TVynExportFormat Format);
// The same with the format taken from the file name.
VYNCHARTUI_EXPORT void VynExportChart(TCustomChart* Chart, const std::filesystem::path& FileName,
                                      int Width, int Height);
