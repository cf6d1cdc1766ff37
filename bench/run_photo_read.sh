#!/usr/bin/env bash
# bench/run_photo_read.sh [BUILD_DIR] [RUNS]: times "captoria-cli show" against "exiv2 -px" (which
# prints a photo's XMP packet) on photos made by the script: a 100 MB uncompressed TIFF and a 15 MB
# JPEG (ImageMagick, given an XMP packet and an IPTC block by exiftool), and an 8x8 JPEG with the
# same metadata whose reading is the memory baseline. Each program is started as a process and timed
# by the built time_process; runs are interleaved (captoria, exiv2, then the next round starting with
# the other), RUNS rounds per photo (default 21) after one warm-up round, and the medians of the
# processor time (user + system) are compared, the wall-clock ratio in brackets. Peak memory (the
# largest resident set of RUNS runs, by /usr/bin/time) is given per photo, and captoria's as the
# difference from reading the tiny photo. Builds nothing.
#
# Budgets: captoria <= 2 x exiv2's processor time on each large photo, and its peak memory on a
# large photo at most 8 MB above its peak on the tiny one.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
runs=${2:-21}
cli=$dir/src/cli/captoria-cli
timer=$dir/bench/time_process
for binary in "$cli" "$timer"; do
    if [ ! -x "$binary" ]; then
        echo "run_photo_read.sh: $binary is not built; build the targets captoria-cli and time_process first" >&2
        exit 1
    fi
done
for tool in convert exiftool exiv2; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_photo_read.sh: $tool is not installed (scripts/setup installs it)" >&2
        exit 1
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "run_photo_read.sh: /usr/bin/time is not installed (Debian package time): peak memory left out"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/captoria-photo-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Nothing of the user's is read: no cart, no configuration.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export TIME_PROCESS_STDERR=$work/stderr

metadata=(-XMP-photoshop:Headline="Harbour at dawn" -XMP-dc:Description="Boats leaving the harbour"
    -XMP-dc:Subject="boats" -XMP-dc:Subject="sea" -IPTC:City="Hamburg" -IPTC:Keywords="harbour")
# 5800 x 5800 RGB at 8 bits, uncompressed: 100 MB of image data behind the metadata.
convert -size 5800x5800 xc:gray -type TrueColor -depth 8 -compress none "$work/large.tif"
# Noise does not compress: 3000 x 3000 at quality 92 is about 15 MB.
convert -size 3000x3000 xc: +noise Random -quality 92 "$work/large.jpg"
convert -size 8x8 xc:gray "$work/tiny.jpg"
exiftool -q -overwrite_original "${metadata[@]}" "$work/large.tif" "$work/large.jpg" "$work/tiny.jpg"

# command PEER FILE: sets cmd to the command line of one run.
command_of() {
    case "$1" in
        captoria) cmd=("$cli" show "$2") ;;
        exiv2) cmd=(exiv2 -px "$2") ;;
    esac
}

# The largest resident set, in kB, of RUNS runs of PEER on FILE.
peak_kb() {
    [ -x /usr/bin/time ] || { echo 0; return; }
    command_of "$1" "$2"
    local largest=0 kb
    for ((round = 0; round < runs; round++)); do
        kb=$(/usr/bin/time -f %M "${cmd[@]}" 2>&1 >/dev/null | tail -n 1)
        [ "$kb" -gt "$largest" ] && largest=$kb
    done
    echo "$largest"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'
}

status=0
peers=(captoria exiv2)
baseline=$(peak_kb captoria "$work/tiny.jpg")
printf '%-10s %7s %11s %11s   %-28s %9s %9s   %s\n' photo MB captoria exiv2 "captoria / exiv2 [wall]" \
    "captoria" "exiv2" "captoria above tiny"
for photo in large.tif large.jpg tiny.jpg; do
    file=$work/$photo
    for peer in "${peers[@]}"; do
        command_of "$peer" "$file"
        result=$("$timer" "${cmd[@]}")
        if [ "${result##* }" != 0 ]; then
            echo "run_photo_read.sh: $peer fails on $photo: $(head -c 300 "$work/stderr")" >&2
            status=1
        fi
        : >"$work/wall-$peer"
        : >"$work/cpu-$peer"
    done
    # What captoria shows must be what the photo holds, or the timing measures something else.
    if ! "$cli" show "$file" 2>/dev/null | grep -q "Harbour at dawn"; then
        echo "run_photo_read.sh: captoria-cli show did not find the headline in $photo" >&2
        status=1
    fi
    for ((round = 0; round < runs; round++)); do
        for ((k = 0; k < 2; k++)); do
            peer=${peers[$(((round + k) % 2))]}
            command_of "$peer" "$file"
            read -r wall cpu code <<<"$("$timer" "${cmd[@]}")"
            [ "$code" = 0 ] || status=1
            echo "$wall" >>"$work/wall-$peer"
            echo "$cpu" >>"$work/cpu-$peer"
        done
    done
    cpu_c=$(median <"$work/cpu-captoria")
    cpu_e=$(median <"$work/cpu-exiv2")
    wall_c=$(median <"$work/wall-captoria")
    wall_e=$(median <"$work/wall-exiv2")
    peak_c=$(peak_kb captoria "$file")
    peak_e=$(peak_kb exiv2 "$file")
    budgeted=$([ "$photo" = tiny.jpg ] && echo no || echo yes)
    ratio=$(awk -v c="$cpu_c" -v e="$cpu_e" -v cw="$wall_c" -v ew="$wall_e" -v b="$budgeted" 'BEGIN {
        r = c / e; printf "%.2f [%.2f]", r, cw / ew
        if (b == "yes") printf " (<= 2: %s)", (r <= 2 ? "within" : "OVER") }')
    above=$(awk -v p="$peak_c" -v t="$baseline" -v b="$budgeted" 'BEGIN {
        d = (p - t) / 1024; printf "%+.1f MB", d
        if (b == "yes") printf " (<= 8: %s)", (d <= 8 ? "within" : "OVER") }')
    [[ "$ratio" == *OVER* || "$above" == *OVER* ]] && status=1
    printf '%-10s %7.1f %8.2f ms %8.2f ms   %-28s %6.1f MB %6.1f MB   %s\n' "$photo" \
        "$(awk -v s="$(stat -c %s "$file")" 'BEGIN { print s / 1048576 }')" \
        "$(awk -v t="$cpu_c" 'BEGIN { print t / 1000 }')" "$(awk -v t="$cpu_e" 'BEGIN { print t / 1000 }')" \
        "$ratio" "$(awk -v k="$peak_c" 'BEGIN { print k / 1024 }')" "$(awk -v k="$peak_e" 'BEGIN { print k / 1024 }')" \
        "$above"
done
echo "(median processor time of $runs interleaved runs each; peak memory the largest of $runs runs)"
exit $status
