#!/usr/bin/env bash
# bench/run_roundtrip.sh [BUILD_DIR]: runs the built round-trip benchmark (builds nothing) and prints
# the ratio of the preset round trip to the bare toolkit. The budget is 1.5.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
binary=$dir/bench/bench_roundtrip
if [ ! -x "$binary" ]; then
    echo "run_roundtrip.sh: $binary is not built; build the target bench_roundtrip first" >&2
    exit 1
fi
output=$("$binary")
echo "$output" >&2
ratio=$(echo "$output" | sed -n 's/^round trip \/ bare toolkit = \([0-9.]*\).*/\1/p')
if [ -z "$ratio" ]; then
    echo "run_roundtrip.sh: the benchmark printed no ratio" >&2
    exit 1
fi
echo "round trip / bare toolkit = $ratio"
