repchart_bench(chart_report DEPENDS repchart)
if(TARGET bench_chart_report)
  target_link_libraries(bench_chart_report PRIVATE PkgConfig::SQLITE3 PkgConfig::CAIRO PkgConfig::PANGO)
endif()
