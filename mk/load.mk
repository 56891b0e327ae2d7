# `make test-under-load`: `make test` while stress-ng keeps the machine busy, every core of
# LOAD_CORES (by default those make may run on: all of them, unless it was started pinned) busy
# LOAD_PERCENT % of the time, so that anyone can see the checks of the real program hold on a
# busy machine. The load starts before the suite and ends with it; make's status is the suite's.
# For example, two cores with the suite and the load on them:
#   taskset -c 0,1 make test-under-load JOBS=2
LOAD_CORES ?= $(shell taskset -pc $$$$ | sed 's/.*: //')
LOAD_PERCENT ?= 75

.PHONY: test-under-load
test-under-load: deps-test
	@workers=$$(taskset -c '$(LOAD_CORES)' nproc) || exit 1; \
	echo "load: $$workers stress-ng workers at $(LOAD_PERCENT) % on cores $(LOAD_CORES)"; \
	stress-ng --cpu "$$workers" --cpu-load $(LOAD_PERCENT) --taskset '$(LOAD_CORES)' \
	  --timeout 3h --quiet & load=$$!; \
	trap 'kill $$load 2>/dev/null; wait $$load 2>/dev/null' EXIT; \
	$(MAKE) test
