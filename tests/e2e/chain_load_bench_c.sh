#!/usr/bin/env bash
# Every rule file kavlo writes for the C sample programs loads in lodra, and zelkon reads
# the clauses lodra prints: a verdict, or a run cut short by the time limit, but never an
# input or type error. A few small programs with the shapes the sample lacks are added.
# $1: build directory, $2: shared directory.
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/lib/shared.sh"
# Without the shared folder only the added programs run.
bench=()
optional_shared "$2" bench/c '*.c' && bench=("$shared"/bench/c/*.c)
here=$(cd "$(dirname "$0")" && pwd)
for p in frontend/kavlo converter/lodra checker/zelkon; do
  [ -x "$build/$p" ] || { echo "not built: $build/$p"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Each file plain, and with the options that change the rule file.
for opts in "" "--idupdates --instrument"; do
for src in "${bench[@]}" "$here"/fixtures/chain/*.c; do
  stem=$(basename "$src" .c)
  cp "$src" "$tmp/$stem.c"
  # shellcheck disable=SC2086
  (cd "$tmp" && "$build/frontend/kavlo" "$stem.c" $opts >"$stem.kout" 2>"$stem.kerr") || { bad "$stem $opts: kavlo: $(tail -1 "$tmp/$stem.kerr")"; continue; }
  head -1 "$tmp/$stem.c.drux" | grep -qx ':- multifile' || bad "$stem $opts: rule file without header"
  "$build/converter/lodra" "$tmp/$stem.c.drux" >"$tmp/$stem.pl" 2>"$tmp/$stem.lerr" || { bad "$stem $opts: lodra: $(tail -2 "$tmp/$stem.pl")"; continue; }
  grep -q '^h1(' "$tmp/$stem.pl" || bad "$stem $opts: no start clause"
  timeout 5 "$build/checker/zelkon" "$tmp/$stem.pl" >"$tmp/$stem.zout" 2>"$tmp/$stem.zerr"
  rc=$?
  if grep -qi -e 'syntax error' -e 'type error' -e 'input error' -e 'instantiation' "$tmp/$stem.zout" "$tmp/$stem.zerr"; then
    bad "$stem $opts: zelkon cannot read the clauses: $(grep -hi -e error "$tmp/$stem.zout" "$tmp/$stem.zerr" | head -2)"
  elif [ "$rc" != 0 ] && [ "$rc" != 124 ]; then
    bad "$stem $opts: zelkon status $rc: $(tail -c 300 "$tmp/$stem.zerr")"
  fi
done
done
exit $fail
