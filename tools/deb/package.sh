#!/usr/bin/env bash
# Packs the program of a Release build tree as a Debian package, OUT/orvanthe_VERSION_amd64.deb:
# the program under /usr/lib/games/orvanthe, started by /usr/games/orvanthe in its media folder
# /usr/share/games/orvanthe, with a desktop entry, the icon, a manual page and the copyright.
# The dependencies are those dpkg-shlibdeps finds for the binary.
# usage: package.sh BUILD OUT
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
meta=$source/packaging/debian

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
deb=$out/orvanthe_${version}_amd64.deb

work=$build/deb
stage=$work/orvanthe
rm -rf "$work"
mkdir -p "$stage/DEBIAN" "$work/debian" "$out"
umask 022

install -D -m 0755 "$meta/orvanthe" "$stage/usr/games/orvanthe"
install -D -m 0755 "$build/orvanthe" "$stage/usr/lib/games/orvanthe/orvanthe"
# As dh_strip does: no symbols, no comment or note sections.
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
    "$stage/usr/lib/games/orvanthe/orvanthe"
install -d "$stage/usr/share/games/orvanthe/data"
install -m 0644 "$source"/data/*.png "$source"/data/*.ogg "$stage/usr/share/games/orvanthe/data/"
install -D -m 0644 "$meta/orvanthe.desktop" "$stage/usr/share/applications/orvanthe.desktop"
for icon in "$source"/packaging/icons/orvanthe-*.png; do
    size=$(basename "$icon" .png)
    size=${size#orvanthe-}
    install -D -m 0644 "$icon" "$stage/usr/share/icons/hicolor/${size}x${size}/apps/orvanthe.png"
done
install -d "$stage/usr/share/man/man6" "$stage/usr/share/doc/orvanthe"
gzip -9n <"$meta/orvanthe.6" >"$stage/usr/share/man/man6/orvanthe.6.gz"
gzip -9n <"$meta/changelog" >"$stage/usr/share/doc/orvanthe/changelog.gz"
install -m 0644 "$meta/copyright" "$stage/usr/share/doc/orvanthe/copyright"
chmod 0644 "$stage"/usr/share/man/man6/*.gz "$stage"/usr/share/doc/orvanthe/*

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
printf 'Source: orvanthe\n\nPackage: orvanthe\nArchitecture: amd64\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"orvanthe/usr/lib/games/orvanthe/orvanthe" |
    sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$meta/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
