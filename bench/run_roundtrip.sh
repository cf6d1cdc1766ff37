#!/usr/bin/env bash
# bench/run_roundtrip.sh [BUILD_DIR]: runs the built round-trip benchmark (builds nothing) and prints
# the ratios of the preset round trip and the preset read to the bare toolkit, on the full and the
# list-heavy preset. The budgets are 1.8 for a round trip and 1.2 for a read.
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
status=0
for label in "round trip full" "round trip list-heavy" "read full" "read list-heavy"; do
    line=$(echo "$output" | grep "^$label / bare toolkit = " || true)
    if [ -z "$line" ]; then
        echo "run_roundtrip.sh: the benchmark printed no ratio for $label" >&2
        status=1
        continue
    fi
    echo "$line" | sed 's/ (budget \([0-9.]*\);.*/ (budget \1)/'
done
exit $status
