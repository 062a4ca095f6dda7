#!/usr/bin/env bash
# Whole-process comparison of an export: wall time, CPU seconds (user +
# system) and SSIM against the source of
#   zelk-cli export SRC
# against
#   ffmpeg -i SRC -c:v libx264 -preset veryfast -b:v 1250k -pix_fmt yuv420p \
#          -c:a aac -b:a 96k -movflags +faststart OUT
# on the same recording of ours: S seconds of the 1920 × 1080 virtual display
# (moving test picture) recorded with zelk-cli record --quality 1 (1280 × 720,
# 30 fps MP4). Both copies are 1250 kbit/s H.264 with AAC.
#
#   bench/export_process.sh [BUILD_DIR] [SECONDS]     (defaults: build/linux, 60)
#
# ZELK_RECORD_OPTIONS replaces the recorder's sound options (default
# "--no-sound"; "--sound" needs a running PulseAudio server).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-60}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sleep 2

mkdir -p "$work/rec"
"$cli" record --quality 1 ${ZELK_RECORD_OPTIONS:---no-sound} --no-adaptive --seconds "$seconds" \
    --folder "$work/rec" >"$work/record.out" 2>"$work/record.err"
source_file=$(head -n 1 "$work/record.out")
[ -f "$source_file" ] || { echo "the recording failed: $(cat "$work/record.err")" >&2; exit 1; }

# measure FILE COMMAND…: runs the command, writes "wall user system" to FILE.
measure() {
    local out=$1
    shift
    /usr/bin/time -f '%e %U %S' -o "$out" "$@" >"$work/cmd.out" 2>"$work/cmd.err"
}

measure "$work/zelk.res" "$cli" export "$source_file"
zelk_file=$(head -n 1 "$work/cmd.out")
measure "$work/ffmpeg.res" ffmpeg -nostdin -v error -i "$source_file" -c:v libx264 \
    -preset veryfast -b:v 1250k -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart \
    "$work/ffmpeg.mp4"

# ssim COPY: the mean SSIM (luma and chroma) of every frame against the source.
ssim() {
    ffmpeg -nostdin -i "$1" -i "$source_file" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
        sed -n 's/.* All:\([0-9.]*\).*/\1/p' | tail -n 1
}
zelk_ssim=$(ssim "$zelk_file")
ffmpeg_ssim=$(ssim "$work/ffmpeg.mp4")
duration() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"
}

read -r zw zu zs <"$work/zelk.res"
read -r fw fu fs <"$work/ffmpeg.res"
awk -v zw="$zw" -v zu="$zu" -v zs="$zs" -v fw="$fw" -v fu="$fu" -v fs="$fs" \
    -v zq="$zelk_ssim" -v fq="$ffmpeg_ssim" -v zb="$(stat -c %s "$zelk_file")" \
    -v fb="$(stat -c %s "$work/ffmpeg.mp4")" -v zd="$(duration "$zelk_file")" \
    -v fd="$(duration "$work/ffmpeg.mp4")" -v sd="$(duration "$source_file")" \
    -v cores="$(nproc)" 'BEGIN {
    zc = zu + zs; fc = fu + fs
    printf "machine: %d cores; source: %.2f s of 1280x720 30 fps MP4 recorded by zelk-cli\n", cores, sd
    printf "zelk-cli export: wall %.2f s, CPU %.2f s (user %.2f, sys %.2f), %.2f MB, %.2f s, SSIM %s\n", zw, zc, zu, zs, zb / 1e6, zd, zq
    printf "ffmpeg:          wall %.2f s, CPU %.2f s (user %.2f, sys %.2f), %.2f MB, %.2f s, SSIM %s\n", fw, fc, fu, fs, fb / 1e6, fd, fq
    printf "ratio zelk/ffmpeg: wall %.2fx, CPU %.2fx, size %.2fx; SSIM difference %+.4f\n", zw / fw, zc / fc, zb / fb, zq - fq
}'
