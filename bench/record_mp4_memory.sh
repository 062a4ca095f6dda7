#!/usr/bin/env bash
# Memory of a long MP4 recording: the resident set of
#   zelk-cli record --quality 1 --seconds S
# sampled every INTERVAL seconds while it records the bench display (a
# 1920 × 1080 virtual display with a moving test picture) into a 1280 × 720,
# 30 fps H.264 MP4 with its MJPEG backup; with a private PulseAudio server
# playing a tone when pulseaudio is installed (the sound path included).
# Prints one line per sample and the growth per minute after the first two
# minutes (the encoder's and the muxer's buffers fill up first).
#
#   bench/record_mp4_memory.sh [BUILD_DIR] [SECONDS] [INTERVAL]   (defaults: build/linux, 600, 30)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
seconds=${2:-600}
interval=${3:-30}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sound=--no-sound
if command -v pulseaudio >/dev/null; then
    mkdir -p "$work/pulse"
    cat >"$work/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=zelk_bench rate=48000
set-default-sink zelk_bench
PA
    PULSE_RUNTIME_PATH=$work/pulse HOME=$work/pulse pulseaudio -n -F "$work/pulse/default.pa" \
        --exit-idle-time=-1 --daemonize=no </dev/null >/dev/null 2>&1 &
    started+=($!)
    export PULSE_SERVER=unix:$work/pulse/native
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    ffmpeg -nostdin -v quiet -re -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -f pulse zelk_bench </dev/null >/dev/null 2>&1 &
    started+=($!)
    sound=--sound
fi
sleep 2

mkdir -p "$work/zelk"
"$cli" record --quality 1 "$sound" --seconds "$seconds" --folder "$work/zelk" \
    >"$work/out" 2>"$work/err" &
pid=$!
start=$(date +%s)
samples=()
# Process ids are reused quickly on a busy machine: every sample checks that
# the id still names the recorder.
while [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$cli" ]; do
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] || break
    elapsed=$(($(date +%s) - start))
    # The end of the recording (finishing, releasing) is not its steady state.
    [ "$elapsed" -lt "$seconds" ] || break
    printf '%5d s  %8.1f MB\n' "$elapsed" "$(echo "$rss / 1024" | bc -l)"
    samples+=("$elapsed $rss")
    sleep "$interval"
done
wait "$pid" || { echo "the recording failed: $(cat "$work/err")" >&2; exit 1; }
printf '%s\n' "${samples[@]}" | awk -v sound="$sound" '
    $1 >= 120 { if (!n++) { t0 = $1; r0 = $2 } t1 = $1; r1 = $2 }
    END {
        if (n < 2) { print "too short to show a growth"; exit }
        printf "%s: %.1f MB at %d s, %.1f MB at %d s: %.0f KB per minute\n", sound, r0 / 1024, t0,
               r1 / 1024, t1, (r1 - r0) / ((t1 - t0) / 60)
    }'
echo "file: $(head -n 1 "$work/out") ($(stat -c %s "$(head -n 1 "$work/out")") bytes)"
