#!/usr/bin/env bash
# zelkon's optional refinement and preprocessing strategies never change a verdict: each
# option alone and in a few combinations, on the Horn-clause problems of bench/chc, with
# zelkon_bench_chc.sh as the runner (a verdict that disagrees with expected.tsv fails; a
# run without verdict is counted and shown). Then one run per option checks that the
# option acted (its output lines are there).
# $1: build directory, $2: shared directory. ZELKON_TIMEOUT (default 15 s per problem)
# and ZELKON_JOBS (default 4) are passed on.
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/lib/shared.sh"
require_shared "$2" bench/chc '*.pl' bench/chc expected.tsv
here=$(cd "$(dirname "$0")" && pwd)
zelkon=$build/checker/zelkon
export ZELKON_TIMEOUT=${ZELKON_TIMEOUT:-15} ZELKON_JOBS=${ZELKON_JOBS:-4}

option_sets=(
  "-compute-core"
  "-horn-simplify"
  "-horn-core-simplify"
  "-horn-class-core-simplify"
  "-houdini"
  "-dag-cex"
  "-nopredpc"
  "-compute-core -horn-core-simplify"
  "-compute-core -horn-class-core-simplify"
  "-dag-cex -compute-core"
  "-dag-cex -horn-core-simplify"
  "-dag-cex -horn-class-core-simplify"
  "-dag-cex -horn-simplify"
  "-dag-cex -horn-simplify -nopreprocess"
  "-houdini -nopredpc"
  "-houdini -dag-cex -horn-class-core-simplify"
  "-nopredpc -compute-core -horn-simplify"
)

fail=0
summary=()
for options in "${option_sets[@]}"; do
  out=$(ZELKON_OPTIONS="$options" bash "$here/zelkon_bench_chc.sh" "$build" "$shared" 2>&1)
  status=$?
  grep -E '^FAIL|no verdict' <<<"$out" | sed "s/^/[$options] /"
  line=$(grep '^agreeing verdicts' <<<"$out")
  summary+=("$(printf '%-45s %s' "$options" "${line:-no summary (status $status)}")")
  if [ "$status" != 0 ] || [ -z "$line" ]; then fail=1; fi
done
printf '%s\n' "${summary[@]}"

# Each option shows in the output of a run that refines (one problem needs several
# refinements).
problem=$shared/bench/chc/chc-comp19__chc-lia-lin-0090.pl
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expect_line() {
  local options=$1 pattern=$2
  (cd "$tmp" && timeout -k 2 "$ZELKON_TIMEOUT" "$zelkon" $options "$problem" >"$tmp/out" 2>&1)
  if ! grep -Eq "$pattern" "$tmp/out"; then
    echo "FAIL: $options: no line matching '$pattern'"
    fail=1
  fi
}
expect_line "-horn-core-simplify" '^core_simplify_tree_like_horn_clauses: [0-9]+ -> [0-9]+$'
expect_line "-horn-class-core-simplify" '^class_core_simplify_tree_like_horn_clauses: [0-9]+ -> [0-9]+$'
expect_line "-houdini" '^Running houdini\.\.\. 0 (1 )*'
expect_line "-houdini" '^\[preprocessor\] houdini: '
expect_line "-compute-core" '^Zelkon: program is correct$'

# On a real counterexample the core simplifier prints nothing in the last refinement (one
# line per refinement that found new predicates), the class-based one a line with equal
# numbers; both runs end with the verdict and the file "counterexample".
problem=$shared/bench/chc/chc-comp19__chc-lia-lin-0043.pl
for options in -horn-core-simplify -horn-class-core-simplify; do
  rm -f "$tmp/counterexample"
  (cd "$tmp" && timeout -k 2 "$ZELKON_TIMEOUT" "$zelkon" $options "$problem" >"$tmp/out" 2>&1)
  iterations=$(grep -c '^abstraction refinement iteration:' "$tmp/out")
  lines=$(grep -Ec '^(class_)?core_simplify_tree_like_horn_clauses: ' "$tmp/out")
  last=$(grep -E '^(class_)?core_simplify_tree_like_horn_clauses: ' "$tmp/out" | tail -n 1)
  grep -qx 'Zelkon: program is not correct' "$tmp/out" && [ -s "$tmp/counterexample" ] ||
    { echo "FAIL: $options: no real counterexample on $(basename "$problem")"; fail=1; }
  if [ "$options" = -horn-core-simplify ]; then
    [ "$lines" = $((iterations - 1)) ] ||
      { echo "FAIL: $options: $lines simplifier lines in $iterations iterations"; fail=1; }
  else
    [ "$lines" = "$iterations" ] && awk '{ exit !($2 == $4) }' <<<"$last" ||
      { echo "FAIL: $options: last line '$last' ($lines lines in $iterations iterations)"; fail=1; }
  fi
done
exit $fail
