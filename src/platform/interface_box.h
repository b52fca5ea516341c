// The fine interface box's edge capture: at every edge it gives, the box latches counter 2 (in
// interval mode) and restarts it from FFFFh by itself, as the edge handler would, and counts the
// edges since the count was last read. The system code then polls two ports instead of taking an
// interrupt per edge (about 7,600 a second). The box with one edge per cycle has no capture: both
// ports read as open bus there.
//
// The fine box also has a tuning register: its band is centred on the nominal SSTV band plus the
// offset written there, so that a mistuned signal keeps its sidebands inside the band. Readings
// stay true hertz whatever the offset. Its width register widens the band (500 ... 3500 Hz flat
// instead of 950 ... 2450 Hz) for signals whose fastest level steps the normal band blurs; the
// wide band lets in more noise and hum, which the normal one keeps out.
#pragma once
#include "platform/io.h"

namespace port {
// Write: bit 0 on starts capturing (the edge count reads 0), off stops it. Read: edges captured
// since the count was last read, modulo 256.
constexpr uint16_t CaptureControl = box_state::ControlPort;
// Read: the count latched at the last captured edge, as a word or low byte then high byte. The
// word, or the high byte, sets the edges captured back to 0.
constexpr uint16_t CaptureData = box_state::DataPort;
// Write: how far the signal lies above the nominal band, in hertz, signed, low byte then high
// byte; the high byte makes it take effect, at the next block of input. Offsets beyond
// BandOffsetLimitHz either way are held at the limit.
constexpr uint16_t BandOffset = 0xD4;
constexpr int BandOffsetLimitHz = 300;
// Write: bit 0 on gives the wide band, off the normal one, at the next block of input. Read: bit 0
// as last written.
constexpr uint16_t BandWidth = 0xD6;
}  // namespace port
