# Drawing: metafile recording and replay against drawing directly.
repchart_bench(metafile DEPENDS vcl)
