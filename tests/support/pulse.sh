#!/usr/bin/env bash
# A PulseAudio server of a test's own, in DIR, with one null sink ("orvanthe", 44.1 kHz stereo
# 16-bit) as its default; what is played into it can be recorded from "orvanthe.monitor".
#   pulse.sh start DIR   starts it and prints the export lines that point clients at it
#   pulse.sh stop DIR    stops it
set -euo pipefail
command=$1
dir=$(realpath -m "$2")

case "$command" in
start)
    mkdir -p "$dir/state"
    export PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir/state PULSE_SERVER=unix:$dir/native
    # -n: no default script, so nothing but what is loaded here (no real card, no X11 bell).
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
        --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
        --load="module-null-sink sink_name=orvanthe rate=44100 format=s16le channels=2" \
        >"$dir/server.log" 2>&1 &
    echo $! >"$dir/server.pid"
    for _ in $(seq 200); do
        pactl info >/dev/null 2>&1 && break
        kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
        sleep 0.05
    done
    pactl set-default-sink orvanthe >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "export PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir/state PULSE_SERVER=unix:$dir/native"
    ;;
stop)
    [ -f "$dir/server.pid" ] || exit 0
    pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$dir/server.pid"
    ;;
*)
    echo "usage: pulse.sh start|stop DIR" >&2
    exit 2
    ;;
esac
