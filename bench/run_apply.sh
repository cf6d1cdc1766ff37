#!/usr/bin/env bash
# bench/run_apply.sh [BUILD_DIR] [RUNS]: times "captoria-cli apply" against exiftool copying the
# same tags from the same preset ("exiftool -overwrite_original -tagsfromfile PRESET -all:all"),
# each as one process over 60 JPEGs of about 2 MB. The photos are made once by the script: a
# 2000 x 1500 plasma with some noise at quality 92 (ImageMagick), given EXIF, XMP and an IIM block by
# exiftool as a camera and an agency's ingest would, then copied; the preset is the full one of the
# built make_peer_presets (every field, structure kinds filled up to the size limit). Each run works
# on fresh copies, made outside the timing. Runs are paired and interleaved (captoria then exiftool,
# the next round the other way round), RUNS rounds (default 7) after one warm-up round that also
# checks that both wrote the preset's title into every photo. Every run is timed by the built
# time_process; the ratio of each pair is captoria / exiftool, and the median of those ratios is
# given for the processor time (user + system) and, in brackets, for the wall clock, which also
# counts what each waits for: captoria flushes every photo and its folder to the device before it
# counts as written, exiftool does not. Builds nothing.
#
# Budget: captoria <= 0.5 x exiftool's time.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
runs=${2:-7}
cli=$dir/src/cli/captoria-cli
maker=$dir/bench/make_peer_presets
timer=$dir/bench/time_process
for binary in "$cli" "$maker" "$timer"; do
    if [ ! -x "$binary" ]; then
        echo "run_apply.sh: $binary is not built; build the targets captoria-cli, make_peer_presets and time_process first" >&2
        exit 1
    fi
done
for tool in convert exiftool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_apply.sh: $tool is not installed (scripts/setup installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/captoria-apply-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Nothing of the user's is read: no cart, no configuration, no exiftool settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/photos"
export TIME_PROCESS_STDERR=$work/stderr

"$maker" "$work" >/dev/null
preset=$work/full.xmp
# The preset's title as exiftool prints it, without the blanks at its end.
title=$("$cli" show --json "$preset" | sed -n 's/^ *"dc:title": "\(.*\)",\{0,1\}$/\1/p' | head -n 1 | sed 's/ *$//')

convert -size 2000x1500 plasma: -attenuate 0.45 +noise Gaussian -quality 92 "$work/camera.jpg"
exiftool -q -overwrite_original -EXIF:Make="Example Camera Co." -EXIF:Model="EC-6" \
    -EXIF:DateTimeOriginal="2026:05:06 07:08:09" -EXIF:ExposureTime=1/250 -EXIF:FNumber=8 -EXIF:ISO=200 \
    -EXIF:Artist="Ann Example" -XMP-photoshop:Headline="Harbour at dawn" -XMP-photoshop:City="Hamburg" \
    -XMP-dc:Subject="harbour" -XMP-xmp:Rating=3 -IPTC:City="Hamburg" -IPTC:Keywords="harbour" \
    -IPTC:By-line="Ann Example" "$work/camera.jpg"
for ((i = 1; i <= 60; i++)); do cp "$work/camera.jpg" "$(printf '%s/photos/DSC_%04d.jpg' "$work" "$i")"; done
size=$(du -k "$work/camera.jpg" | awk '{ printf "%.1f", $1 / 1024 }')

# run PEER: one timed run on fresh copies of the photos; sets result to "WALL_US CPU_US STATUS".
run() {
    rm -rf "$work/run"
    cp -r "$work/photos" "$work/run"
    local photos=("$work"/run/*.jpg)
    case "$1" in
        captoria) result=$("$timer" "$cli" apply "$preset" "${photos[@]}") ;;
        exiftool) result=$("$timer" exiftool -overwrite_original -tagsfromfile "$preset" -all:all "${photos[@]}") ;;
    esac
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'
}

status=0
# The warm-up: each must have written the title into every photo, or the timing measures something else.
for peer in captoria exiftool; do
    run "$peer"
    if [ "${result##* }" != 0 ]; then
        echo "run_apply.sh: $peer fails: $(head -c 300 "$work/stderr")" >&2
        status=1
    fi
    written=$(exiftool -s3 -XMP-dc:Title "$work"/run/*.jpg | grep -c -F -x -- "$title" || true)
    if [ "$written" != 60 ]; then
        echo "run_apply.sh: $peer wrote the preset's title into $written of 60 photos" >&2
        status=1
    fi
done

: >"$work/cpu-ratios"
: >"$work/wall-ratios"
: >"$work/cpu-captoria"
: >"$work/cpu-exiftool"
for ((round = 0; round < runs; round++)); do
    order=(captoria exiftool)
    ((round % 2)) && order=(exiftool captoria)
    declare -A wall=() cpu=()
    for peer in "${order[@]}"; do
        run "$peer"
        read -r w c code <<<"$result"
        [ "$code" = 0 ] || status=1
        wall[$peer]=$w
        cpu[$peer]=$c
        echo "$c" >>"$work/cpu-$peer"
    done
    awk -v c="${cpu[captoria]}" -v e="${cpu[exiftool]}" 'BEGIN { print c / e }' >>"$work/cpu-ratios"
    awk -v c="${wall[captoria]}" -v e="${wall[exiftool]}" 'BEGIN { print c / e }' >>"$work/wall-ratios"
    unset wall cpu
done
ratio=$(median <"$work/cpu-ratios")
wall_ratio=$(median <"$work/wall-ratios")
ms() { awk -v t="$1" 'BEGIN { printf "%.0f ms", t / 1000 }'; }
echo "60 JPEGs of $size MB, full preset ($(stat -c %s "$preset") bytes), one process each:" \
    "captoria-cli $(ms "$(median <"$work/cpu-captoria")"), exiftool $(ms "$(median <"$work/cpu-exiftool")")"
awk -v r="$ratio" -v w="$wall_ratio" \
    'BEGIN { printf "  captoria / exiftool: %.2f [%.2f] (<= 0.5: %s)\n", r, w, (r <= 0.5 ? "within" : "OVER") }'
echo "(median of $runs paired, interleaved runs: processor time, wall clock in brackets)"
exit $status
