#!/usr/bin/env bash
# How zelkon's cost grows with the size of its input, beside z3, on generated families
# (bench/horn_family.sh): "choice K", a step clause with K two-way disjunctions, i.e. 2^K
# clauses of one symbol after normal form; "start K", the same for a clause without
# queries (2^K facts); "body N", one clause whose body holds N constraints; "ineqchain N"
# and "mixedchain N", one clause whose body is a chain of N inequalities (every other one
# an equation in the mixed family). Per size: the clause count zelkon reads, its verdict, wall time, CPU time
# of the preprocessor, peak resident memory, z3's verdict and wall time, and the ratio of
# the two wall times. Each run is bounded by a time-out and an address-space limit, so a
# build that does not scale shows "limit" instead of taking the machine.
# Usage: bench/zelkon_scale.sh BUILD_DIR [TIMEOUT_SECONDS] [MEMORY_LIMIT_MB]
#   CHOICE_SIZES (default "8 9 10 11 12 13 14"), START_SIZES (default "8 10 12 14"),
#   BODY_SIZES (default "1000 10000 100000") and CHAIN_SIZES (default "1000 2000 4000
#   8000") choose the sizes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [TIMEOUT_SECONDS] [MEMORY_LIMIT_MB]}" && pwd)
limit=${2:-300}
memory_mb=${3:-8000}
zelkon=$build/checker/zelkon
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)"; exit 1; }
have_z3=1
command -v z3 >/dev/null || have_z3=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$here/lib/bounded_run.sh"

printf '%-10s %8s %8s %-12s %9s %9s %9s %-7s %8s %8s\n' \
  family size clauses zelkon secs prep_cpu rss_mb z3 z3_secs ratio
measure() {  # family size
  local family=$1 size=$2 verdict clauses prep z3v z3s ratio
  bash "$here/horn_family.sh" "$family" "$size" pl >"$tmp/in.pl"
  bash "$here/horn_family.sh" "$family" "$size" smt2 >"$tmp/in.smt2"
  bounded_run "$tmp/out" "$zelkon" "$tmp/in.pl"
  if grep -qx 'Zelkon: program is correct' "$tmp/out"; then verdict=correct
  elif grep -qx 'Zelkon: program is not correct' "$tmp/out"; then verdict=not-correct
  elif [ "$status" = 124 ] || [ "$status" = 137 ] || grep -q 'insufficient memory\|bad_alloc' "$tmp/out" "$tmp/err"; then verdict=limit
  else verdict="error($status)"
  fi
  clauses=$(sed -n 's/^\[preprocessor\] remove_assignments: .*\[\([0-9]*\) clauses\]$/\1/p' "$tmp/out")
  prep=$(sed -n 's/^Time on preprocess: *\([0-9.]*\)s\.$/\1/p' "$tmp/out")
  local zsecs=$secs zrss=$rss_mb
  z3v=- z3s=- ratio=-
  if [ $have_z3 = 1 ]; then
    bounded_run "$tmp/out" z3 "$tmp/in.smt2"
    case $(head -1 "$tmp/out") in sat) z3v=correct ;; unsat) z3v=not-correct ;; *) z3v=none ;; esac
    z3s=$secs
    if [ "$verdict" = correct ] || [ "$verdict" = not-correct ]; then
      ratio=$(echo "scale=1; $zsecs / ($z3s + 0.005)" | bc)
    fi
  fi
  printf '%-10s %8s %8s %-12s %9s %9s %9s %-7s %8s %8s\n' \
    "$family" "$size" "${clauses:--}" "$verdict" "$zsecs" "${prep:--}" "$zrss" "$z3v" "$z3s" "$ratio"
}
for k in ${CHOICE_SIZES:-8 9 10 11 12 13 14}; do measure choice "$k"; done
for k in ${START_SIZES:-8 10 12 14}; do measure start "$k"; done
for n in ${BODY_SIZES:-1000 10000 100000}; do measure body "$n"; done
for n in ${CHAIN_SIZES:-1000 2000 4000 8000}; do measure ineqchain "$n"; done
for n in ${CHAIN_SIZES:-1000 2000 4000 8000}; do measure mixedchain "$n"; done
