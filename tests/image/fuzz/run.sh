#!/usr/bin/env bash
# Runs both fuzz targets side by side for a bounded time on the seed corpus and the kept
# regression inputs; fails if either finds anything.
set -uo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
regress=$here/../regress
status=0
pids=()
for target in png inflate; do
    work=$build/corpus-$target
    mkdir -p "$work" "$build/artifacts" "$regress/$target"
    max_len=65536
    [ $target = inflate ] && max_len=16384
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=$max_len -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work" "$here/seeds/$target" "$regress/$target" > "$build/fuzz_$target.log" 2>&1 &
    pids+=($!)
done
for i in 0 1; do
    target=$([ $i = 0 ] && echo png || echo inflate)
    if ! wait "${pids[$i]}"; then
        status=1
        echo "fuzz_$target found a fault; input kept in $build/artifacts (copy it to"
        echo "tests/image/regress/$target/ once mended). Log tail:"
        tail -n 40 "$build/fuzz_$target.log"
    else
        echo "fuzz_$target: $(grep -E 'stat::number_of_executed_units' "$build/fuzz_$target.log" | awk '{print $2}') runs, clean"
    fi
done
exit $status
