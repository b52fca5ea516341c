// The station label: the call sign in a small box at the top-left corner of the transmit area,
// stamped on every picture before it is sent.
#pragma once

// Box 160 ... 212 x 48 ... 60 in ForegroundPixel, the characters in the small glyph form at
// x = 162 + 8 i, y = 48, in the colour number of BackgroundPixel's low three bits.
void StampStationLabel(const char* text);
