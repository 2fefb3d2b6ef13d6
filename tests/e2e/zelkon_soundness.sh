#!/usr/bin/env bash
# Verdicts that once went wrong: every fixtures/soundness/NAME.pl states its verdict on its
# first line ("% verdict: correct" or "% verdict: not correct"), checked against z3 when
# the fixture was made. zelkon must give that verdict with the preprocessor, without it
# (-nopreprocess), without argument trimming (-nopredpc) and with invariant inference
# (-houdini): a preprocessing step that loses a derivation shows up as a verdict that
# differs from the one without preprocessing. The same holds for every way to unwind
# (tree, -dag-cex) and shrink (-compute-core and the three simplifiers) a counterexample.
# Usage: zelkon_soundness.sh BUILD_DIR [SHARED_DIR]
set -u
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
zelkon="$build/checker/zelkon"
fixtures="$here/fixtures/soundness"
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

option_sets=("" "-nopreprocess" "-nopredpc" "-houdini")
for shrink in "" -compute-core -horn-simplify -horn-core-simplify -horn-class-core-simplify; do
  [ -n "$shrink" ] && option_sets+=("$shrink")
  option_sets+=("-dag-cex${shrink:+ $shrink}" "-dag-cex${shrink:+ $shrink} -nopreprocess")
done
passed=0 failed=0
for pl in "$fixtures"/*.pl; do
  name=$(basename "$pl" .pl)
  want=$(sed -n '1s/^% verdict: //p' "$pl")
  case $want in
    correct | "not correct") ;;
    *) echo "FAIL $name: first line does not state the verdict"; failed=$((failed + 1)); continue ;;
  esac
  cp "$pl" "$work/$name.pl"
  for opts in "${option_sets[@]}"; do
    # shellcheck disable=SC2086  # the options are words
    out=$(cd "$work" && timeout 60 "$zelkon" $opts "$name.pl" 2>&1)
    status=$?
    got=$(sed -n 's/^Zelkon: program is \(.*\)$/\1/p' <<< "$out" | head -1)
    if [ "$got" = "$want" ] && [ $status = 0 ]; then
      passed=$((passed + 1))
    else
      echo "FAIL $name ${opts:-(default options)}: expected \"$want\", got \"${got:-no verdict}\" (exit status $status)"
      grep -v "^Time on " <<< "$out" | tail -4
      failed=$((failed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ $failed = 0 ] && [ $passed -gt 0 ]
