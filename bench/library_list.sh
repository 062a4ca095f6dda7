#!/usr/bin/env bash
# Whole-process cost of listing the library: 10 000 recordings across 365
# day folders (plus partial, export and backup files and a few strangers),
#   zelk-cli list --folder DIR              (the gallery's list, sorted)
#     against find DIR -maxdepth 2 -name 'Зелк *'            (the same names)
#   zelk-cli list --recent --folder DIR     (the four newest: a size and a
#                                            write time per file)
#     against find DIR -maxdepth 2 -name 'Зелк *' -printf '%T@ %s %p\n'
#                                           (the same stat call per file)
# on the same tree, warm cache: the least and the median wall time of RUNS
# runs each, in turns, and the ratio of each to its peer, the start-up alone
# (--help), the shared objects the listing maps, and the peak resident memory
# of --recent at 1 000 and at 10 000 recordings (it must not grow with the
# number of files). Target: each at most 1.5× its peer (medians); the script
# exits 1 when one is missed.
#
#   bench/library_list.sh [BUILD_DIR] [RUNS]     (defaults: build/linux, 25)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
runs=${2:-25}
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

# Wall time of one run of COMMAND… in microseconds.
run_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}

# "MIN MEDIAN" of the microsecond values given.
min_median() {
    printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%d %d", a[1], a[int((NR+1)/2)]}'
}

peak_kb() {
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null
    cat "$work/peak"
}

# The shared objects a run maps, as the loader reports them.
libraries_of() {
    LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: //p' | xargs -n1 basename | sort -u |
        tr '\n' ' '
}

make_tree "$work/small" 1000
make_tree "$work/big" 10000
# Warm the cache and check the lists.
lines=$("$cli" list --folder "$work/big" | wc -l)
found=$(find "$work/big" -maxdepth 2 -name 'Зелк *' | wc -l)
recent=$("$cli" list --recent --folder "$work/big" | wc -l)

# The runs of the four commands take turns, so that a change of the machine's
# load touches all of them alike; the minimum is the least disturbed run.
find_t=() stat_t=() help_t=() list_t=() recent_t=()
for _ in $(seq "$runs"); do
    find_t+=("$(run_us find "$work/big" -maxdepth 2 -name 'Зелк *')")
    stat_t+=("$(run_us find "$work/big" -maxdepth 2 -name 'Зелк *' -printf '%T@ %s %p\n')")
    help_t+=("$(run_us "$cli" --help)")
    list_t+=("$(run_us "$cli" list --folder "$work/big")")
    recent_t+=("$(run_us "$cli" list --recent --folder "$work/big")")
done
read -r find_min find_med <<<"$(min_median "${find_t[@]}")"
read -r stat_min stat_med <<<"$(min_median "${stat_t[@]}")"
read -r help_min help_med <<<"$(min_median "${help_t[@]}")"
read -r list_min list_med <<<"$(min_median "${list_t[@]}")"
read -r recent_min recent_med <<<"$(min_median "${recent_t[@]}")"
small_kb=$(peak_kb "$cli" list --recent --folder "$work/small")
big_kb=$(peak_kb "$cli" list --recent --folder "$work/big")

echo "tree: 10000 recordings in 365 day folders; list prints $lines, find finds $found, --recent $recent lines"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, in turns"
report() {  # NAME MIN MEDIAN PEER_MIN PEER_MEDIAN PEER_NAME
    awk -v n="$1" -v a="$2" -v b="$3" -v pa="$4" -v pb="$5" -v p="$6" 'BEGIN {
        printf "%-36s min %7.2f ms  median %7.2f ms   ratio to %s: %.2f× (min)  %.2f× (median)\n",
            n, a / 1000, b / 1000, p, a / pa, b / pb }'
}
report "find -maxdepth 2 -name 'Зелк *'" "$find_min" "$find_med" "$find_min" "$find_med" find
report "find … -printf '%T@ %s %p'" "$stat_min" "$stat_med" "$find_min" "$find_med" find
report "zelk-cli list" "$list_min" "$list_med" "$find_min" "$find_med" find
report "zelk-cli list --recent" "$recent_min" "$recent_med" "$stat_min" "$stat_med" "find -printf"
report "zelk-cli --help (start-up alone)" "$help_min" "$help_med" "$find_min" "$find_med" find
echo "zelk-cli list maps: $(libraries_of "$cli" list --folder "$work/big")"
echo "zelk-cli list --recent peak memory: ${small_kb} kB at 1000 recordings, ${big_kb} kB at 10000"
list_met=$(awk -v a="$list_med" -v b="$find_med" 'BEGIN { print (a / b <= 1.5) ? "met" : "MISSED" }')
recent_met=$(awk -v a="$recent_med" -v b="$stat_med" 'BEGIN { print (a / b <= 1.5) ? "met" : "MISSED" }')
echo "target: list at most 1.5× find: $list_met; list --recent at most 1.5× find -printf: $recent_met"
[ "$list_met" = met ] && [ "$recent_met" = met ]
