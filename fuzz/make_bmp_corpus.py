#!/usr/bin/env python3
"""Writes the seed corpus of bmp_fuzz and load_send_range_fuzz: small valid files of each depth in
the layouts other programs write (short palettes, gaps, larger headers, rows top first), and a few
near misses. The low bit of byte 6 (reserved) selects the original profile in the targets."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "bmp_corpus")
os.makedirs(out, exist_ok=True)


def bmp(width, height, bits, palette_entries, pixel_bytes, compression=0, header=40, used=0,
        gap=0, offset=None, original=False):
    """height < 0 stores the rows top row first; offset replaces the data offset field."""
    row = ((width * bits + 31) // 32) * 4
    palette = bytes((i * 53) & 0xFF for i in range(palette_entries * 4))
    pixels = bytes((i * 37) & 0xFF for i in range(row * abs(height)))
    if pixel_bytes is not None:
        pixels = pixels[:pixel_bytes]
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, 0, 0, 0, used, 0)
    info += bytes((0xA5 ^ i) & 0xFF for i in range(header - 40))
    data_at = 14 + header + len(palette) + gap
    body = info + palette + bytes(gap) + pixels
    head = b"BM" + struct.pack("<IHHI", 14 + len(body), 1 if original else 0, 0,
                               data_at if offset is None else offset)
    return head + body


seeds = {
    "b1_9x2": bmp(9, 2, 1, 2, None),
    "b4_5x3": bmp(5, 3, 4, 16, None),
    "b8_4x4": bmp(4, 4, 8, 256, None),
    "b24_3x2": bmp(3, 2, 24, 0, None),
    "b24_640x1": bmp(640, 1, 24, 0, None),
    "b8_1x400": bmp(1, 400, 8, 256, None),
    "b8_neg": bmp(4, -4, 8, 256, None),
    "b8_neg_original": bmp(4, -4, 8, 256, None, original=True),
    "b16_2x2": bmp(2, 2, 16, 0, None),
    "b8_short": bmp(8, 8, 8, 256, 20),
    "b8_16_colours": bmp(6, 5, 8, 16, None, used=16),
    "b4_3_colours_gap": bmp(7, 3, 4, 3, None, used=3, gap=9),
    "b24_gap": bmp(5, 4, 24, 0, None, gap=2),
    "b24_v5_top_down": bmp(5, -4, 24, 0, None, header=124),
    "b1_v4": bmp(17, 3, 1, 2, None, header=108),
    "b8_v5_original": bmp(4, 4, 8, 256, None, header=124, original=True),
    "b8_offset_inside": bmp(4, 4, 8, 256, None, offset=60),
    "b8_offset_past_end": bmp(4, 4, 8, 16, None, used=16, offset=5000),
    "b24_header_12": bmp(2, 2, 24, 0, None, header=12),
}
for name, data in seeds.items():
    with open(os.path.join(out, name + ".bmp"), "wb") as f:
        f.write(data)
