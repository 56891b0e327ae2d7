# `make pictures`: remakes the README's contact sheet and waveform under docs/ with the capture
# tool. Not part of `make test`: docs/ is committed.
.PHONY: pictures
pictures: deps-test build-release
	tools/readme/pictures.sh build/release
