#!/usr/bin/env bash
# The rule files that kavlo writes for the sample C programs convert: lodra exits 0, prints
# a start clause first and nothing but clauses, one per line. $1 = build dir, $2 = shared dir.
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/lib/shared.sh"
require_shared "$2" bench/c '*.c'
kavlo=$build/frontend/kavlo
lodra=$build/converter/lodra
if [ ! -x "$kavlo" ]; then
  echo "lodra_chain: no kavlo in this build, skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for c in "$shared"/bench/c/*.c; do
  name=$(basename "$c")
  cp "$c" "$tmp/$name"
  if ! (cd "$tmp" && timeout 120 "$kavlo" "$name") >/dev/null 2>&1; then
    continue  # the front-end's own tests judge its failures
  fi
  (cd "$tmp" && timeout 120 "$lodra" "$name.drux") >"$tmp/out" 2>"$tmp/err"
  status=$?
  [ "$status" = 0 ] || { fail "$name: status $status: $(head -c 200 "$tmp/err")"; continue; }
  [ ! -s "$tmp/err" ] || fail "$name: stderr: $(head -c 200 "$tmp/err")"
  head -1 "$tmp/out" | grep -qE '^h1(\(.*\))? :- 1=1\.$' || fail "$name: no start clause first"
  bad=$(grep -vcE '^(false|h[0-9]+(\(.*\))?) :- .+\.$' "$tmp/out")
  [ "$bad" = 0 ] || fail "$name: $bad line(s) that are not clauses: $(grep -vE '^(false|h[0-9]+(\(.*\))?) :- .+\.$' "$tmp/out" | head -2)"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "lodra_chain: all passed"
