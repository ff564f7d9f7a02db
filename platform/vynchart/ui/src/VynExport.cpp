/*
 * Renders a chart into a picture in memory and saves that: a bitmap for PNG, a metafile for SVG
 * and PDF. The shorter overload derives the format from the file name and hands over to the longer
 * one. That one checks chart, size and name before it renders, so a refused call never reaches the
 * saving.
 */
#include "vynchartui/VynExport.h"

#include <memory>

#include "vcl/Graphics.h"

TVynExportFormat VynExportFormatOf(const std::filesystem::path& FileName) {
  // The extension keeps its dot: Sales.PNG gives .png, while a name without an extension gives an
  // empty text and ends at the throw.
  const std::string Ext = LowerCase(FileName.extension().string());
  if (Ext == ".png") return efPNG;
  if (Ext == ".svg") return efSVG;
  if (Ext == ".pdf") return efPDF;
  throw EConvertError("Cannot export a chart as '" + FileName.filename().string() +
                      "': use .png, .svg or .pdf");
}

void VynExportChart(TCustomChart* Chart, const std::filesystem::path& FileName, int Width, int Height,
                    TVynExportFormat Format) {
  if (!Chart) throw EInvalidOperation("No chart to export to '" + FileName.string() + "'");
  if (Width < 1 || Height < 1)
    throw EInvalidOperation("Cannot export a chart of " + IntToStr(Width) + " x " + IntToStr(Height) +
                            " pixels to '" + FileName.string() + "'");
  const TRect R = Rect(0, 0, Width, Height);
  // The saving calls pick the file format from the extension, so the file
  // keeps its own name and the extension is checked against the format.
  if (VynExportFormatOf(FileName) != Format)
    throw EConvertError("The file name '" + FileName.filename().string() +
                        "' does not match the export format");
  if (Format == efPNG) {
    TOwned<TBitmap> Picture(Chart->VynCreateBitmap(clWhite, R, pf24bit));
    Picture->SaveToFile(FileName);
  } else {
    TOwned<TMetafile> Picture(Chart->VynCreateMetafile(true, R));
    Picture->SaveToFile(FileName);
  }
}

void VynExportChart(TCustomChart* Chart, const std::filesystem::path& FileName, int Width,
                    int Height) {
  // The format is worked out before the call, so a null chart with x.gif raises EConvertError, not
  // EInvalidOperation.
  VynExportChart(Chart, FileName, Width, Height, VynExportFormatOf(FileName));
}
