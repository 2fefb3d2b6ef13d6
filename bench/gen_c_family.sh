#!/usr/bin/env bash
# Writes on standard output a C program of one family of generated programs, of size N:
#   seq      N assignments in sequence, one per line
#   line     N assignments on one line
#   nested   N nested if-statements without braces
#   elseif   an else-if chain of N conditions
#   funcs    N functions, each calling the one before
#   globals  N initialised globals
#   expr     one expression x + 1 + ... + 1 with N terms
#   parens   one expression inside N pairs of parentheses
#   blocks   N nested compound statements { ... }
#   deadchain  N ifs, each followed by an update of a variable nothing else reads
#   sameif   N ifs in a row with the same condition
#   loops    N nested while-loops without braces
#   conts    N for-loops in a row, each with a continue
#   sizeofs  N locals, each set from the size of an expression
#   structs  N structure types, each pointing to the one before, and a local of each
#   neqs     one if whose condition is N disequalities under && (x != 0 && x != 1 ...)
# Every program reads a nondeterministic value and calls errorFn where a wrong value
# would show; none of them can reach it.
# Usage: bench/gen_c_family.sh FAMILY N
set -euo pipefail
fam=$1 n=$2
head='extern int __VERIFIER_nondet_int(void);
void errorFn(void);'
# The opening of main and the closing check that most families share.
start='int main(void) {
  int x = __VERIFIER_nondet_int();
  int y = 0;'
end='  if (y < 0) errorFn();
  return x;
}'
case $fam in
  seq)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  y = y + " (i % 7) ";"
      print end }' ;;
  line)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) printf "y = y + %d; ", i % 7
      print "\n  if (y < 0) errorFn();\n  return x;\n}" }' ;;
  nested)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  if (x > " i ")"
      print "  y = 1;\n  if (y < 0) errorFn();\n  return x;\n}" }' ;;
  elseif)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  " (i ? "else " : "") "if (x == " i ") y = " i ";"
      print end }' ;;
  funcs)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int g;\nint f0(int a) { g = g + 1; return a; }"
      for (i = 1; i < n; i++) print "int f" i "(int a) { int r = f" i - 1 "(a + 1); if (r < 0) g = 0; return r; }"
      print "int main(void) {\n  int x = f" n - 1 "(__VERIFIER_nondet_int());\n  if (g < 0) errorFn();\n  return x;\n}" }' ;;
  globals)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; for (i = 0; i < n; i++) print "int g" i " = " i % 5 ";"
      print "int main(void) {\n  int x = __VERIFIER_nondet_int();\n  g0 = x;\n  g" n - 1 " = g0;"
      print "  if (g" n - 1 " != g0) errorFn();\n  return x;\n}" }' ;;
  expr)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int main(void) {\n  int x = __VERIFIER_nondet_int() % 1000;\n  int y = x"
      for (i = 0; i < n; i++) printf " + 1"
      print ";\n  if (y < x) errorFn();\n  return x;\n}" }' ;;
  parens)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int main(void) {\n  int x = __VERIFIER_nondet_int();\n  int y = "
      for (i = 0; i < n; i++) printf "("
      printf "x"
      for (i = 0; i < n; i++) printf ")"
      print ";\n  if (y != x) errorFn();\n  return x;\n}" }' ;;
  blocks)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) printf "{ "
      printf "y = 1;"
      for (i = 0; i < n; i++) printf " }"
      print "\n  if (y < 0) errorFn();\n  return x;\n}" }' ;;
  deadchain)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int main(void) {\n  int x = __VERIFIER_nondet_int();\n  int y = 0;\n  int z = 0;"
      for (i = 0; i < n; i++) print "  if (x > " i % 2 ") y = y + 1; z = z + 1;"
      print end }' ;;
  sameif)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  if (x > 0) y = y + 1;"
      print end }' ;;
  loops)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  while (x > " i ")"
      print "  x = x - 1;\n  if (y < 0) errorFn();\n  return x;\n}" }' ;;
  conts)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int main(void) {\n  int x = __VERIFIER_nondet_int();\n  int y = 0;\n  int i;"
      for (i = 0; i < n; i++) print "  for (i = 0; i < x; i++) { if (i == " i ") continue; y = y + 1; }"
      print end }' ;;
  sizeofs)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print start
      for (i = 0; i < n; i++) print "  int a" i " = sizeof(x + " i ") + y; y = a" i ";"
      print end }' ;;
  structs)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; for (i = 0; i < n; i++) print "struct s" i " { int a; struct s" (i ? i - 1 : 0) " *p; };"
      print "int main(void) {\n  int x = __VERIFIER_nondet_int();"
      for (i = 0; i < n; i++) print "  struct s" i " v" i "; v" i ".a = x;"
      print "  if (v0.a != x) errorFn();\n  return x;\n}" }' ;;
  neqs)
    awk -v n="$n" -v h="$head" -v start="$start" -v end="$end" 'BEGIN {
      print h; print "int main(void) {\n  int x = __VERIFIER_nondet_int();\n  int y = 0;\n  if (x != 0"
      for (i = 1; i < n; i++) print "      && x != " i
      print "     ) y = 1;\n  if (y == 1 && x >= 0 && x < " n ") errorFn();\n  return x;\n}" }' ;;
  *)
    echo "unknown family: $fam" >&2
    exit 2 ;;
esac
