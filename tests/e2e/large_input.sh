#!/usr/bin/env bash
# Large input ends in a verdict or a named resource error, never in a signal: zelkon on
# one clause with 30,000 alternatives, a conjunction of 300,000 constraints and a
# predicate of 200,000 arguments; and the rule files that kavlo writes for a function of
# 10,000 statements and for an expression of 20,000 terms load in lodra and reach a
# verdict. $1: build directory, $2: shared directory (unused).
set -u
build=$(cd "$1" && pwd)
kavlo=$build/frontend/kavlo
lodra=$build/converter/lodra
zelkon=$build/checker/zelkon
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for p in "$lodra" "$zelkon"; do [ -x "$p" ] || { echo "FAIL: not built: $p"; exit 1; }; done

# verdict NAME EXPECTED OPTIONS... FILE: zelkon ends with the verdict, status 0.
verdict() {
  local name=$1 want=$2
  shift 2
  (cd "$tmp" && timeout 300 "$zelkon" "$@" > out 2> err)
  local status=$?
  [ "$status" -le 128 ] || fail "$name: killed by signal $((status - 128))"
  [ "$status" -eq 0 ] || fail "$name: status $status: $(head -c 300 "$tmp/err")"
  grep -qx "Zelkon: program is $want" "$tmp/out" || fail "$name: no verdict '$want'"
}

python3 - "$tmp" <<'EOF'
import sys
d = sys.argv[1]
with open(d + "/alternatives.pl", "w") as f:
    f.write("h(X) :- (" + " ; ".join("X = %d" % i for i in range(30000)) + ").\nfalse :- h(X), X < 0.\n")
with open(d + "/conjunction.pl", "w") as f:
    f.write("h(X) :- " + ", ".join("X >= %d" % (i % 7) for i in range(300000)) + ".\nfalse :- h(X), X < 0.\n")
args = ",".join("X%d" % i for i in range(200000))
with open(d + "/arguments.pl", "w") as f:
    f.write("h(%s) :- X0 = 1.\nfalse :- h(%s), X0 < 1.\n" % (args, args))
with open(d + "/statements.c", "w") as f:
    f.write("extern int __VERIFIER_nondet_int(void); void __VERIFIER_error(void);\n")
    f.write("int main(void) { int x = 0; int y = __VERIFIER_nondet_int();\n")
    f.write("".join("  x = x + %d;\n" % (i % 3) for i in range(10000)))
    f.write("  if (x < 0) __VERIFIER_error();\n  return 0; }\n")
with open(d + "/sum.c", "w") as f:
    f.write("extern int __VERIFIER_nondet_int(void); void __VERIFIER_error(void);\n")
    f.write("int main(void) { int x = __VERIFIER_nondet_int(); int y = x" + " + 1" * 20000 + ";\n")
    f.write("  if (y < x) __VERIFIER_error();\n  return 0; }\n")
EOF

# (With preprocessing, 30,000 clauses of one head take the subsumption step a long time:
# the alternatives run without it.)
verdict "30,000 alternatives" correct -nopreprocess alternatives.pl
verdict "300,000 constraints" correct conjunction.pl
verdict "200,000 arguments" correct arguments.pl

if [ -x "$kavlo" ]; then
  for c in statements sum; do
    (cd "$tmp" && timeout 300 "$kavlo" "$c.c" > /dev/null 2> kerr) || { fail "kavlo $c.c: $(tail -1 "$tmp/kerr")"; continue; }
    (cd "$tmp" && timeout 300 "$lodra" "$c.c.drux" > "$c.pl" 2> lerr)
    status=$?
    [ "$status" -eq 0 ] || { fail "lodra $c.c.drux: status $status: $(head -c 300 "$tmp/lerr")"; continue; }
    verdict "the chain on $c.c" correct "$c.pl"
  done
else
  echo "note: no kavlo in this build; the rule files of large functions were not tried"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "large_input: all passed"
