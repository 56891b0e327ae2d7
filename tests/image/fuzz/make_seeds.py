#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: small PNG files of each colour type and filter, and zlib
streams of each level and strategy, each behind a 16-bit output bound."""
import os
import random
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(5)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def picture(w, h, channels):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            for c in range(channels):
                v = (x * (3 + c) + y * 5) & 255 if (x // 3 + y) % 4 else rng.randrange(256)
                row.append(v)
        rows.append(bytes(row))
    return rows


def png(w, h, ctype, filters, extra=(), pieces=1, level=6):
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[ctype]
    raw = b""
    for y, row in enumerate(picture(w, h, channels)):
        # Filter bytes only: the reader must cope whatever the rows hold.
        raw += bytes([filters[y % len(filters)]]) + row
    z = zlib.compress(raw, level)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0))
    if ctype == 3:
        out += chunk(b"PLTE", bytes(rng.randrange(256) for _ in range(3 * 256)))
        out += chunk(b"tRNS", b"\x00\x80")
    for kind, data in extra:
        out += chunk(kind, data)
    step = len(z) // pieces + 1
    for i in range(0, len(z), step):
        out += chunk(b"IDAT", z[i:i + step])
    return out + chunk(b"IEND", b"")


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


pngs = os.path.join(here, "seeds", "png")
ancillary = [(b"bKGD", b"\x00\x01\x00\x02\x00\x03"), (b"gAMA", b"\x00\x00\xb1\x8f"),
             (b"tEXt", b"key\x00value")]
for ctype in (0, 2, 3, 6):
    write(pngs, f"t{ctype}-1x1.png", png(1, 1, ctype, [0]))
    write(pngs, f"t{ctype}-9x7-mixed.png", png(9, 7, ctype, [0, 1, 2, 3, 4], ancillary))
    write(pngs, f"t{ctype}-16x5-split.png", png(16, 5, ctype, [4, 3], pieces=4, level=1))
    write(pngs, f"t{ctype}-40x3-stored.png", png(40, 3, ctype, [1], level=0))

streams = os.path.join(here, "seeds", "inflate")
data_sets = {
    "text": b"the quad pulses with the beat of the music " * 20,
    "random": bytes(rng.randrange(256) for _ in range(600)),
    "runs": b"".join(bytes([i]) * (i % 40 + 1) for i in range(60)),
}
for name, data in data_sets.items():
    for level in (0, 1, 6, 9):
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE):
            c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
            z = c.compress(data[:300]) + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(data[300:]) + c.flush()
            write(streams, f"{name}-l{level}-s{strategy}.z", struct.pack("<H", len(data)) + z)
