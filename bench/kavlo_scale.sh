#!/usr/bin/env bash
# Scaling of kavlo: generated C files with 500, 1000 and 2000 functions and the largest
# program of the C sample. Prints wall time, CPU time and peak memory per run (from
# /usr/bin/time -v) and the time ratio of each generated size to the smallest.
# Usage: bench/kavlo_scale.sh [build dir] [shared dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shared=${2:-$here/../shared}
kavlo=$build/frontend/kavlo
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# n functions over 16 globals; each function loops, branches, touches a struct through
# a pointer and calls its predecessor, so the calls form one chain through the file.
gen() {
  local n=$1 f=$2
  {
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
  } >"$f"
}

# measure file mode: prints "wall cpu maxrss_kb status"
measure() {
  local f=$1; shift
  /usr/bin/time -v "$kavlo" "$@" "$f" >"$tmp/out" 2>"$tmp/time" || true
  local wall cpu_u cpu_s rss st
  wall=$(grep 'Elapsed (wall clock)' "$tmp/time" | awk '{print $NF}')
  cpu_u=$(grep 'User time' "$tmp/time" | awk '{print $NF}')
  cpu_s=$(grep 'System time' "$tmp/time" | awk '{print $NF}')
  rss=$(grep 'Maximum resident' "$tmp/time" | awk '{print $NF}')
  st=$(grep 'Exit status' "$tmp/time" | awk '{print $NF}')
  if grep -q '^Fatal error' "$tmp/time" && ! grep -q 'rule-file writer not available' "$tmp/time"; then
    grep '^Fatal error' "$tmp/time" >&2
  fi
  echo "$wall $(echo "$cpu_u + $cpu_s" | bc) $rss $st"
}

printf '%-34s %-12s %10s %10s %12s %6s\n' input mode wall cpu_s maxrss_kb status
base=""
for n in 500 1000 2000; do
  gen "$n" "$tmp/gen$n.c"
  for mode in rules numptr; do
    args=(); [ $mode = numptr ] && args=(--to-numptr)
    read -r wall cpu rss st < <(measure "$tmp/gen$n.c" "${args[@]}")
    printf '%-34s %-12s %10s %10s %12s %6s\n' "generated, $n functions" $mode "$wall" "$cpu" "$rss" "$st"
    if [ $mode = rules ]; then
      if [ -z "$base" ]; then base=$cpu; fi
      echo "  cpu ratio to 500 functions: $(echo "scale=2; $cpu / ($base + 0.001)" | bc) (linear: $((n / 500)))"
    fi
  done
done

largest=$(ls -S "$shared"/bench/c/*.c | head -1)
cp "$largest" "$tmp/"
f=$tmp/$(basename "$largest")
for mode in rules numptr; do
  args=(); [ $mode = numptr ] && args=(--to-numptr)
  read -r wall cpu rss st < <(measure "$f" "${args[@]}")
  printf '%-34s %-12s %10s %10s %12s %6s\n' "$(basename "$largest" | cut -c1-34)" $mode "$wall" "$cpu" "$rss" "$st"
done
