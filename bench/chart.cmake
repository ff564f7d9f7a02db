# The charting library: a 12-bar chart recorded into a metafile and replayed
# onto a PDF page, and rendered into a bitmap, each against a hand-written
# cairo and pango program that draws the same primitives.
repchart_bench(chart DEPENDS vynchart vcl PkgConfig::CAIRO PkgConfig::PANGO)
