#!/usr/bin/env bash
# Checks on the Debian package itself: lintian finds no error; its dependencies are computed
# libraries, no build or test tools; its copyright names every library the program links and
# carries the project's licence; it holds the program, its launcher, the media as data/ holds
# them, the desktop entry with its icon and the manual page; and the launcher, unpacked, answers
# --help and --version from any directory.
# usage: deb_check.sh DEB SOURCE_DIR
set -uo pipefail
deb=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || fail "lintian: $(grep '^E:' "$work/lintian.txt")"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libsdl2-2.0-0* && $depends == *libc6* ]] || fail "Depends not from the binary: $depends"
tools='(-dev|-dbg)$|^(build-essential|cmake|make|pkg-config|gcc.*|g\+\+.*|clang.*|lintian|xvfb|xdotool|wine.*|mingw.*|ffmpeg)$'
for package in $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g'); do
    [[ $package =~ $tools ]] && fail "Depends names a build or test tool: $package"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
binary=$root/usr/lib/games/orvanthe/orvanthe
copyright=$root/usr/share/doc/orvanthe/copyright
for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    grep -qF "$needed" "$copyright" || fail "copyright does not name $needed"
done
# The licence's terms, word for word, whatever the line breaks.
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
terms=$(sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$source/LICENSE" | words)
[ -n "$terms" ] || fail "LICENSE holds no terms"
sed 's/^ \.\?//' "$copyright" | words | grep -qF "$terms" || fail "copyright lacks the terms of LICENSE"

readelf -S "$binary" | grep -qF '.symtab' && fail "program not stripped"
[ -x "$root/usr/games/orvanthe" ] || fail "no /usr/games/orvanthe"
for media in "$source"/data/*; do
    cmp -s "$media" "$root/usr/share/games/orvanthe/data/$(basename "$media")" || fail "media $(basename "$media") differs"
done
desktop=$root/usr/share/applications/orvanthe.desktop
grep -qx 'Exec=orvanthe' "$desktop" && grep -qx 'Icon=orvanthe' "$desktop" || fail "desktop entry"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/orvanthe.png" ] || fail "no 48x48 icon"
[ -f "$root/usr/share/man/man6/orvanthe.6.gz" ] || fail "no manual page"

# command line | status | first line of its standard output
version=$(dpkg-deb -f "$deb" Version)
while IFS='|' read -r args status first; do
    (cd "$work" && "$root/usr/games/orvanthe" $args >"$work/out" 2>"$work/err")
    got=$?
    [ "$got" = "$status" ] || fail "orvanthe $args: status $got, not $status: $(cat "$work/err")"
    [ "$(head -n1 "$work/out")" = "$first" ] || fail "orvanthe $args: printed '$(head -n1 "$work/out")'"
done <<TABLE
--help|0|Usage: orvanthe [--help | --version]
--version|0|Orvanthe $version
--full-screen|2|
TABLE

[ "$failures" = 0 ] && echo "deb_check: all passed"
exit $((failures > 0))
