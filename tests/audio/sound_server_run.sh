#!/usr/bin/env bash
# Runs the real program (from the current directory, which holds data/) on a virtual X screen
# with SDL's pulseaudio driver, through a private PulseAudio server whose sink's monitor parec
# records. Leaves in OUT: recording.raw (s16le, 44.1 kHz, stereo), exit_bytes (the recording's
# length when the program exited), held_usec (what the server held of the program's stream
# shortly before it exited), status, errors.txt. With "busy", every other core spins for
# the length of the show (the loops end by themselves).
# usage: sound_server_run.sh PROGRAM OUT [busy]
set -uo pipefail
program=$1
out=$2
load=${3:-}
pulse="$(cd "$(dirname "$0")/../support" && pwd)/pulse.sh"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

eval "$("$pulse" start "$out/pulse")" || exit 1
spinners=()
cleanup() {
    [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
    "$pulse" stop "$out/pulse"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/record.sh"
record "$out/recording.raw" "$out/recorder.txt" || exit 1

if [ "$load" = busy ]; then
    for _ in $(seq $(($(nproc) - 1))); do
        timeout 45 sh -c 'while :; do :; done' &
        spinners+=($!)
    done
fi
SDL_AUDIODRIVER=pulseaudio "$(dirname "$0")/../support/xvfb.sh" 1920x1080x24 \
    "$program" 2>"$out/errors.txt" &
show=$!
# What the server holds of the program's stream (its buffer and the sink's), last seen before the
# exit: that much never plays.
while kill -0 "$show" 2>/dev/null; do
    pactl list sink-inputs 2>/dev/null |
        awk '/Buffer Latency|Sink Latency/ { held += $3 } END { if (held) print held }' \
            >"$out/held.tmp"
    [ -s "$out/held.tmp" ] && mv "$out/held.tmp" "$out/held_usec"
    sleep 0.5
done
wait "$show"
echo $? >"$out/status"
exitBytes=$(stat -c %s "$out/recording.raw")
echo "$exitBytes" >"$out/exit_bytes"

# A quarter of a second more, so that what follows the show's end is recorded too.
for _ in $(seq 300); do
    [ "$(stat -c %s "$out/recording.raw")" -ge $((exitBytes + 44100)) ] && break
    sleep 0.01
done
kill -INT "$recorder"
wait "$recorder"
exit 0
