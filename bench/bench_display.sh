# Sourced by the whole-process benchmarks: a work folder ($work) and a list of
# started processes ($started), both cleared away at exit, and a 1920 × 1080
# virtual display showing a moving test picture, exported as DISPLAY.

work=$(mktemp -d /tmp/zelk-bench.XXXXXX)
started=()
# stop PID: asks the process to end and waits at most 5 s for it, then kills it.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
# Newest first and one at a time, so that a player ends while its display
# still runs (one whose display went first can hang on the lost connection).
cleanup() {
    local index
    for ((index = ${#started[@]} - 1; index >= 0; index--)); do
        stop "${started[index]}"
    done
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

# A private PulseAudio server whose null output is the default sink, playing
# a 440 Hz tone into it (the computer sound a recording takes), exported as
# PULSE_SERVER.
start_bench_sound() {
    export PULSE_RUNTIME_PATH=$work/pulse XDG_RUNTIME_DIR=$work/pulse
    mkdir -p "$PULSE_RUNTIME_PATH"
    chmod 700 "$PULSE_RUNTIME_PATH"
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        --load="module-null-sink sink_name=zelk_out rate=48000" \
        --load="module-always-sink" </dev/null >"$work/pulse.log" 2>&1 &
    started+=($!)
    export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink zelk_out
    SDL_AUDIODRIVER=pulse ffplay -nodisp -loglevel quiet -f lavfi \
        -i "sine=frequency=440:sample_rate=48000" </dev/null >/dev/null 2>&1 &
    started+=($!)
}
