# A grouped order list with masks and expressions against the same list
# printed as plain fields, 100 to 10,000 pages.
repchart_bench(grouped DEPENDS quickreport PkgConfig::SQLITE3)
