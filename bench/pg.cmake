# PostgreSQL datasets on a throw-away server (tests/common/PgServer.h):
# iterating a million records through TPgQuery against a plain libpq loop,
# and peak memory at 10 million records against 100,000.
repchart_bench(pg DEPENDS vcldbpg vcldb PkgConfig::LIBPQ)
target_include_directories(bench_pg PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
