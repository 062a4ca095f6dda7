#!/usr/bin/env bash
# Whole-process comparison of an MP4 recording: CPU seconds (user + system,
# every thread) and peak memory of
#   zelk-cli record --quality 1 --no-sound --seconds S
# against
#   ffmpeg -f x11grab -framerate 30 -video_size 1920x1080 -i :N \
#          -vf scale=1280:720:flags=area,format=nv12 -c:v libx264 -preset superfast \
#          -tune zerolatency -threads 4 -b:v 3686400 out.mp4
# both recording the same 1920 × 1080 virtual display (Xvfb with a moving test
# picture) into a 1280 × 720, 30 fps H.264 MP4 with the same work: the
# recorder's x264 settings (preset, tune, bit rate and threads), its scaler
# (an area average) and 4:2:0 chroma. The recorder also writes its MJPEG
# backup (2 frames per second) beside the MP4 and deletes it at the end. The
# two run in turns, ROUNDS each; printed are min and median of both, their
# ratio and the load average.
#
# Then both record a still picture for a few seconds, and the luma SSIM of
# each file against that picture (scaled to the output size with the same
# area filter for both) shows that the two are compared at equal quality.
#
# Targets: the recorder's CPU at most 0.70× ffmpeg's (medians), its Y-SSIM
# within 0.0005 of ffmpeg's; the script exits 1 when one is missed.
#
#   bench/record_mp4_process.sh [BUILD_DIR] [SECONDS] [ROUNDS]   (defaults: build/linux, 30, 5)
#
# ZELK_RECORD_OPTIONS adds options to the recorder's command line, for
# example "--no-adaptive" to keep the full rate however busy the machine is.
# ZELK_BENCH_QUALITY=0 compares the 1920 × 1080 preset instead (no scaling,
# 8 294 400 bit/s); ZELK_BENCH_SSIM_SECONDS (default 5, 0 to skip) sets the
# length of the still-picture recordings.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-30}
rounds=${3:-5}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

source bench/bench_display.sh
source bench/process_rounds.sh
start_bench_display
sleep 2

quality=${ZELK_BENCH_QUALITY:-1}
case "$quality" in
    1) size=1280x720 bitrate=3686400 filter=scale=1280:720:flags=area,format=nv12 ;;
    0) size=1920x1080 bitrate=8294400 filter=format=nv12 ;;
    *) echo "ZELK_BENCH_QUALITY is 0 or 1" >&2; exit 1 ;;
esac
ssim_seconds=${ZELK_BENCH_SSIM_SECONDS:-5}

# record_zelk FOLDER SECONDS [measure FILE]: the recorder's file name on stdout.
record_zelk() {
    mkdir -p "$1"
    if [ $# -gt 2 ]; then
        measure_run "$3" "$cli" record --quality "$quality" --no-sound --seconds "$2" \
            --folder "$1" --stats ${ZELK_RECORD_OPTIONS:-}
    else
        "$cli" record --quality "$quality" --no-sound --seconds "$2" --folder "$1" \
            ${ZELK_RECORD_OPTIONS:-} >"$work/cmd.out" 2>"$work/cmd.err"
    fi
    head -n 1 "$work/cmd.out"
}
# record_ffmpeg FILE SECONDS [measure FILE]
record_ffmpeg() {
    local command=(ffmpeg -nostdin -v error -y -f x11grab -framerate 30 -video_size 1920x1080
        -i "$display" -t "$2" -vf "$filter" -c:v libx264 -preset superfast -tune zerolatency
        -threads 4 -b:v "$bitrate" "$1")
    if [ $# -gt 2 ]; then
        measure_run "$3" "${command[@]}"
    else
        "${command[@]}"
    fi
}

for round in $(seq "$rounds"); do
    rm -rf "$work/zelk"
    zelk_file=$(record_zelk "$work/zelk" "$seconds" "$work/zelk.runs")
    zelk_stats=$(grep 'статистика' "$work/cmd.err" || true)
    leftovers=$(find "$work/zelk" -type f | wc -l)
    stat -c %s "$zelk_file" >>"$work/zelk.sizes"
    record_ffmpeg "$work/ffmpeg.mp4" "$seconds" "$work/ffmpeg.runs"
    stat -c %s "$work/ffmpeg.mp4" >>"$work/ffmpeg.sizes"
done
probe() {
    ffprobe -v error -select_streams v:0 -count_frames \
        -show_entries stream=nb_read_frames,duration -of csv=p=0 "$1"
}
zelk_video=$(probe "$zelk_file")
ffmpeg_video=$(probe "$work/ffmpeg.mp4")
read -r zmin zmed <<<"$(column_min_median "$work/zelk.runs" 1)"
read -r fmin fmed <<<"$(column_min_median "$work/ffmpeg.runs" 1)"
read -r zmmin zmmed <<<"$(column_min_median "$work/zelk.runs" 3)"
read -r fmmin fmmed <<<"$(column_min_median "$work/ffmpeg.runs" 3)"
read -r zbmin zbmed <<<"$(column_min_median "$work/zelk.sizes" 1)"
read -r fbmin fbmed <<<"$(column_min_median "$work/ffmpeg.sizes" 1)"

awk -v zmin="$zmin" -v zmed="$zmed" -v fmin="$fmin" -v fmed="$fmed" -v zm="$zmmed" -v fm="$fmmed" \
    -v zb="$zbmed" -v fb="$fbmed" -v zv="$zelk_video" -v fv="$ffmpeg_video" -v r="$rounds" \
    -v cores="$(nproc)" -v s="$seconds" -v left="$leftovers" -v size="$size" \
    -v load="$(load_average)" 'BEGIN {
    printf "machine: %d cores, load %s; %d rounds in turns of %d s, 1920x1080 -> %s H.264 MP4 at 30 fps\n", cores, load, r, s, size
    printf "zelk-cli: CPU min %.2f s, median %.2f s, peak %.1f MB, %.1f MB file, video %s, files left %d\n", zmin, zmed, zm / 1024, zb / 1e6, zv, left
    printf "ffmpeg:   CPU min %.2f s, median %.2f s, peak %.1f MB, %.1f MB file, video %s\n", fmin, fmed, fm / 1024, fb / 1e6, fv
    printf "ratio zelk/ffmpeg: CPU %.2fx (min %.2fx), peak memory %.2fx, size %.2fx\n", zmed / fmed, zmin / fmin, zm / fm, zb / fb
}'
echo "${zelk_stats:-no pacing counters}"
cpu_met=$(awk -v z="$zmed" -v f="$fmed" 'BEGIN { print (z / f <= 0.70) ? 1 : 0 }')
ssim_met=1

if [ "$ssim_seconds" -gt 0 ]; then
    # A detailed still picture over the whole screen, in front of the moving one.
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=1" -frames:v 1 \
        "$work/still.png"
    SDL_AUDIODRIVER=dummy ffplay -loglevel quiet -nostats -noborder -left 0 -top 0 -x 1920 \
        -y 1080 -loop 0 "$work/still.png" </dev/null >/dev/null 2>&1 &
    still_player=$!
    started+=("$still_player")
    sleep 2
    zelk_still=$(record_zelk "$work/zelk-still" "$ssim_seconds")
    record_ffmpeg "$work/ffmpeg-still.mp4" "$ssim_seconds"
    stop "$still_player"
    # ssim FILE: the mean luma SSIM of FILE's frames against the picture.
    ssim() {
        ffmpeg -nostdin -v info -i "$1" -loop 1 -i "$work/still.png" -lavfi \
            "[1:v]scale=${size/x/:}:flags=area,format=yuv420p[ref];[0:v]format=yuv420p[rec];[rec][ref]ssim=shortest=1" \
            -f null - 2>&1 | sed -n 's/.* Y:\([0-9.]*\).*/\1/p' | tail -n 1
    }
    zelk_ssim=$(ssim "$zelk_still")
    ffmpeg_ssim=$(ssim "$work/ffmpeg-still.mp4")
    awk -v zs="$zelk_ssim" -v fs="$ffmpeg_ssim" 'BEGIN {
        printf "Y-SSIM against the still picture: zelk-cli %.4f, ffmpeg %.4f (difference %+.4f)\n", zs, fs, zs - fs
    }'
    ssim_met=$(awk -v z="$zelk_ssim" -v f="$ffmpeg_ssim" 'BEGIN { d = z - f; print (d <= 0.0005 && d >= -0.0005) ? 1 : 0 }')
fi
echo "targets: CPU <= 0.70x ffmpeg $([ "$cpu_met" = 1 ] && echo met || echo MISSED), Y-SSIM within 0.0005 $([ "$ssim_met" = 1 ] && echo met || echo MISSED)"
[ "$cpu_met" = 1 ] && [ "$ssim_met" = 1 ]
