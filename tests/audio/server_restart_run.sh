#!/usr/bin/env bash
# Runs the real program (from the current directory, which holds data/) on a virtual X screen
# through a private PulseAudio server that is killed a few seconds into the show and started
# again AWAY seconds later; the sink's monitor is recorded from the restart on. Leaves in OUT:
# recording.raw (s16le, 44.1 kHz, stereo), status, errors.txt.
# usage: server_restart_run.sh PROGRAM OUT AWAY
set -uo pipefail
program=$1
out=$2
away=$3
here=$(cd "$(dirname "$0")" && pwd)
pulse=$here/../support/pulse.sh
unset SDL_VIDEODRIVER WAYLAND_DISPLAY SDL_AUDIODRIVER

eval "$("$pulse" start "$out/pulse")" || exit 1
recorder=
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    "$pulse" stop "$out/pulse"
}
trap cleanup EXIT

"$here/../support/xvfb.sh" 1920x1080x24 "$program" 2>"$out/errors.txt" &
show=$!
# Killed once the show's stream has played a while.
for _ in $(seq 600); do
    [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && break
    kill -0 "$show" 2>/dev/null || break
    sleep 0.05
done
sleep 3
kill -KILL "$(cat "$out/pulse/pid")"
sleep "$away"
"$pulse" start "$out/pulse" >/dev/null || exit 1
source "$here/../support/record.sh"
record "$out/recording.raw" "$out/recorder.txt" || exit 1
wait "$show"
echo $? >"$out/status"
kill -INT "$recorder"
wait "$recorder"
recorder=
exit 0
