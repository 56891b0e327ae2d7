#!/usr/bin/env python3
"""Draws the captured music as a waveform picture with the show's sections marked.

Usage: waveform.py capture.wav out.png
The WAV starts at the show's clock start, so its time axis is the show's.
"""
import struct
import sys
import wave
import zlib

WIDTH, HEIGHT = 1600, 300
# Section starts in seconds of show time, with their marker colours.
SECTIONS = [
    (0.0, "opening", (90, 160, 255)),
    (22.848, "break", (255, 140, 60)),
    (30.464, "reprise", (90, 160, 255)),
    (34.272, "finale", (250, 230, 90)),
]
SHOW_SECONDS = 38.08


def read_mono_peaks(path, columns):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit("expected 16-bit PCM")
        channels = w.getnchannels()
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    per_column = max(1, int(rate * SHOW_SECONDS) // columns)
    peaks = []
    for c in range(columns):
        start = c * per_column * channels
        chunk = samples[start : start + per_column * channels]
        peaks.append((min(chunk, default=0), max(chunk, default=0)))
    return peaks


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    peaks = read_mono_peaks(sys.argv[1], WIDTH)
    rows = [bytearray([18, 18, 24] * WIDTH) for _ in range(HEIGHT)]
    mid = HEIGHT // 2

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            rows[y][3 * x : 3 * x + 3] = bytes(colour)

    for start, _name, colour in SECTIONS:
        x = int(start / SHOW_SECONDS * WIDTH)
        for y in range(HEIGHT):
            put(x, y, colour)
            put(x + 1, y, colour)
    # Beats of 476 ms as faint ticks along the bottom edge.
    beat = 0.476
    k = 0
    while k * beat < SHOW_SECONDS:
        x = int(k * beat / SHOW_SECONDS * WIDTH)
        for y in range(HEIGHT - 8, HEIGHT):
            put(x, y, (80, 80, 96))
        k += 1
    for x, (low, high) in enumerate(peaks):
        top = mid - int(high / 32768 * (mid - 4))
        bottom = mid - int(low / 32768 * (mid - 4))
        section = max(s for s in SECTIONS if s[0] <= x / WIDTH * SHOW_SECONDS)
        for y in range(top, bottom + 1):
            put(x, y, section[2])
    write_png(sys.argv[2], WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    main()
