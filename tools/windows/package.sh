#!/usr/bin/env bash
# Packs the Windows program into BUILD/orvanthe-windows-ARCH.zip: one folder with the program,
# its data, a README for Windows users and the licences of what it links.
# usage: package.sh BUILD PREFIX ARCH
set -euo pipefail
build=$(realpath "$1")
prefix=$(realpath "$2")
zip=$build/orvanthe-windows-$3.zip
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")

stage=$build/package/orvanthe
rm -rf "$build/package"
mkdir -p "$stage/data" "$stage/licences"
cp "$build/orvanthe.exe" "$stage/"
cp "$source"/data/*.png "$source"/data/*.ogg "$stage/data/"
# Windows' own editors expect CR LF.
sed 's/$/\r/' "$here/README.txt" >"$stage/README.txt"
cp "$prefix/licences/libogg.txt" "$prefix/licences/libvorbis.txt" "$stage/licences/"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
for notice in "$stage"/licences/*.txt; do sed -i 's/\r\?$/\r/' "$notice"; done

rm -f "$zip"
(cd "$build/package" && zip -q -r -X "$zip" orvanthe)
