#!/usr/bin/env bash
# Builds and checks the project on a Debian machine.
#
#   ./build.sh          install what is missing, build release, run the main job
#   ./build.sh test     build dev and asan, run every test of both
#   ./build.sh bench    build release, run every benchmark, compare with the bars
#   ./build.sh fuzz     build the fuzz targets, run each FUZZ_SECONDS (default 600)
#   ./build.sh format   lay out every C++ source as .clang-format says
#
# `test` also fails listing every source that `format` would change
# (REPCHART_FORMAT_CHECK=0 skips that check).
#
# Every mode first installs the Debian packages the build needs, calling
# apt-get only when one is missing.
set -euo pipefail

cd "$(dirname "$(readlink -f "$0")")"
ROOT=$PWD
JOBS=$(nproc)

# The Debian packages of the build (design.md, Dependencies), plus python3
# for the benchmark bar report. The fonts give every script a report may hold
# its glyphs (fontconfig falls back to them per character): DejaVu for Latin,
# Greek, Cyrillic, Arabic and Hebrew; WenQuanYi Micro Hei for Chinese,
# Japanese and Korean (5 MB, where Noto CJK takes 90); Loma for Thai; Lohit
# for Devanagari. examples/deploy/Containerfile installs the same fonts.
PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcairo2-dev libpango1.0-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-tlwg-loma-otf fonts-lohit-deva
  libsqlite3-dev libcli11-dev libfmt-dev
  postgresql-15 libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils clang-14 libclang-rt-14-dev clang-format-14
  python3 python3-yaml
  libzint-dev zbar-tools libqpdf-dev qpdf libjpeg62-turbo-dev
  libcpp-httplib-dev nlohmann-json3-dev libpng-dev
  chromium chromium-driver python3-selenium
)

say() { printf '==> %s\n' "$*"; }
die() { printf 'build.sh: %s\n' "$*" >&2; exit 1; }

install_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  say "installing ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "not root and no sudo: install ${missing[*]} by hand"
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build PRESET: configures once, then builds with all cores.
configure_and_build() {
  local preset=$1
  say "configuring and building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# ---------------------------------------------------------------------------
# The main job: what a user of the project runs. It prints the bundled sales
# report, with a chart per region and a pie of all regions, and the order
# list with its totals and weekly revenue, in the environment's locale and
# in German, from the example database that the build makes.
main_job() {
  local db=$ROOT/build/release/examples/sales.db
  run_tool vynreport print examples/reports/sales_charts.dfm --db "$db" -o out/sales.pdf
  say "wrote out/sales.pdf"
  run_tool vynreport print examples/reports/sales_orders.dfm --db "$db" -o out/sales_orders.pdf
  say "wrote out/sales_orders.pdf"
  run_tool vynreport print examples/reports/sales_orders.dfm --db "$db" --locale de_DE \
    -o out/sales_orders_de.pdf
  say "wrote out/sales_orders_de.pdf"
}

# run_tool TOOL ARGS...: runs a tool of the release build, saying clearly
# when the tool or its input file is missing.
run_tool() {
  local tool=$1; shift
  local exe=$ROOT/build/release/bin/$tool
  [ -x "$exe" ] || die "main job: tool '$tool' is not built ($exe missing)"
  local arg
  for arg in "$@"; do
    case $arg in
      examples/*) [ -e "$arg" ] || die "main job: input file '$arg' does not exist" ;;
    esac
  done
  mkdir -p out
  say "main job: $tool $*"
  "$exe" "$@"
}

mode_default() {
  configure_and_build release
  main_job
}

# ---------------------------------------------------------------------------
# Layout of the C++ sources: every .cpp and .h outside the build folders.

cxx_sources() {
  find . \( -path ./build -o -path ./out -o -path ./.git \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort
}

mode_format() {
  cxx_sources | xargs clang-format-14 -i
  say "formatted $(cxx_sources | wc -l) sources"
}

# format_check: lists every source that `format` would change; fails if any.
format_check() {
  local report file unformatted=()
  # Many sources a clang-format call, on every core: --dry-run warns of each
  # change it would make, naming the source, and changes nothing.
  if ! report=$(cxx_sources | xargs -P "$JOBS" -n 32 clang-format-14 --dry-run 2>&1); then
    printf '%s\n' "$report" >&2
    printf 'build.sh: clang-format-14 failed\n' >&2
    return 1
  fi
  while IFS= read -r file; do
    unformatted+=("$file")
  done < <(printf '%s\n' "$report" |
    sed -n 's|^\./\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*|\1|p' | sort -u)
  [ ${#unformatted[@]} -eq 0 ] && return 0
  printf 'build.sh: not laid out as .clang-format says (run ./build.sh format):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  return 1
}

# ---------------------------------------------------------------------------
# Tests: dev and asan, both always run, so one run shows every failure.

mode_test() {
  local status=0 preset
  # Charts and reports print in the environment's locale; the tests expect the
  # C one, whatever the machine is set to (tests of other locales set their own).
  export LC_ALL=C.UTF-8
  if [ "${REPCHART_FORMAT_CHECK:-1}" = 1 ] && ! format_check; then
    status=1
  fi
  configure_and_build dev
  configure_and_build asan
  for preset in dev asan; do
    say "testing $preset"
    if ! ctest --preset "$preset" -j "$JOBS"; then
      status=1
    fi
  done
  # The fuzz targets replay their seeds and fuzz a fixed run each.
  if ! fuzz_replay; then
    status=1
  fi
  if [ $status -ne 0 ]; then
    say "tests FAILED"
  else
    say "all tests passed"
  fi
  return $status
}

# The libFuzzer targets (fuzz preset: clang-14, ASan, UBSan). A crash, leak
# or sanitizer report fails a target and leaves the input in
# build/fuzz/artifacts/NAME.
fuzz_build() {
  say "configuring and building fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$JOBS"
}

# fuzz_run long SECONDS: every target replays its committed seeds
# (fuzz/corpus/NAME) and the corpus it grew before (build/fuzz/corpus/NAME),
# then fuzzes SECONDS with a random seed, growing that corpus, one target
# after the other.
# fuzz_run fixed: every target replays its committed seeds, then runs
# FIXED_FUZZ_RUNS inputs from seed 1 (at most FIXED_FUZZ_SECONDS) into a
# corpus that is thrown away: the same inputs on every run of the tests. The
# targets run side by side, at most one per core, so that each still gets a
# core of its own for its time limit.
FIXED_FUZZ_RUNS=1000
FIXED_FUZZ_SECONDS=20
fuzz_run() {
  local mode=$1 status=0 exe name names=()
  for exe in "$ROOT"/build/fuzz/bin/fuzz_*; do
    [ -x "$exe" ] || continue
    name=${exe##*/fuzz_}
    names+=("$name")
    if [ "$mode" = fixed ]; then
      while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
      say "fuzzing $name: $FIXED_FUZZ_RUNS inputs from seed 1"
      fuzz_one "$exe" "$name" fixed &
    else
      say "fuzzing $name for ${2}s"
      fuzz_one "$exe" "$name" long "$2" || true
    fi
  done
  wait
  for name in "${names[@]}"; do
    if [ "$(cat "$ROOT/build/fuzz/$name.status")" != 0 ]; then
      tail -n 40 "$ROOT/build/fuzz/$name.log" >&2
      say "fuzz target $name FAILED (log: build/fuzz/$name.log, input: build/fuzz/artifacts/$name)"
      status=1
    fi
  done
  return $status
}

# fuzz_one EXE NAME fixed|long [SECONDS]: one target, its exit status left in
# build/fuzz/NAME.status.
fuzz_one() {
  local exe=$1 name=$2 mode=$3
  local work=$ROOT/build/fuzz/corpus/$name artifacts=$ROOT/build/fuzz/artifacts/$name
  local scratch=$ROOT/build/fuzz/scratch/$name limits
  if [ "$mode" = fixed ]; then
    work=$ROOT/build/fuzz/fixed/$name
    rm -rf "$work"
    limits=(-seed=1 -runs="$FIXED_FUZZ_RUNS" -max_total_time="$FIXED_FUZZ_SECONDS")
  else
    limits=(-max_total_time="$4")
  fi
  mkdir -p "$work" "$artifacts" "$scratch"
  # The command line's target runs the whole tool: its messages would fill the log.
  local quiet=()
  [ "$name" = cli ] && quiet=(-close_fd_mask=3)
  # In a scratch folder: whatever a fuzzed form names stays in there.
  local code=0
  (cd "$scratch" && "$exe" "${limits[@]}" -max_len=16384 -rss_limit_mb=2048 \
      -print_final_stats=1 "${quiet[@]}" -artifact_prefix="$artifacts/" "$work" "$ROOT/fuzz/corpus/$name" \
      >"$ROOT/build/fuzz/$name.log" 2>&1) || code=$?
  echo "$code" >"$ROOT/build/fuzz/$name.status"
  return "$code"
}

fuzz_replay() {
  fuzz_build && fuzz_run fixed
}

# ---------------------------------------------------------------------------
# Benchmarks: every bench_* of the release build with repetitions, JSON out,
# then each bar of bench/bars.txt beside its measured median.

mode_bench() {
  configure_and_build release
  local outdir=$ROOT/out/bench
  rm -rf "$outdir"
  mkdir -p "$outdir"
  local exe found=0
  for exe in "$ROOT"/build/release/bin/bench_*; do
    [ -x "$exe" ] || continue
    found=1
    local name
    name=$(basename "$exe")
    say "running $name"
    "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_out="$outdir/$name.json" --benchmark_out_format=json
  done
  [ $found -eq 1 ] || die "no benchmark was built"
  say "bars"
  /usr/bin/python3 "$ROOT/scripts/bench_bars.py" "$ROOT/bench/bars.txt" "$outdir"
}

mode_fuzz() {
  fuzz_build
  if fuzz_run long "${FUZZ_SECONDS:-600}"; then
    say "no fuzz target failed"
  else
    say "fuzzing FAILED"
    return 1
  fi
}

# ---------------------------------------------------------------------------

usage() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

main() {
  local mode=${1:-}
  case $mode in
    -h|--help) usage; return 0 ;;
    ""|test|bench|fuzz|format) ;;
    *) usage >&2; printf "build.sh: unknown mode '%s'\n" "$mode" >&2; return 2 ;;
  esac
  if [ $# -gt 1 ]; then
    printf 'build.sh: too many arguments\n' >&2
    return 2
  fi
  install_packages
  case $mode in
    "") mode_default ;;
    test) mode_test ;;
    bench) mode_bench ;;
    fuzz) mode_fuzz ;;
    format) mode_format ;;
  esac
}

main "$@"
