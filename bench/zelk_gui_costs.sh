#!/usr/bin/env bash
# Costs of the Windows application under Wine:
#   - one full paint of the control panel at scale 1 against a bare BitBlt
#     of the same size (zelk-bench-paint.exe);
#   - the CPU of an idle Zelk.exe (started with --tray, so only its 100 ms
#     tick and its 50 ms key polling run) over SECONDS, as a share of one
#     core, with the CPU the prefix's wineserver spent meanwhile.
#
#   bench/zelk_gui_costs.sh [BUILD_DIR] [SECONDS]     (defaults: build/windows, 60)
# Set ZELK_WINEPREFIX and ZELK_XVFB_DISPLAY as for the tests.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/windows}
seconds=${2:-60}
[ -f "$build/Zelk.exe" ] && [ -f "$build/zelk-bench-paint.exe" ] ||
    { echo "no Zelk.exe or zelk-bench-paint.exe in $build: build the windows preset" >&2; exit 1; }
prefix=${ZELK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zelk-wine}

echo "=== paint"
tools/wine-run "$build/zelk-bench-paint.exe"

echo "=== idle CPU over $seconds s"
tools/wine-run "$build/Zelk.exe" --tray &
runner=$!
# The Windows process is a descendant of the runner whose command line names Zelk.exe.
descendants() {
    local pid
    for pid in $(pgrep -P "$1" || true); do
        echo "$pid"
        descendants "$pid"
    done
}
zelk=
for _ in $(seq 200); do
    for pid in $(descendants "$runner"); do
        if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'Zelk.exe'; then zelk=$pid; fi
    done
    [ -n "$zelk" ] && break
    sleep 0.1
done
[ -n "$zelk" ] || { echo "Zelk.exe did not start" >&2; kill "$runner"; exit 1; }
server=
for pid in $(pgrep -x wineserver64 || pgrep -x wineserver || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then server=$pid; fi
done
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep 5  # past start-up
z0=$(ticks "$zelk"); s0=${server:+$(ticks "$server")}
sleep "$seconds"
z1=$(ticks "$zelk"); s1=${server:+$(ticks "$server")}
hz=$(getconf CLK_TCK)
kill "$zelk" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
awk -v d=$((z1 - z0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "Zelk.exe: %.2f CPU s in %d s = %.3f %% of one core\n", d / hz, s, 100 * d / hz / s }'
if [ -n "$server" ]; then
    awk -v d=$((s1 - s0)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "wineserver meanwhile: %.2f CPU s = %.3f %% of one core\n", d / hz, 100 * d / hz / s }'
fi
