#!/usr/bin/env bash
# Sets up a fresh machine, builds the tool chain and runs the whole chain on an example C
# file: kavlo writes the rule file, lodra turns it into Horn clauses, zelkon decides them.
# Usage: scripts/run-example.sh [file.c]   (default: examples/count.c)
# The intermediate files are kept in a temporary folder, whose name is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
example=${1:-"$here/examples/count.c"}
[ -f "$example" ] || { echo "no such file: $example" >&2; exit 2; }
bash "$here/scripts/setup.sh"
build=$here/build
mkdir -p "$build"
echo "== building into $build"
if ! bash "$here/scripts/build.sh" "$build" >"$build/run-example-build.log" 2>&1; then
  tail -30 "$build/run-example-build.log"
  exit 1
fi

# kavlo writes its output next to its input: work on a copy.
work=$(mktemp -d)
name=$(basename "$example")
cp "$example" "$work/$name"
cd "$work"

echo "== kavlo $name"
"$build/frontend/kavlo" "$name" >kavlo.log || { cat kavlo.log; exit 1; }
grep '^kavlo: ' kavlo.log
echo "== lodra $name.drux"
"$build/converter/lodra" "$name.drux" >"$name.pl" || { tail -5 "$name.pl"; exit 1; }
echo "$(grep -c ':-' "$name.pl") Horn clauses in $name.pl"
echo "== zelkon $name.pl"
status=0
"$build/checker/zelkon" "$name.pl" >zelkon.log || status=$?
grep -a '^Zelkon: program is' zelkon.log || { tail -5 zelkon.log; echo "no verdict (status $status)"; }
echo "(files in $work)"
exit "$status"
