#!/usr/bin/env bash
# bench/run_peers.sh [BUILD_DIR] [RUNS]: times captoria-cli against exiv2 and exiftool, each started
# as a process, on the same three presets (one field, full, list-heavy; made by the built
# make_peer_presets), reading ("show --json" / "exiv2 -PXkv" / "exiftool -j") and changing the title
# ("set" / "exiv2 -M" / "exiftool -XMP-dc:Title=", each on a fresh copy of the preset, copied outside
# the timing). Runs are interleaved (captoria, exiv2, exiftool, then the next round starting with
# the next program), RUNS rounds per preset and operation (default 31) after one warm-up round, and
# the medians are compared. Every run is timed by the built time_process: the ratios are those of
# the processor time (user + system) each process used, as the round-trip benchmark's are; the
# wall-clock ratio follows in brackets. Prints per preset and operation the median processor times,
# captoria / exiv2 and how many times faster captoria is than exiftool. A peer that is not
# installed is left out with a line that says so. A last line gives the processor time of
# "--version" alone, the part that is starting the process and loading its libraries.
#
# The batch measure: 300 presets (every third the full one, the others the one-field one, as
# copies) read by one process of each program: "show --json FILE..." / "exiv2 -pa FILE..." and
# "exiv2 -px FILE..." / "exiftool -j FILE...", BATCH_RUNS interleaved rounds (default 11) after a
# warm-up round that also checks that captoria-cli gave an object for every file. Builds nothing.
#
#   bench/run_peers.sh [BUILD_DIR] [RUNS] [BATCH_RUNS]
#
# Budgets: show and set <= 1.2 x exiv2 on the one-field preset and <= 0.6 x on the full one;
# >= 25 x faster than exiftool on every preset; the batch <= 0.5 x the faster of the two exiv2
# runs.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
runs=${2:-31}
batch_runs=${3:-11}
cli=$dir/src/cli/captoria-cli
maker=$dir/bench/make_peer_presets
timer=$dir/bench/time_process
for binary in "$cli" "$maker" "$timer"; do
    if [ ! -x "$binary" ]; then
        echo "run_peers.sh: $binary is not built; build the targets captoria-cli, make_peer_presets and time_process first" >&2
        exit 1
    fi
done

peers=(captoria)
if command -v exiv2 >/dev/null 2>&1; then
    peers+=(exiv2)
else
    echo "run_peers.sh: exiv2 is not installed (Debian package exiv2; scripts/setup installs it): skipped"
fi
if command -v exiftool >/dev/null 2>&1; then
    peers+=(exiftool)
else
    echo "run_peers.sh: exiftool is not installed (Debian package libimage-exiftool-perl; scripts/setup installs it): skipped"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/captoria-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Nothing of the user's is read: no cart, no configuration, no exiftool settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export TIME_PROCESS_STDERR=$work/stderr

"$maker" "$work" >"$work/sizes"
title="Container ship leaving the harbour"

# command PEER OP FILE: sets cmd to the command line of one run.
command_of() {
    case "$1:$2" in
        captoria:show) cmd=("$cli" show --json "$3") ;;
        captoria:set) cmd=("$cli" set "$3" "dc:title=$title") ;;
        exiv2:show) cmd=(exiv2 -PXkv "$3") ;;
        exiv2:set) cmd=(exiv2 -M"set Xmp.dc.title lang=x-default $title" "$3") ;;
        exiftool:show) cmd=(exiftool -j "$3") ;;
        exiftool:set) cmd=(exiftool -overwrite_original "-XMP-dc:Title=$title" "$3") ;;
    esac
}

# run PEER OP PRESET: one timed run on the preset (show) or on a fresh copy of it (set); sets
# result to "WALL_US CPU_US STATUS" and file to the file it worked on.
run() {
    file=$work/$3
    if [ "$2" = set ]; then
        file=$work/copy-$1.xmp
        cp "$work/$3" "$file"
    fi
    command_of "$1" "$2" "$file"
    result=$("$timer" "${cmd[@]}")
}

# median of the numbers on standard input
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'
}

printf '%-11s %6s %-4s %11s %11s %11s   %-32s %s\n' preset bytes op captoria exiv2 exiftool \
    "captoria / exiv2 [wall]" "exiftool / captoria [wall]"
status=0
while read -r preset size entries; do
    for op in show set; do
        active=()
        for peer in "${peers[@]}"; do
            # The warm-up run; a peer that cannot do the work on this preset is reported, not timed.
            run "$peer" "$op" "$preset"
            if [ "${result##* }" = 0 ]; then
                active+=("$peer")
            else
                echo "run_peers.sh: $peer $op fails on $preset: $(head -c 300 "$work/stderr")" >&2
                [ "$peer" = captoria ] && status=1
            fi
            # A change must have been made, or the timing measures something else.
            if [ "$op" = set ] && [ "${result##* }" = 0 ] && command -v exiv2 >/dev/null 2>&1 &&
                ! exiv2 -PXkv -K Xmp.dc.title "$file" 2>/dev/null | grep -q "$title"; then
                echo "run_peers.sh: $peer set left no title in $preset" >&2
                status=1
            fi
            : >"$work/wall-$peer"
            : >"$work/cpu-$peer"
        done
        count=${#active[@]}
        for ((round = 0; round < runs; round++)); do
            for ((k = 0; k < count; k++)); do
                peer=${active[$(((round + k) % count))]}
                run "$peer" "$op" "$preset"
                read -r wall cpu code <<<"$result"
                [ "$code" = 0 ] || status=1
                echo "$wall" >>"$work/wall-$peer"
                echo "$cpu" >>"$work/cpu-$peer"
            done
        done
        declare -A cpu=() wall=()
        for peer in captoria exiv2 exiftool; do
            cpu[$peer]=""
            wall[$peer]=""
            if [[ " ${active[*]} " == *" $peer "* ]]; then
                cpu[$peer]=$(median <"$work/cpu-$peer")
                wall[$peer]=$(median <"$work/wall-$peer")
            fi
        done
        ms() { if [ -n "$1" ]; then awk -v t="$1" 'BEGIN { printf "%8.2f ms", t / 1000 }'; else printf '%11s' -; fi; }
        exiv2_ratio=-
        exiftool_ratio=-
        if [ -n "${cpu[captoria]}" ] && [ -n "${cpu[exiv2]}" ]; then
            case $preset in
                one-field.xmp) budget=1.2 ;;
                full.xmp) budget=0.6 ;;
                *) budget="" ;;
            esac
            exiv2_ratio=$(awk -v c="${cpu[captoria]}" -v e="${cpu[exiv2]}" -v cw="${wall[captoria]}" \
                -v ew="${wall[exiv2]}" -v b="$budget" 'BEGIN {
                    r = c / e; printf "%.2f [%.2f]", r, cw / ew
                    if (b != "") printf " (<= %.1f: %s)", b, (r <= b ? "within" : "OVER") }')
        fi
        if [ -n "${cpu[captoria]}" ] && [ -n "${cpu[exiftool]}" ]; then
            exiftool_ratio=$(awk -v c="${cpu[captoria]}" -v e="${cpu[exiftool]}" -v cw="${wall[captoria]}" \
                -v ew="${wall[exiftool]}" 'BEGIN {
                    r = e / c; printf "%.1fx faster [%.1fx] (>= 25: %s)", r, ew / cw, (r >= 25 ? "within" : "OVER") }')
        fi
        printf '%-11s %6s %-4s %s %s %s   %-32s %s\n' "${preset%.xmp}" "$size" "$op" "$(ms "${cpu[captoria]}")" \
            "$(ms "${cpu[exiv2]}")" "$(ms "${cpu[exiftool]}")" "$exiv2_ratio" "$exiftool_ratio"
        unset cpu wall
    done
done <"$work/sizes"
echo "(median processor time of $runs interleaved runs each; list-heavy: $(awk '$1 == "list-heavy.xmp" { print $3 }' "$work/sizes") structure entries)"

# How much of it is starting a process at all: each program asked for its version, which loads its
# libraries and reads no file.
: >"$work/cpu-captoria"
: >"$work/cpu-exiv2"
line="start-up alone (--version): captoria-cli"
for ((round = 0; round < runs; round++)); do
    "$timer" "$cli" --version | awk '{ print $2 }' >>"$work/cpu-captoria"
    if [[ " ${peers[*]} " == *" exiv2 "* ]]; then "$timer" exiv2 --version | awk '{ print $2 }' >>"$work/cpu-exiv2"; fi
done
line="$line $(median <"$work/cpu-captoria" | awk '{ printf "%.2f ms", $1 / 1000 }')"
if [[ " ${peers[*]} " == *" exiv2 "* ]]; then
    line="$line, exiv2 $(median <"$work/cpu-exiv2" | awk '{ printf "%.2f ms", $1 / 1000 }')"
fi
echo "$line"

# The batch measure: many presets in one process each, so that start-up counts once and the cost
# per file shows.
batch=$work/batch
mkdir -p "$batch"
for ((i = 1; i <= 300; i++)); do
    name=$(printf 'preset-%03d.xmp' "$i")
    if ((i % 3 == 0)); then cp "$work/full.xmp" "$batch/$name"; else cp "$work/one-field.xmp" "$batch/$name"; fi
done
files=("$batch"/preset-*.xmp)
batch_command() {
    case "$1" in
        captoria) cmd=("$cli" show --json "${files[@]}") ;;
        exiv2-pa) cmd=(exiv2 -pa "${files[@]}") ;;
        exiv2-px) cmd=(exiv2 -px "${files[@]}") ;;
        exiftool) cmd=(exiftool -j "${files[@]}") ;;
    esac
}
batch_peers=(captoria)
if [[ " ${peers[*]} " == *" exiv2 "* ]]; then batch_peers+=(exiv2-pa exiv2-px); fi
if [[ " ${peers[*]} " == *" exiftool "* ]]; then batch_peers+=(exiftool); fi
# The warm-up: every file read, and an object for each in the array.
"$cli" show --json "${files[@]}" >"$work/batch.json" || {
    echo "run_peers.sh: captoria-cli show --json fails on the batch: $(head -c 300 "$work/batch.json")" >&2
    status=1
}
objects=$(grep -c '^  "SourceFile": ' "$work/batch.json" || true)
if [ "$objects" != "${#files[@]}" ] || grep -q '^  "Error": ' "$work/batch.json"; then
    echo "run_peers.sh: captoria-cli show --json gave $objects good objects for ${#files[@]} files" >&2
    status=1
fi
for peer in "${batch_peers[@]}"; do
    batch_command "$peer"
    "$timer" "${cmd[@]}" >/dev/null
    : >"$work/batch-cpu-$peer"
    : >"$work/batch-wall-$peer"
done
count=${#batch_peers[@]}
for ((round = 0; round < batch_runs; round++)); do
    for ((k = 0; k < count; k++)); do
        peer=${batch_peers[$(((round + k) % count))]}
        batch_command "$peer"
        read -r wall cpu code <<<"$("$timer" "${cmd[@]}")"
        [ "$peer" != captoria ] || [ "$code" = 0 ] || status=1
        echo "$cpu" >>"$work/batch-cpu-$peer"
        echo "$wall" >>"$work/batch-wall-$peer"
    done
done
declare -A bcpu=() bwall=()
for peer in "${batch_peers[@]}"; do
    bcpu[$peer]=$(median <"$work/batch-cpu-$peer")
    bwall[$peer]=$(median <"$work/batch-wall-$peer")
done
line="batch of ${#files[@]} presets ($(((${#files[@]} + 2) / 3)) full), one process each: captoria-cli $(awk -v t="${bcpu[captoria]}" 'BEGIN { printf "%.1f ms", t / 1000 }')"
for peer in exiv2-pa exiv2-px exiftool; do
    [ -n "${bcpu[$peer]:-}" ] || continue
    line="$line, ${peer/-/ -} $(awk -v t="${bcpu[$peer]}" 'BEGIN { printf "%.1f ms", t / 1000 }')"
done
echo "$line"
if [ -n "${bcpu[exiv2-pa]:-}" ]; then
    for peer in exiv2-pa exiv2-px; do
        awk -v c="${bcpu[captoria]}" -v e="${bcpu[$peer]}" -v cw="${bwall[captoria]}" -v ew="${bwall[$peer]}" -v p="${peer/-/ -}" \
            'BEGIN { printf "  captoria / %s: %.2f [%.2f]\n", p, c / e, cw / ew }'
    done
    fastest=${bcpu[exiv2-pa]}
    ((bcpu[exiv2-px] < fastest)) && fastest=${bcpu[exiv2-px]}
    awk -v c="${bcpu[captoria]}" -v e="$fastest" \
        'BEGIN { r = c / e; printf "  captoria / faster exiv2: %.2f (<= 0.5: %s)\n", r, (r <= 0.5 ? "within" : "OVER") }'
fi
if [ -n "${bcpu[exiftool]:-}" ]; then
    awk -v c="${bcpu[captoria]}" -v e="${bcpu[exiftool]}" -v cw="${bwall[captoria]}" -v ew="${bwall[exiftool]}" \
        'BEGIN { printf "  exiftool / captoria: %.1fx faster [%.1fx]\n", e / c, ew / cw }'
fi
echo "(median processor time of $batch_runs interleaved runs each; wall-clock ratios in brackets)"
exit $status
