#!/usr/bin/env bash
# The Windows program under Wine, run and observed by program_run.sh on the X display it is
# given, with its sound played through Wine's DirectSound into a PulseAudio server of its own
# and recorded from the null sink's monitor into OUT/audio.raw.
# usage: wine_run.sh PREFIX PROGRAM.exe OUT MOMENT...
set -uo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/wine_env.sh" "$1"
export ORVANTHE_WINDOWS_PROGRAM=$2
out=$3
shift 3

pulse=$here/../support/pulse.sh
eval "$("$pulse" start "$out/pulse")" || exit 1
trap '"$pulse" stop "$out/pulse"' EXIT
parec -d orvanthe.monitor --format=s16le --rate=44100 --channels=2 --raw >"$out/audio.raw" \
    2>"$out/recorder.txt" &
recorder=$!
# The program starts once the recorder listens, so that none of its sound goes unrecorded.
for _ in $(seq 400); do
    pactl list short source-outputs 2>/dev/null | grep -q . && break
    kill -0 "$recorder" 2>/dev/null || { echo "parec ended: $(cat "$out/recorder.txt")" >&2; exit 1; }
    sleep 0.05
done

bash "$here/../show/program_run.sh" "$here/wine_program.sh" "$out" "$@"
kill -INT "$recorder"
wait "$recorder"
exit 0
