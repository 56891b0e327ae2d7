# `make windows`: the Windows program, cross-built with mingw-w64 over libogg and libvorbis
# cross-built from Debian's source packages, packed as a zip a Windows user can unpack and run;
# beside it the device tests built for Windows, which `make test` runs under Wine.
WINDOWS_BUILD := build/windows
WINDOWS_DEPS := build/windows-deps
WINDOWS_TOOLCHAIN := cmake/Windows-x86_64.cmake
WINDOWS_PACKAGES := $(shell cat deps/windows.test.txt | sed 's/\#.*//')

.PHONY: windows deps-windows
deps-windows:
	$(call install_missing,$(RUN_PACKAGES) $(WINDOWS_PACKAGES))

windows: deps-windows
	JOBS=$(JOBS) tools/windows/vorbis.sh $(WINDOWS_TOOLCHAIN) $(WINDOWS_DEPS) $(WINDOWS_DEPS)/prefix
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	  -DORVANTHE_WINDOWS_PREFIX=$(abspath $(WINDOWS_DEPS)/prefix) -DORVANTHE_CHECKS=OFF \
	  -DORVANTHE_WINDOWS_TESTS=ON > /dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	tools/windows/package.sh $(WINDOWS_BUILD) $(WINDOWS_DEPS)/prefix

# The release tests include the Windows program's checks under Wine, which run beside the others.
test-release: windows
