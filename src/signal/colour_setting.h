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

// The standard matrix works in studio range (luminance 16 ... 235, colour differences 128 +- 112
// on the 0 ... 255 scale), in reception and transmission alike. Most stations send it: decoding
// their Robot pictures in studio range scores 0.5 to 1.1 dB higher against the source picture
// than full range does, while pictures from full-range senders lose 0.55 to 0.7 dB and show a
// little too much contrast. Sent in studio range our pictures never clip at a full-range
// receiver, which only shows them a little flat; full range would clip shadows and highlights at
// studio receivers.
constexpr bool StandardStudioRange = true;

// Picture level 0 ... 255 of a tone on the SSTV scale: (f - 1500) * 255 / 800, rounded, clamped.
inline int16_t StandardLevel(int16_t hz) {
    if (hz <= 1500) return 0;
    if (hz >= 2300) return 255;
    // Positive here, so the division rounds half up and compiles to a multiply.
    return static_cast<int16_t>((static_cast<uint32_t>(hz - 1500) * 255 + 400) / 800);
}
