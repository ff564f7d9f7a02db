repchart_bench(chart_report DEPENDS repchart)
target_link_libraries(bench_chart_report PRIVATE PkgConfig::SQLITE3 PkgConfig::CAIRO PkgConfig::PANGO)
