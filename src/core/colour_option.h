// --colour on the command line becomes the program-wide colour setting of reception and
// transmission.
#pragma once
#include "core/options.h"
#include "signal/colour_setting.h"

inline void ApplyColourOption(const CommandLine& cl) {
    ColourSetting =
        cl.colour == ColourScale::Original ? ColourRule::Original : ColourRule::Standard;
}
