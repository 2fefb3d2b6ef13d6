#!/usr/bin/env bash
# A file whose step clause has a body of 12 two-way disjunctions becomes 4,096 clauses of
# one symbol: zelkon must preprocess them and give the verdict, safe and unsafe, within a
# bound on memory that a table of clause pairs would exceed. (Times belong to
# bench/zelkon_scale.sh.)
# Usage: zelkon_many_clauses.sh BUILD_DIR [SHARED_DIR]
set -u
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
zelkon="$build/checker/zelkon"
family="$here/../../bench/horn_family.sh"
[ -x "$zelkon" ] || { echo "zelkon not built: $zelkon"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
check() {  # name, options, expected verdict
  local name=$1 opts=$2 want=$3 out status got clauses
  # shellcheck disable=SC2086  # the options are words
  out=$(cd "$work" && ulimit -v 2000000 && timeout 120 "$zelkon" $opts "$name.pl" 2>&1)
  status=$?
  got=$(sed -n 's/^Zelkon: program is \(.*\)$/\1/p' <<< "$out" | head -1)
  clauses=$(sed -n 's/^\[preprocessor\] remove_assignments: .*\[\([0-9]*\) clauses\]$/\1/p' <<< "$out")
  if [ "$got" = "$want" ] && [ $status = 0 ] && [ "$clauses" = 4098 ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $name ${opts:-(default options)}: expected \"$want\" after 4098 clauses," \
      "got \"${got:-no verdict}\" after ${clauses:-no} clauses (exit status $status)"
    grep -v "^Time on " <<< "$out" | tail -4
    failed=$((failed + 1))
  fi
}
bash "$family" choice 12 pl > "$work/safe.pl" && bash "$family" choice 12 pl unsafe > "$work/unsafe.pl" || exit 1
check safe "" correct
check safe "-nopredpc" correct
check unsafe "" "not correct"
echo "$passed passed, $failed failed"
[ $failed = 0 ] && [ $passed -gt 0 ]
