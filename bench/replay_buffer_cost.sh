#!/usr/bin/env bash
# Whole-process cost of the replay buffer: CPU seconds (user + system) per
# buffered minute of
#   zelk-cli replay                                  (1280 × 720, quality 70, 10 pictures/s, sound)
# against recording the same span with
#   zelk-cli record --quality 3 --seconds S          (1280 × 720 MJPEG at 15 fps, sound)
# both on the same 1920 × 1080 virtual display (Xvfb with a moving test
# picture) and a private PulseAudio server playing a tone. Also the resident
# memory of both and the segment bytes the buffer holds at the end.
#
#   bench/replay_buffer_cost.sh [BUILD_DIR] [SECONDS]     (defaults: build/linux, 60)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-60}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display

mkdir -p "$work/pulse"
cat >"$work/pulse/default.pa" <<EOF
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=zelk_bench rate=48000
set-default-sink zelk_bench
set-default-source zelk_bench.monitor
EOF
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse DBUS_SESSION_BUS_ADDRESS= DISPLAY= \
    pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no </dev/null >/dev/null 2>&1 &
started+=($!)
export PULSE_SERVER=unix:$work/pulse/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
ffmpeg -nostdin -v error -re -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 -f pulse \
    "zelk bench tone" </dev/null >/dev/null 2>&1 &
started+=($!)
sleep 2

# measure NAME COMMAND…: runs the command under GNU time; "user system maxrss_kB" to NAME.
measure() {
    local name=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err"
}

mkdir -p "$work/replay" "$work/record" "$work/tmp"
# The buffer runs while its input stays open; one save at the end shows what it held.
measure replay env TMPDIR="$work/tmp" sh -c \
    "{ sleep $seconds; echo save; sleep 3; } | '$cli' replay --folder '$work/replay'"
replay_file=$(head -n 1 "$work/replay.out")
measure record "$cli" record --quality 3 --seconds "$seconds" --folder "$work/record"
record_file=$(head -n 1 "$work/record.out")

read -r ru rs rm <"$work/replay.time"
read -r cu cs cm <"$work/record.time"
replay_frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$replay_file")
record_frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$record_file")
replay_size=$(stat -c %s "$replay_file")
record_size=$(stat -c %s "$record_file")

# The replay ran 3 s longer (the save and its aftermath); its CPU time is
# scaled to the buffered span.
awk -v ru="$ru" -v rs="$rs" -v rm="$rm" -v cu="$cu" -v cs="$cs" -v cm="$cm" -v s="$seconds" \
    -v rf="$replay_frames" -v cf="$record_frames" -v rb="$replay_size" -v cb="$record_size" \
    -v cores="$(nproc)" 'BEGIN {
    rc = (ru + rs) * s / (s + 3); cc = cu + cs
    printf "machine: %d cores; %d s of a 1920x1080 screen with sound\n", cores, s
    printf "zelk-cli replay: %.2f CPU s per minute (user %.2f, sys %.2f over %d s), %d MB resident; saved %d frames, %.1f MB\n", rc * 60 / s, ru, rs, s + 3, rm / 1024, rf, rb / 1e6
    printf "zelk-cli record: %.2f CPU s per minute (user %.2f, sys %.2f), %d MB resident; %d frames, %.1f MB\n", cc * 60 / s, cu, cs, cm / 1024, cf, cb / 1e6
    printf "ratio replay/record: CPU %.2fx\n", rc / cc
}'
