#!/usr/bin/env bash
# The sync probe's per-beat table: the click-track show through the private sound server, once
# quiet and once with every other core busy, each click heard against its pulse seen.
# usage: sync_bench.sh BUILD OUT
set -uo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/show/data"
"$build/tools/media/orvanthe-media" --clicks "$out/show/data" >/dev/null || exit 1
for load in quiet busy; do
    mkdir -p "$out/$load"
    bash "$here/../../tests/sync/sync_run.sh" "$build/orvanthe" \
        "$build/tests/sync/liborvanthe_sync_hook.so" "$build/tests/sync/orvanthe_sync_recorder" \
        "$out/show" "$out/$load" "$([ $load = busy ] && echo busy)" || exit 1
done
"$build/bench/sync/sync_table" quiet "$out/quiet" busy "$out/busy"
