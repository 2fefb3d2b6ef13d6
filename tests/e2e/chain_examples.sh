#!/usr/bin/env bash
# The example C files of the README give their verdicts through the whole chain.
# $1: build directory, $2: shared directory (unused).
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {
  local name=$1 expected=$2
  cp "$here/examples/$name" "$tmp/$name"
  (cd "$tmp" && "$build/frontend/kavlo" "$name" >/dev/null 2>&1) || { echo "FAIL: kavlo $name"; fail=1; return; }
  "$build/converter/lodra" "$tmp/$name.drux" >"$tmp/$name.pl" || { echo "FAIL: lodra $name"; fail=1; return; }
  local got
  got=$(timeout 60 "$build/checker/zelkon" "$tmp/$name.pl" | grep -a '^Zelkon: program is')
  [ "$got" = "Zelkon: program is $expected" ] || { echo "FAIL: $name: '$got', expected $expected"; fail=1; }
}
check count.c correct
check clamp.c "not correct"
exit $fail
