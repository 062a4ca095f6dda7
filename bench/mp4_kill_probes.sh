#!/usr/bin/env bash
# kill -9 at random moments of MP4 recordings: every ".partial.mp4" left
# behind must decode without a single error (`ffmpeg -v error -i F -f null -`)
# and hold picture and sound up to at most 2 s before the kill.
#
#   bench/mp4_kill_probes.sh [BUILD_DIR] [KILLS]      (defaults: build/linux, 20)
#
# Three kinds, KILLS each: 720p30 (--quality 1) and 1080p30 (--quality 0)
# through the recorder's own writer, and 720p30 through the NVENC pipe with
# libx264 standing in for NVENC (ZELK_TEST_NVENC_AS_X264=1). A virtual display
# shows a moving picture and a private PulseAudio server plays a tone. Each
# kill falls 3 to 15 s after the recording's file appeared. Exits non-zero
# when any file fails. ZELK_KILL_KINDS picks some of "720p30 1080p30 nvenc".
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
kills=${2:-20}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
start_bench_sound
sleep 2

duration_of() {  # FILE STREAM → seconds
    ffprobe -v error -select_streams "$2" -show_entries stream=duration -of csv=p=0 "$1" |
        head -n 1
}

failures=0
passed=0
probe() {  # NAME OPTIONS… (environment in $extra)
    local name=$1
    shift
    local i
    for ((i = 1; i <= kills; i++)); do
        local folder=$work/$name-$i
        mkdir -p "$folder"
        env $extra "$cli" record --folder "$folder" "$@" >/dev/null 2>&1 &
        local pid=$!
        local partial=
        for _ in $(seq 3000); do
            partial=$(find "$folder" -name '*.partial.mp4' | head -n 1)
            [ -n "$partial" ] && break
            sleep 0.01
        done
        local appeared
        appeared=$(date +%s.%N)
        local wait_for
        wait_for=$(awk -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.2f", 3 + rand() * 12 }')
        sleep "$wait_for"
        kill -KILL "$pid"
        local killed
        killed=$(date +%s.%N)
        wait "$pid" 2>/dev/null || true
        # An NVENC recording's ffmpeg sees the end of its input and ends too.
        for _ in $(seq 500); do
            pgrep -f -- "$partial" >/dev/null || break
            sleep 0.01
        done
        local recorded errors video audio verdict
        recorded=$(awk -v a="$appeared" -v k="$killed" 'BEGIN { printf "%.2f", k - a }')
        errors=$(ffmpeg -v error -i "$partial" -f null - 2>&1 || echo "exit code $?")
        video=$(duration_of "$partial" v:0)
        audio=$(duration_of "$partial" a:0)
        verdict=ok
        if [ -n "$errors" ] ||
            ! awk -v r="$recorded" -v v="${video:-0}" -v a="${audio:-0}" \
                'BEGIN { exit !(v >= r - 2 && a >= r - 2) }'; then
            verdict=FAILED
            failures=$((failures + 1))
        else
            passed=$((passed + 1))
        fi
        printf '%s %2d: killed after %5ss, picture %6ss, sound %6ss: %s %s\n' \
            "$name" "$i" "$recorded" "${video:-none}" "${audio:-none}" "$verdict" \
            "$(printf '%s' "$errors" | head -c 200)"
        rm -rf "$folder"
    done
}

kinds=" ${ZELK_KILL_KINDS:-720p30 1080p30 nvenc} "
extra=
[[ $kinds == *" 720p30 "* ]] && probe 720p30 --quality 1
[[ $kinds == *" 1080p30 "* ]] && probe 1080p30 --quality 0
extra=ZELK_TEST_NVENC_AS_X264=1
[[ $kinds == *" nvenc "* ]] && probe nvenc-x264-720p30 --quality 1 --hardware --ffmpeg "$(command -v ffmpeg)"

printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'kill probes: %d passed, %d failed\n' "$passed" "$failures"
[ "$failures" -eq 0 ]
