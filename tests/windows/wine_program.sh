#!/usr/bin/env bash
# Starts the Windows program under Wine in the environment wine_env.sh made.
# Windows mixes sound on threads that run before any program's own (the audio engine's realtime
# priority); Wine 8 runs its mixer and its PulseAudio threads at the same Unix priority as
# everything else, so on a busy machine the show's sound waits for every other process's turn
# and the server fills the gaps with silence. Those threads get here the lead Windows gives
# them, where the system lets us raise a priority (as root, or within RLIMIT_NICE): what the
# recording then shows is the program's doing, not the scheduler's. The program's own threads
# are left as Wine runs them.
audio_threads=3
(
    raised=0
    declare -A handled
    while [ "$raised" -lt "$audio_threads" ] && kill -0 $$ 2>/dev/null; do
        for task in /proc/$$/task/*; do
            tid=${task##*/}
            [ -n "${handled[$tid]:-}" ] && continue
            read -r name <"$task/comm" 2>/dev/null || continue
            case $name in
            winepulse_* | wine_dsound_*) ;;
            *) continue ;;
            esac
            handled[$tid]=1
            if ! renice -n -10 -p "$tid" >/dev/null 2>&1; then
                echo "wine_program.sh: Wine's sound threads keep their priority (renice not permitted)" >&2
                exit 0
            fi
            raised=$((raised + 1))
        done
        sleep 0.05
    done
    [ "$raised" -lt "$audio_threads" ] &&
        echo "wine_program.sh: only $raised of Wine's $audio_threads sound threads were found to raise" >&2
) &
exec "$WINE" "$ORVANTHE_WINDOWS_PROGRAM"
