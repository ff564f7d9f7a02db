# W1 printed by the built vynreport with --jobs 1 and 8, and one worker's
# memory; it runs the program, so it depends on it and the W1 database.
repchart_bench(jobs)
add_dependencies(bench_jobs vynreport example_database_w1)
