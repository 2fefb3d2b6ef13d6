#!/usr/bin/env bash
# Output that is complete or absent: kavlo's rule file and C file, lodra's standard output
# and zelkon's file "counterexample" after runs that succeed, fail late, meet a full disk
# (a file size limit, /dev/full, a full tmpfs when one can be mounted), a read-only folder,
# a symbolic link at the output path, or a signal; and zelkon's progress lines when a time
# limit stops it. $1: build directory, $2: shared directory (unused).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
kavlo=$build/frontend/kavlo
lodra=$build/converter/lodra
zelkon=$build/checker/zelkon
tmp=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+w "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "note: $*"; }

for p in "$lodra" "$zelkon"; do [ -x "$p" ] || { echo "FAIL: not built: $p"; exit 1; }; done

# Temporaries are hidden files beside the output: none may stay behind.
no_temporaries() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.*.tmp' | head -3)
  [ -z "$left" ] || fail "$2: temporaries left behind: $left"
}

# A tmpfs of $2 at $1 (only as root; false when it cannot be mounted).
mount_tmpfs() {
  mkdir -p "$1"
  [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o "size=$2${3:+,$3}" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

# --- kavlo ----------------------------------------------------------------------------
if [ -x "$kavlo" ]; then
  k=$tmp/kavlo
  mkdir -p "$k"
  cp "$root/examples/count.c" "$k/good.c"
  # The writer fails at the last function, after main's rule text is written.
  cat > "$k/late.c" <<'EOF'
void assume(int, int);
void errorFn(void);
int main(void) { int x = 0; if (x != 0) errorFn(); return 0; }
void later(int a) { assume(a, a); }
EOF
  (cd "$k" && "$kavlo" good.c >/dev/null 2>&1) || fail "kavlo good.c: status $?"
  [ -s "$k/good.c.drux" ] || fail "kavlo good.c: no rule file"

  # A run that fails late leaves no rule file, not even the one of an earlier run.
  cp "$k/good.c.drux" "$k/late.c.drux"
  (cd "$k" && "$kavlo" late.c >/dev/null 2>"$k/err")
  status=$?
  [ "$status" -eq 2 ] || fail "kavlo late failure: status $status, expected 2"
  grep -q 'Fatal error: exception Failure("bad assume")' "$k/err" || fail "kavlo late failure: $(cat "$k/err")"
  [ ! -e "$k/late.c.drux" ] || fail "kavlo late failure: late.c.drux is there"
  no_temporaries "$k" "kavlo late failure"

  # A file size limit: every write beyond it fails with "File too large".
  for mode in "" --to-numptr; do
    out=good.c.drux
    [ -n "$mode" ] && out=good.c.numptr.c
    (cd "$k" && ulimit -f 0 && exec "$kavlo" $mode good.c 2>&1 >/dev/null) | cat > "$k/err"
    grep -q "Fatal error: exception Failure(\"$out: File too large\")" "$k/err" \
      || fail "kavlo $mode with a full disk: $(cat "$k/err")"
    [ ! -e "$k/$out" ] || fail "kavlo $mode with a full disk: $out is there"
    no_temporaries "$k" "kavlo $mode with a full disk"
  done

  # Standard output that cannot be written is a failure too.
  (cd "$k" && "$kavlo" good.c >/dev/full 2>"$k/err")
  status=$?
  [ "$status" -eq 2 ] || fail "kavlo > /dev/full: status $status, expected 2"
  grep -q 'Failure("standard output: No space left on device")' "$k/err" || fail "kavlo > /dev/full: $(cat "$k/err")"
  [ ! -e "$k/good.c.drux" ] || fail "kavlo > /dev/full: good.c.drux is there"

  # A symbolic link planted at the output path is replaced, its target left alone.
  echo keep > "$k/target"
  ln -s "$k/target" "$k/good.c.drux"
  (cd "$k" && "$kavlo" good.c >/dev/null 2>&1) || fail "kavlo over a link: status $?"
  [ "$(cat "$k/target")" = keep ] || fail "kavlo over a link: wrote through the link"
  [ -f "$k/good.c.drux" ] && [ ! -L "$k/good.c.drux" ] || fail "kavlo over a link: no plain rule file"

  # A full tmpfs.
  if mount_tmpfs "$k/small" 16k; then
    cp "$root/examples/count.c" "$k/small/good.c"
    head -c 12288 /dev/zero > "$k/small/filler" 2>/dev/null
    (cd "$k/small" && "$kavlo" good.c >/dev/null 2>"$k/err")
    status=$?
    [ "$status" -eq 2 ] || fail "kavlo on a full tmpfs: status $status, expected 2"
    grep -q 'Failure("good.c.drux: No space left on device")' "$k/err" || fail "kavlo on a full tmpfs: $(cat "$k/err")"
    [ ! -e "$k/small/good.c.drux" ] || fail "kavlo on a full tmpfs: good.c.drux is there"
    no_temporaries "$k/small" "kavlo on a full tmpfs"
  else
    note "no tmpfs could be mounted; the file size limit stands in for a full disk"
  fi

  # SIGTERM while the rule file is being made: no rule file, no temporary.
  python3 - "$k/big.c" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    f.write("extern int __VERIFIER_nondet_int(void); void __VERIFIER_error(void);\n")
    for n in range(800):
        f.write("int f%d(int x) {\n" % n + "".join("  x = x + %d;\n" % (i % 3) for i in range(200)) + "  return x; }\n")
    f.write("int main(void) { int x = 0;\n" + "".join("  x = f%d(x);\n" % n for n in range(800)))
    f.write("  if (x < 0) __VERIFIER_error();\n  return 0; }\n")
EOF
  (cd "$k" && exec "$kavlo" big.c >/dev/null 2>&1) &
  pid=$!
  seen=0
  for _ in $(seq 1 2000); do
    if [ -n "$(find "$k" -maxdepth 1 -name '.big.c.drux.*.tmp')" ]; then seen=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  if [ "$seen" -eq 1 ]; then
    [ "$status" -eq 143 ] || fail "kavlo stopped by SIGTERM: status $status, expected 143"
    [ ! -e "$k/big.c.drux" ] || fail "kavlo stopped by SIGTERM: big.c.drux is there"
    no_temporaries "$k" "kavlo stopped by SIGTERM"
  else
    note "kavlo finished before its temporary was seen; the signal case was not tried"
  fi
else
  note "no kavlo in this build; its cases were not tried"
fi

# --- lodra ----------------------------------------------------------------------------
l=$tmp/lodra
mkdir -p "$l"
# A chain of 200 skip nodes: 200 clauses, far beyond one block of 1024 bytes.
drux=$l/chain.drux
{
  sed -n '1,/^program_edge(s_main/p' "$root/tests/e2e/fixtures/lodra/worked.drux" | sed 's/main_1/main_0/'
  for i in $(seq 0 199); do
    printf "program_node('main_%d', skip).\nproc_of('main_%d', 'main').\nprogram_edge('main_%d', 'main_%d').\n" "$i" "$i" "$i" $((i + 1))
  done
  printf "program_node('main_200', error).\nproc_of('main_200', 'main').\n"
} > "$drux"
"$lodra" "$drux" > "$l/good.pl" 2>/dev/null || fail "lodra chain.drux: status $?"
[ "$(wc -l < "$l/good.pl")" -eq 202 ] || fail "lodra chain.drux: $(wc -l < "$l/good.pl") clauses, expected 202"
"$lodra" "$drux" >/dev/full 2>"$l/err"
status=$?
[ "$status" -eq 1 ] || fail "lodra > /dev/full: status $status, expected 1"
grep -qx '! I/O error: cannot write standard output: No space left on device' "$l/err" || fail "lodra > /dev/full: $(cat "$l/err")"
# A redirected standard output that fills up is cut back: no partial clause file.
(ulimit -f 1 && exec "$lodra" "$drux" > "$l/cut.pl" 2>/dev/null) 2>/dev/null
status=$?
[ "$status" -eq 1 ] || fail "lodra beyond the file size limit: status $status, expected 1"
[ ! -s "$l/cut.pl" ] || fail "lodra beyond the file size limit: $(wc -c < "$l/cut.pl") bytes of partial output"
# Appending keeps what was there before, and only that.
echo "% kept" > "$l/append.pl"
(ulimit -f 1 && exec "$lodra" "$drux" >> "$l/append.pl" 2>/dev/null)
[ "$(cat "$l/append.pl")" = "% kept" ] || fail "lodra appending beyond the limit: $(head -c 100 "$l/append.pl")"

# --- zelkon ---------------------------------------------------------------------------
z=$tmp/zelkon
mkdir -p "$z"
printf 'p(X) :- X = 0.\np(Y) :- p(X), X =< 2, Y = X + 1.\nfalse :- p(X), X >= 3.\n' > "$z/bad.pl"
printf 'p(X) :- X = 0.\np(Y) :- p(X), X =< 2, Y = X + 1.\nfalse :- p(X), X >= 4.\n' > "$z/good.pl"
printf 'p(X) :- X = .\n' > "$z/syntax.pl"
printf 'p(X) :- X = 0.\np(Y) :- p(X), X =< 99999, Y = X + 1.\nfalse :- p(X), X >= 100000.\n' > "$z/slow.pl"
verdict() { grep -x "Zelkon: program is $2" "$1" >/dev/null; }

(cd "$z" && "$zelkon" bad.pl > out 2> err) || fail "zelkon bad.pl: status $?"
verdict "$z/out" "not correct" || fail "zelkon bad.pl: no 'not correct'"
[ "$(wc -l < "$z/counterexample")" -eq 5 ] || fail "zelkon bad.pl: counterexample is not whole: $(cat "$z/counterexample")"
cp "$z/counterexample" "$z/cex.bad"

# A counterexample of an earlier run is gone after a run that is correct, fails or is
# stopped.
for case in "good.pl:0" "syntax.pl:1" "missing.pl:1"; do
  file=${case%%:*}
  cp "$z/cex.bad" "$z/counterexample"
  (cd "$z" && "$zelkon" "$file" > out 2> err)
  status=$?
  [ "$status" -eq "${case#*:}" ] || fail "zelkon $file: status $status, expected ${case#*:}"
  [ ! -e "$z/counterexample" ] || fail "zelkon $file: the earlier counterexample is still there"
done
cp "$z/cex.bad" "$z/counterexample"
# slow.pl needs some 100,000 refinements: 5 s stop it midway, also in a sanitizer build
# on a loaded machine, where one second did not reach the first refinement.
(cd "$z" && exec timeout -s TERM 5 "$zelkon" slow.pl > progress 2> err)
status=$?
[ "$status" -eq 124 ] || fail "zelkon stopped by a time limit: status $status, expected 124"
[ ! -e "$z/counterexample" ] || fail "zelkon stopped by a time limit: the earlier counterexample is still there"
# Every complete progress line reached the redirected output.
grep -qx 'abstraction refinement iteration: 1' "$z/progress" || fail "zelkon stopped by a time limit: progress lines lost: $(tail -c 200 "$z/progress")"
[ -z "$(tail -c 1 "$z/progress")" ] || fail "zelkon stopped by a time limit: output ends inside a line"

# A full disk: the verdict, then the reason; status 1, no counterexample file.
(cd "$z" && ulimit -f 0 && exec "$zelkon" bad.pl 2>&1 >/dev/null) | cat > "$z/err"
grep -qx '! I/O error: cannot write counterexample: File too large' "$z/err" || fail "zelkon with a full disk: $(cat "$z/err")"
(cd "$z" && ulimit -f 0 && "$zelkon" bad.pl 2>/dev/null | grep -c 'Zelkon: program is not correct'; exit "${PIPESTATUS[0]}") | cat > "$z/out"
[ "$(head -1 "$z/out")" = 1 ] || fail "zelkon with a full disk: no verdict"
[ ! -e "$z/counterexample" ] || fail "zelkon with a full disk: counterexample is there"
no_temporaries "$z" "zelkon with a full disk"
(cd "$z" && "$zelkon" bad.pl >/dev/full 2>err)
status=$?
[ "$status" -eq 1 ] || fail "zelkon > /dev/full: status $status, expected 1"
grep -qx '! I/O error: cannot write standard output: No space left on device' "$z/err" || fail "zelkon > /dev/full: $(cat "$z/err")"
if mount_tmpfs "$z/small" 16k; then
  cp "$z/bad.pl" "$z/small/"
  head -c 16384 /dev/zero > "$z/small/filler" 2>/dev/null
  (cd "$z/small" && "$zelkon" bad.pl > "$z/out" 2> "$z/err")
  status=$?
  [ "$status" -eq 1 ] || fail "zelkon on a full tmpfs: status $status, expected 1"
  verdict "$z/out" "not correct" || fail "zelkon on a full tmpfs: no verdict"
  grep -qx '! I/O error: cannot write counterexample: No space left on device' "$z/err" || fail "zelkon on a full tmpfs: $(cat "$z/err")"
fi

# A read-only folder: the verdict, then why the counterexample could not be written.
# (root writes into any folder: it gets a tmpfs mounted read-only.)
ro=$z/ro
ro_files() { cp "$z/bad.pl" "$z/good.pl" "$1/" && mkdir "$1/stale" && cp "$z/good.pl" "$z/cex.bad" "$1/stale/" \
  && mv "$1/stale/cex.bad" "$1/stale/counterexample"; }
if [ "$(id -u)" -eq 0 ]; then
  { mount_tmpfs "$ro" 64k && ro_files "$ro" && mount -o remount,ro "$ro" 2>/dev/null; } || ro=""
else
  mkdir -p "$ro" && ro_files "$ro" && chmod a-w "$ro" "$ro/stale"
fi
if [ -n "$ro" ]; then
  (cd "$ro" && "$zelkon" bad.pl > "$z/out" 2> "$z/err")
  status=$?
  [ "$status" -eq 1 ] || fail "zelkon in a read-only folder: status $status, expected 1"
  verdict "$z/out" "not correct" || fail "zelkon in a read-only folder: no verdict"
  grep -qE '^! I/O error: cannot write counterexample: (Permission denied|Read-only file system)$' "$z/err" \
    || fail "zelkon in a read-only folder: $(cat "$z/err")"
  # A "correct" run that cannot remove the counterexample of an earlier one says so.
  (cd "$ro/stale" && "$zelkon" good.pl > "$z/out" 2> "$z/err")
  status=$?
  [ "$status" -eq 1 ] || fail "zelkon beside a stale counterexample it cannot remove: status $status, expected 1"
  verdict "$z/out" "correct" || fail "zelkon beside a stale counterexample it cannot remove: no verdict"
  grep -qE '^! I/O error: cannot remove counterexample \(left by an earlier run\): (Permission denied|Read-only file system)$' \
    "$z/err" || fail "zelkon beside a stale counterexample it cannot remove: $(cat "$z/err")"
else
  note "no read-only folder could be made; that case was not tried"
fi

# A symbolic link at "counterexample" is replaced, its target left alone.
rm -f "$z/counterexample"
echo keep > "$z/target"
ln -s "$z/target" "$z/counterexample"
(cd "$z" && "$zelkon" bad.pl > out 2> err) || fail "zelkon over a link: status $?"
[ "$(cat "$z/target")" = keep ] || fail "zelkon over a link: wrote through the link"
cmp -s "$z/counterexample" "$z/cex.bad" && [ ! -L "$z/counterexample" ] || fail "zelkon over a link: no plain counterexample"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "output_files: all passed"
