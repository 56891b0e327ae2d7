#!/usr/bin/env bash
# Runs the real program four times at once on the X display it is given (tests/support/xvfb.sh),
# each in a directory of its own under OUT holding a copy of the media:
#   clean    as it is, with SDL's disk audio driver (audio.raw);
#   padded   its track followed by 64 MB of zeros, with the disk audio driver;
#   closed2  standard error closed (2>&-), without a sound device, so that it has a line to say;
#   closed   all three standard descriptors closed (<&- >&- 2>&-), without a sound device.
# Each directory receives status (exit status, or "hung" when the run was still going at the
# deadline and was killed), launched and ended (seconds since the epoch) and read (the bytes the
# process had read, from /proc, 8 s after its launch: the show is under way by then, and its
# track has not yet reached its end, past which the decoder reads on for a chained stream);
# clean and padded also errors.txt.
# usage: start_conditions_run.sh PROGRAM MEDIA OUT DEADLINE_SECONDS
set -uo pipefail
program=$1
media=$2
out=$3
deadline=$4
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

runs=(clean padded closed2 closed)
for run in "${runs[@]}"; do
    mkdir -p "$out/$run"
    cp -r "$media/data" "$out/$run/data"
done
head -c $((64 << 20)) /dev/zero >>"$out/padded/data/fuck.ogg"

now() { date +%s.%N; }
declare -A pids
for run in "${runs[@]}"; do
    dir=$out/$run
    now >"$dir/launched"
    case $run in
        clean | padded)
            (cd "$dir" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" \
                exec "$program" 2>"$dir/errors.txt") &
            ;;
        closed2)
            (cd "$dir" && SDL_AUDIODRIVER=no-such-driver exec "$program" 2>&-) &
            ;;
        closed)
            (cd "$dir" && SDL_AUDIODRIVER=no-such-driver exec "$program" <&- >&- 2>&-) &
            ;;
    esac
    pids[$run]=$!
done

end=$(awk -v n="$(now)" -v d="$deadline" 'BEGIN { printf "%.3f", n + d }')
running=${#runs[@]}
while [ "$running" -gt 0 ]; do
    running=0
    for run in "${runs[@]}"; do
        pid=${pids[$run]}
        [ -e "$out/$run/status" ] && continue
        read -r state < <(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)
        if [ "${state:-Z}" != Z ]; then
            rchar=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null)
            if [ -n "$rchar" ] && [ ! -e "$out/$run/read" ] &&
                awk -v n="$(now)" -v l="$(cat "$out/$run/launched")" 'BEGIN { exit !(n > l + 8) }'; then
                echo "$rchar" >"$out/$run/read"
            fi
        else
            # Ended (a zombie until it is waited for).
            wait "$pid"
            echo $? >"$out/$run/status"
            now >"$out/$run/ended"
            continue
        fi
        running=$((running + 1))
        if awk -v n="$(now)" -v e="$end" 'BEGIN { exit !(n > e) }'; then
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            echo hung >"$out/$run/status"
            now >"$out/$run/ended"
        fi
    done
    sleep 0.2
done
