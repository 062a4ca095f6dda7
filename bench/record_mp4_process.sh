#!/usr/bin/env bash
# Whole-process comparison of an MP4 recording: CPU seconds (user + system)
# and peak memory of
#   zelk-cli record --quality 1 --no-sound --seconds S
# against
#   ffmpeg -f x11grab -framerate 30 -video_size 1920x1080 -i :N \
#          -vf scale=1280:720,format=nv12 -c:v libx264 -b:v 3686400 out.mp4
# both recording the same 1920 × 1080 virtual display (Xvfb with a moving test
# picture) into a 1280 × 720, 30 fps H.264 MP4. The recorder also writes its
# MJPEG backup (2 frames per second) beside the MP4 and deletes it at the end.
#
#   bench/record_mp4_process.sh [BUILD_DIR] [SECONDS]     (defaults: build/linux, 30)
#
# ZELK_RECORD_OPTIONS adds options to the recorder's command line, for
# example "--no-adaptive" to keep the full rate however busy the machine is.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-30}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sleep 2

# measure FILE COMMAND…: runs the command, writes "user system maxKiB" to FILE.
measure() {
    local out=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$out" "$@" >"$work/cmd.out" 2>"$work/cmd.err"
}

mkdir -p "$work/zelk"
measure "$work/zelk.res" "$cli" record --quality 1 --no-sound --seconds "$seconds" \
    --folder "$work/zelk" --stats ${ZELK_RECORD_OPTIONS:-}
zelk_file=$(head -n 1 "$work/cmd.out")
zelk_stats=$(grep 'статистика' "$work/cmd.err" || true)
leftovers=$(find "$work/zelk" -type f | wc -l)

measure "$work/ffmpeg.res" ffmpeg -nostdin -v error -y -f x11grab -framerate 30 \
    -video_size 1920x1080 -i "$display" -t "$seconds" -vf scale=1280:720,format=nv12 \
    -c:v libx264 -b:v 3686400 "$work/ffmpeg.mp4"

read -r zu zs zm <"$work/zelk.res"
read -r fu fs fm <"$work/ffmpeg.res"
zelk_size=$(stat -c %s "$zelk_file")
ffmpeg_size=$(stat -c %s "$work/ffmpeg.mp4")
probe() {
    ffprobe -v error -select_streams v:0 -count_frames \
        -show_entries stream=nb_read_frames,duration -of csv=p=0 "$1"
}
zelk_video=$(probe "$zelk_file")
ffmpeg_video=$(probe "$work/ffmpeg.mp4")

awk -v zu="$zu" -v zs="$zs" -v zm="$zm" -v fu="$fu" -v fs="$fs" -v fm="$fm" \
    -v zb="$zelk_size" -v fb="$ffmpeg_size" -v zv="$zelk_video" -v fv="$ffmpeg_video" \
    -v cores="$(nproc)" -v s="$seconds" -v left="$leftovers" 'BEGIN {
    zc = zu + zs; fc = fu + fs
    printf "machine: %d cores; %d s of 1920x1080 -> 1280x720 H.264 MP4 at 30 fps\n", cores, s
    printf "zelk-cli: %.2f CPU s (user %.2f, sys %.2f), peak %.1f MB, %.1f MB file, video %s, files left %d\n", zc, zu, zs, zm / 1024, zb / 1e6, zv, left
    printf "ffmpeg:   %.2f CPU s (user %.2f, sys %.2f), peak %.1f MB, %.1f MB file, video %s\n", fc, fu, fs, fm / 1024, fb / 1e6, fv
    printf "ratio zelk/ffmpeg: CPU %.2fx, peak memory %.2fx, size %.2fx\n", zc / fc, zm / fm, zb / fb
}'
echo "${zelk_stats:-no pacing counters}"
