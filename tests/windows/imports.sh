#!/usr/bin/env bash
# The Windows program must start on a stock Windows: every DLL it imports is one that Windows
# itself ships (no compiler runtime, no D3DX redistributable, no codec library).
# usage: imports.sh PROGRAM.exe
set -uo pipefail
program=$1
allowed='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|winmm|msvcrt|d3d9|dsound)\.dll$'

dump=$(x86_64-w64-mingw32-objdump -p "$program") || { echo "cannot read $program"; exit 1; }
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
[ -n "$imports" ] || { echo "no import table found in $program"; exit 1; }
status=0
while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
        echo "imports $dll, which Windows does not ship"
        status=1
    fi
done <<<"$imports"
for needed in d3d9.dll dsound.dll; do
    grep -qix "$needed" <<<"$imports" || { echo "does not import $needed"; status=1; }
done
[ $status = 0 ] && echo "imports only:" $imports
exit $status
