// Which colour scale and matrix reception and transmission use, program-wide. Standard is what
// other stations send and expect: picture levels on the SSTV scale (1500 Hz = 0, 2300 Hz = 255)
// and, in the Robot modes, the BT.601 luminance and colour differences with the colour
// differences centred on 1900 Hz. Original is the station's first scale and matrix ((f - 1500)
// / 3, colour differences as (R-Y)/2 and (B-Y)/2 around level 128), kept for pictures and
// settings that rely on it. The commands set it from --profile before anything is sent or
// received.
#pragma once
#include <cstdint>

#include "core/profile.h"

// The range of the standard matrix differs by direction. Reception decodes studio range
// (luminance 16 ... 235, colour differences 128 +- 112 on the 0 ... 255 scale): most senders
// use it, and decoding their Robot pictures so scores 0.5 to 1.3 dB higher against the source
// than full range does, while full-range senders lose 0.6 to 0.75 dB. Transmission sends full
// range, which the receivers people compare us with decode: against the picture sent, slowrx
// scores 24.3 dB (Robot 36) and 25.8 dB (Robot 72) where studio range gave 22.2 and 23.2, and
// colaclanth/sstv 19.4 where it gave 18.1 (Robot 36); our own receiver then shows a little more
// contrast (0.3 to 0.6 dB).
constexpr bool StandardReceiveStudioRange = true;
constexpr bool StandardSendStudioRange = false;

// Picture level 0 ... 255 of a tone on the SSTV scale: (f - 1500) * 255 / 800, rounded, clamped.
inline int16_t StandardLevel(int16_t hz) {
    if (hz <= 1500) return 0;
    if (hz >= 2300) return 255;
    // Positive here, so the division rounds half up and compiles to a multiply.
    return static_cast<int16_t>((static_cast<uint32_t>(hz - 1500) * 255 + 400) / 800);
}
