#!/usr/bin/env bash
# Soundness of the whole chain kavlo -> lodra -> zelkon on small C programs
# (fixtures/chain_sound), each answer confirmed by gcc first.
#
# A fixture with an "#ifdef UNSAFE" block is two programs: NAME:safe, the file as it is,
# whose error is unreachable, and NAME:unsafe, the file with UNSAFE defined, whose error
# is reachable. Any other fixture is one program whose answer is its line
# "// expect: correct" or "// expect: not-correct".
#
# gcc compiles each program (gcc -m32, with GCC_WORLD defined) together with
# fixtures/chain_sound/world/gcc_world.c and runs it. A program whose error is reachable
# must reach errorFn when its nondeterministic values are those of its "// witness:" line
# (none: all 0); a correct one must not reach it in runs with seeded values, nor with the
# value lists of its "// inputs:" lines. Fixture code inside "#ifdef GCC_WORLD" is the
# environment of the gcc run only (say, an external function that the chain must treat
# as unknown).
#
# Fails on: a fixture that gcc contradicts, a "correct" for a program whose error is
# reachable, a "not correct" for a correct program unless it is a known false alarm
# (below), and kavlo or lodra stopping with an error. A run without verdict in the time
# limit is reported. $1: build directory, $2: shared directory (unused).
# CHAIN_TIMEOUT: seconds per program for the chain (30).
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/fixtures/chain_sound
limit=${CHAIN_TIMEOUT:-30}
for p in frontend/kavlo converter/lodra checker/zelkon; do
  [ -x "$build/$p" ] || { echo "not built: $build/$p"; exit 1; }
done
command -v gcc >/dev/null || { echo "gcc is missing (scripts/setup.sh installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/lib/run32.sh"
find_run32 "$tmp"

# What gcc says of one program: "ok", or "bad(reason)" when a run contradicts its answer.
# $1: the program's source, $2: its folder, $3: extra gcc options, $4: its answer.
gcc_check() {
  local src=$1 dir=$2 opts=$3 expect=$4
  local witness rc seed line
  # shellcheck disable=SC2086
  gcc -m32 -w -DGCC_WORLD $opts -o "$dir/a.out" "$src" "$cases/world/gcc_world.c" 2>"$dir/gcc.err" ||
    { echo "bad(gcc: $(head -1 "$dir/gcc.err"))"; return; }
  case $expect in
    not-correct)
      witness=$(sed -n 's|^// witness:||p' "$src" | head -1)
      # A witness may count up to an address: under emulation on a loaded machine that
      # takes seconds, so it gets longer than the runs of correct programs.
      NONDET=$witness timeout 60 $run32 "$dir/a.out" >/dev/null 2>&1
      rc=$?
      [ "$rc" = 99 ] || { echo "bad(the witness run ends with status $rc, not in errorFn)"; return; } ;;
    correct)
      while read -r line; do
        NONDET=$line timeout 5 $run32 "$dir/a.out" >/dev/null 2>&1
        [ $? = 99 ] && { echo "bad(reaches errorFn with inputs: $line)"; return; }
      done < <(sed -n 's|^// inputs:||p' "$src"; echo)
      for seed in $(seq 1 25); do
        NONDET_SEED=$seed timeout 5 $run32 "$dir/a.out" >/dev/null 2>&1
        [ $? = 99 ] && { echo "bad(reaches errorFn with NONDET_SEED=$seed)"; return; }
      done ;;
    *) echo "bad(no '// expect:' line)"; return ;;
  esac
  echo ok
}

# One program: prints "name<TAB>answer<TAB>gcc's word<TAB>verdict".
# $1: fixture, $2: variant (safe, unsafe or plain).
run_one() {
  local src=$1 variant=$2
  local stem name dir expect opts=""
  stem=$(basename "$src" .c)
  case $variant in
    safe) name=$stem:safe expect=correct ;;
    unsafe) name=$stem:unsafe expect=not-correct opts=-DUNSAFE ;;
    *) name=$stem expect=$(sed -n 's|^// expect: *||p' "$src" | head -1) ;;
  esac
  dir=$tmp/$name
  mkdir -p "$dir"
  { [ "$variant" = unsafe ] && echo "#define UNSAFE 1"; cat "$src"; } >"$dir/$stem.c"
  local g
  g=$(gcc_check "$src" "$dir" "$opts" "$expect")
  cd "$dir" || exit 1
  local v
  if ! timeout "$limit" "$build/frontend/kavlo" "$stem.c" >kavlo.out 2>kavlo.err; then
    v="error(kavlo: $(tail -1 kavlo.err))"
  elif ! timeout "$limit" "$build/converter/lodra" "$stem.c.drux" >"$stem.pl" 2>lodra.err; then
    v="error(lodra: $(tail -1 "$stem.pl" lodra.err | tr '\n' ' '))"
  else
    timeout "$limit" "$build/checker/zelkon" "$stem.pl" >zelkon.out 2>zelkon.err
    local rc=$?
    if grep -q '^Zelkon: program is correct' zelkon.out; then v=correct
    elif grep -q '^Zelkon: program is not correct' zelkon.out; then v=not-correct
    elif [ "$rc" = 124 ]; then v="none(time-out after ${limit}s)"
    else v="none(zelkon status $rc: $(tail -c 200 zelkon.err | tr '\n' ' '))"
    fi
  fi
  printf '%s\t%s\t%s\t%s\n' "$name" "$expect" "$g" "$v"
}
export -f run_one gcc_check
export build tmp limit cases run32

# Known false alarms: correct programs whose correctness rests on what the encoding does
# not model (README, "What the system does not do"), so "not correct" is expected of them.
# A wrong "correct" is never excused.
known_alarm() {
  case $1 in
    float_strict) return 0 ;;     # d < 1.0 is read as d =< 1.0: strict comparisons between floats
    unsigned_nondet) return 0 ;;  # an unknown unsigned value is not bounded to 0..2^32-1
    char_truncation) return 0 ;;  # char c = x keeps x whole: no truncation to narrower types
    pointer_null) return 0 ;;     # &x is an unknown value, which may be 0
  esac
  return 1
}

for src in "$cases"/*.c; do
  if grep -q '^#ifdef UNSAFE' "$src"; then echo "$src safe"; echo "$src unsafe"
  else echo "$src plain"; fi
done >"$tmp/jobs"
xargs -P4 -L1 bash -c 'run_one "$@"' _ <"$tmp/jobs" >"$tmp/results"

fail=0 ok=0 alarm=0 none=0 bad=0
while IFS=$'\t' read -r name expect g verdict; do
  if [ "$g" != ok ]; then
    fail=1; bad=$((bad + 1)); echo "FIXTURE $name: gcc contradicts '$expect': $g"; continue
  fi
  case $verdict in
    "$expect")
      ok=$((ok + 1)); echo "ok    $name $verdict"
      known_alarm "$name" && echo "note  $name is listed as a known false alarm but no longer is one" ;;
    correct)
      fail=1; bad=$((bad + 1)); echo "WRONG $name: correct, but gcc reaches the error" ;;
    not-correct)
      if known_alarm "$name"; then alarm=$((alarm + 1)); echo "alarm $name: not correct, a known false alarm"
      else fail=1; bad=$((bad + 1)); echo "WRONG $name: not correct, a false alarm not known to be excused"; fi ;;
    error*) fail=1; bad=$((bad + 1)); echo "FAIL  $name: $verdict" ;;
    *) none=$((none + 1)); echo "none  $name: $verdict" ;;
  esac
done < <(sort "$tmp/results")
total=$(wc -l <"$tmp/jobs")
echo "chain on $total programs: $ok right, $alarm known false alarms, $none without verdict, $bad failed"
[ "$((ok + alarm + none + bad))" -eq "$total" ] || { echo "some programs gave no result line"; fail=1; }
exit $fail
