# Sourced by the end-to-end scripts that read inputs from the shared folder beside the
# project (../shared: bench/c, bench/chc). A clone without that folder skips such a script
# instead of failing it; a folder that is there but holds no inputs fails it, so that no
# script passes having tested nothing.
#
#   . "$(dirname "$0")/lib/shared.sh"
#   require_shared "$2" bench/chc '*.pl'     # sets $shared to the folder's absolute path
#
# Skipping prints "SKIPPED: ..." naming the missing folder and exits with status 77, which
# tests/CMakeLists.txt declares as CTest's skip status.

skip_status=77

# require_shared DIR [SUBFOLDER PATTERN]...: DIR must exist (else skip); each SUBFOLDER of
# it must hold at least one file matching PATTERN (else fail).
require_shared() {
  local dir=${1:-}
  shift
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then
    echo "SKIPPED: the shared folder ${dir:-(none given)} is missing; this test reads its inputs from it"
    exit "$skip_status"
  fi
  shared=$(cd "$dir" && pwd)
  while [ $# -ge 2 ]; do
    local sub=$1 pattern=$2 found=""
    shift 2
    for f in "$shared/$sub"/$pattern; do
      [ -e "$f" ] && { found=1; break; }
    done
    if [ -z "$found" ]; then
      echo "FAIL: no input files $pattern in $shared/$sub"
      exit 1
    fi
  done
}

# optional_shared DIR [SUBFOLDER PATTERN]...: for a script of which only a part reads the
# shared folder. The same checks; a missing folder prints a note and returns 1 instead
# of skipping the whole script.
optional_shared() {
  local dir=${1:-}
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then
    echo "note: the shared folder ${dir:-(none given)} is missing; the part of this test that reads it was skipped"
    return 1
  fi
  require_shared "$@"
}
