#!/usr/bin/env bash
# Whole-process cost of listing the library: 10 000 recordings across 365
# day folders (plus partial, export and backup files and a few strangers),
#   zelk-cli list --folder DIR              (the gallery's list, sorted)
#   zelk-cli list --recent --folder DIR     (the four newest)
# against
#   find DIR -maxdepth 2 -name 'Зелк *'
# on the same tree, warm cache: the median wall time of RUNS runs each and
# its ratio to find's, and the peak resident memory of --recent at 1 000 and
# at 10 000 recordings (it must not grow with the number of files).
#
#   bench/library_list.sh [BUILD_DIR] [RUNS]     (defaults: build/linux, 15)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
runs=${2:-15}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_tree DIR COUNT: COUNT recordings spread over 365 day folders of 2025.
make_tree() {
    python3 - "$1" "$2" <<'PY'
import datetime, os, sys
root, count = sys.argv[1], int(sys.argv[2])
start = datetime.date(2025, 1, 1)
days = [(start + datetime.timedelta(d)).isoformat() for d in range(365)]
for d in days:
    os.makedirs(os.path.join(root, d), exist_ok=True)
for i in range(count):
    day = days[i % 365]
    second = i // 365
    name = "Зелк %s %02d-%02d-%02d" % (day, 8 + second // 3600, second // 60 % 60, second % 60)
    kind = i % 10
    if kind == 7:
        name += " — Заказ %d.mp4" % i
    elif kind == 8:
        name += " — резерв.avi"
    elif kind == 9:
        name += ".avi"
    else:
        name += ".mp4"
    with open(os.path.join(root, day, name), "wb") as f:
        f.truncate(2048 + i)
    os.utime(os.path.join(root, day, name), (1735700000 + i * 60, 1735700000 + i * 60))
for d in days[:20]:
    open(os.path.join(root, d, "Зелк %s 23-00-00.partial.mp4" % d), "wb").close()
    open(os.path.join(root, d, "notes.txt"), "wb").close()
os.makedirs(os.path.join(root, "2025_01_01"), exist_ok=True)
PY
}

# median_ms COMMAND…: the median wall time of the command in milliseconds.
median_ms() {
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

peak_kb() {
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null
    cat "$work/peak"
}

make_tree "$work/small" 1000
make_tree "$work/big" 10000
# Warm the cache and check the lists.
lines=$("$cli" list --folder "$work/big" | wc -l)
found=$(find "$work/big" -maxdepth 2 -name 'Зелк *' | wc -l)
recent=$("$cli" list --recent --folder "$work/big" | wc -l)

find_ms=$(median_ms find "$work/big" -maxdepth 2 -name 'Зелк *')
# The start of the process alone: zelk-cli links FFmpeg, X11 and PulseAudio.
start_ms=$(median_ms "$cli" --help)
list_ms=$(median_ms "$cli" list --folder "$work/big")
recent_ms=$(median_ms "$cli" list --recent --folder "$work/big")
small_kb=$(peak_kb "$cli" list --recent --folder "$work/small")
big_kb=$(peak_kb "$cli" list --recent --folder "$work/big")

echo "tree: 10000 recordings in 365 day folders; list prints $lines, find finds $found, --recent $recent lines"
echo "find -maxdepth 2 -name 'Зелк *'   median ${find_ms} ms"
awk -v a="$list_ms" -v f="$find_ms" 'BEGIN {printf "zelk-cli list            median %.2f ms   ratio %.2f× find\n", a, a / f}'
awk -v a="$recent_ms" -v f="$find_ms" 'BEGIN {printf "zelk-cli list --recent   median %.2f ms   ratio %.2f× find\n", a, a / f}'
awk -v s="$start_ms" -v a="$list_ms" -v r="$recent_ms" -v f="$find_ms" 'BEGIN {
    printf "zelk-cli --help (start-up alone) median %.2f ms; without it list %.2f×, --recent %.2f× find\n",
        s, (a - s) / f, (r - s) / f }'
echo "zelk-cli list --recent peak memory: ${small_kb} kB at 1000 recordings, ${big_kb} kB at 10000"
