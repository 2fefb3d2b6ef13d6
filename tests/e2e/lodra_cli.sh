#!/usr/bin/env bash
# lodra as a program: command line, exit statuses, what goes to standard output and
# standard error, on good and bad rule files. Standard output holds the clauses of a
# successful run or the help text, and nothing else. $1 = build dir, $2 = shared dir.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/fixtures/lodra
lodra=$build/converter/lodra
zelkon=$build/checker/zelkon
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: runs lodra, leaves $tmp/out, $tmp/err and $status.
run() {
  local name=$1
  shift
  current=$name
  (cd "$fx" && "$lodra" "$@") >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" -gt 128 ]; then fail "$name: killed by signal (status $status)"; fi
}
expect_status() { [ "$status" = "$1" ] || fail "$current: status $status, expected $1"; }
expect_out() { printf '%s' "$1" | cmp -s - "$tmp/out" || { fail "$current: stdout differs"; diff <(printf '%s' "$1") "$tmp/out" | head -20; }; }
expect_out_prefix() { head -c ${#1} "$tmp/out" | cmp -s - <(printf '%s' "$1") || fail "$current: stdout does not start with '$1': $(head -c 200 "$tmp/out")"; }
expect_err_empty() { [ ! -s "$tmp/err" ] || fail "$current: unexpected stderr: $(head -c 200 "$tmp/err")"; }
expect_err_has() { grep -qF -- "$1" "$tmp/err" || fail "$current: stderr lacks '$1': $(head -c 200 "$tmp/err")"; }
expect_err() { printf '%s' "$1" | cmp -s - "$tmp/err" || { fail "$current: stderr differs"; diff <(printf '%s' "$1") "$tmp/err" | head -20; }; }
expect_err_prefix() { head -c ${#1} "$tmp/err" | cmp -s - <(printf '%s' "$1") || fail "$current: stderr does not start with '$1': $(head -c 200 "$tmp/err")"; }

help='drux2zelkon [ option params* ]* filenames
Option List:
 -main $string                : choose main function
 -explicit-skip               : generate explicit equalities for skip stmts
 --help                       : prints this help
 -help                        : prints this help
 -h                           : prints this help
'
missing="ERROR: input file is missing
$help"

# The worked example: exactly four clauses.
run golden worked.drux
expect_status 0
expect_err_empty
expect_out 'h1(A,A) :- 1=1.
h2(A,B) :- h1(A,B).
false :- h2(A,B).
h3(A,B) :- h2(A,B).
'

# A call: the callee-entry clause, then the return-site clause over the exit summary.
run call call.drux
expect_status 0
expect_err_empty
expect_out_prefix 'h1(A,B,A,B) :- 1=1.
h2(A,B,A,B) :- B=2,A=C, h1(D,E,C,F).
h4(A,B,C,D) :- E=2, '
grep -q 'h1(A,B,[A-Z0-9]*,[A-Z0-9]*), h3(' "$tmp/out" || fail "call: return-site clause lacks the caller atom and the summary"

# Help options, anywhere before the end of the parse.
for h in --help -help -h; do
  run "help $h" worked.drux "$h" worked.drux
  expect_status 0
  expect_out "$help"
done

# Usage errors (no file name, two file names, an unknown option taken as a file name, an
# option without its parameter): the report on standard error, status 2.
run "no file"
expect_status 2
expect_out ''
expect_err "$missing"
run "two files" worked.drux worked.drux
expect_status 2
expect_out ''
expect_err "$missing"
run "dash file" -x worked.drux
expect_status 2
expect_out ''
expect_err "$missing"
run "-main last" worked.drux -main
expect_status 2
expect_out ''
expect_err_prefix 'Expecting:  -main $string 
Found    :  -main
'
expect_err_has 'Error: failed cmd line parsing'
run "-main -h" -main -h worked.drux
expect_status 2
expect_out ''
expect_err_prefix 'Expecting:  -main $string 
Found    :  -main -h worked.drux
'

# No start for the conversion: nothing on stdout, status 1, and the cause on stderr.
run "-main f" -main f worked.drux
expect_status 1
expect_out ''
expect_err '! worked.drux: no entry point of the main function f (no fact program_node(Node, enter(f)))
'
run "no enter(main)" no_main.drux
expect_status 1
expect_out ''
expect_err '! no_main.drux: no entry point of the main function main (no fact program_node(Node, enter(main)))
'
run "empty file" /dev/null
expect_status 1
expect_out ''
expect_err '! /dev/null: the rule file holds no program: no entry point of the main function main (no fact program_node(Node, enter(main)))
'
printf ':- multifile program_node/2, trans_preds/3.\nprogram_node(s_main, enter(main)).\n' > "$tmp/no_tuple.drux"
run "no state tuple" "$tmp/no_tuple.drux"
expect_status 1
expect_out ''
expect_err_has 'no state tuple of the main function main (no fact trans_preds(p(main, Tuple), _, _))'

# Rule files that cannot be loaded: "Input error ..." on stderr, nothing on stdout.
run missing no_such_file.drux
expect_status 1
expect_out ''
expect_err_prefix 'Input error error(existence_error(source_sink,no_such_file.drux)'
run syntax bad_syntax.drux
expect_status 1
expect_out ''
expect_err_prefix 'Input error error(syntax_error('
run directive bad_directive.drux
expect_status 1
expect_out ''
expect_err_prefix 'Input error error(permission_error(execute,directive,'
run directory "$fx"
expect_status 1
expect_out ''
expect_err_prefix 'Input error error(permission_error(open,source_sink,'
if [ -r /proc/self/mem ]; then
  run "read error" /proc/self/mem
  expect_status 1
  expect_out ''
  expect_err_prefix 'Input error error(io_error(read,/proc/self/mem,'
fi

# Failures during the conversion: nothing on stdout, where the clauses printed so far
# would read as a complete, smaller program.
run label bad_label.drux
expect_status 1
expect_out ''
expect_err_has 'wrong-node(jump(main_7))'
run bop bad_bop.drux
expect_status 1
expect_out ''
expect_err_has 'bop('
run "no header" no_header.drux
expect_status 1
expect_out ''
expect_err_has 'proc_of'

# -explicit-skip writes the unchanged values as equalities.
run "explicit skip" -explicit-skip worked.drux
expect_status 0
[ "$(sed -n 2p "$tmp/out")" != 'h2(A,B) :- h1(A,B).' ] || fail "explicit skip: no equalities"
grep -q '^h2(A,B) :- .*=.*, h1(A,C)\.$' "$tmp/out" || fail "explicit skip: $(sed -n 2p "$tmp/out")"

# zelkon reads what lodra prints and decides it.
if [ -x "$zelkon" ]; then
  for case in "worked.drux:not correct" "call.drux:correct" "casts.drux:not correct" \
    "recursion.drux:correct" "recursion_bug.drux:not correct"; do
    file=${case%%:*}
    verdict=${case#*:}
    (cd "$fx" && "$lodra" "$file") >"$tmp/$file.pl" || fail "zelkon $file: lodra failed"
    (cd "$tmp" && timeout 60 "$zelkon" "$file.pl") >"$tmp/zout" 2>&1
    grep -qx "Zelkon: program is $verdict" "$tmp/zout" || fail "zelkon $file: expected '$verdict': $(grep -i zelkon "$tmp/zout" | head -3)"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "lodra_cli: all passed"
