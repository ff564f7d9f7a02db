# The database layer: iterating a million records through a dataset against
# a bare sqlite3_step loop over the same columns.
repchart_bench(dataset DEPENDS vcldb PkgConfig::SQLITE3)
