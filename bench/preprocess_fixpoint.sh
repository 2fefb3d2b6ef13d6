#!/usr/bin/env bash
# Where zelkon's time goes on the Horn-clause problems of the shared bench: per problem,
# the CPU milliseconds of every preprocessor step, the clause count before and after
# preprocessing, and the fixpoint engine's stopwatches (abstraction, concretisation,
# insertion, refinement, total); at the end the sums over all problems per step and
# stopwatch, so the heaviest steps stand out. Verdicts are checked against expected.tsv.
# Usage: bench/preprocess_fixpoint.sh [build dir] [shared dir] [timeout seconds]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shared=${2:-$here/../shared}
limit=${3:-60}
zelkon=$build/checker/zelkon
chc=$shared/bench/chc
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon" >&2; exit 1; }

declare -A step_sum watch_sum
wrong=0; unknown=0; right=0
printf '%-58s %-12s %-12s %8s %8s %s\n' problem expected verdict clauses after 'steps (msec) / watches (s)'
for pl in "$chc"/*.pl; do
  name=$(basename "$pl" .pl)
  expected=$(awk -v n="$name" '$1 == n { print $2 }' "$chc/expected.tsv")
  (cd "$tmp" && timeout "$limit" "$zelkon" "$pl" > out 2> err; echo $? > status)
  verdict=none
  grep -q '^Zelkon: program is correct' "$tmp/out" && verdict=correct
  grep -q '^Zelkon: program is not correct' "$tmp/out" && verdict=not-correct
  st=$(cat "$tmp/status")
  [ "$verdict" = none ] && verdict="none($st)"
  before=$(grep '^\[preprocessor\]' "$tmp/out" | head -1 | sed -E 's/.*\[([0-9]+) clauses\]/\1/')
  after=$(grep '^\[preprocessor\]' "$tmp/out" | tail -1 | sed -E 's/.*\[([0-9]+) clauses\]/\1/')
  steps=$(grep '^\[preprocessor\]' "$tmp/out" | sed -E 's/^\[preprocessor\] ([a-z_]+): [0-9]+  \(([0-9]+) msec\).*/\1=\2/' | tr '\n' ' ')
  for kv in $steps; do k=${kv%=*}; v=${kv#*=}; step_sum[$k]=$(( ${step_sum[$k]:-0} + v )); done
  watches=""
  while IFS= read -r line; do
    d=$(echo "$line" | sed -E 's/^Time on (.*):[ ]*([0-9.]+)s\.$/\1/')
    s=$(echo "$line" | sed -E 's/^Time on (.*):[ ]*([0-9.]+)s\.$/\2/')
    case "$d" in
      "total without MCC"|abstract_head|concretize_queries|assert_abstract_query|refinement|preprocess|input)
        watches+="$d=$s; "
        watch_sum[$d]=$(echo "${watch_sum[$d]:-0} + $s" | bc) ;;
    esac
  done < <(grep '^Time on ' "$tmp/out")
  iters=$(grep -c '^abstraction refinement iteration' "$tmp/out" || true)
  if [ "$verdict" = "$expected" ]; then right=$((right + 1))
  elif [[ "$verdict" == none* ]]; then unknown=$((unknown + 1))
  else wrong=$((wrong + 1)); fi
  printf '%-58s %-12s %-12s %8s %8s iterations=%s %s| %s\n' "$name" "$expected" "$verdict" "$before" "${after:--}" "$iters" "$steps" "$watches"
done
echo
echo "verdicts: $right right, $wrong wrong, $unknown without verdict (error or time-out after ${limit}s)"
echo "preprocessor steps, CPU msec summed over all problems:"
for k in "${!step_sum[@]}"; do printf '  %-26s %8d\n' "$k" "${step_sum[$k]}"; done | sort -k2 -n -r
echo "stopwatches, seconds summed over all problems:"
for k in "${!watch_sum[@]}"; do printf '  %-26s %8s\n' "$k" "${watch_sum[$k]}"; done | sort -k2 -g -r
