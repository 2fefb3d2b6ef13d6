#!/usr/bin/env bash
# zelkon against z3 on the Horn-clause problems of bench/chc: zelkon on the .pl files, z3
# on the SMT-LIB originals in smt2/ (sat = correct, unsat = not correct). Prints per
# problem both verdicts, both times and the ratio zelkon/z3, then the solved counts.
# Usage: bench/zelkon_vs_z3.sh BUILD_DIR [SHARED_DIR] [TIMEOUT_SECONDS]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [SHARED_DIR] [TIMEOUT_SECONDS]}
shared=${2:-$here/../shared}
limit=${3:-120}
zelkon=$build/checker/zelkon
bench=$shared/bench/chc
command -v z3 >/dev/null || { echo "z3 not found"; exit 1; }
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }

z_ok=0 z3_ok=0 z_wrong=0 z3_wrong=0
printf '%-58s %-11s %-11s %8s %-11s %8s %8s\n' problem expected zelkon secs z3 secs ratio
while read -r name expected; do
  [ "$name" = name ] && continue
  dir=$tmp/$name
  mkdir -p "$dir"
  t0=$(now)
  (cd "$dir" && timeout -k 2 "$limit" "$zelkon" "$bench/$name.pl" >out 2>err)
  t1=$(now)
  if grep -qx 'Zelkon: program is correct' "$dir/out"; then zv=correct
  elif grep -qx 'Zelkon: program is not correct' "$dir/out"; then zv=not-correct
  else zv=none; fi
  zt=$(echo "$t1 - $t0" | bc)

  t0=$(now)
  r=$(timeout -k 2 "$limit" z3 "$bench/smt2/$name.smt2" 2>/dev/null | head -1)
  t1=$(now)
  case $r in sat) yv=correct ;; unsat) yv=not-correct ;; *) yv=none ;; esac
  yt=$(echo "$t1 - $t0" | bc)

  if [ "$zv" != none ]; then
    if [ "$zv" = "$expected" ]; then z_ok=$((z_ok + 1)); else z_wrong=$((z_wrong + 1)); fi
  fi
  if [ "$yv" != none ]; then
    if [ "$yv" = "$expected" ]; then z3_ok=$((z3_ok + 1)); else z3_wrong=$((z3_wrong + 1)); fi
  fi
  ratio=-
  if [ "$zv" != none ] && [ "$yv" != none ]; then ratio=$(echo "scale=2; $zt / ($yt + 0.001)" | bc); fi
  printf '%-58s %-11s %-11s %8.2f %-11s %8.2f %8s\n' "$name" "$expected" "$zv" "$zt" "$yv" "$yt" "$ratio"
done <"$bench/expected.tsv"
echo "solved correctly: zelkon $z_ok, z3 $z3_ok; wrong verdicts: zelkon $z_wrong, z3 $z3_wrong (time-out $limit s)"
