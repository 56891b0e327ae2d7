#!/usr/bin/env bash
# A private PulseAudio server with one null sink ("orvanthe", 44.1 kHz stereo s16le), for runs
# that need a real sound server. It lives in DIR (runtime folder, state, log) and touches no
# system or user daemon; clients reach it only through the variables `start` prints.
#   eval "$(tests/support/pulse.sh start DIR)"   # exports PULSE_RUNTIME_PATH, PULSE_SERVER, ...
#   parec -d orvanthe.monitor ...                # the sink's monitor records what is played
#   tests/support/pulse.sh stop DIR
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
mode=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
runtime=$dir/runtime
socket=$runtime/native

case $mode in
start)
    mkdir -p "$runtime" "$dir/state" "$dir/config"
    chmod 700 "$runtime"
    # Clients never start a daemon of their own when this one is not there.
    printf 'autospawn = no\n' >"$dir/client.conf"
    export PULSE_RUNTIME_PATH=$runtime PULSE_STATE_PATH=$dir/state PULSE_CONFIG_PATH=$dir/config
    export PULSE_CLIENTCONFIG=$dir/client.conf PULSE_COOKIE=$dir/cookie PULSE_SERVER=unix:$socket
    # --system=false: as root too this is a per-user server, in DIR only; no configuration
    # files, no idle exit. Realtime and high priority where the server may take them itself (as
    # root: its sink thread runs SCHED_RR), so that a loaded machine does not starve it; a bus
    # that does not exist, so no D-Bus daemon (nor rtkit) is reached or started on its behalf.
    DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/no-bus \
        setsid pulseaudio --daemonize=no --system=false --exit-idle-time=-1 -n \
        --realtime=true --high-priority=true \
        --log-target="file:$dir/pulse.log" --log-level=notice \
        --load="module-null-sink sink_name=orvanthe rate=44100 channels=2 format=s16le" \
        --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
        </dev/null >/dev/null 2>>"$dir/pulse.log" &
    echo $! >"$dir/pid"
    for _ in $(seq 200); do
        if pactl info >/dev/null 2>&1; then
            for name in PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CONFIG_PATH PULSE_CLIENTCONFIG \
                PULSE_COOKIE PULSE_SERVER; do
                printf 'export %s=%q\n' "$name" "${!name}"
            done
            exit 0
        fi
        kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
        sleep 0.05
    done
    echo "pulse.sh: the server did not start; see $dir/pulse.log" >&2
    "$0" stop "$dir" || true
    exit 1
    ;;
stop)
    [ -f "$dir/pid" ] || exit 0
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
    ;;
*)
    usage
    ;;
esac
