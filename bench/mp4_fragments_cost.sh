#!/usr/bin/env bash
# What writing the MP4 as fragments costs, side by side with the recorder
# before it: CPU seconds (user + system) and peak memory of
#   zelk-cli record --quality 1 --seconds S --no-adaptive
# (720p30 MP4 with sound, its backup beside it) of two builds, in alternating
# rounds on the same virtual display and sound server, and then the time from
# the stop (SIGINT) to the end of the process: the finish of the file.
#
#   bench/mp4_fragments_cost.sh OLD_BUILD NEW_BUILD [SECONDS] [ROUNDS]
#                                                   (defaults: 60 s, 5 rounds)
#
# Prints min / median of each side, the ratios new / old and the load
# average; exits non-zero when the median CPU or memory of the new build is
# more than 5 % above the old one's.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
old="$(cd "$1" && pwd)/zelk-cli"
new="$(cd "$2" && pwd)/zelk-cli"
seconds=${3:-60}
rounds=${4:-5}
for cli in "$old" "$new"; do
    [ -x "$cli" ] || { echo "no zelk-cli at $cli: build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
start_bench_sound
sleep 2

# run CLI NAME: one recording, stopped by SIGINT after the seconds; appends
# "cpu maxKiB finishMs" to $work/NAME.
run() {
    local cli=$1 name=$2
    local folder=$work/rec-$name
    rm -rf "$folder"
    mkdir -p "$folder"
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$cli" record --quality 1 --no-adaptive \
        --folder "$folder" >"$work/out" 2>"$work/err" &
    local pid=$!
    # The recording's own time starts with its file.
    for _ in $(seq 3000); do
        [ -n "$(find "$folder" -name '*.partial.mp4' | head -n 1)" ] && break
        sleep 0.01
    done
    sleep "$seconds"
    local stopped
    stopped=$(date +%s%N)
    # time's child is the recorder: the stop goes to it.
    kill -INT "$(pgrep -P "$pid" | head -n 1)"
    wait "$pid" || { cat "$work/err" >&2; exit 1; }
    local ended
    ended=$(date +%s%N)
    read -r user system peak <"$work/time"
    echo "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') $peak \
$(((ended - stopped) / 1000000))" >>"$work/$name"
    local file
    file=$(cat "$work/out")
    ffmpeg -v error -i "$file" -f null - 2>&1 | head -n 3 >&2
}

for ((round = 1; round <= rounds; round++)); do
    run "$old" old
    run "$new" new
    printf 'round %d: old %s | new %s\n' "$round" "$(tail -n 1 "$work/old")" \
        "$(tail -n 1 "$work/new")"
done

# stats FILE COLUMN → "min median"
stats() {
    cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
report() {  # COLUMN WHAT
    read -r omin omed < <(stats "$work/old" "$1")
    read -r nmin nmed < <(stats "$work/new" "$1")
    printf '%-22s old min %s median %s | new min %s median %s | median ratio %s\n' "$2" \
        "$omin" "$omed" "$nmin" "$nmed" "$(awk -v n="$nmed" -v o="$omed" \
        'BEGIN { printf "%.3f", (o > 0 ? n / o : 0) }')"
    awk -v n="$nmed" -v o="$omed" 'BEGIN { exit !(n <= o * 1.05) }'
}
echo "recordings of ${seconds} s, ${rounds} rounds each, alternating"
status=0
report 1 "CPU s (user+system)" || status=1
report 2 "peak memory KiB" || status=1
report 3 "finish ms" || true
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
