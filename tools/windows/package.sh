#!/usr/bin/env bash
# Packs the Windows program into BUILD/orvanthe-VERSION-windows-ARCH.zip, which unpacks to one
# folder of that name with the program, its data, a README for Windows users, the project's
# licence and the licences of what it links, with the full texts their notices point to.
# usage: package.sh BUILD PREFIX ARCH
set -euo pipefail
build=$(realpath "$1")
prefix=$(realpath "$2")
arch=$3
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
name=orvanthe-$version-windows-$arch
zip=$build/$name.zip
case $arch in
    x86_64) bits=64-bit runs_on="It runs on the 64-bit editions of Windows 7, 8, 8.1, 10 and 11." ;;
    i686) bits=32-bit runs_on="It runs on Windows 7, 8, 8.1, 10 and 11, 32-bit and 64-bit." ;;
    *) echo "package.sh: unknown processor $arch" >&2; exit 1 ;;
esac

stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/data" "$stage/licences"
cp "$build/orvanthe.exe" "$stage/"
cp "$source"/data/*.png "$source"/data/*.ogg "$stage/data/"
sed -e "s/@VERSION@/$version/" -e "s/@BITS@/$bits/" -e "s/@RUNS_ON@/$runs_on/" \
    "$here/README.txt" >"$stage/README.txt"
cp "$source/LICENSE" "$stage/LICENSE.txt"
cp "$prefix/licences/libogg.txt" "$prefix/licences/libvorbis.txt" "$stage/licences/"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
gcc_notice=/usr/share/doc/gcc-mingw-w64-base/copyright
cp "$gcc_notice" "$stage/licences/gcc-runtime.txt"
# The notices name these texts by their Debian paths; the zip carries the texts themselves.
cp /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.txt"
cp /usr/share/common-licenses/LGPL-2.1 "$stage/licences/LGPL-2.1.txt"
sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' "$gcc_notice" \
    >"$stage/licences/GCC-runtime-library-exception-3.1.txt"
grep -q 'No Weakening of GCC Copyleft' "$stage/licences/GCC-runtime-library-exception-3.1.txt" ||
    { echo "package.sh: the GCC Runtime Library Exception is not in $gcc_notice" >&2; exit 1; }
# Windows' own editors expect CR LF.
for text in "$stage"/*.txt "$stage"/licences/*.txt; do sed -i 's/\r\?$/\r/' "$text"; done

rm -f "$build"/orvanthe-*windows-*.zip
(cd "$build/package" && zip -q -r -X "$zip" "$name")
echo "$zip"
