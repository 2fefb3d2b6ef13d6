#!/usr/bin/env bash
# kavlo on inputs users hand it beyond preprocessed sample programs: files it cannot read,
# C files that include the C library's headers (as written and as preprocessed), and
# generated programs that nest deeply or run long. Each run must end with a complete
# result or with "Fatal error: exception ..." and status 2, never with a signal.
# $1: build directory, $2: shared directory (not used).
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
kavlo=$build/frontend/kavlo
lodra=$build/converter/lodra
zelkon=$build/checker/zelkon
gen=$here/bench/gen_c_family.sh
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bad() { echo "FAIL: $*"; fail=1; }

# Runs kavlo in $tmp with the given arguments; sets rc and err.
run() {
  (cd "$tmp" && "$kavlo" "$@" >"$tmp/out" 2>"$tmp/err")
  rc=$?
  err=$(cat "$tmp/err")
}

# The verdict of the whole chain on $tmp/$1 (kavlo's rule file, lodra, zelkon).
verdict() {
  run "$1" || true
  [ "$rc" = 0 ] || { echo "kavlo status $rc: $err"; return; }
  "$lodra" "$tmp/$1.drux" >"$tmp/$1.pl" 2>/dev/null || { echo "lodra failed"; return; }
  (cd "$tmp" && "$zelkon" "$1.pl" 2>/dev/null) | grep -a -o 'program is.*' || echo "no verdict"
}

# --- files that cannot be read: an error naming the file and the reason, no rule file ---
mkdir "$tmp/dir.c"
ln -s /proc/self/mem "$tmp/mem.c"
for c in "dir.c:Is a directory" "mem.c:Input/output error" "none.c:No such file or directory"; do
  f=${c%%:*} reason=${c#*:}
  for mode in "" --to-numptr; do
    run $mode "$f"
    [ "$rc" = 2 ] || bad "$f $mode: status $rc"
    grep -qF "Fatal error: exception Sys_error(\"$f: $reason\")" <<<"$err" || bad "$f $mode: message: $err"
    ls "$tmp/$f".* >/dev/null 2>&1 && bad "$f $mode: an output file was written"
  done
done

# --- the C library's headers, as written and preprocessed by GCC and by Clang ---
for limit in 20 5; do
  cat >"$tmp/hdr$limit.c" <<EOF
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <assert.h>
#include <math.h>
extern int __VERIFIER_nondet_int(void);
void errorFn(void);
int main(void) {
  int x = __VERIFIER_nondet_int();
  if (x > 0 && x < 10) {
    printf("x = %d, %zu\n", x, strlen("abc"));
    assert(x != 0);
    if (x > $limit) errorFn();
  }
  return 0;
}
EOF
  (cd "$tmp" && gcc -m32 -E "hdr$limit.c" >"hdr${limit}_gcc.c") || bad "gcc -E hdr$limit.c"
  (cd "$tmp" && clang-19 -m32 -E "hdr$limit.c" >"hdr${limit}_clang.c") || bad "clang -E hdr$limit.c"
  [ "$limit" = 20 ] && want="program is correct" || want="program is not correct"
  for f in "hdr$limit.c" "hdr${limit}_gcc.c" "hdr${limit}_clang.c"; do
    got=$(verdict "$f")
    [ "$got" = "$want" ] || bad "$f: $got (expected: $want)"
    run --to-numptr "$f"
    [ "$rc" = 0 ] || bad "$f --to-numptr: status $rc: $err"
  done
  for p in gcc clang; do
    cmp -s "$tmp/hdr$limit.c.drux" "$tmp/hdr${limit}_$p.c.drux" || bad "hdr$limit.c: rule file differs once preprocessed by $p"
  done
done
# Declarations of types the intermediate language lacks stop the run only when used.
printf '#include <complex.h>\n#include <stdio.h>\nint main(void) { return 0; }\n' >"$tmp/cplx.c"
run cplx.c
[ "$rc" = 0 ] || bad "cplx.c: status $rc: $err"
printf '#include <complex.h>\nint main(void) { double r = cabs(1.0); return 0; }\n' >"$tmp/cplx2.c"
run cplx2.c
[ "$rc" = 2 ] && grep -q 'Fatal error: exception .*complex types are not supported' <<<"$err" || bad "cplx2.c: status $rc: $err"

# --- generated programs that nest deeply or run long ---
# Each run has a small stack for the main thread and a bound on its address space: the
# work must not depend on either (the program is torn down where it was built).
# family size expected ("ok": a complete rule file, else a fragment of the error)
cases=(
  "nested 8000 ok"
  "elseif 8000 ok"
  "blocks 12000 ok"
  "expr 50000 ok"
  "parens 6000 ok"
  "parens 20000 bracket nesting level exceeded maximum of 16384"
  "seq 50000 ok"
  "line 50000 ok"
  "funcs 3000 ok"
  "globals 50000 ok"
  "deadchain 4000 ok"
  "neqs 4000 ok"
)
for c in "${cases[@]}"; do
  read -r fam n want <<<"$c"
  f=$fam$n.c
  bash "$gen" "$fam" "$n" >"$tmp/$f"
  (cd "$tmp" && ulimit -s 256 -v 1500000 && "$kavlo" "$f" >"$tmp/out" 2>"$tmp/err")
  rc=$?
  err=$(head -c 300 "$tmp/err")
  if [ "$want" = ok ]; then
    [ "$rc" = 0 ] || { bad "$f: status $rc: $err"; continue; }
    grep -q "^program_node(e_main, exit('main'))\.\$" "$tmp/$f.drux" || bad "$f: rule file without main's exit"
    grep -q "^program_node('main_[0-9]*', error)\\.\$" "$tmp/$f.drux" || bad "$f: rule file without the error location"
  else
    [ "$rc" = 2 ] || bad "$f: status $rc (expected 2): $err"
    grep -qF "Fatal error: exception " <<<"$err" && grep -qF "$want" <<<"$err" || bad "$f: message: $err"
  fi
  rm -f "$tmp/$f" "$tmp/$f".*
done

# The same in numeric-data mode, for the shapes whose C text stays proportional to the
# input (nested statements are printed indented, so their text grows with the square).
for c in "expr 200000" "parens 6000" "blocks 2000" "line 50000" "deadchain 4000"; do
  read -r fam n <<<"$c"
  f=$fam$n.c
  bash "$gen" "$fam" "$n" >"$tmp/$f"
  (cd "$tmp" && ulimit -s 256 -v 1500000 && "$kavlo" --to-numptr "$f" >"$tmp/out" 2>"$tmp/err")
  rc=$?
  [ "$rc" = 0 ] || bad "$f --to-numptr: status $rc: $(head -c 300 "$tmp/err")"
  [ "$(grep -v "^$" "$tmp/$f.numptr.c" | tail -1)" = "}" ] || bad "$f --to-numptr: the C file does not end with main's closing brace"
  rm -f "$tmp/$f" "$tmp/$f".*
done

exit $fail
