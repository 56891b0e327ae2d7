#!/usr/bin/env python3
"""Checks a video made by tools/video/make_video.sh with ffprobe: H.264 in yuv420p of the asked
size and rate, AAC music, the asked length, and the music's first sound at 0.64 s (the player
starts on a ring of eight silent 80 ms blocks) to within one audio frame.

usage: check_video.py FILE WxH FPS SECONDS
"""
import json
import subprocess
import sys

MUSIC_START = 0.64


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def first_packet_duration(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-read_intervals", "%+#1",
         "-show_entries", "packet=duration_time", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    return float(json.loads(out)["packets"][0]["duration_time"])


def first_sound(path, rate, channels):
    """Seconds to the first sample that is not silence, or None for a silent track."""
    pcm = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec",
         "pcm_s16le", "-"], check=True, capture_output=True).stdout
    for i in range(0, len(pcm) - 1, 2):
        if pcm[i] != 0 or pcm[i + 1] != 0:
            return (i // 2 // channels) / rate
    return None


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    path, size, fps, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    width, height = (int(n) for n in size.split("x"))
    info = probe(path)
    video = [s for s in info["streams"] if s["codec_type"] == "video"]
    audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append(f"{what}: {got!r}, expected {want!r}")

    expect("video streams", len(video), 1)
    expect("audio streams", len(audio), 1)
    if video:
        v = video[0]
        expect("video codec", v.get("codec_name"), "h264")
        expect("pixel format", v.get("pix_fmt"), "yuv420p")
        expect("size", (v.get("width"), v.get("height")), (width, height))
        expect("frame rate", v.get("avg_frame_rate"), f"{fps}/1")
    frame = 1.0 / fps
    duration = float(info["format"]["duration"])
    if abs(duration - seconds) > frame:
        faults.append(f"duration {duration:.3f} s, expected {seconds:.3f} s within one frame")
    if audio:
        a = audio[0]
        expect("audio codec", a.get("codec_name"), "aac")
        rate, channels = int(a["sample_rate"]), int(a["channels"])
        expect("sample rate", rate, 44100)
        expect("channels", channels, 2)
        audio_frame = first_packet_duration(path)
        start = first_sound(path, rate, channels)
        if start is None:
            faults.append("the music is silent")
        elif abs(start - MUSIC_START) > audio_frame:
            faults.append(f"first sound at {start:.4f} s, expected {MUSIC_START} s within one "
                          f"audio frame ({audio_frame:.4f} s)")
        else:
            print(f"check_video: first sound at {start:.4f} s")
    for fault in faults:
        print(f"check_video: {path}: {fault}", file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"check_video: {path}: {width}x{height} at {fps} fps, {duration:.3f} s, AAC music")


if __name__ == "__main__":
    main()
