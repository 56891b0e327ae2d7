# The two commands: `make run` builds and plays the show, `make test` runs every check.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_FLAGS ?=

# Several areas may list one package; $(sort) keeps each once.
RUN_PACKAGES := $(sort $(shell cat deps/*.run.txt | sed 's/\#.*//'))
TEST_PACKAGES := $(sort $(RUN_PACKAGES) $(shell cat deps/*.test.txt | sed 's/\#.*//'))

# Steps that areas of the system add to `make test` (see mk/*.mk).
EXTRA_TEST_STEPS :=

.PHONY: run test deps-run deps-test format-check build-release test-release test-asan test-tsan \
  clean
.DEFAULT_GOAL := run

define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES))

# Every tracked C++ file as the repository's .clang-format has it; prints what differs.
CLANG_FORMAT ?= clang-format
format-check:
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

# build/<name>: configured once, rebuilt incrementally. The trees of `make test` treat warnings as
# errors; `make run` does not, so a newer compiler's new warning never stops the show. The
# sanitizer tree keeps assert() on.
define configure
	cmake -S . -B build/$(1) -DCMAKE_BUILD_TYPE=$(2) $(3) $(CMAKE_FLAGS) > /dev/null
	cmake --build build/$(1) -j $(JOBS)
endef

build-release:
	$(call configure,release,Release,-DORVANTHE_CHECKS=ON -DORVANTHE_WERROR=ON)

run: deps-run
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANTHE_CHECKS=OFF -DORVANTHE_WERROR=OFF \
	  $(CMAKE_FLAGS) > /dev/null
	cmake --build build/release -j $(JOBS) --target orvanthe
	./build/release/orvanthe

# The tests run in an environment of their own: nothing the shell that started make inherited
# from a desktop (a display, a session bus, a sound server, SDL's choices) reaches them. Each
# test that needs a display or a sound server starts its own (tests/support/xvfb.sh, pulse.sh).
# CMake's test properties clear the names it knows (cmake/OrvantheTest.cmake); here also every
# SDL_* and PULSE_* variable, whatever its name.
CTEST_ENV := env $(addprefix -u ,$(sort $(filter SDL_% PULSE_%,$(.VARIABLES)) DISPLAY WAYLAND_DISPLAY \
  XAUTHORITY DBUS_SESSION_BUS_ADDRESS))

test-release: build-release
	cd build/release && $(CTEST_ENV) ctest --output-on-failure -j $(JOBS)

test-asan:
	$(call configure,asan,RelWithDebInfo,-DORVANTHE_SANITIZE=address$(,)undefined -DORVANTHE_WERROR=ON \
	  -DORVANTHE_ASSERTS=ON)
	cd build/asan && $(CTEST_ENV) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

test-tsan:
	$(call configure,tsan,RelWithDebInfo,-DORVANTHE_SANITIZE=thread -DORVANTHE_TESTS_ONLY=ON \
	  -DORVANTHE_WERROR=ON)
	cd build/tsan && $(CTEST_ENV) TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -L threaded

, := ,
include $(wildcard mk/*.mk)

test: deps-test
	$(MAKE) format-check
	$(MAKE) test-release
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(if $(EXTRA_TEST_STEPS),$(MAKE) $(EXTRA_TEST_STEPS))

clean:
	rm -rf build
