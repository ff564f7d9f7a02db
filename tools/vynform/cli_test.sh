#!/bin/sh
# Checks vynform as a user meets it: exit status, output and messages.
# Usage: cli_test.sh VYNFORM SOURCE_DIR
set -u
VYNFORM=$1
SRC=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/repchart-vynform-cli-XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

expect_status() {  # expected-status description command...
  want=$1; what=$2; shift 2
  "$@" >"$WORK/out" 2>"$WORK/err"
  got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit $got, expected $want ($(cat "$WORK/err"))"
}

EXAMPLE=$SRC/examples/forms/every-value.dfm
expect_status 0 "check example" "$VYNFORM" check "$EXAMPLE"
grep -q "ok, TSalesForm with 3 components (text form)" "$WORK/out" || fail "check output: $(cat "$WORK/out")"

expect_status 0 "convert to binary" "$VYNFORM" convert "$EXAMPLE" "$WORK/example.bin"
head -c 4 "$WORK/example.bin" | grep -q TPF0 || fail "binary signature"
expect_status 0 "convert back" "$VYNFORM" convert "$WORK/example.bin" "$WORK/example.txt"
expect_status 0 "print text" "$VYNFORM" print "$EXAMPLE"
cp "$WORK/out" "$WORK/printed.txt"
cmp -s "$WORK/printed.txt" "$WORK/example.txt" || fail "print and convert differ"
expect_status 0 "print binary" "$VYNFORM" print "$WORK/example.bin"
cmp -s "$WORK/out" "$WORK/printed.txt" || fail "binary prints differently"
expect_status 0 "check binary" "$VYNFORM" check "$WORK/example.bin"

printf 'object A: TSampleForm\n  object B: TSampleComponent\n    Bogus = 1\n  end\nend\n' >"$WORK/bad.dfm"
expect_status 1 "check bad form" "$VYNFORM" check "$WORK/bad.dfm"
grep -q "bad.dfm: Line 3: property 'Bogus' does not exist in TSampleComponent" "$WORK/err" ||
  fail "bad form message: $(cat "$WORK/err")"
expect_status 1 "convert bad syntax" "$VYNFORM" convert "$WORK/bad.dfm.missing" "$WORK/never.bin"
[ ! -e "$WORK/never.bin" ] || fail "output written for a failed convert"
printf 'object A: TB\n  S = '"'"'open\nend\n' >"$WORK/open.dfm"
expect_status 1 "unterminated string" "$VYNFORM" convert "$WORK/open.dfm" "$WORK/never.bin"
grep -q "open.dfm: Line 2: unterminated string" "$WORK/err" || fail "syntax message: $(cat "$WORK/err")"
[ ! -e "$WORK/never.bin" ] || fail "output written for a bad form"

expect_status 1 "missing package" "$VYNFORM" check --package nosuchpackage "$EXAMPLE"
grep -q "Package 'nosuchpackage' not found" "$WORK/err" || fail "package message: $(cat "$WORK/err")"

expect_status 2 "no subcommand" "$VYNFORM"
expect_status 2 "missing file argument" "$VYNFORM" check
expect_status 2 "unknown subcommand" "$VYNFORM" frob
expect_status 0 "help" "$VYNFORM" --help
grep -q "convert" "$WORK/out" || fail "help lists the subcommands"
exit $FAILED
