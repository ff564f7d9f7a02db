#!/bin/sh
# install_test.sh BUILD OUTSIDE SCRATCH CMAKE GENERATOR MAKE CXX CXXFLAGS LDFLAGS
#
# Installs BUILD into SCRATCH/prefix, then, using nothing of BUILD or the
# source tree but the outside project:
#  - configures and builds OUTSIDE with find_package(RepChart) and runs it on
#    the installed example report and sales.db;
#  - builds the same program with pkg-config's flags and runs it too, and
#    compiles every installed header;
#  - runs the installed vynide, which loads repchartide from the installed
#    package folder, and the installed vynreport.
set -eu
build=$1 outside=$2 scratch=$3 cmake=$4 generator=$5 make=$6 cxx=$7 cxxflags=$8 ldflags=$9

fail() { echo "install_test: $*" >&2; exit 1; }

# The installed tree must stand on its own: no package path into the build.
unset REPCHART_PACKAGE_PATH LD_LIBRARY_PATH

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log"; fail "cmake --install failed"; }

examples=$prefix/share/repchart/examples
for f in include/vcl/System.h include/repchart/QrVyn.h lib/librepchart.so lib/librepchart.so.1 \
         lib/libvcl.so lib/librepchartide.so lib/cmake/RepChart/RepChartConfig.cmake \
         lib/cmake/RepChart/RepChartConfigVersion.cmake lib/pkgconfig/repchart.pc \
         bin/vynreport bin/vynide bin/vynform \
         share/repchart/examples/reports/sales_charts.dfm share/repchart/examples/sales.db; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# Versioned sonames, and run paths that stay inside the installed tree: a
# program or library that still pointed into the build would pass the runs
# below with the build's libraries.
soname=$(readelf -d "$prefix/lib/librepchart.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = librepchart.so.1 ] || fail "librepchart.so has soname '$soname', expected librepchart.so.1"
for f in "$prefix"/bin/* "$prefix"/lib/lib*.so.*.*.*; do
  if readelf -d "$f" | grep -E '(RPATH|RUNPATH)' | grep -qF "$build"; then
    fail "$f still finds its libraries in the build tree: $(readelf -d "$f" | grep -E 'R(UN)?PATH')"
  fi
done
[ "$(readelf -d "$prefix/bin/vynreport" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')" = '$ORIGIN/../lib' ] ||
  fail "bin/vynreport does not find its libraries relative to itself"

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
# Every way of printing the report gives the pages the first one gave.
expected=
expect_pages() {
  n=$(pages "$1")
  [ -n "$n" ] && [ "$n" -gt 0 ] || fail "$1: pdfinfo finds no pages ('$n')"
  [ -z "$expected" ] || [ "$n" = "$expected" ] || fail "$1: $n pages, expected $expected"
  expected=$n
}

# 1. find_package(RepChart) and RepChart::repchart.
"$cmake" -S "$outside" -B "$scratch/outside" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log"; fail "the outside project does not configure"; }
"$cmake" --build "$scratch/outside" -j 4 >"$scratch/build.log" 2>&1 || {
  cat "$scratch/build.log"; fail "the outside project does not build"; }
said=$("$scratch/outside/outside" "$examples/reports/sales_charts.dfm" "$examples/sales.db" "$scratch/cmake.pdf")
echo "$said"
expected=$(echo "$said" | sed -n 's/.*: \([0-9]*\) pages$/\1/p')
expect_pages "$scratch/cmake.pdf"
pdftotext "$scratch/cmake.pdf" - | grep -q "Regional Sales 2024" || fail "cmake.pdf lacks the report title"

# 2. pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pkg-config --exists repchart || fail "pkg-config does not find repchart"
flags=$(pkg-config --cflags --libs repchart)
case $flags in
  *-lrepchart*-lvcl*) ;;
  *) fail "pkg-config --libs repchart: '$flags'" ;;
esac
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 $cxxflags "$outside/main.cpp" -o "$scratch/outside-pc" $flags $ldflags \
  -Wl,-rpath,"$prefix/lib" || fail "the outside program does not build with pkg-config's flags"
"$scratch/outside-pc" "$examples/reports/sales_charts.dfm" "$examples/sales.db" "$scratch/pc.pdf"
expect_pages "$scratch/pc.pdf"

# Every installed header, all in one unit: each finds what it includes
# inside the installed tree, and none warns under the project's own warnings.
(cd "$prefix/include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') \
  >"$scratch/all_headers.cpp"
# shellcheck disable=SC2086
"$cxx" -std=c++20 $cxxflags -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror -fsyntax-only $(pkg-config --cflags repchart) "$scratch/all_headers.cpp" ||
  fail "the installed headers do not compile on their own"

# 3. The installed tools: vynide loads the design package by name from the
# package folder (beside libvcl); vynreport prints the report where it lies,
# its '../sales.db' resolving inside the installed examples.
"$prefix/bin/vynide" palette >"$scratch/palette.txt" || fail "installed vynide palette failed"
grep -q "TQRChart  (repchartide" "$scratch/palette.txt" || {
  cat "$scratch/palette.txt"; fail "installed vynide shows no TQRChart of repchartide"; }
"$prefix/bin/vynreport" print "$examples/reports/sales_charts.dfm" -q -o "$scratch/tool.pdf" ||
  fail "installed vynreport failed"
expect_pages "$scratch/tool.pdf"
# A PostgreSQL twin loads the installed vcldbpg by itself: with no server
# where it points, the connection's own message comes back.
said=$("$prefix/bin/vynreport" print "$examples/reports/pg/sales_charts.dfm" -q -o "$scratch/pg.pdf" \
  --connection "Connection=host=$scratch/no-server dbname=sales" 2>&1) &&
  fail "installed vynreport printed without a server"
case "$said" in *"Connection: cannot connect"*) ;; *) fail "installed vynreport on PostgreSQL said: $said" ;; esac

echo "install_test: ok ($prefix)"
