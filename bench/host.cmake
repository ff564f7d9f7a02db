repchart_bench(host DEPENDS repchart)
