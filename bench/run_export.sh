#!/usr/bin/env bash
# bench/run_export.sh [BUILD_DIR]: runs the built export benchmark (builds nothing) and prints the
# ratio of the export of a full cart to a plain copy of the same files plus sync. The budget is 1.3.
# Run it as root to have a card mounted for it; CAPTORIA_BENCH_CARD names a mount point to use instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
binary=$dir/bench/bench_export
if [ ! -x "$binary" ]; then
    echo "run_export.sh: $binary is not built; build the target bench_export first" >&2
    exit 1
fi
output=$("$binary")
echo "$output" >&2
line=$(echo "$output" | grep '^export / plain copy+sync = ' || true)
if [ -z "$line" ]; then
    echo "run_export.sh: the benchmark printed no ratio" >&2
    exit 1
fi
echo "$line"
