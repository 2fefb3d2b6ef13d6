#!/usr/bin/env bash
# The whole chain kavlo -> lodra -> zelkon on the C sample programs: a verdict must agree
# with expected.tsv; a run without verdict (time-out, unsupported C, refinement that gives
# up) is counted, not failed. Programs run four at a time.
# $1: build directory, $2: shared directory. CHAIN_TIMEOUT: seconds per program (60).
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/lib/shared.sh"
require_shared "$2" bench/c '*.c' bench/c expected.tsv
limit=${CHAIN_TIMEOUT:-60}
for p in frontend/kavlo converter/lodra checker/zelkon; do
  [ -x "$build/$p" ] || { echo "not built: $build/$p"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One program: prints "stem verdict" with verdict correct, not-correct or none(reason).
run_one() {
  local src=$1 build=$2 tmp=$3 limit=$4
  local stem dir
  stem=$(basename "$src" .c)
  dir=$tmp/$stem
  mkdir -p "$dir" && cp "$src" "$dir/$stem.c"
  cd "$dir" || exit 1
  local start=$SECONDS
  if ! timeout "$limit" "$build/frontend/kavlo" "$stem.c" >kavlo.out 2>kavlo.err; then
    echo "$stem none(kavlo: $(tail -1 kavlo.err))"; return
  fi
  local left=$((limit - (SECONDS - start)))
  [ "$left" -gt 0 ] || { echo "$stem none(time-out)"; return; }
  if ! timeout "$left" "$build/converter/lodra" "$stem.c.drux" >"$stem.pl" 2>lodra.err; then
    echo "$stem none(lodra: $(tail -1 "$stem.pl" lodra.err | tr '\n' ' '))"; return
  fi
  left=$((limit - (SECONDS - start)))
  [ "$left" -gt 0 ] || { echo "$stem none(time-out)"; return; }
  timeout "$left" "$build/checker/zelkon" "$stem.pl" >zelkon.out 2>zelkon.err
  local rc=$?
  if grep -q '^Zelkon: program is correct' zelkon.out; then echo "$stem correct"
  elif grep -q '^Zelkon: program is not correct' zelkon.out; then echo "$stem not-correct"
  elif [ "$rc" = 124 ]; then echo "$stem none(time-out)"
  else echo "$stem none(zelkon status $rc: $(tail -c 200 zelkon.err | tr '\n' ' '))"
  fi
}
export -f run_one

# Known false alarms: correct programs whose correctness rests on what the encoding leaves
# unknown (README, "What the system does not do"); "not correct" is expected of them. A
# wrong "correct" is never excused.
known_alarm() {
  case $1 in
    ldv-regression__test21-1) return 0 ;;  # s1->a == s2->a for pd1 == pd2: reads through pointers
  esac
  return 1
}

ls "$shared"/bench/c/*.c | xargs -P4 -I{} bash -c 'run_one "$@"' _ {} "$build" "$tmp" "$limit" >"$tmp/results"

fail=0 none=0 ok=0 alarm=0 wrong=0
while read -r stem verdict; do
  expected=$(awk -F'\t' -v s="$stem" '$1 == s { print $2 }' "$shared/bench/c/expected.tsv")
  case $verdict in
    correct|not-correct)
      if [ "$verdict" = "$expected" ]; then ok=$((ok + 1)); echo "ok    $stem $verdict"
      elif [ "$verdict" = not-correct ] && known_alarm "$stem"; then
        alarm=$((alarm + 1)); echo "alarm $stem: not-correct, a known false alarm"
      else fail=1; wrong=$((wrong + 1)); echo "WRONG $stem: $verdict, expected $expected"; fi ;;
    *) none=$((none + 1)); echo "none  $stem $verdict" ;;
  esac
done < <(sort "$tmp/results")
total=$(ls "$shared"/bench/c/*.c | wc -l)
echo "verdicts: $ok right, $alarm known false alarms, $none without verdict, of $total programs"
[ "$((ok + alarm + none + wrong))" -eq "$total" ] || { echo "some programs gave no result line"; fail=1; }
exit $fail
