#!/usr/bin/env bash
# The chain kavlo -> lodra -> zelkon on the C sample programs, one after another: per
# program the wall time of each of the three programs, the verdict and whether it is the
# expected one; then the totals.
# Usage: bench/chain_bench.sh [build dir] [shared dir] [seconds per program, default 120]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shared=$(cd "${2:-$here/../shared}" && pwd)
limit=${3:-120}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

printf '%-42s %8s %8s %8s  %-12s %s\n' program kavlo lodra zelkon verdict expected
tk=0 tl=0 tz=0 right=0 wrong=0 none=0
for src in "$shared"/bench/c/*.c; do
  stem=$(basename "$src" .c)
  cp "$src" "$tmp/$stem.c"
  expected=$(awk -F'\t' -v s="$stem" '$1 == s { print $2 }' "$shared/bench/c/expected.tsv")
  k=- l=- z=- verdict=none
  t0=$(now)
  if (cd "$tmp" && timeout "$limit" "$build/frontend/kavlo" "$stem.c" >/dev/null 2>"$tmp/err"); then
    t1=$(now); k=$(secs "$t0" "$t1")
    if timeout "$limit" "$build/converter/lodra" "$tmp/$stem.c.drux" >"$tmp/$stem.pl" 2>"$tmp/err"; then
      t2=$(now); l=$(secs "$t1" "$t2")
      timeout "$limit" "$build/checker/zelkon" "$tmp/$stem.pl" >"$tmp/out" 2>"$tmp/err"
      rc=$?
      t3=$(now); z=$(secs "$t2" "$t3")
      if grep -q '^Zelkon: program is correct' "$tmp/out"; then verdict=correct
      elif grep -q '^Zelkon: program is not correct' "$tmp/out"; then verdict=not-correct
      elif [ "$rc" = 124 ]; then verdict=time-out
      else verdict="none(status $rc)"; fi
      tz=$(awk -v a="$tz" -v b="$z" 'BEGIN { print a + b }')
    else
      verdict="none(lodra)"
    fi
    tl=$(awk -v a="$tl" -v b="${l/-/0}" 'BEGIN { print a + b }')
    tk=$(awk -v a="$tk" -v b="$k" 'BEGIN { print a + b }')
  else
    verdict="none(kavlo)"
  fi
  case $verdict in
    correct|not-correct) if [ "$verdict" = "$expected" ]; then right=$((right + 1)); else wrong=$((wrong + 1)); verdict="$verdict(WRONG)"; fi ;;
    *) none=$((none + 1)) ;;
  esac
  printf '%-42s %8s %8s %8s  %-12s %s\n' "$stem" "$k" "$l" "$z" "$verdict" "$expected"
  rm -f "$tmp/$stem".*
done
printf '%-42s %8.2f %8.2f %8.2f\n' total "$tk" "$tl" "$tz"
echo "verdicts: $right right, $wrong wrong, $none none (limit ${limit}s per program)"
