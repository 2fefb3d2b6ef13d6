#!/usr/bin/env bash
# zelkon's command line: banner, argument echo, help text, missing-file report, exit
# statuses (0 after a verdict or the help, 2 for a usage error, 1 for a failed run).
# $1: build directory, $2: shared directory.
set -u
build=$(cd "$1" && pwd)
zelkon="$build/checker/zelkon"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

help='zelkon [ option params* ]* filenames
Option List:
 -raw                         : raw input
 -nomcc                       : Do not run the MCC
 -nopreprocess                : Do not run the preprocessor
 -dag-cex                     : Generate counterexamples in DAG form
 -compute-core                : Compute the UNSAT core of the clauses explicitly
 -horn-simplify               : Simplify Horn clauses
 -horn-core-simplify          : Compute core and simplify Horn clauses in one pass
 -horn-class-core-simplify    : Compute core and simplify Horn clauses in one pass using classes
 -inc-horn                    : Use incremental Horn solver
 -horn-verify                 : Verify solutions of the Horn solver
 -nopredpc                    : Use only one predicate set
 -houdini                     : Run Houdini-style algorithm
 -dot-clauses                 : dottify clauses for abstraction refinement (FIXME)
 -debug 
 --help                       : prints this help
 -help                        : prints this help
 -h                           : prints this help'
banner='Zelkon: DRUX for Horn clauses'
missing='ERROR: input file is missing'

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS EXPECTED-STDOUT ARGS...: exact standard output, exit status, and
# nothing on standard error.
expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  (cd "$tmp" && "$zelkon" "$@" >"$tmp/out" 2>"$tmp/err")
  local status=$?
  printf '%s\n' "$want_out" >"$tmp/want"
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status"
  cmp -s "$tmp/out" "$tmp/want" || { fail "$name: standard output differs"; diff "$tmp/want" "$tmp/out" | head -20; }
  [ ! -s "$tmp/err" ] || { fail "$name: unexpected standard error"; head -5 "$tmp/err"; }
}

[ -x "$zelkon" ] || { echo "FAIL: $zelkon not built"; exit 1; }

expect "no arguments" 2 "$banner
[]
$missing
$help"

expect "help option stops the run" 0 "$banner
[-raw,-h,x.pl]
$help" -raw -h x.pl

expect "help after a file name" 0 "$banner
[x.pl,--help]
$help" x.pl --help

expect "-help" 0 "$banner
[-help,-nosuch]
$help" -help -nosuch

expect "two file names" 2 "$banner
[a.pl,b.pl]
$missing
$help" a.pl b.pl

expect "one file name twice" 2 "$banner
[a.pl,a.pl]
$missing
$help" a.pl a.pl

expect "unknown option counts as a file" 2 "$banner
[-foo,x.pl]
$missing
$help" -foo x.pl

expect "options only" 2 "$banner
[-nopreprocess,-debug,-houdini]
$missing
$help" -nopreprocess -debug -houdini

# A file that cannot be read ends the run with a report on standard error, status 1,
# and neither verdict nor stopwatch table.
(cd "$tmp" && "$zelkon" -nopreprocess no-such-file.pl >"$tmp/out" 2>"$tmp/err")
status=$?
[ "$status" -eq 1 ] || fail "missing input file: exit status $status, expected 1"
printf '%s\n[-nopreprocess,no-such-file.pl]\n' "$banner" >"$tmp/want"
cmp -s "$tmp/out" "$tmp/want" || { fail "missing input file: standard output differs"; diff "$tmp/want" "$tmp/out"; }
[ -s "$tmp/err" ] || fail "missing input file: no report on standard error"

# A full run on the example: verdict, then the stopwatch table with all 25 watches in
# ascending order of time.
example="$(cd "$(dirname "$0")/../.." && pwd)/examples/count.pl"
check_run() {
  local name=$1
  shift
  (cd "$tmp" && "$zelkon" "$@" "$example" >"$tmp/out" 2>"$tmp/err")
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status, expected 0"
  [ ! -s "$tmp/err" ] || { fail "$name: unexpected standard error"; head -5 "$tmp/err"; }
  head -2 "$tmp/out" | head -1 | grep -qx "$banner" || fail "$name: no banner"
  grep -qx 'Zelkon: program is correct' "$tmp/out" || fail "$name: no verdict 'program is correct'"
  local table
  table=$(sed -n '/^Zelkon: program is correct$/,$p' "$tmp/out" | sed 1,2d)
  [ "$(printf '%s\n' "$table" | grep -c '^Time on .*:  *[0-9][0-9]*\.[0-9][0-9]s\.$')" -eq 25 ] \
    || fail "$name: stopwatch table does not have 25 lines"
  [ "$(printf '%s\n' "$table" | wc -l)" -eq 25 ] || fail "$name: extra lines after the verdict"
  printf '%s\n' "$table" | sed 's/.* \([0-9.]*\)s\.$/\1/' | sort -c -g 2>/dev/null \
    || fail "$name: stopwatch table not in ascending order"
}
check_run "example"
check_run "example without preprocessing" -nopreprocess
grep -q '^\[preprocessor\]' "$tmp/out" && fail "-nopreprocess: the preprocessor ran"
grep -qx 'Time on preprocess: *0\.00s\.' "$tmp/out" || fail "-nopreprocess: preprocess watch is not 0.00"

grep -q '^tc(' "$tmp/out" && fail "clause listing without -debug"
check_run "example with -debug" -debug -nopreprocess
[ "$(grep -c '^tc(' "$tmp/out")" -eq 3 ] || fail "-debug: the listing does not show the three clauses"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "zelkon_cli: all passed"
