#!/usr/bin/env bash
# Writes a generated Horn-clause problem on standard output, in zelkon's language (pl) or
# as SMT-LIB HORN for z3 (smt2). Both families are safe ("correct", z3: sat) unless the
# kind says otherwise.
#   choice K FORMAT [unsafe]  a counter system of K counters: inv starts at 0 everywhere,
#                             each step moves every counter by +1 or 0 (a body of K two-way
#                             disjunctions, 2^K clauses of inv after normal form); safe
#                             query: counter 1 never negative; unsafe: counter 1 never 3.
#   start K FORMAT            K counters that start at 0 or 1 each (a body of K two-way
#                             disjunctions without queries: 2^K facts of inv) and all move
#                             by +1 in a step; query: counter 1 never negative.
#   body N FORMAT             one clause whose body is N constraints X = 0, and the query
#                             that X is never 1 or more.
#   ineqchain N FORMAT        h(X0, XN) :- X0 = 0, X1 >= X0 + 1, ..., XN >= X(N-1) + 1, and
#                             the query that XN is never N-1 or less.
#   mixedchain N FORMAT       the same chain with every other link an equation
#                             X(i) = X(i-1) + 1.
# Usage: horn_family.sh choice|start|body|ineqchain|mixedchain SIZE pl|smt2 [unsafe]
set -euo pipefail
kind=${1:?usage: $0 choice|start|body|ineqchain|mixedchain SIZE pl|smt2 [unsafe]}
size=${2:?size}
format=${3:?pl or smt2}
unsafe=${4:-}
awk -v kind="$kind" -v n="$size" -v fmt="$format" -v unsafe="$unsafe" '
function seq(prefix, sep,    i, s) { s = ""; for (i = 0; i < n; i++) s = s (i ? sep : "") prefix i; return s }
function decls(prefix,    i, s) { s = ""; for (i = 0; i < n; i++) s = s (i ? " " : "") "(" prefix i " Int)"; return s }
BEGIN {
  if (kind == "choice" && fmt == "pl") {
    s = "inv(" seq("X", ",") ") :- "
    for (i = 0; i < n; i++) s = s (i ? ", " : "") "X" i " = 0"
    print s "."
    s = "inv(" seq("Y", ",") ") :- inv(" seq("X", ",") ")"
    for (i = 0; i < n; i++) s = s ", (Y" i " = X" i "+1 ; Y" i " = X" i ")"
    print s "."
    print "false :- inv(" seq("X", ",") "), " (unsafe ? "X0 = 3" : "X0 < 0") "."
  } else if (kind == "choice" && fmt == "smt2") {
    print "(set-logic HORN)"
    s = "(declare-fun inv ("; for (i = 0; i < n; i++) s = s (i ? " " : "") "Int"; print s ") Bool)"
    s = "(assert (forall (" decls("x") ") (=> (and"
    for (i = 0; i < n; i++) s = s " (= x" i " 0)"
    print s ") (inv " seq("x", " ") "))))"
    s = "(assert (forall (" decls("x") " " decls("y") ") (=> (and (inv " seq("x", " ") ")"
    for (i = 0; i < n; i++) s = s " (or (= y" i " (+ x" i " 1)) (= y" i " x" i "))"
    print s ") (inv " seq("y", " ") "))))"
    print "(assert (forall (" decls("x") ") (=> (and (inv " seq("x", " ") ") " (unsafe ? "(= x0 3)" : "(< x0 0)") ") false)))"
    print "(check-sat)"
  } else if (kind == "start" && fmt == "pl") {
    s = "inv(" seq("X", ",") ") :- "
    for (i = 0; i < n; i++) s = s (i ? ", " : "") "(X" i " = 0 ; X" i " = 1)"
    print s "."
    s = "inv(" seq("Y", ",") ") :- inv(" seq("X", ",") ")"
    for (i = 0; i < n; i++) s = s ", Y" i " = X" i "+1"
    print s "."
    print "false :- inv(" seq("X", ",") "), X0 < 0."
  } else if (kind == "start" && fmt == "smt2") {
    print "(set-logic HORN)"
    s = "(declare-fun inv ("; for (i = 0; i < n; i++) s = s (i ? " " : "") "Int"; print s ") Bool)"
    s = "(assert (forall (" decls("x") ") (=> (and"
    for (i = 0; i < n; i++) s = s " (or (= x" i " 0) (= x" i " 1))"
    print s ") (inv " seq("x", " ") "))))"
    s = "(assert (forall (" decls("x") " " decls("y") ") (=> (and (inv " seq("x", " ") ")"
    for (i = 0; i < n; i++) s = s " (= y" i " (+ x" i " 1))"
    print s ") (inv " seq("y", " ") "))))"
    print "(assert (forall (" decls("x") ") (=> (and (inv " seq("x", " ") ") (< x0 0)) false)))"
    print "(check-sat)"
  } else if (kind == "body" && fmt == "pl") {
    printf "h(X) :- "
    for (i = 0; i < n; i++) printf "%sX = 0", (i ? ", " : "")
    print "."
    print "false :- h(X), X >= 1."
  } else if (kind == "body" && fmt == "smt2") {
    print "(set-logic HORN)"
    print "(declare-fun h (Int) Bool)"
    printf "(assert (forall ((x Int)) (=> (and"
    for (i = 0; i < n; i++) printf " (= x 0)"
    print ") (h x))))"
    print "(assert (forall ((x Int)) (=> (and (h x) (>= x 1)) false)))"
    print "(check-sat)"
  } else if ((kind == "ineqchain" || kind == "mixedchain") && fmt == "pl") {
    printf "h(X0, X%d) :- X0 = 0", n
    for (i = 1; i <= n; i++) printf ", X%d %s X%d + 1", i, (kind == "mixedchain" && i % 2 == 0 ? "=" : ">="), i - 1
    print "."
    print "false :- h(A, B), B =< " (n - 1) "."
  } else if ((kind == "ineqchain" || kind == "mixedchain") && fmt == "smt2") {
    print "(set-logic HORN)"
    print "(declare-fun h (Int Int) Bool)"
    printf "(assert (forall ("
    for (i = 0; i <= n; i++) printf "%s(x%d Int)", (i ? " " : ""), i
    printf ") (=> (and (= x0 0)"
    for (i = 1; i <= n; i++) printf " (%s x%d (+ x%d 1))", (kind == "mixedchain" && i % 2 == 0 ? "=" : ">="), i, i - 1
    print ") (h x0 x" n "))))"
    print "(assert (forall ((a Int) (b Int)) (=> (and (h a b) (<= b " (n - 1) ")) false)))"
    print "(check-sat)"
  } else {
    print "horn_family.sh: unknown family or format: " kind " " fmt > "/dev/stderr"
    exit 2
  }
}'
