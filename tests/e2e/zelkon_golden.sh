#!/usr/bin/env bash
# Golden-output tests of whole zelkon runs: for every fixtures/zelkon/NAME.pl, run zelkon
# on it (with the options in NAME.args, if any) in a scratch directory and compare
#   - standard output with NAME.out, after masking the times (preprocessor msec and the
#     stopwatch seconds; the stopwatch lines are sorted, since their order follows time),
#   - the exit status with NAME.status (0 when absent),
#   - standard error with the extended regex in NAME.err (empty standard error when absent),
#   - the file "counterexample" with NAME.cex (no such file when absent).
# Usage: zelkon_golden.sh BUILD_DIR [SHARED_DIR]; with UPDATE=1 it rewrites the .out files.
set -u
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
zelkon="$build/checker/zelkon"
fixtures="$here/fixtures/zelkon"
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }

mask() {
  # Preprocessor times, then stopwatch lines: digits masked, the block sorted.
  sed -E 's/\(-?[0-9]+ msec\)/(# msec)/' | awk '
    /^Time on / { gsub(/[0-9]+\.[0-9][0-9]s\.$/, "#s."); watches[n++] = $0; next }
    { if (n) { flush() } print }
    function flush(  i, j, t) {
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (watches[j] < watches[i]) { t = watches[i]; watches[i] = watches[j]; watches[j] = t }
      for (i = 0; i < n; i++) print watches[i]
      n = 0
    }
    END { if (n) flush() }'
}

fail=0
count=0
for pl in "$fixtures"/*.pl; do
  name=$(basename "$pl" .pl)
  count=$((count + 1))
  work=$(mktemp -d)
  cp "$pl" "$work/$name.pl"
  args=()
  [ -f "$fixtures/$name.args" ] && read -r -a args < "$fixtures/$name.args"
  (cd "$work" && timeout 60 "$zelkon" "${args[@]}" "$name.pl" > stdout 2> stderr; echo $? > status)
  want_status=0
  [ -f "$fixtures/$name.status" ] && want_status=$(cat "$fixtures/$name.status")
  got_status=$(cat "$work/status")
  mask < "$work/stdout" > "$work/stdout.masked"
  if [ "${UPDATE:-0}" = 1 ]; then cp "$work/stdout.masked" "$fixtures/$name.out"; fi
  problems=()
  [ "$got_status" = "$want_status" ] || problems+=("exit status $got_status, expected $want_status")
  if ! diff -u "$fixtures/$name.out" "$work/stdout.masked" > "$work/diff"; then
    problems+=("standard output differs:"$'\n'"$(cat "$work/diff")")
  fi
  if [ -f "$fixtures/$name.err" ]; then
    grep -Eq -f "$fixtures/$name.err" "$work/stderr" || problems+=("standard error does not match $(cat "$fixtures/$name.err"): $(cat "$work/stderr")")
  elif [ -s "$work/stderr" ]; then
    problems+=("unexpected standard error: $(cat "$work/stderr")")
  fi
  if [ -f "$fixtures/$name.cex" ]; then
    if [ ! -f "$work/counterexample" ]; then problems+=("no counterexample file")
    elif ! diff -u "$fixtures/$name.cex" "$work/counterexample" > "$work/cdiff"; then
      problems+=("counterexample differs:"$'\n'"$(cat "$work/cdiff")")
    fi
  elif [ -f "$work/counterexample" ]; then
    problems+=("unexpected counterexample file")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    fail=1
    echo "FAIL $name"
    printf '  %s\n' "${problems[@]}"
  else
    echo "ok   $name"
  fi
  rm -rf "$work"
done
[ "$count" -gt 0 ] || { echo "no fixtures"; exit 1; }
exit $fail
