# `make media`: redraws the pictures and recomposes the track under data/ with tools/media, and
# draws the program's icon under packaging/icons/.
# Not part of `make test`: data/ is committed, and rebuilding it is a deliberate act.
.PHONY: media
media: deps-test
	cmake -S tools/media -B build/media -DCMAKE_BUILD_TYPE=Release > /dev/null
	cmake --build build/media -j $(JOBS)
	mkdir -p data
	./build/media/orvanthe-media --icons packaging/icons data
