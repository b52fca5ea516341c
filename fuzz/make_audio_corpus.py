#!/usr/bin/env python3
"""Writes the seed corpus of audio_input_fuzz: short recordings of VIS headers and picture lines in
the containers that libsndfile reads, raw PCM for standard input, and a few near misses.

Every seed starts with the two bytes the target reads first: flags (bit 0 raw stdin, bit 1 the
1,996,800 Hz timer clock) and the index of the raw sample rate (1 = 11025 Hz).

A run keeps what it finds out of the seeds: give a directory of its own first, for example
    mkdir -p /tmp/audio_work
    build-fuzz/audio_input_fuzz -jobs=1 -timeout=20 /tmp/audio_work fuzz/audio_corpus"""
import ctypes
import ctypes.util
import math
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "audio_corpus")
os.makedirs(out, exist_ok=True)

VIS = {"r36": 0x11, "r72": 0x30, "avt": 0x22, "sct": 0x3C}


def vis_header(code, leaders=True):
    spans = [(1900, 0.300), (1200, 0.010), (1900, 0.300)] if leaders else []
    spans.append((1200, 0.030))
    spans += [(1100 if (code >> i) & 1 else 1300, 0.030) for i in range(7, -1, -1)]
    spans.append((1200, 0.030))
    return spans


def lines(count, period):
    """Sync pulses and a ramp of levels in place of picture lines."""
    spans = []
    for _ in range(count):
        spans += [(1200, 0.009), (1500, 0.003)]
        steps = 8
        spans += [(1500 + 800 * k / (steps - 1), (period - 0.012) / steps) for k in range(steps)]
    return spans


def samples(spans, rate, amplitude=0.6):
    """Phase-continuous tones; frequency 0 is silence."""
    out, phase = [], 0.0
    for hz, seconds in spans:
        for _ in range(int(round(seconds * rate))):
            out.append(amplitude * math.sin(phase) if hz else 0.0)
            phase += 2 * math.pi * hz / rate
    return out


def s16(x):
    return max(-32768, min(32767, int(round(x * 32767))))


def pcm16(xs, big=False):
    return struct.pack((">" if big else "<") + "%dh" % len(xs), *(s16(x) for x in xs))


def riff(rate, channels, bits, fmt_tag, data, extra_chunks=b"", data_len=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunks
    body += b"data" + struct.pack("<I", len(data) if data_len is None else data_len) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def aiff(rate, xs):
    data = pcm16(xs, big=True)
    # 80-bit extended float of the rate.
    exponent = 16383 + rate.bit_length() - 1
    mantissa = rate << (64 - rate.bit_length())
    comm = struct.pack(">hIh", 1, len(xs), 16) + struct.pack(">HQ", exponent, mantissa)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def au(rate, xs):
    data = pcm16(xs, big=True)
    return b".snd" + struct.pack(">IIIII", 24, len(data), 3, rate, 1) + data


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int),
                ("channels", ctypes.c_int), ("format", ctypes.c_int),
                ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def through_libsndfile(fmt, rate, xs, path):
    """Compressed containers are written by libsndfile itself; False when it is not there."""
    name = ctypes.util.find_library("sndfile")
    if not name:
        return False
    lib = ctypes.CDLL(name)
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    lib.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    info = SfInfo(0, rate, 1, fmt, 0, 0)
    f = lib.sf_open(path.encode(), 0x20, ctypes.byref(info))  # SFM_WRITE
    if not f:
        return False
    buf = (ctypes.c_short * len(xs))(*(s16(x) for x in xs))
    lib.sf_write_short(f, buf, len(xs))
    lib.sf_close(f)
    return True


def put(name, prefix, body):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(prefix) + body)


FILE, FILE_SLOW_CLOCK, RAW = 0, 2, 1
R11025 = 1

r36 = vis_header(VIS["r36"]) + lines(3, 0.150)
put("wav16_r36_8k", [FILE, 0], riff(8000, 1, 16, 1, pcm16(samples(r36, 8000))))
sct = vis_header(VIS["sct"], leaders=False) + lines(2, 0.4287)
u8 = bytes(max(0, min(255, int(128 + 127 * x))) for x in samples(sct, 11025))
put("wav8_sct_11k_slowclock", [FILE_SLOW_CLOCK, 0], riff(11025, 1, 8, 1, u8))

# Float samples with NaN and infinities in the middle of a tone.
tone = samples([(1900, 0.25)], 8000)
tone[800:810] = [float("nan")] * 10
tone[1200:1204] = [float("inf"), float("-inf"), 1e30, -1e30]
put("wavf32_nan_8k", [FILE, 0], riff(8000, 1, 32, 3, struct.pack("<%df" % len(tone), *tone)))

# 24 bits, two channels, 48 kHz: the first channel only is heard.
st = samples([(1900, 0.08), (1200, 0.01)], 48000)
frames = b"".join(struct.pack("<i", s16(x) << 8)[:3] + b"\0\0\0" for x in st)
put("wav24_stereo_48k", [FILE, 0], riff(48000, 2, 24, 1, frames))

r72 = vis_header(VIS["r72"], leaders=False) + lines(1, 0.300)
put("aiff_r72_16k", [FILE, 0], aiff(16000, samples(r72, 16000)))
put("au_short_8k", [FILE, 0], au(8000, samples([(1200, 0.03), (1900, 0.05)], 8000)))

avt = vis_header(VIS["avt"], leaders=False)
put("raw_avt_11k", [RAW, R11025], pcm16(samples(avt, 11025)))
put("raw_odd_byte", [RAW, R11025], pcm16(samples([(1500, 0.01)], 11025)) + b"\x7f")

# Near misses: a rate below the floor, a data chunk longer than the file, a chunk before the
# data, no channels.
short = pcm16(samples([(1900, 0.05)], 8000))
put("wav_rate_7000", [FILE, 0], riff(7000, 1, 16, 1, short))
put("wav_data_overlong", [FILE, 0], riff(8000, 1, 16, 1, short, data_len=0x7FFFFFF0))
put("wav_list_chunk", [FILE, 0], riff(8000, 1, 16, 1, short, b"LIST" + struct.pack("<I", 4) + b"INFO"))
put("wav_no_channels", [FILE, 0], riff(8000, 0, 16, 1, short))

# FLAC and Ogg Vorbis, written by libsndfile when it has them (an Ogg stream gets a random serial
# number, so that seed differs from one run of this script to the next).
for name, fmt in (("flac_r36_8k", 0x170002), ("ogg_r36_8k", 0x200060)):
    tmp = os.path.join(out, name + ".tmp")
    if through_libsndfile(fmt, 8000, samples(r36, 8000), tmp):
        with open(tmp, "rb") as f:
            put(name, [FILE, 0], f.read())
    if os.path.exists(tmp):
        os.remove(tmp)
