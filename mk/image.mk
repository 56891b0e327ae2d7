# Fuzzing of the image decoders: a clang build of its own; each target runs for a bounded time
# on the seed corpus and the kept regression inputs, and any finding fails the step.
FUZZ_IMAGE_SECONDS ?= 60
FUZZ_IMAGE_BUILD := build/fuzz-image

.PHONY: fuzz-image
fuzz-image:
	cmake -S tests/image/fuzz -B $(FUZZ_IMAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DORVANTHE_WERROR=ON > /dev/null
	cmake --build $(FUZZ_IMAGE_BUILD) -j $(JOBS)
	tests/image/fuzz/run.sh $(FUZZ_IMAGE_BUILD) $(FUZZ_IMAGE_SECONDS)

EXTRA_TEST_STEPS += fuzz-image
