#!/usr/bin/env bash
# A replay save seen from outside: from the save request (SIGUSR1, what the
# key does) to the saved file's path printed by
#   zelk-cli replay --no-sound --folder DIR
# buffering the 1920 × 1080 bench display (moving test picture) for a full
# minute, against copying the saved file with cp and making the copy durable
# (fsync, as `sync FILE` does), started directly without a shell. The two
# take turns, ROUNDS each; printed are min and median of both, their ratio
# and the load average.
#
# Target: the save at most 1.5× cp && sync (medians); the script exits 1
# when it is missed.
#
#   bench/replay_save_process.sh [BUILD_DIR] [ROUNDS]     (defaults: build/linux, 7)
# ZELK_BENCH_BUFFER_SECONDS (default 62) is how long the buffer fills first.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
rounds=${2:-7}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }

source bench/bench_display.sh
start_bench_display
sleep 2
mkdir -p "$work/out" "$work/tmp"

python3 - "$cli" "$work" "$rounds" "${ZELK_BENCH_BUFFER_SECONDS:-62}" <<'PY'
import os, signal, statistics, subprocess, sys, time
cli, work, rounds, buffer_seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
replay = subprocess.Popen([cli, "replay", "--no-sound", "--folder", os.path.join(work, "out")],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env)
time.sleep(buffer_seconds)

def copy_and_sync(source, target):
    start = time.perf_counter()
    subprocess.run(["cp", source, target], check=True)
    fd = os.open(target, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    return time.perf_counter() - start

saves, copies, sizes = [], [], []
for _ in range(rounds):
    start = time.perf_counter()
    replay.send_signal(signal.SIGUSR1)
    path = replay.stdout.readline().decode().strip()
    saves.append(time.perf_counter() - start)
    if not path or not os.path.exists(path):
        sys.exit("the replay printed no saved file: %r" % path)
    sizes.append(os.path.getsize(path))
    copy = os.path.join(work, "copy.avi")
    copies.append(copy_and_sync(path, copy))
    os.remove(copy)
    os.remove(path)
    time.sleep(1)
replay.stdin.close()
replay.wait(timeout=30)

load = open("/proc/loadavg").read().split()[:3]
save_min, save_med = min(saves), statistics.median(saves)
copy_min, copy_med = min(copies), statistics.median(copies)
print("machine: %d cores, load %s; %d rounds in turns; saved files %.1f MB (median)" %
      (os.cpu_count(), " ".join(load), rounds, statistics.median(sizes) / 1e6))
print("replay save, request to path: min %.1f ms, median %.1f ms" % (save_min * 1e3, save_med * 1e3))
print("cp && sync of the same file:  min %.1f ms, median %.1f ms" % (copy_min * 1e3, copy_med * 1e3))
ratio = save_med / copy_med
print("ratio save / cp && sync: %.2fx (min %.2fx)" % (ratio, save_min / copy_min))
print("target: at most 1.5x: %s" % ("met" if ratio <= 1.5 else "MISSED"))
sys.exit(0 if ratio <= 1.5 else 1)
PY
