#!/usr/bin/env bash
# How kavlo's cost grows with the size of its input. For each family of generated programs
# (bench/gen_c_family.sh: statements in sequence, on one line, nested ifs, else-if chains,
# functions, globals, one long expression, one expression in nested parentheses, nested
# blocks, dead assignments that feed each other, ifs with one condition, nested loops,
# loops with continue, sizes of expressions, structures that point to one another, one
# condition of many disequalities) and for a chain of functions over a struct, kavlo runs
# on sizes that double; the table gives per run the size, the C file's bytes, the rule
# file's bytes, wall and CPU seconds, peak memory and the exit status, and the growth of
# CPU time from the size before (2.0 when the cost doubles with the size: linear).
# Then the largest program of the C sample, in both modes.
# Usage: bench/kavlo_scale.sh [build dir] [shared dir] [families...]
#   KAVLO=path    the kavlo to measure (default: the build dir's)
#   SIZES="a b c" the sizes (default per family, below)
#   LIMIT=s       seconds after which a run is stopped (default 300)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shared=${2:-$here/../shared}
shift $(($# > 2 ? 2 : $#)) || true
kavlo=$(realpath "${KAVLO:-$build/frontend/kavlo}")
limit=${LIMIT:-300}
gen=$here/bench/gen_c_family.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

families=("$@")
[ ${#families[@]} -gt 0 ] || families=(seq line nested elseif funcs globals expr parens blocks deadchain sameif loops conts sizeofs structs neqs chain)

default_sizes() {
  case $1 in
    nested | elseif | deadchain | sameif | loops | parens) echo 2000 4000 8000 16000 ;;
    funcs | chain | conts | sizeofs | structs) echo 1000 2000 4000 8000 ;;
    blocks) echo 1000 2000 4000 8000 ;;
    neqs) echo 8 16 32 64 ;;
    *) echo 25000 50000 100000 200000 ;;
  esac
}

# n functions over 16 globals; each loops, branches, touches a struct through a pointer
# and calls its predecessor, so the calls form one chain through the file.
gen_chain() {
  local n=$1
  echo 'void errorFn(void);'
  echo 'extern int __VERIFIER_nondet_int(void);'
  echo 'struct node { int val; struct node *next; };'
  for g in $(seq 0 15); do echo "int g$g;"; done
  for i in $(seq 1 "$n"); do
    echo "int f$i(int a, struct node *p) {"
    echo "  int s = 0; int k;"
    echo "  for (k = 0; k < a; k++) { s = s + k; if (s > 100) s = s - g$((i % 16)); }"
    echo "  if (p) { p->val = s; s = p->val + 1; }"
    echo "  g$(((i + 5) % 16)) = s;"
    if [ "$i" -gt 1 ]; then echo "  s = s + f$((i - 1))(a - 1, p);"; fi
    echo "  if (s < 0) errorFn();"
    echo "  return s;"
    echo "}"
  done
  echo "int main(void) { int r = f$n(__VERIFIER_nondet_int(), 0); return r; }"
}

# measure FILE ARGS...: prints "wall cpu maxrss_kb status"
measure() {
  local f=$1
  shift
  (cd "$(dirname "$f")" && /usr/bin/time -v timeout "$limit" "$kavlo" "$@" "$(basename "$f")" >"$tmp/out" 2>"$tmp/time") || true
  local wall cpu_u cpu_s rss st
  wall=$(grep 'Elapsed (wall clock)' "$tmp/time" | awk '{print $NF}')
  cpu_u=$(grep 'User time' "$tmp/time" | awk '{print $NF}')
  cpu_s=$(grep 'System time' "$tmp/time" | awk '{print $NF}')
  rss=$(grep 'Maximum resident' "$tmp/time" | awk '{print $NF}')
  st=$(grep 'Exit status' "$tmp/time" | awk '{print $NF}')
  [ "$st" = 124 ] && st=timeout
  grep '^Fatal error' "$tmp/time" >&2 || true
  echo "$wall $(echo "$cpu_u + $cpu_s" | bc) $rss $st"
}

printf '%-8s %8s %10s %10s %9s %9s %9s %8s %7s\n' family size bytes drux_bytes wall cpu_s peak_MB status growth
for fam in "${families[@]}"; do
  prev=""
  for n in ${SIZES:-$(default_sizes "$fam")}; do
    f=$tmp/$fam$n.c
    if [ "$fam" = chain ]; then gen_chain "$n" >"$f"; else bash "$gen" "$fam" "$n" >"$f"; fi
    read -r wall cpu rss st < <(measure "$f")
    growth=-
    [ -n "$prev" ] && growth=$(echo "scale=1; $cpu / ($prev + 0.005)" | bc)
    printf '%-8s %8s %10s %10s %9s %9s %9s %8s %7s\n' "$fam" "$n" "$(stat -c %s "$f")" "$(stat -c %s "$f.drux" 2>/dev/null || echo -)" "$wall" "$cpu" "$((rss / 1024))" "$st" "$growth"
    prev=$cpu
    rm -f "$f" "$f".*
    [ "$st" = timeout ] && break
  done
done

largest=$(ls -S "$shared"/bench/c/*.c 2>/dev/null | head -1 || true)
if [ -n "$largest" ]; then
  # kavlo writes next to the name it is given: a link to the sample, read in place.
  ln -s "$(realpath "$largest")" "$tmp/"
  f=$tmp/$(basename "$largest")
  for mode in rules numptr; do
    args=()
    [ $mode = numptr ] && args=(--to-numptr)
    read -r wall cpu rss st < <(measure "$f" "${args[@]}")
    printf '%-30s %-8s %9s %9s %9s %8s\n' "$(basename "$largest" | cut -c1-30)" $mode "$wall" "$cpu" "$((rss / 1024))" "$st"
  done
fi
