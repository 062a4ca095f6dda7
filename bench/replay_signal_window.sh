#!/usr/bin/env bash
# How long after its start `zelk-cli replay` can be ended by a save request
# (SIGUSR1) that comes too early: from the return of posix_spawn (the program
# is already running: its name and executable have changed) to the moment
# SIGUSR1 is held back (the first code of the program itself runs before the
# libraries' initialisers) or caught. Before that moment the signal's default action
# ends the process; no program can shorten the time the kernel and the
# dynamic loader take, only the number of libraries to map.
#
# It prints the least, median and largest window of RUNS starts, and for a
# few delays how many of RUNS starts a SIGUSR1 sent after that delay ended.
#
#   bench/replay_signal_window.sh [BUILD_DIR] [RUNS]     (defaults: build/linux, 40)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/linux}
runs=${2:-40}
cli="$(cd "$build" && pwd)/zelk-cli"
[ -x "$cli" ] || { echo "no zelk-cli in $build: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$cli" "$work" "$runs" <<'PY'
import os, signal, sys, time
cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
env["TMPDIR"] = work
args = [cli, "replay", "--no-sound", "--folder", os.path.join(work, "out")]
SIGUSR1_BIT = 1 << (signal.SIGUSR1 - 1)

def spawn():
    devnull = os.open(os.devnull, os.O_RDWR)
    pid = os.posix_spawn(cli, args, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
        (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.close(devnull)
    return pid, time.perf_counter()

# Held back by the program's first code, or caught by the replay command's
# handler (which then lets it through).
def held(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("SigBlk:", "SigCgt:")) and int(line.split()[1], 16) & SIGUSR1_BIT:
                    return True
    except OSError:
        pass
    return False

def reap(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return os.waitpid(pid, 0)[1]

windows = []
for _ in range(runs):
    pid, start = spawn()
    while not held(pid) and time.perf_counter() - start < 5:
        pass
    windows.append((time.perf_counter() - start) * 1e6)
    reap(pid)
windows.sort()
print("window until SIGUSR1 is held: least %.0f µs, median %.0f µs, largest %.0f µs (%d starts)" %
      (windows[0], windows[len(windows) // 2], windows[-1], runs))

for delay in (0, 200, 500, 1000, 2000, 5000, 20000, 50000):
    ended = 0
    for _ in range(runs):
        pid, start = spawn()
        while time.perf_counter() - start < delay / 1e6:
            pass
        os.kill(pid, signal.SIGUSR1)
        time.sleep(0.005)
        status = reap(pid)
        ended += os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGUSR1
    print("SIGUSR1 %6d µs after the start ended %3d of %d" % (delay, ended, runs))
PY
