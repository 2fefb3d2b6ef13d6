#!/usr/bin/env bash
# What zelkon's optional strategies cost and buy on the Horn-clause problems of the shared
# bench: for every problem, the number of refinements and the wall time without options
# and with each option; the verdict is checked against expected.tsv ("!" marks a wrong
# verdict, "-" a run without verdict, whose reason is listed at the end). For the core
# simplifiers, the clauses handed to the solver over all refinements before and after
# simplification. Runs one problem at a time, so the times are comparable.
# Usage: bench/zelkon_options.sh [build dir] [shared dir] [timeout seconds]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shared=$(cd "${2:-$here/../shared}" && pwd)
limit=${3:-60}
zelkon=$build/checker/zelkon
chc=$shared/bench/chc
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

configs=("" "-compute-core" "-horn-simplify" "-horn-core-simplify" "-horn-class-core-simplify"
         "-houdini" "-dag-cex" "-nopredpc" "-compute-core -horn-core-simplify")
label() { [ -z "$1" ] && echo "(none)" || echo "$1"; }

declare -A cell refs secs wrong none shrink_in shrink_out
notes=()
for pl in "$chc"/*.pl; do
  name=$(basename "$pl" .pl)
  expected=$(awk -v n="$name" '$1 == n { print $2 }' "$chc/expected.tsv")
  for i in "${!configs[@]}"; do
    options=${configs[$i]}
    start=$(date +%s.%N)
    (cd "$tmp" && timeout -k 2 "$limit" "$zelkon" $options "$pl" >out 2>err; echo $? >status)
    t=$(echo "$(date +%s.%N) - $start" | bc)
    verdict=none
    grep -qx 'Zelkon: program is correct' "$tmp/out" && verdict=correct
    grep -qx 'Zelkon: program is not correct' "$tmp/out" && verdict=not-correct
    n=$(grep -c '^abstraction refinement iteration:' "$tmp/out")
    r=$(( n > 0 ? n - 1 : 0 ))
    mark=""
    if [ "$verdict" = none ]; then
      mark="-"; none[$i]=$(( ${none[$i]:-0} + 1 ))
      st=$(cat "$tmp/status")
      if [ "$st" = 124 ] || [ "$st" = 137 ]; then why="timeout after ${limit}s"
      else why="status $st: $(tail -n 1 "$tmp/err" | head -c 200)"; fi
      notes+=("$(label "$options") on $name: $why")
    elif [ "$verdict" != "$expected" ]; then
      mark="!"; wrong[$i]=$(( ${wrong[$i]:-0} + 1 ))
      notes+=("$(label "$options") on $name: WRONG verdict $verdict, expected $expected")
    fi
    cell[$name,$i]=$(printf '%s%d/%.2f' "$mark" "$r" "$t")
    refs[$i]=$(( ${refs[$i]:-0} + r ))
    secs[$i]=$(echo "${secs[$i]:-0} + $t" | bc)
    read -r a b < <(grep -E '^(class_)?core_simplify_tree_like_horn_clauses: ' "$tmp/out" |
                    awk '{ a += $2; b += $4 } END { print a + 0, b + 0 }')
    shrink_in[$i]=$(( ${shrink_in[$i]:-0} + a ))
    shrink_out[$i]=$(( ${shrink_out[$i]:-0} + b ))
  done
done

echo "refinements/seconds per problem and option"
printf '%-40s' problem
for i in "${!configs[@]}"; do printf ' %14s' "$(label "${configs[$i]}" | sed 's/^-//; s/ -/+/g' | cut -c1-14)"; done
echo
for pl in "$chc"/*.pl; do
  name=$(basename "$pl" .pl)
  printf '%-40s' "$(echo "$name" | sed 's/^chc-comp[0-9]*__//' | cut -c1-40)"
  for i in "${!configs[@]}"; do printf ' %14s' "${cell[$name,$i]}"; done
  echo
done
printf '%-40s' "total refinements"
for i in "${!configs[@]}"; do printf ' %14s' "${refs[$i]}"; done
echo
printf '%-40s' "total seconds"
for i in "${!configs[@]}"; do printf ' %14.2f' "${secs[$i]}"; done
echo
printf '%-40s' "wrong / without verdict"
for i in "${!configs[@]}"; do printf ' %14s' "${wrong[$i]:-0}/${none[$i]:-0}"; done
echo
printf '%-40s' "clauses to simplifier -> solver"
for i in "${!configs[@]}"; do
  if [ "${shrink_in[$i]}" -gt 0 ]; then printf ' %14s' "${shrink_in[$i]}->${shrink_out[$i]}"; else printf ' %14s' "-"; fi
done
echo
if [ ${#notes[@]} -gt 0 ]; then
  echo
  printf '%s\n' "${notes[@]}"
fi
