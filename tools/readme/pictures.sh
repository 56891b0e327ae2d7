#!/usr/bin/env bash
# Makes the README's pictures under docs/ from the capture tool's output: a contact sheet of four
# frames (opening, banner, break, finale) and the music's waveform with the sections marked.
# usage: tools/readme/pictures.sh [BUILD_DIR]      (BUILD_DIR defaults to build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build/release}")
capture=$build/tools/capture/orvanthe-capture
[ -x "$capture" ] || { echo "pictures.sh: no $capture (make build-release first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Frames at 60 fps: the pulse near its peak in the second period, the banner of the third, the
# block of the break, and the finale.
frames=(253 610 1614 2190)
captions=("opening  4.2 s" "banner  10.2 s" "break  26.9 s" "finale  36.5 s")
cd "$root"
"$capture" --size 1920x1080 --fps 60 --png "$work" --wav "$work/show.wav" \
    --frames "$(IFS=,; echo "${frames[*]}")"

mkdir -p docs
tiles=()
for i in "${!frames[@]}"; do
    tiles+=(-label "${captions[$i]}" "$(printf '%s/frame-%05d.png' "$work" "${frames[$i]}")")
done
montage -font DejaVu-Sans -pointsize 22 -fill '#d0d0d0' -background '#181818' \
    "${tiles[@]}" -tile 2x2 -geometry 640x360+6+6 docs/contact-sheet.png
python3 tools/readme/waveform.py "$work/show.wav" docs/waveform.png
echo "wrote docs/contact-sheet.png and docs/waveform.png"
