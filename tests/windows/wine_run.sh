#!/usr/bin/env bash
# The Windows program under Wine, run and observed by program_run.sh on the X display it is
# given, with its sound played through Wine's DirectSound into a PulseAudio server of its own
# and recorded from the null sink's monitor into OUT/audio.raw from before the program starts;
# OUT/recording-started says when the recording's first bytes came (seconds since the epoch).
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
# With the server's default latency a recording is handed over in fragments of two seconds, and
# the first of the program's sound was now and then lost at the stream's start.
parec -d orvanthe.monitor --latency-msec=20 --format=s16le --rate=44100 --channels=2 --raw \
    >"$out/audio.raw" 2>"$out/recorder.txt" &
recorder=$!
# The monitor hands over its first bytes a while (up to two seconds) after parec connects; the
# recording runs with the clock from then on, and the program starts.
for _ in $(seq 500); do
    [ -s "$out/audio.raw" ] && break
    kill -0 "$recorder" 2>/dev/null || { echo "parec ended: $(cat "$out/recorder.txt")" >&2; exit 1; }
    sleep 0.01
done
date +%s.%N >"$out/recording-started"

bash "$here/../show/program_run.sh" "$here/wine_program.sh" "$out" "$@"
kill -INT "$recorder"
wait "$recorder"
exit 0
