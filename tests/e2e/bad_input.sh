#!/usr/bin/env bash
# zelkon on input it must not decide: a term of another shape, a rule file given by
# mistake, unreadable input, two clauses of one name, -raw on a clause file, faults of a
# clause; and usage errors. Each gets its message on standard error, no verdict and the
# right status, and no file "counterexample" stays behind. $1: build directory, $2: shared
# directory (unused).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
zelkon=$build/checker/zelkon
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -x "$zelkon" ] || { echo "FAIL: not built: $zelkon"; exit 1; }

# refused NAME STATUS STDERR-REGEX ARGS...: no verdict, that status, one report line on
# standard error matching the extended regex, no counterexample.
refused() {
  local name=$1 want=$2 regex=$3
  shift 3
  echo "1: from([]) by trans(1)" > "$tmp/counterexample"
  (cd "$tmp" && timeout 60 "$zelkon" "$@" > out 2> err)
  local status=$?
  [ "$status" -eq "$want" ] || fail "$name: status $status, expected $want"
  ! grep -q '^Zelkon: program is' "$tmp/out" || fail "$name: a verdict: $(grep '^Zelkon: program' "$tmp/out")"
  grep -Eqx -- "$regex" "$tmp/err" || fail "$name: standard error: $(head -c 300 "$tmp/err")"
  [ "$(wc -l < "$tmp/err")" -le 1 ] || fail "$name: more than one line on standard error: $(head -c 300 "$tmp/err")"
  [ "$(wc -c < "$tmp/err")" -le 600 ] || fail "$name: $(wc -c < "$tmp/err") bytes on standard error"
  [ ! -e "$tmp/counterexample" ] || fail "$name: a counterexample is there"
}

# decided NAME VERDICT ARGS...
decided() {
  local name=$1 want=$2
  shift 2
  (cd "$tmp" && timeout 60 "$zelkon" "$@" > out 2> err)
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: status $status: $(head -c 300 "$tmp/err")"
  grep -qx "Zelkon: program is $want" "$tmp/out" || fail "$name: expected '$want'"
}

# Deciding part of a file could call a program correct that is not: a fact in the middle
# of a clause file, or a rule file, is refused.
printf 'p(X) :- X = 0.\np(1).\nfalse :- p(X), X > 0.\n' > "$tmp/fact.pl"
refused "a fact among the clauses" 1 \
  '! Input error in file fact.pl, line 2: the term p\(1\) is not a clause, preds/3, dwf/1 or wf/3 term' fact.pl
cp "$root/tests/e2e/fixtures/lodra/worked.drux" "$tmp/worked.drux"
refused "a rule file" 1 "! Input error in file worked.drux, line 1: the term :-multifile .* is not a clause, .*" worked.drux
printf 'p(X) :- X = 0.\nend_of_file.\nfalse :- p(X), X > 0.\n' > "$tmp/eof.pl"
decided "the end-of-file term" correct eof.pl

# Input that cannot be read is an error, never an empty file.
mkdir -p "$tmp/dir.pl"
refused "a directory" 1 "! Permission error: cannot open source_sink 'dir.pl'" dir.pl
refused "a missing file" 1 "! Existence error: source_sink 'no such.pl' does not exist" 'no such.pl'
if [ -r /proc/self/mem ]; then
  refused "a read error" 1 '! I/O error: cannot read /proc/self/mem: Input/output error' /proc/self/mem
fi

# Two clauses of one name: refused, whichever comes first (one of them would be lost).
printf 'p(X) :- X = 0, id(a).\np(X) :- X = 1, id(a).\nfalse :- p(X), X > 0.\n' > "$tmp/dup1.pl"
printf 'p(X) :- X = 1, id(a).\np(X) :- X = 0, id(a).\nfalse :- p(X), X > 0.\n' > "$tmp/dup2.pl"
for f in dup1.pl dup2.pl; do
  refused "two clauses named a ($f)" 1 \
    "! Input error in file $f, line 2: the clause name a is already the name of the clause at line 1; every clause needs a name of its own" "$f"
done

# -raw on a file that holds no facts of the clause table.
printf 'p(X) :- X = 0.\nfalse :- p(X), X >= 0.\n' > "$tmp/clauses.pl"
decided "the clauses without -raw" "not correct" clauses.pl
refused "-raw on a clause file" 1 \
  '! Input error in file clauses.pl, line 1: the term p\(X\):-X=0 is not a fact of tc/5, preds/3 or dwf/4 \(option -raw\)' \
  -raw clauses.pl
printf ':- dynamic tc/5.\ntc(1, [X = 0], [], p, [X]).\ntc(2, [X >= 0], [p(X)], false, []).\n' > "$tmp/raw.pl"
decided "-raw on table facts" "not correct" -raw raw.pl

# Faults of a clause name the file, the line and what is wrong, in the program's words.
printf 'p(X) :- X = 0.\ndwf(r(A, B, C)).\n' > "$tmp/dwf.pl"
refused "odd dwf" 1 \
  '! Input error in file dwf.pl, line 2: dwf/1 asks for a relation with an even number of arguments, and r has 3' dwf.pl
printf 'p(X) :- X = 0.\np(X, Y) :- X = Y.\nfalse :- p(X), X > 0.\n' > "$tmp/arity.pl"
refused "one symbol, two arities" 1 \
  '! Input error in file arity.pl, line 2: the predicate p has 2 arguments here but 1 argument at line 1; a predicate symbol needs one number of arguments' \
  arity.pl
python3 -c "print('p(X) :- X = 0.\nfalse :- p(X), X > f(' + ','.join(str(i) for i in range(300000)) + ').')" > "$tmp/huge.pl"
refused "a huge term in a type error" 1 '! Type error in file huge.pl, line 2: expected expression, found f\(0,1,2,.*\.\.\.' huge.pl

# Usage errors: what is printed today, status 2; the help is still status 0.
for args in "-nopreproces clauses.pl" "" "clauses.pl clauses.pl"; do
  # shellcheck disable=SC2086
  (cd "$tmp" && "$zelkon" $args > out 2> err)
  status=$?
  [ "$status" -eq 2 ] || fail "usage '$args': status $status, expected 2"
  grep -qx 'ERROR: input file is missing' "$tmp/out" || fail "usage '$args': no report"
done
(cd "$tmp" && "$zelkon" -h > out 2> err) || fail "-h: status $?"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "bad_input: all passed"
