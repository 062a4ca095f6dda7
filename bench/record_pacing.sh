#!/usr/bin/env bash
# Frame pacing of an MP4 recording with its AVI backup,
#   zelk-cli record --quality 0 --no-sound --seconds S --stats
# (1920 × 1080 at 30 fps, 30 × S frame periods), once on a quiet machine and
# once while a parallel build of this project runs beside it (a build of this
# project into a scratch folder, -j4), and once with that build and a writer
# that keeps the same disk busy (1 GB files written and synced in a loop): the recorder's own counters of skipped
# periods and frame lateness (p50/p99/max), with the load average of each run.
#
#   bench/record_pacing.sh [BUILD_DIR] [SECONDS]     (defaults: build/linux, 60)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-60}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sleep 2

# record NAME: one recording; prints its pacing line and the load average.
record() {
    local name=$1
    mkdir -p "$work/$name"
    "$cli" record --quality 0 --no-sound --seconds "$seconds" --folder "$work/$name" --stats \
        >"$work/$name.out" 2>"$work/$name.err"
    local stats
    stats=$(grep 'статистика' "$work/$name.err" || echo "no pacing counters")
    printf '%-7s load %s | %s\n' "$name" "$(cut -d' ' -f1-3 /proc/loadavg)" "$stats"
}

record quiet

load_dir="$work/load-build"
cmake --preset linux -B "$load_dir" >/dev/null
# In a process group of its own, so that the whole build can be stopped.
setsid cmake --build "$load_dir" -j4 >/dev/null 2>&1 &
load=$!
sleep 15
record loaded

setsid bash -c 'while :; do dd if=/dev/zero of="$1/disk-load" bs=1M count=1024 conv=fdatasync \
    status=none; rm -f "$1/disk-load"; done' disk-load "$work" &
disk=$!
sleep 5
record disk
kill -- -"$disk" 2>/dev/null || true
kill -- -"$load" 2>/dev/null || true
wait "$disk" "$load" 2>/dev/null || true
