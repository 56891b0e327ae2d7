#!/usr/bin/env bash
# Cross-builds libogg and libvorbis for Windows, statically, from the source packages of the
# Debian release this machine runs. apt works from a sources list and state folder of its own in
# a temporary folder that its download user (_apt) owns, so that it downloads sandboxed wherever
# WORK lies (under /root, _apt could not write), and the machine's apt configuration is left
# alone; the unpacked sources are moved to WORK.
# usage: vorbis.sh TOOLCHAIN WORK PREFIX
set -euo pipefail
toolchain=$(realpath "$1")
work=$(realpath -m "$2")
prefix=$(realpath -m "$3")
jobs=${JOBS:-2}

[ -f "$prefix/lib/libvorbisfile.a" ] && exit 0

mkdir -p "$work"
cd "$work"
if ! ls -d libogg-*/ libvorbis-*/ >/dev/null 2>&1; then
    apt=$(mktemp -d)
    chmod 755 "$apt"
    trap 'rm -rf "$apt"' EXIT
    mkdir -p "$apt/sources" "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/download"
    # The machine's own archive, as deb-src.
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt/sources/$(basename "$list")"
    done
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$list" >"$apt/sources/$(basename "$list")"
    done
    if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
        chown -R _apt "$apt/state/lists" "$apt/cache/archives" "$apt/download"
    fi
    aptget() {
        apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources" \
            -o Dir::State="$apt/state" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 "$@"
    }
    aptget update >"$work/source.log" 2>&1 || { cat "$work/source.log"; exit 1; }
    (cd "$apt/download" && aptget source libogg libvorbis) >>"$work/source.log" 2>&1 ||
        { cat "$work/source.log"; exit 1; }
    mv "$apt"/download/libogg-*/ "$apt"/download/libvorbis-*/ "$work/"
fi

build() {
    local source=$1
    shift
    cmake -S "$source" -B "$work/build-$(basename "$source")" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORVANTHE_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$work/build-$(basename "$source")" -j "$jobs" >/dev/null
    cmake --install "$work/build-$(basename "$source")" >/dev/null
}
build "$(ls -d "$work"/libogg-*/ | head -1)" -DINSTALL_DOCS=OFF
build "$(ls -d "$work"/libvorbis-*/ | head -1)" -DCMAKE_PREFIX_PATH="$prefix"
# Their licences travel with the program.
mkdir -p "$prefix/licences"
cp "$(ls -d "$work"/libogg-*/ | head -1)/COPYING" "$prefix/licences/libogg.txt"
cp "$(ls -d "$work"/libvorbis-*/ | head -1)/COPYING" "$prefix/licences/libvorbis.txt"
