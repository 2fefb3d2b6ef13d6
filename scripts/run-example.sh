#!/usr/bin/env bash
# Sets up a fresh machine, builds the tool chain and runs it on an example.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$here/build" >/dev/null
example=${1:-"$here/examples/count.pl"}
"$here/build/checker/zelkon" "$example"
