#!/usr/bin/env bash
# A fresh Wine prefix for the checks of one test run, made once: its first start is slow.
# usage: wine_prefix.sh PREFIX
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/wine_env.sh" "$1"
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
# No display: nothing to show, and no dialog can wait for an answer.
env -u DISPLAY "$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" --wait
[ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no prefix in $WINEPREFIX"; exit 1; }
