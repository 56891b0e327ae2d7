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
source "$here/../support/record.sh"
record "$out/audio.raw" "$out/recorder.txt" || exit 1
date +%s.%N >"$out/recording-started"

bash "$here/../show/program_run.sh" "$here/wine_program.sh" "$out" "$@"
kill -INT "$recorder"
wait "$recorder"
exit 0
