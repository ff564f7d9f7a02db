# The report engine: a label report of 100 to 10,000 pages to PDF.
repchart_bench(report DEPENDS quickreport PkgConfig::CAIRO PkgConfig::PANGO)
