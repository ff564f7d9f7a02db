# The component model: freeing a form of 1,000 to 100,000 child controls and
# as many components watching one, time per component.
repchart_bench(components DEPENDS vcl)
