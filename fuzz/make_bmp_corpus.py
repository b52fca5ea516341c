#!/usr/bin/env python3
"""Writes the seed corpus of bmp_fuzz: small valid files of each depth, and a few near misses."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "bmp_corpus")
os.makedirs(out, exist_ok=True)


def bmp(width, height, bits, palette_entries, pixel_bytes, compression=0):
    row = ((width * bits + 31) // 32) * 4
    body = bytes(palette_entries * 4) + bytes((i * 37) & 0xFF for i in range(row * abs(height)))
    if pixel_bytes is not None:
        body = body[: palette_entries * 4 + pixel_bytes]
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, 0, 0)
    head = b"BM" + struct.pack("<IHHI", 14 + 40 + len(body), 0, 0, 54 + palette_entries * 4)
    return head + info + body


seeds = {
    "b1_9x2": bmp(9, 2, 1, 2, None),
    "b4_5x3": bmp(5, 3, 4, 16, None),
    "b8_4x4": bmp(4, 4, 8, 256, None),
    "b24_3x2": bmp(3, 2, 24, 0, None),
    "b24_640x1": bmp(640, 1, 24, 0, None),
    "b8_1x400": bmp(1, 400, 8, 256, None),
    "b8_neg": bmp(4, -4, 8, 256, None),
    "b16_2x2": bmp(2, 2, 16, 0, None),
    "b8_short": bmp(8, 8, 8, 256, 20),
}
for name, data in seeds.items():
    with open(os.path.join(out, name + ".bmp"), "wb") as f:
        f.write(data)
