# `make windows`: the Windows program, cross-built with mingw-w64 over libogg and libvorbis
# cross-built from Debian's source packages, packed as a zip a Windows user can unpack and run;
# beside it the device tests built for Windows, which `make test` runs under Wine.
# `make windows-i686`: the same for 32-bit Windows (not run here: Debian's Wine is 64-bit only
# without a second architecture).
# Only what the build needs; the Wine checks' packages come with the test tools (deps-test).
WINDOWS_PACKAGES := $(shell cat deps/windows.build.txt | sed 's/\#.*//')

.PHONY: windows windows-i686 deps-windows
deps-windows:
	$(call install_missing,$(WINDOWS_PACKAGES))

# windows_build(arch, build folder, extra cmake flags)
define windows_build
	JOBS=$(JOBS) tools/windows/vorbis.sh cmake/Windows-$(1).cmake $(2)-deps $(2)-deps/prefix
	cmake -S . -B $(2) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/Windows-$(1).cmake \
	  -DORVANTHE_WINDOWS_PREFIX=$(abspath $(2)-deps/prefix) -DORVANTHE_CHECKS=OFF $(3) > /dev/null
	cmake --build $(2) -j $(JOBS)
	tools/windows/package.sh $(2) $(2)-deps/prefix $(1)
endef

windows: deps-windows
	$(call windows_build,x86_64,build/windows,-DORVANTHE_WINDOWS_TESTS=ON)

windows-i686: deps-windows
	$(call windows_build,i686,build/windows-i686,)

# The release tests include the Windows program's checks under Wine, which run beside the others.
test-release: windows
