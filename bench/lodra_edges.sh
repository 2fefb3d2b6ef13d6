#!/usr/bin/env bash
# lodra throughput: a generated rule file with N edges over a main function with 20 state
# variables, for N = 10000, 20000 and 40000. Prints the CPU time, edges per second and the
# time ratios to the first size (linear growth gives about 1, 2, 4).
# Usage: lodra_edges.sh [build dir] [base edge count]
set -eu
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
base=${2:-10000}
lodra=$build/converter/lodra
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# gen N: a chain s_main -> main_0 -> ... -> main_{N-2} -> e_main (N edges). Node kinds
# cycle through an assignment, a cast, a comparison value, a condition and a skip.
gen() {
  awk -v n="$1" 'BEGIN {
    nv = 20
    pre = "data("; post1 = ""
    for (k = 0; k < nv; k++) pre = pre (k ? ", " : "") "_v" k
    pre = pre ")"
    print ":- multifile\n\tvar2names/2, program_node/2, node_location/2,\n\ttrans/4, local_trans/4,\n\ttrans_preds/3, program_edge/2, proc_of/2, fundec_src_file/2.\n"
    print "trans_preds(p(\x27main\x27, " pre "), p(\x27main\x27, " pre "), [])."
    print "program_node(s_main, enter(\x27main\x27))."
    print "proc_of(s_main, \x27main\x27)."
    print "program_edge(s_main, \x27main_0\x27)."
    for (i = 0; i < n - 1; i++) {
      node = "\x27main_" i "\x27"
      a = i % nv; b = (i * 7 + 3) % nv
      # the post-state: variable a in version 1
      post = "data("
      for (k = 0; k < nv; k++) post = post (k ? ", " : "") "_v" k (k == a ? "_1" : "")
      post = post ")"
      kind = i % 5
      if (kind == 4) {
        print "program_node(" node ", skip)."
      } else {
        id = "t_main_" i
        print "program_node(" node ", trans(" id "))."
        if (kind == 0) c = "_v" a "_1 = _v" b " + " (i % 13) " * _v" a
        else if (kind == 1) c = "_v" a "_1 = castSU(_v" b ", 4294967296)"
        else if (kind == 2) c = "_v" a "_1 = bop(_v" b " =< _v" a ")"
        else { c = "_v" b " >= " (i % 17); post = pre }
        print "trans(" id ", " pre ", " post ", (" c "))."
      }
      print "proc_of(" node ", \x27main\x27)."
      next_node = (i == n - 2) ? "e_main" : "\x27main_" (i + 1) "\x27"
      print "program_edge(" node ", " next_node ")."
    }
    print "program_node(e_main, exit(\x27main\x27))."
    print "proc_of(e_main, \x27main\x27)."
  }'
}

# cpu_ms FILE: CPU time (user + system, milliseconds) of lodra on FILE, the best of three
# runs, so that other load on the machine disturbs the figures little.
cpu_ms() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT='%3U %3S'; time "$lodra" "$1" >"$tmp/out.pl"; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000 }')
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

printf '%8s %10s %12s %14s %8s\n' edges clauses cpu-seconds edges/second ratio
first=""
for mult in 1 2 4; do
  n=$((base * mult))
  gen "$n" >"$tmp/r$n.drux"
  ms=$(cpu_ms "$tmp/r$n.drux")
  cp "$tmp/out.pl" "$tmp/out$n.pl"
  [ "$ms" -gt 0 ] || ms=1
  clauses=$(wc -l <"$tmp/out$n.pl")
  [ -n "$first" ] || first=$ms
  awk -v n="$n" -v c="$clauses" -v ms="$ms" -v f="$first" \
    'BEGIN { printf "%8d %10d %12.2f %14.0f %8.2f\n", n, c, ms / 1000, n / (ms / 1000), ms / f }'
done
