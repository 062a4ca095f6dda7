#!/usr/bin/env bash
# Whole-process comparison of a recording: CPU seconds (user + system) of
#   zelk-cli record --quality 3 --no-sound --seconds S
# against
#   ffmpeg -f x11grab -framerate 15 -video_size 1920x1080 -i :N -vf scale=1280:720 -c:v mjpeg -q:v 3
# both recording the same 1920 × 1080 virtual display (Xvfb with a moving test
# picture) into a 1280 × 720, 15 fps MJPEG AVI, plus the file sizes and the
# recorder's own pacing counters (frame lateness p50/p99, skipped periods).
#
#   bench/record_process.sh [BUILD_DIR] [SECONDS]     (defaults: build/linux, 30)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-30}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sleep 2

# cpu_seconds FILE COMMAND…: runs the command, writes "user system" to FILE.
cpu_seconds() {
    local out=$1
    shift
    local TIMEFORMAT='%U %S'
    { time "$@" >"$work/cmd.out" 2>"$work/cmd.err"; } 2>"$out"
}

mkdir -p "$work/zelk"
cpu_seconds "$work/zelk.cpu" "$cli" record --quality 3 --no-sound --seconds "$seconds" \
    --folder "$work/zelk" --stats
zelk_file=$(head -n 1 "$work/cmd.out")
zelk_stats=$(grep 'статистика' "$work/cmd.err" || true)

cpu_seconds "$work/ffmpeg.cpu" ffmpeg -nostdin -v error -y -f x11grab -framerate 15 \
    -video_size 1920x1080 -i "$display" -t "$seconds" -vf scale=1280:720 -c:v mjpeg -q:v 3 \
    "$work/ffmpeg.avi"

read -r zu zs <"$work/zelk.cpu"
read -r fu fs <"$work/ffmpeg.cpu"
zelk_size=$(stat -c %s "$zelk_file")
ffmpeg_size=$(stat -c %s "$work/ffmpeg.avi")
zelk_frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$zelk_file")
ffmpeg_frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/ffmpeg.avi")

awk -v zu="$zu" -v zs="$zs" -v fu="$fu" -v fs="$fs" -v zb="$zelk_size" -v fb="$ffmpeg_size" \
    -v zf="$zelk_frames" -v ff="$ffmpeg_frames" -v cores="$(nproc)" -v s="$seconds" 'BEGIN {
    zc = zu + zs; fc = fu + fs
    printf "machine: %d cores; %d s of 1920x1080 -> 1280x720 MJPEG at 15 fps\n", cores, s
    printf "zelk-cli: %.2f CPU s (user %.2f, sys %.2f), %d frames, %.1f MB\n", zc, zu, zs, zf, zb / 1e6
    printf "ffmpeg:   %.2f CPU s (user %.2f, sys %.2f), %d frames, %.1f MB\n", fc, fu, fs, ff, fb / 1e6
    printf "ratio zelk/ffmpeg: CPU %.2fx, size %.2fx\n", zc / fc, zb / fb
}'
echo "${zelk_stats:-no pacing counters}"
