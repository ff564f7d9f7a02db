# Form files: reading and writing a generated form of 10,000 and 20,000
# components, text and binary, in bytes per second.
repchart_bench(forms DEPENDS formsamples vcl)
