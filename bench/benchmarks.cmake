# Benchmarks register themselves here: repchart_bench(name DEPENDS libs...)
