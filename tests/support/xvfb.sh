#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own, then takes the screen down.
# usage: xvfb.sh WIDTHxHEIGHTxDEPTH command [args...]
# xvfb-run -a picks a display number by looking for a free lock file, which races with any other
# X server starting at the same moment; here the server picks the number itself (-displayfd), so
# runs started together never share a screen.
set -u
screen=$1
shift
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 200); do
    grep -q . "$dir/display" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
display=$(head -n1 "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
    echo "xvfb.sh: the X server did not start: $(cat "$dir/log")" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
