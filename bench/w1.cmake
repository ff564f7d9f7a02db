# W1, four bar charts a page, printed by the report path of vynreport against
# a hand-written cairo + pango floor; it reads the example form and database.
repchart_bench(w1 DEPENDS vynreport_job)
target_include_directories(bench_w1 PRIVATE ${CMAKE_SOURCE_DIR}/tools/vynreport)
target_link_libraries(bench_w1 PRIVATE PkgConfig::CAIRO PkgConfig::PANGO)
add_dependencies(bench_w1 example_database_w1)
