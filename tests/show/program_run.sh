#!/usr/bin/env bash
# Runs the real program on the X display it is given (tests/support/xvfb.sh provides one) with SDL's disk
# audio driver, takes a screenshot of the whole screen at each chosen moment (seconds after its
# window appeared), and leaves in OUT: audio.raw, errors.txt, shot-<moment>.png and status.
# usage: program_run.sh PROGRAM OUT MOMENT...
set -uo pipefail
program=$1
out=$2
shift 2
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw"

"$program" 2>"$out/errors.txt" &
pid=$!
for _ in $(seq 400); do
    xdotool search --name '^Orvanthe$' >/dev/null 2>&1 && break
    sleep 0.02
done
shown=$(date +%s.%N)
for moment in "$@"; do
    delay=$(awk -v s="$shown" -v m="$moment" -v n="$(date +%s.%N)" 'BEGIN { d = s + m - n; print (d > 0 ? d : 0) }')
    sleep "$delay"
    import -window root "PNG24:$out/shot-$moment.png"
done
wait "$pid"
echo $? >"$out/status"
