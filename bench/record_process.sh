#!/usr/bin/env bash
# Whole-process comparison of an MJPEG recording: CPU seconds (user + system,
# every thread) of
#   zelk-cli record --quality 3 --no-sound --seconds S
# against
#   ffmpeg -f x11grab -framerate 15 -video_size 1920x1080 -i :N \
#          -vf scale=1280:720:flags=area -pix_fmt yuvj420p -c:v mjpeg -q:v 3
# both recording the same 1920 × 1080 virtual display (Xvfb with a moving test
# picture) into a 1280 × 720, 15 fps MJPEG AVI with the same work: the same
# area-average scaler, 4:2:0 chroma, one JPEG per frame. The two run in turns,
# ROUNDS each; printed are min and median of both, their ratio, the file
# sizes and the load average.
#
# Then the sum of the recording's parts: record_parts_bench does only the
# capture (XShm read, smooth scaling) and tjCompress2 at quality 84 on the
# same display at the same rate; its processor time per frame times the
# frames the recorder captured is what the recording cannot do without.
#
# Targets: the recorder at most 0.30× ffmpeg's CPU and at most 1.1× the sum
# of its parts (medians); the script exits 1 when one is missed.
#
#   bench/record_process.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build/linux, 30, 5)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-30}
rounds=${3:-5}
cli="$(cd "$build" && pwd)/zelk-cli"
parts="$(cd "$build" && pwd)/bench/record_parts_bench"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
[ -x "$parts" ] || { echo "no bench/record_parts_bench in $build: build the benchmarks" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

source bench/bench_display.sh
source bench/process_rounds.sh
start_bench_display
sleep 2

frames() {
    ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1"
}

for round in $(seq "$rounds"); do
    rm -rf "$work/zelk"
    mkdir -p "$work/zelk"
    measure_run "$work/zelk.runs" "$cli" record --quality 3 --no-sound --seconds "$seconds" \
        --folder "$work/zelk" --stats
    zelk_file=$(head -n 1 "$work/cmd.out")
    grep 'статистика' "$work/cmd.err" | sed -n 's/.*кадры=\([0-9]*\).*/\1/p' >>"$work/zelk.captures"
    stat -c %s "$zelk_file" >>"$work/zelk.sizes"
    measure_run "$work/ffmpeg.runs" ffmpeg -nostdin -v error -y -f x11grab -framerate 15 \
        -video_size 1920x1080 -i "$display" -t "$seconds" -vf scale=1280:720:flags=area \
        -pix_fmt yuvj420p -c:v mjpeg -q:v 3 "$work/ffmpeg.avi"
    stat -c %s "$work/ffmpeg.avi" >>"$work/ffmpeg.sizes"
    captures=$(tail -n 1 "$work/zelk.captures")
    "$parts" "$captures" 15 720 >>"$work/parts.runs"
done
zelk_frames=$(frames "$zelk_file")
ffmpeg_frames=$(frames "$work/ffmpeg.avi")

read -r zmin zmed <<<"$(column_min_median "$work/zelk.runs" 1)"
read -r fmin fmed <<<"$(column_min_median "$work/ffmpeg.runs" 1)"
read -r pmin pmed <<<"$(column_min_median "$work/parts.runs" 1)"
read -r cmin cmed <<<"$(column_min_median <(cat "$work/zelk.captures") 1)"
read -r zbmin zbmed <<<"$(column_min_median "$work/zelk.sizes" 1)"
read -r fbmin fbmed <<<"$(column_min_median "$work/ffmpeg.sizes" 1)"

awk -v zmin="$zmin" -v zmed="$zmed" -v fmin="$fmin" -v fmed="$fmed" -v pmin="$pmin" \
    -v pmed="$pmed" -v cmed="$cmed" -v zb="$zbmed" -v fb="$fbmed" -v zf="$zelk_frames" \
    -v ff="$ffmpeg_frames" -v cores="$(nproc)" -v s="$seconds" -v r="$rounds" \
    -v load="$(load_average)" 'BEGIN {
    printf "machine: %d cores, load %s; %d rounds in turns of %d s, 1920x1080 -> 1280x720 MJPEG at 15 fps\n", cores, load, r, s
    printf "zelk-cli: CPU min %.2f s, median %.2f s; %d frames in the file, %d captured (median), %.1f MB\n", zmin, zmed, zf, cmed, zb / 1e6
    printf "ffmpeg:   CPU min %.2f s, median %.2f s; %d frames, %.1f MB\n", fmin, fmed, ff, fb / 1e6
    parts = pmed * cmed
    printf "sum of the parts (capture + tjCompress2 q84): %.2f ms per frame x %d frames = %.2f s\n", pmed * 1e3, cmed, parts
    cpu = zmed / fmed; whole = zmed / parts
    printf "ratio zelk/ffmpeg: CPU %.2fx (min %.2fx), size %.2fx; zelk/sum of its parts: %.2fx\n", cpu, zmin / fmin, zb / fb, whole
    met = cpu <= 0.30 && whole <= 1.1
    printf "targets: CPU <= 0.30x ffmpeg %s, <= 1.1x the sum of its parts %s\n", cpu <= 0.30 ? "met" : "MISSED", whole <= 1.1 ? "met" : "MISSED"
    exit met ? 0 : 1
}'
