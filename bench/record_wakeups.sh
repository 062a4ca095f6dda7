#!/usr/bin/env bash
# Wake-ups of a recording: the context switches (voluntary: the process went
# to sleep and was woken; involuntary: taken off the processor) per second of
#   zelk-cli record --quality Q --no-sound --seconds S     (default quality 3:
#                                                            1280 × 720 MJPEG at 15 fps)
# on the 1920 × 1080 bench display (moving test picture), counted for every
# thread of the process. With a second build given, both binaries record in
# turns (ROUNDS each) and the figures of both are printed, for a before and
# after.
#
#   bench/record_wakeups.sh [BUILD_DIR] [SECONDS] [ROUNDS] [OTHER_BUILD_DIR]
#                                      (defaults: build/linux, 30, 3, none)
# ZELK_BENCH_QUALITY sets the quality (0 1080p MP4, 1 720p MP4, 3 720p MJPEG).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-30}
rounds=${3:-3}
other=${4:-}
quality=${ZELK_BENCH_QUALITY:-3}
clis=("$(cd "$build" && pwd)/zelk-cli")
[ -n "$other" ] && clis+=("$(cd "$other" && pwd)/zelk-cli")
for cli in "${clis[@]}"; do
    [ -x "$cli" ] || { echo "no $cli: build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

source bench/bench_display.sh
source bench/process_rounds.sh
start_bench_display
sleep 2

for round in $(seq "$rounds"); do
    for index in "${!clis[@]}"; do
        rm -rf "$work/rec"
        mkdir -p "$work/rec"
        measure_run "$work/runs.$index" "${clis[index]}" record --quality "$quality" --no-sound \
            --seconds "$seconds" --folder "$work/rec"
    done
done

echo "load average $(load_average); $rounds rounds of $seconds s, quality $quality, in turns"
for index in "${!clis[@]}"; do
    read -r vmin vmed <<<"$(column_min_median "$work/runs.$index" 4)"
    read -r imin imed <<<"$(column_min_median "$work/runs.$index" 5)"
    read -r cmin cmed <<<"$(column_min_median "$work/runs.$index" 1)"
    awk -v n="${clis[index]}" -v s="$seconds" -v vmin="$vmin" -v vmed="$vmed" -v imin="$imin" \
        -v imed="$imed" -v cmin="$cmin" -v cmed="$cmed" 'BEGIN {
        printf "%s\n  wake-ups per second (voluntary): min %.0f, median %.0f; taken off the processor: min %.0f, median %.0f per second; CPU min %.2f s, median %.2f s\n",
            n, vmin / s, vmed / s, imin / s, imed / s, cmin, cmed }'
done
