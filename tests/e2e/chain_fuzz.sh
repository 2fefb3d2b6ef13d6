#!/usr/bin/env bash
# Random differential testing of the whole chain kavlo -> lodra -> zelkon against gcc.
#
# For every seed, cfuzz_gen (tests/fuzz) writes a small C program; gcc -m32 compiles it
# with fixtures/chain_sound/world/gcc_world.c and runs it with several lists of
# nondeterministic values (all 0, then NONDET_SEED=1..FUZZ_RUNS). Programs of even seeds
# are written with cfuzz_gen --values: a first gcc run (NONDET_SEED=seed, or all 0 when
# that run leaves the modelled integers) prints the values that its single check
# compares, and they are written into the program, so the chain has to compute them
# exactly to find the error. A run that ends in errorFn (status 99) proves the error
# reachable: the program's machine integers stay
# within what the chain models (the generator's guards end a run that leaves it with
# status 98, and undefined behaviour traps; floating values stay exact; stores into
# bit-fields and through pointers of other element types are C's own, which the chain
# must not take for more than unknown values), so the chain must not answer "correct".
#
#   a "correct" for a program that some gcc run brings to errorFn   -> FAULT (fails)
#   kavlo, lodra or zelkon killed by a signal, or lodra failing      -> FAULT (fails)
#   "not correct" for a program that no gcc run brings to errorFn    -> counted only (the
#       runs prove reachability, not safety, and the encoding may lose precision)
#   a time-out, a kavlo refusal, zelkon ending without verdict        -> counted, reported
#
# The program of every fault is printed and, with FUZZ_KEEP set, copied into that folder
# with its outputs. $1: build directory, $2: shared directory (unused).
#
# Settings (environment):
#   FUZZ_SEEDS    seeds to run, "FIRST-LAST" (default 1-80: the run of the test suite)
#   FUZZ_SIZE     program size given to cfuzz_gen (3)
#   FUZZ_MODE     mixed (odd seeds: checks along the way, even seeds: --values), checks,
#                 or values (mixed)
#   FUZZ_RUNS     seeded gcc runs per program, besides the all-zero run (20)
#   FUZZ_TIMEOUT  seconds per program for each of kavlo, lodra and zelkon (10)
#   FUZZ_JOBS     programs checked at once (4)
#   FUZZ_KEEP     folder that receives the programs of faults (none)
#   FUZZ_LOG      file that receives one line per program: seed, reached, verdict (none)
# A longer run by hand, e.g. from the project root after a build:
#   FUZZ_SEEDS=1-5000 FUZZ_KEEP=/tmp/fuzz-faults FUZZ_LOG=/tmp/fuzz.log \
#     bash tests/e2e/chain_fuzz.sh build
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
world=$here/fixtures/chain_sound/world/gcc_world.c
seeds=${FUZZ_SEEDS:-1-80}
first=${seeds%-*} last=${seeds#*-}
case "$first$last" in
  *[!0-9]*|"") echo "FUZZ_SEEDS must be FIRST-LAST: $seeds"; exit 1 ;;
esac
for p in frontend/kavlo converter/lodra checker/zelkon tests/cfuzz_gen; do
  [ -x "$build/$p" ] || { echo "not built: $build/$p"; exit 1; }
done
command -v gcc >/dev/null || { echo "gcc is missing (scripts/setup.sh installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/lib/run32.sh"
find_run32 "$tmp"
if [ -n "${FUZZ_KEEP:-}" ]; then mkdir -p "$FUZZ_KEEP" && FUZZ_KEEP=$(cd "$FUZZ_KEEP" && pwd); fi

# One seed: prints "seed<TAB>reached<TAB>verdict<TAB>detail". reached is yes (a gcc run
# ends in errorFn), no, or skip (gcc does not compile the program).
fuzz_one() {
  local seed=$1 dir=$tmp/$1 reached=no runs=0 rc s
  mkdir -p "$dir" && cd "$dir" || return
  local mode=${FUZZ_MODE:-mixed} first_run=""
  [ "$mode" = mixed ] && { mode=checks; [ $((seed % 2)) = 0 ] && mode=values; }
  if [ "$mode" = values ]; then
    "$build/tests/cfuzz_gen" "$seed" "${FUZZ_SIZE:-3}" --values >t.c
    if ! gcc -m32 -w -DGCC_WORLD -DCHECK_V0=0 -DCHECK_V1=0 -DCHECK_V2=0 -fsanitize=undefined \
        -fsanitize-undefined-trap-on-error -o t.out t.c "$world" 2>gcc.err; then
      printf '%s\tskip\tnone\tgcc: %s\n' "$seed" "$(head -1 gcc.err)"
      return
    fi
    local vals="" i=0 v sub=""
    for first_run in "$seed" ""; do  # seeded values first, then all 0
      vals=$( (NONDET_SEED=$first_run timeout 2 $run32 ./t.out) 2>/dev/null | sed -n 's/^CHECK //p')
      [ -n "$vals" ] && break
    done
    if [ -z "$vals" ]; then  # both runs left the modelled integers: nothing to check
      printf '%s\tnovalue\tnone\t\n' "$seed"
      return
    fi
    for v in $vals; do
      [ "$v" -gt 2147483647 ] && v=${v}u
      sub="$sub;s/CHECK_V$i\b/($v)/g"
      i=$((i + 1))
    done
    sed "${sub#;}" t.c >p.c
  else
    "$build/tests/cfuzz_gen" "$seed" "${FUZZ_SIZE:-3}" >p.c
  fi
  if ! gcc -m32 -w -DGCC_WORLD -fsanitize=undefined -fsanitize-undefined-trap-on-error \
      -o a.out p.c "$world" 2>gcc.err; then
    printf '%s\tskip\tnone\tgcc: %s\n' "$seed" "$(head -1 gcc.err)"
    return
  fi
  for s in $first_run "" $(seq 1 "${FUZZ_RUNS:-20}"); do
    (NONDET_SEED=$s timeout 2 $run32 ./a.out) >/dev/null 2>&1
    rc=$?
    runs=$((runs + 1))
    if [ "$rc" = 99 ]; then reached=yes; echo "NONDET_SEED=$s" >witness; break; fi
  done 2>/dev/null
  local t=${FUZZ_TIMEOUT:-10} v detail=""
  timeout "$t" "$build/frontend/kavlo" p.c >kavlo.out 2>kavlo.err
  rc=$?
  if [ "$rc" != 0 ]; then
    if [ "$rc" = 124 ]; then v=timeout detail="kavlo"
    elif [ "$rc" -gt 128 ]; then v=crash detail="kavlo killed by signal $((rc - 128))"
    else v=refused detail="kavlo: $(tail -1 kavlo.err)"; fi
  else
    timeout "$t" "$build/converter/lodra" p.c.drux >p.pl 2>lodra.err
    rc=$?
    if [ "$rc" = 124 ]; then v=timeout detail="lodra"
    elif [ "$rc" != 0 ]; then v=crash detail="lodra status $rc: $(tail -1 lodra.err)"
    else
      timeout "$t" "$build/checker/zelkon" p.pl >zelkon.out 2>zelkon.err
      rc=$?
      if grep -q '^Zelkon: program is correct' zelkon.out; then v=correct
      elif grep -q '^Zelkon: program is not correct' zelkon.out; then v=not-correct
      elif [ "$rc" = 124 ]; then v=timeout detail="zelkon"
      elif [ "$rc" -gt 128 ]; then v=crash detail="zelkon killed by signal $((rc - 128))"
      else v=none detail="zelkon status $rc: $(tail -1 zelkon.err)"; fi
    fi
  fi
  printf '%s\t%s\t%s\t%s\n' "$seed" "$reached" "$v" "$detail"
}
export -f fuzz_one
export build tmp world run32

seq "$first" "$last" | xargs -P"${FUZZ_JOBS:-4}" -I{} bash -c 'fuzz_one {}' >"$tmp/results"
[ -n "${FUZZ_LOG:-}" ] && sort -n "$tmp/results" >"$FUZZ_LOG"

fail=0 total=0 reach=0 right=0 alarm=0 safe_ok=0 timeouts=0 refused=0 none=0 skipped=0 faults=0
novalue=0
while IFS=$'\t' read -r seed reached verdict detail; do
  total=$((total + 1))
  [ "$reached" = yes ] && reach=$((reach + 1))
  fault=""
  case $reached/$verdict in
    skip/*) skipped=$((skipped + 1)); echo "skip  seed $seed: $detail" ;;
    novalue/*) novalue=$((novalue + 1)) ;;
    yes/correct) fault="correct, but a gcc run ($(cat "$tmp/$seed/witness")) reaches errorFn" ;;
    yes/not-correct) right=$((right + 1)) ;;
    no/not-correct) alarm=$((alarm + 1)) ;;
    no/correct) safe_ok=$((safe_ok + 1)) ;;
    */crash) fault=$detail ;;
    */timeout) timeouts=$((timeouts + 1)); echo "note  seed $seed: time-out in $detail" ;;
    */refused) refused=$((refused + 1)); echo "note  seed $seed: $detail" ;;
    *) none=$((none + 1)); echo "note  seed $seed: no verdict: $detail" ;;
  esac
  if [ -n "$fault" ]; then
    fail=1 faults=$((faults + 1))
    echo "FAULT seed $seed: $fault"
    sed 's/^/      /' "$tmp/$seed/p.c"
    [ -n "${FUZZ_KEEP:-}" ] && cp -r "$tmp/$seed" "$FUZZ_KEEP/seed$seed"
  fi
done < <(sort -n "$tmp/results")
echo "chain_fuzz seeds $first-$last: $total programs, $reach reach errorFn under gcc;" \
  "verdicts: $right not correct where reached, $safe_ok correct and $alarm not correct where" \
  "no run reached errorFn; $timeouts time-outs, $refused refused by kavlo, $none without" \
  "verdict, $skipped not compiled, $novalue without values to check; $faults faults"
[ "$total" -eq $((last - first + 1)) ] || { echo "some seeds gave no result line"; fail=1; }
[ "$skipped" -eq 0 ] || fail=1
exit $fail
