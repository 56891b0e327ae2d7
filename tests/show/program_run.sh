#!/usr/bin/env bash
# Runs the real program (or a launcher of it) on the X display it is given (tests/support/xvfb.sh
# provides one) with SDL's disk audio driver. Once its first frame is drawn it sends F12 and Escape to
# the window, and at each chosen moment (seconds of show time after that first frame) takes a
# screenshot of the whole screen: a raw dump, which takes a few hundredths of a second where
# writing a PNG took tenths on a busy machine and blurred the moment; the dumps become PNG files
# once the program has ended. Leaves in OUT: audio.raw, errors.txt, window.txt (the
# window's xwininfo and xprop), root.txt (the screen's xwininfo), started (when the first frame
# appeared), launched and ended (when the program started and exited), in seconds since the epoch,
# shot-<moment>.png and status.
# usage: program_run.sh PROGRAM OUT MOMENT...
set -uo pipefail
program=$1
out=$2
shift 2
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw"

now() { date +%s.%N; }
now >"$out/launched"
"$program" 2>"$out/errors.txt" &
pid=$!
window=""
for _ in $(seq 1500); do
    window=$(xdotool search --name '^Orvanthe$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
done
xwininfo -root >"$out/root.txt"
if [ -n "$window" ]; then
    # The show's first frames draw the opening pulse, growing from the middle of the screen.
    read -r width height < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    middle=64x16+$((width / 2 - 32))+$((height / 2 - 8))
    # The first frame came after the poll before the one that saw it took its picture, and
    # before that one took its own: the moment the seeing poll began lies between. Taken after
    # it, every moment would be late by a whole poll, which a busy machine makes long.
    for _ in $(seq 600); do
        polled=$(now)
        brightest=$(import -window root -crop "$middle" -depth 8 gray:- 2>/dev/null | od -An -v -tu1 |
            tr -s ' ' '\n' | sort -n | tail -n1)
        [ "${brightest:-0}" -gt 0 ] && break
        kill -0 "$pid" 2>/dev/null || break
    done
    started=${polled:-$(now)}
    echo "$started" >"$out/started"
    # The window as it is now (a presenter may have replaced the first one).
    window=$(xdotool search --name '^Orvanthe$' 2>/dev/null | tail -n1)
    { xwininfo -id "$window"; xprop -id "$window"; } >"$out/window.txt" 2>&1
    # Neither key may end the show.
    xdotool windowfocus --sync "$window" key F12 key Escape 2>/dev/null
    for moment in "$@"; do
        delay=$(awk -v s="$started" -v m="$moment" -v n="$(now)" 'BEGIN { d = s + m - n; print (d > 0 ? d : 0) }')
        sleep "$delay"
        xwd -root -silent -out "$out/shot-$moment.xwd"
    done
fi
wait "$pid"
echo $? >"$out/status"
now >"$out/ended"
for dump in "$out"/shot-*.xwd; do
    [ -e "$dump" ] && convert "xwd:$dump" "PNG24:${dump%.xwd}.png" && rm -f "$dump"
done
