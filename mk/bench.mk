# `make bench`: builds the release tree and runs the benchmarks side by side, pinned to the
# same two cores, then prints one table of each measure against its floor or peer of the same
# run. Not part of `make test` (its figures want a quiet machine and take minutes), but
# `make test` builds the benchmarks in the release tree so that they cannot rot.
BENCH_CORES ?= 0,1
# Where the show's X server runs; by default wherever the system puts it.
BENCH_SERVER_CORES ?=
BENCH_OUT ?= build/release/bench-results

.PHONY: bench
bench: deps-test build-release
	bench/run.sh build/release $(BENCH_OUT) $(BENCH_CORES) $(BENCH_SERVER_CORES)
