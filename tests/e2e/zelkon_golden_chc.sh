#!/usr/bin/env bash
# zelkon's verdicts on the Horn-clause problems of the shared bench (bench/chc with
# expected.tsv), with the default options and with the options that change the road to
# the verdict (-nopreprocess, -nopredpc, -horn-simplify, -dag-cex). Every run must end
# with status 0 and print exactly the expected verdict; a real counterexample must leave
# a non-empty file "counterexample", a proof none.
# Usage: zelkon_golden_chc.sh BUILD_DIR SHARED_DIR
set -u
build=$(cd "${1:?build dir}" && pwd)
. "$(dirname "$0")/lib/shared.sh"
require_shared "${2:-}" bench/chc '*.pl' bench/chc expected.tsv
zelkon="$build/checker/zelkon"
chc="$shared/bench/chc"
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
[ -f "$chc/expected.tsv" ] || { echo "no bench at $chc"; exit 1; }

fail=0
runs=0
for opt in "" -nopreprocess -nopredpc -horn-simplify -dag-cex; do
  while IFS=$'\t' read -r name expected; do
    [ "$name" = name ] && continue
    pl="$chc/$name.pl"
    [ -f "$pl" ] || { echo "FAIL $name: missing $pl"; fail=1; continue; }
    work=$(mktemp -d)
    (cd "$work" && timeout 120 "$zelkon" $opt "$pl" > stdout 2> stderr; echo $? > status)
    runs=$((runs + 1))
    verdicts=$(grep -c '^Zelkon: program is' "$work/stdout")
    got=none
    grep -q '^Zelkon: program is correct$' "$work/stdout" && got=correct
    grep -q '^Zelkon: program is not correct$' "$work/stdout" && got=not-correct
    problems=""
    [ "$(cat "$work/status")" = 0 ] || problems+=" status $(cat "$work/status") ($(head -c 300 "$work/stderr"))"
    [ "$verdicts" = 1 ] || problems+=" $verdicts verdict lines"
    [ "$got" = "$expected" ] || problems+=" verdict $got, expected $expected"
    if [ "$got" = not-correct ] && [ ! -s "$work/counterexample" ]; then problems+=" no counterexample file"; fi
    if [ "$got" = correct ] && [ -e "$work/counterexample" ]; then problems+=" counterexample file after a proof"; fi
    if [ -n "$problems" ]; then
      echo "FAIL $name ${opt:-(default)}:$problems"
      fail=1
    fi
    rm -rf "$work"
  done < "$chc/expected.tsv"
done
echo "$runs runs, $([ $fail = 0 ] && echo all right || echo failures above)"
exit $fail
