#!/usr/bin/env bash
# zelkon on the Horn-clause problems of bench/chc: every verdict it prints must agree with
# expected.tsv. A run without verdict (time-out, error) is allowed but counted and shown.
# $1: build directory, $2: shared directory. ZELKON_TIMEOUT (seconds, default 20),
# ZELKON_JOBS (default 4) and ZELKON_OPTIONS (extra options, default none) tune the run.
set -u
build=$1
. "$(dirname "$0")/lib/shared.sh"
require_shared "$2" bench/chc '*.pl' bench/chc expected.tsv
zelkon=$build/checker/zelkon
bench=$shared/bench/chc
limit=${ZELKON_TIMEOUT:-20}
jobs=${ZELKON_JOBS:-4}
options=${ZELKON_OPTIONS:-}

if [ ! -x "$zelkon" ]; then
  echo "zelkon not built: $zelkon"
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One problem: runs zelkon in a directory of its own (it writes "counterexample" into the
# working directory) and writes "name expected got status seconds" to $tmp/name.res.
run_one() {
  local name=$1 expected=$2 dir=$tmp/$1 start end rc got
  mkdir -p "$dir"
  start=$(date +%s.%N)
  (cd "$dir" && timeout -k 2 "$limit" "$zelkon" $options "$bench/$name.pl" >out 2>err)
  rc=$?
  end=$(date +%s.%N)
  if grep -qx 'Zelkon: program is correct' "$dir/out"; then got=correct
  elif grep -qx 'Zelkon: program is not correct' "$dir/out"; then got=not-correct
  elif [ "$rc" = 124 ] || [ "$rc" = 137 ]; then got=timeout
  else got=error
  fi
  if [ "$got" = not-correct ]; then
    if [ ! -s "$dir/counterexample" ]; then got=not-correct-without-file
    elif ! cex_well_formed "$dir/counterexample"; then got=not-correct-bad-file
    fi
  fi
  printf '%s %s %s %s %.1f\n' "$name" "$expected" "$got" "$rc" "$(echo "$end - $start" | bc)" >"$tmp/$name.res"
}
# The file lists the derivation depth first, each state followed by the derivations of
# its parents: every line has the form "Id: from([Ids]) by trans(Name)", and there is one
# line for the false state plus one per parent entry of all lines.
cex_well_formed() {
  awk '
    !/^[0-9]+: from\(\[[0-9,]*\]\) by trans\(.+\)$/ { bad = 1 }
    { lines++; p = $0; sub(/^[0-9]+: from\(\[/, "", p); sub(/\]\).*$/, "", p); if (p != "") parents += split(p, a, ",") }
    END { exit (bad || lines != parents + 1) }' "$1"
}
export -f run_one cex_well_formed
export tmp zelkon bench limit options

tail -n +2 "$bench/expected.tsv" | xargs -P "$jobs" -n 2 bash -c 'run_one "$0" "$1"'

fail=0 agree=0 none=0
printf '%-60s %-12s %-12s %s\n' problem expected got seconds
for res in "$tmp"/*.res; do
  read -r name expected got rc secs <"$res"
  printf '%-60s %-12s %-12s %s\n' "$name" "$expected" "$got" "$secs"
  case $got in
    correct | not-correct)
      if [ "$got" = "$expected" ]; then agree=$((agree + 1)); else
        echo "FAIL: $name: expected $expected, zelkon says $got"
        fail=1
      fi ;;
    not-correct-without-file)
      echo "FAIL: $name: verdict not correct but no file \"counterexample\""
      fail=1 ;;
    not-correct-bad-file)
      echo "FAIL: $name: the file \"counterexample\" does not list one derivation"
      fail=1 ;;
    *)
      none=$((none + 1))
      if [ "$got" = error ]; then
        echo "  no verdict (status $rc): $(head -c 300 "$tmp/$name/err" | tr '\n' ' ')"
      fi ;;
  esac
done
echo "agreeing verdicts: $agree, without verdict: $none"
exit $fail
