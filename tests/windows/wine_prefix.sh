#!/usr/bin/env bash
# A fresh Wine prefix for the checks of one test run, made once: its first start is slow.
# usage: wine_prefix.sh PREFIX
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/wine_env.sh" "$1"
log="$WINEPREFIX.log"
mkdir -p "$(dirname "$WINEPREFIX")"
# No display: nothing to show, and no dialog can wait for an answer. A first start of Wine on a
# machine has been seen to fail at once and leave nothing behind; a second try follows, and what
# Wine said of both is shown when neither made a prefix.
: >"$log"
for attempt in 1 2; do
    rm -rf "$WINEPREFIX"
    status=0
    env -u DISPLAY "$WINE" wineboot --init >>"$log" 2>&1 || status=$?
    "$WINESERVER" --wait || true
    echo "wineboot, try $attempt: exit status $status" >>"$log"
    [ -f "$WINEPREFIX/system.reg" ] && break
done
[ -f "$WINEPREFIX/system.reg" ] || {
    echo "wineboot made no prefix in $WINEPREFIX"
    cat "$log"
    exit 1
}
# Wine 8.0's Direct3D runs its command stream on a thread of its own, which now and then takes
# the process down with it (SIGSEGV in ntdll's return from a system call) when ExitProcess ends
# it in the middle of a call; the program leaves its device to the process's end, so the stream
# runs on the caller's thread. Sound goes to PulseAudio or nowhere: no quiet fall-back to ALSA.
reg() { env -u DISPLAY "$WINE" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0
reg 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d pulse
"$WINESERVER" --wait
grep -q '"csmt"=dword:00000000' "$WINEPREFIX/user.reg" || { echo "the prefix kept csmt on"; exit 1; }
