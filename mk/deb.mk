# `make deb`: the Debian package build/orvanthe_<version>_amd64.deb (tools/deb/package.sh), from
# a Release tree of its own built with the hardening flags Debian's packages carry. `make test`
# builds one from the release tree, checks it with lintian and installs, plays and purges it
# (tests/user_install).
DEB_TREE := build/deb-tree

.PHONY: deb
deb: deps-run
	cmake -S . -B $(DEB_TREE) -DCMAKE_BUILD_TYPE=Release -DORVANTHE_CHECKS=OFF \
	  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
	  $(CMAKE_FLAGS) > /dev/null
	cmake --build $(DEB_TREE) -j $(JOBS) --target orvanthe
	tools/deb/package.sh $(DEB_TREE) build
