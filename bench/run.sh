#!/usr/bin/env bash
# Runs the benchmarks of a release tree side by side, pinned to the same cores, and writes their
# JSON results into OUT; then prints one table of each measure against its floor or peer.
# The whole show runs on those cores and on the first of them alone, with the X server on
# SERVER_CORES when given (elsewhere it goes where the system puts it).
# A benchmark that is not built is left out (its rows read n/a).
# usage: run.sh BUILD OUT CORES [SERVER_CORES]
set -uo pipefail
build=$1
out=$2
cores=$3
server_cores=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/*.json
# The machine may be shared: its load before and after goes with the figures.
before=$(uptime)

# Medians of three runs of each benchmark.
flags=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)

# run NAME BINARY [benchmark options...]: BINARY under taskset (and whatever `launch` holds),
# results in OUT/NAME.json.
launch=()
run() {
    local name=$1 binary=$build/$2
    shift 2
    if [ ! -x "$binary" ]; then
        echo "$name: $binary not built, left out"
        return
    fi
    echo "$name: $(basename "$binary")"
    "${launch[@]}" taskset -c "$cores" "$binary" "${flags[@]}" --benchmark_out="$out/$name.json" \
        --benchmark_out_format=json "$@" >"$out/$name.txt" 2>&1 ||
        echo "$name: failed (see $out/$name.txt)"
}

run frames bench/d3d9/d3d9_frames '--benchmark_filter=^(BM_)?(HeaviestFrame|WriteFrameBytes)/'
run llvmpipe bench/d3d9/d3d9_llvmpipe
run image bench/image/image_bench '--benchmark_filter=^(BM_)?(ShowPictures|Photo4000x3000)/'
launch=("$here/../tests/support/xvfb.sh" 1920x1080x24)
run present bench/d3d9/d3d9_present '--benchmark_filter=^BM_(Present|SurfaceUpdate)/'
launch=()
sizes=(1280x720 1920x1080 2560x1440 3840x2160 7680x4320)
echo "show: the whole program and its floor at ${#sizes[@]} screen sizes, on two cores and one," \
    "about 10 minutes"
show_args=(--cores "$cores" --cores "${cores%%[,-]*}" ${server_cores:+--server-cores "$server_cores"})
for size in "${sizes[@]}"; do show_args+=(--size "$size"); done
python3 "$here/show/show_bench.py" "$build/orvanthe" "$build/bench/show/liborvanthe_present_probe.so" \
    "$build/bench/show/orvanthe_floor" "${show_args[@]}" --out "$out/show.json" >"$out/show.txt" 2>&1 ||
    echo "show: failed (see $out/show.txt)"

echo "sync: the click-track show through the sound server, quiet and busy, about 90 seconds"
"$here/sync/sync_bench.sh" "$build" "$out/sync" >"$out/sync.txt" 2>&1 || echo "sync: failed (see $out/sync.txt)"

echo
cat "$out/sync.txt"
echo
echo "load before: $before"
echo "load after:  $(uptime)"
echo "pinned to cores $cores of $(nproc --all)${server_cores:+, the X server to $server_cores}"
python3 "$here/table.py" "$out"
