#!/usr/bin/env bash
# Makes an MP4 of the show, H.264 in yuv420p with the music as AAC, from the capture tool.
# usage: tools/video/make_video.sh BUILD_DIR OUT SIZE FPS [SECONDS]
#   SIZE is WxH (both even, as yuv420p needs), SECONDS ends the show early.
# The WAV is complete only once the capture ends, so the frames are encoded first and the music
# is added in a second pass that copies the picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "$2")
size=$3
fps=$4
seconds=${5:-}
capture=$build/tools/capture/orvanthe-capture
[ -x "$capture" ] || { echo "make_video.sh: no $capture" >&2; exit 1; }
if ! [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || (( ${size%x*} % 2 || ${size#*x} % 2 )); then
    echo "make_video.sh: size '$size' is not WxH with an even width and height" >&2
    exit 1
fi

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.video.XXXXXX")
trap 'rm -rf "$work"' EXIT
progress=-nostats
[ -t 2 ] && progress=-stats
ffmpeg=(ffmpeg -hide_banner -loglevel error "$progress" -y)

cd "$root"  # the capture reads data/ from here
"$capture" --size "$size" --fps "$fps" ${seconds:+--seconds "$seconds"} --raw \
    --wav "$work/show.wav" |
    "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size "$size" -framerate "$fps" -i - \
        -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p "$work/picture.mp4"
"${ffmpeg[@]}" -i "$work/picture.mp4" -i "$work/show.wav" -map 0:v -map 1:a -c:v copy \
    -c:a aac -b:a 192k -movflags +faststart "$work/show.mp4"
mv "$work/show.mp4" "$out"
echo "wrote $out"
