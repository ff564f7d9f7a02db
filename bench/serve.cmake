repchart_bench(serve DEPENDS PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
add_dependencies(bench_serve vynide example_databases)
