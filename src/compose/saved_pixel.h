// A plane pixel saved to be put back later (under the text cursor, under the range outline),
// with its own colour: a plane write forgets a pixel's own colour (display/true_colour.h), so
// what is put back gets it again, or a full-colour picture would lose it wherever the cursor or
// the outline had been.
#pragma once
#include <cstdint>

#include "display/plane.h"
#include "display/true_colour.h"

struct SavedPixel {
    uint8_t value = 0;
    bool own = false;  // `colour` is the pixel's own colour
    Rgb colour{};
};

inline SavedPixel SavePixel(int16_t x, int16_t y) {
    SavedPixel p;
    ReadPixel(x, y, &p.value);
    p.own = HasTrueColour(x, y);
    if (p.own) p.colour = TrueColourAt(x, y);
    return p;
}

inline void RestorePixel(int16_t x, int16_t y, const SavedPixel& p) {
    WritePixel(x, y, p.value);
    if (p.own) PutTrueColour(x, y, p.colour);
}
