#!/usr/bin/env bash
# Builds the rule-file fuzzer with clang's libFuzzer and AddressSanitizer and runs it for
# $1 seconds (default 300) from the lodra fixtures. Usage: run.sh [seconds] [build dir]
set -eu
src=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-300}
build=${2:-$src/build-lodra-fuzz}
cxx=${CXX_FUZZ:-clang++-14}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUX_BUILD_FRONTEND=OFF -DDRUX_BUILD_TESTS=OFF \
  -DLODRA_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" --target lodra_fuzz -j3
corpus=$build/fuzz-corpus
mkdir -p "$corpus" "$build/fuzz-artifacts"
cp "$src"/tests/e2e/fixtures/lodra/*.drux "$corpus"/
"$build"/converter/lodra_fuzz "$corpus" -dict="$src/tests/converter/fuzz/rules.dict" -max_len=4096 \
  -max_total_time="$secs" -timeout=10 -artifact_prefix="$build/fuzz-artifacts/" -rss_limit_mb=2048 -print_final_stats=1
