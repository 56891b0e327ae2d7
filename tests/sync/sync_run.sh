#!/usr/bin/env bash
# The sync probe: runs the real program (PROGRAM) on the click-track show in SHOW (a folder that
# holds data/) on a virtual X screen, through a private PulseAudio server, with sync_hook.so
# preloaded and the sink's monitor recorded by RECORDER. Leaves in OUT: seen.txt (the hook's
# frames), heard.txt (the recorder's clicks), status, errors.txt. With "busy", every other core
# spins for the length of the show (the loops end by themselves). HOOK "-" preloads nothing;
# SYNC_POLLER (sync_screen_poller) also reads the pulse off the screen into OUT/screen.txt, for a
# program that cannot be hooked or to check the hook against. SYNC_FRAGMENT_MSEC sets the
# recorder's chunks (5 ms), and with them how short a period it asks of the sink. The sink's
# latency, last seen before the exit, goes into OUT/sink_usec.
# usage: sync_run.sh PROGRAM HOOK RECORDER SHOW OUT [busy]
set -uo pipefail
program=$1
hook=$2
recorder=$3
show=$4
out=$5
load=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
pulse=$here/../support/pulse.sh
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
rm -f "$out/seen.txt" "$out/heard.txt" "$out/screen.txt"

eval "$("$pulse" start "$out/pulse")" || exit 1
spinners=()
recording=
cleanup() {
    [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
    [ -n "$recording" ] && kill "$recording" 2>/dev/null
    "$pulse" stop "$out/pulse"
}
trap cleanup EXIT

"$recorder" orvanthe.monitor "$out/heard.txt" "${SYNC_FRAGMENT_MSEC:-5}" 2>"$out/recorder.txt" &
recording=$!
# The monitor hands its first bytes over a while after the recorder connects.
for _ in $(seq 1000); do
    grep -q ready "$out/heard.txt" 2>/dev/null && break
    kill -0 "$recording" 2>/dev/null || { echo "recorder ended: $(cat "$out/recorder.txt")" >&2; exit 1; }
    sleep 0.01
done

if [ "$load" = busy ]; then
    for _ in $(seq $(($(nproc) - 1))); do
        timeout 45 sh -c 'while :; do :; done' &
        spinners+=($!)
    done
fi
launch=("$program")
[ -n "${SYNC_POLLER:-}" ] && launch=("$here/with_screen_poller.sh" "$SYNC_POLLER" "$out/screen.txt" "$program")
[ "$hook" = - ] && hook=
(cd "$show" && SDL_AUDIODRIVER=pulseaudio SYNC_PROBE_FILE="$out/seen.txt" LD_PRELOAD="$hook" \
    exec "$here/../support/xvfb.sh" 1920x1080x24 "${launch[@]}" 2>"$out/errors.txt") &
running=$!
while kill -0 "$running" 2>/dev/null; do
    pactl list sinks 2>/dev/null | awk '/^\tLatency:/ { print $2 }' >"$out/sink.tmp"
    [ -s "$out/sink.tmp" ] && mv "$out/sink.tmp" "$out/sink_usec"
    sleep 0.5
done
wait "$running"
echo $? >"$out/status"
# The last click is long heard by the time the show ends.
kill -INT "$recording"
wait "$recording"
recording=
exit 0
