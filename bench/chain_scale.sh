#!/usr/bin/env bash
# How the whole chain's cost grows with the size of a generated C program
# (bench/gen_c_family.sh): per family and size, kavlo -> lodra -> zelkon, with the clauses
# zelkon reads, its verdict, the wall seconds of each program, zelkon's preprocessor CPU
# seconds, zelkon's peak resident memory, the growth of zelkon's wall time from the size
# before (2.0 when the cost doubles with the size: linear) and the preprocessor step that
# took the most CPU time. Each run is bounded by a time-out and an address-space limit, so
# a build that does not scale shows "limit" instead of taking the machine.
# Usage: bench/chain_scale.sh [build dir] [families...]
#   ZELKON=path   the zelkon to measure (default: the build dir's), e.g. to compare builds
#   SIZES="a b c" the sizes (default 1000 2000 4000)
#   LIMIT=s       seconds after which a run is stopped (default 300)
#   MEMORY_MB=m   address-space limit of each run (default 8000)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift $(($# > 0 ? 1 : 0))
kavlo=$build/frontend/kavlo lodra=$build/converter/lodra
zelkon=$(realpath "${ZELKON:-$build/checker/zelkon}")
limit=${LIMIT:-300}
memory_mb=${MEMORY_MB:-8000}
for p in "$kavlo" "$lodra" "$zelkon"; do [ -x "$p" ] || { echo "not built: $p" >&2; exit 1; }; done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(nested seq elseif funcs loops)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$here/bench/lib/bounded_run.sh"

printf '%-8s %6s %8s %-12s %7s %7s %8s %8s %7s %6s  %s\n' \
  family size clauses verdict kavlo lodra zelkon prep_cpu rss_mb growth 'heaviest step (msec)'
for fam in "${families[@]}"; do
  prev=
  for n in ${SIZES:-1000 2000 4000}; do
    bash "$here/bench/gen_c_family.sh" "$fam" "$n" >"$tmp/p.c"
    k=- l=- z=- prep=- clauses=- rss=- growth=- heavy=- verdict=none
    bounded_run "$tmp/kout" "$kavlo" p.c
    if [ "$status" = 0 ]; then
      k=$secs
      bounded_run "$tmp/p.pl" "$lodra" p.c.drux
      if [ "$status" = 0 ]; then
        l=$secs
        bounded_run "$tmp/zout" "$zelkon" p.pl
        z=$secs rss=$rss_mb
        if grep -qx 'Zelkon: program is correct' "$tmp/zout"; then verdict=correct
        elif grep -qx 'Zelkon: program is not correct' "$tmp/zout"; then verdict=not-correct
        elif [ "$status" = 124 ] || [ "$status" = 137 ] || grep -q 'insufficient memory\|bad_alloc' "$tmp/zout" "$tmp/err"; then verdict=limit
        else verdict="error($status)"
        fi
        clauses=$(sed -n 's/^\[preprocessor\] remove_assignments: .*\[\([0-9]*\) clauses\]$/\1/p' "$tmp/zout")
        prep=$(sed -n 's/^Time on preprocess: *\([0-9.]*\)s\.$/\1/p' "$tmp/zout")
        heavy=$(sed -n 's/^\[preprocessor\] \([a-z_]*\): [0-9]*  (\([0-9]*\) msec).*/\2 \1/p' "$tmp/zout" |
          sort -n | tail -1 | awk '{ print $2 "=" $1 }')
        case $verdict in
          correct | not-correct)
            [ -n "$prev" ] && growth=$(awk -v a="$prev" -v b="$z" 'BEGIN { printf "%.1f", b / (a > 0.01 ? a : 0.01) }')
            prev=$z ;;
          *) prev= ;;
        esac
      else
        verdict="none(lodra)"
      fi
    else
      verdict="none(kavlo)"
    fi
    printf '%-8s %6s %8s %-12s %7s %7s %8s %8s %7s %6s  %s\n' \
      "$fam" "$n" "${clauses:--}" "$verdict" "$k" "$l" "$z" "${prep:--}" "$rss" "$growth" "${heavy:--}"
    rm -f "$tmp"/p.*
  done
done
