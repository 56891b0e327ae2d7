#!/usr/bin/env bash
# The real program on a virtual 1920x1080 X screen: one borderless window covering the screen,
# keys that do not end the show (F12, Escape, then Alt+F4 closing the window), and an exit with
# status 0 by itself once the 38.08 s are over. Without a display it must fail at once, saying
# why in one line.
set -uo pipefail
program=$(realpath "$1")
fail() { echo "smoke test: $*" >&2; exit 1; }

# No display at all.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$program" 2>"$errors"
status=$?
[ "$status" = 1 ] || fail "without a display: exit status $status, expected 1"
[ "$(wc -l <"$errors")" = 1 ] || fail "without a display: stderr was not one line: $(cat "$errors")"

# The rest runs on a virtual screen of its own.
export program
exec "$(dirname "$0")/../support/xvfb.sh" 1920x1080x24 bash -uo pipefail -c '
fail() { echo "smoke test: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
start=$(date +%s.%N)
"$program" &
pid=$!

# A busy machine may take some seconds to start the program: the window is waited for while
# the program runs, up to a minute.
window=""
for _ in $(seq 600); do
    window=$(xdotool search --name "^Orvanthe\$" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || fail "no window named Orvanthe appeared"
info=$(xwininfo -id "$window")
for expected in "Absolute upper-left X:  0" "Absolute upper-left Y:  0" "Width: 1920" "Height: 1080" \
                "Map State: IsViewable"; do
    grep -qF "$expected" <<<"$info" || fail "window is not as expected ($expected): $info"
done
xwininfo -name Orvanthe >/dev/null 2>&1 || fail "xwininfo does not list the window by name"

xdotool windowfocus --sync "$window"
# Alt+F4 closes the window, which shows the keys arrive; F12 and Escape just before it have then
# been handled too. Keys sent while the program is still starting can be lost on a busy machine,
# so the three are sent again until the window closes. The show still runs to its end (the
# running time below says so).
for _ in $(seq 20); do
    xdotool key F12 Escape alt+F4
    for _ in $(seq 10); do
        xwininfo -name Orvanthe >/dev/null 2>&1 || break 2
        sleep 0.1
    done
done
xwininfo -name Orvanthe >/dev/null 2>&1 && fail "Alt+F4 did not close the window"
kill -0 "$pid" 2>/dev/null || fail "F12, Escape or closing the window ended the show"

wait "$pid"
status=$?
end=$(date +%s.%N)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
awk -v s="$start" -v e="$end" "BEGIN { d = e - s; exit !(d >= 38.0 && d < 50.0) }" \
    || fail "ran for $(awk -v s="$start" -v e="$end" "BEGIN { print e - s }") s, expected about 38.08 s"
'
