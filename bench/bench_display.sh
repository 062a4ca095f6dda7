# Sourced by the whole-process benchmarks: a work folder ($work) and a list of
# started processes ($started), both cleared away at exit, and a 1920 × 1080
# virtual display showing a moving test picture, exported as DISPLAY.

work=$(mktemp -d /tmp/zelk-bench.XXXXXX)
started=()
cleanup() {
    local index
    for ((index = ${#started[@]} - 1; index >= 0; index--)); do
        kill "${started[index]}" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

start_bench_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    started+=($!)
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(head -n 1 "$work/display")"
    export DISPLAY=$display
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    SDL_AUDIODRIVER=dummy ffplay -loglevel quiet -nostats -noborder -left 0 -top 0 -x 1920 -y 1080 \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30" </dev/null >/dev/null 2>&1 &
    started+=($!)
}
