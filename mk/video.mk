# `make video`: the show as build/show.mp4, H.264 in yuv420p with the music as AAC, made with the
# capture tool and ffmpeg. VIDEO_SIZE (WxH, both even) and VIDEO_FPS choose the picture;
# VIDEO_SECONDS ends the show early.
# `video-check`, part of `make test`: a short, small video through the same path, checked with
# ffprobe (tests/video/check_video.py).
VIDEO_SIZE ?= 1920x1080
VIDEO_FPS ?= 60
VIDEO_SECONDS ?=
VIDEO_OUT ?= build/show.mp4
VIDEO_CHECK_SIZE := 320x180
VIDEO_CHECK_FPS := 30
VIDEO_CHECK_SECONDS := 3
VIDEO_CHECK_OUT := build/video-check/short.mp4

.PHONY: video video-check
video: deps-test
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANTHE_CHECKS=ON $(CMAKE_FLAGS) > /dev/null
	cmake --build build/release -j $(JOBS) --target orvanthe-capture
	tools/video/make_video.sh build/release $(VIDEO_OUT) $(VIDEO_SIZE) $(VIDEO_FPS) $(VIDEO_SECONDS)

video-check:
	$(MAKE) --no-print-directory video VIDEO_SIZE=$(VIDEO_CHECK_SIZE) VIDEO_FPS=$(VIDEO_CHECK_FPS) \
	  VIDEO_SECONDS=$(VIDEO_CHECK_SECONDS) VIDEO_OUT=$(VIDEO_CHECK_OUT)
	python3 tests/video/check_video.py $(VIDEO_CHECK_OUT) $(VIDEO_CHECK_SIZE) $(VIDEO_CHECK_FPS) \
	  $(VIDEO_CHECK_SECONDS)

EXTRA_TEST_STEPS += video-check
