/*
 * Fills a box with the foreground colour and draws the text over it in small glyphs, which leave
 * the box showing between their dots.
 */
#include "compose/station_label.h"

#include "compose/text_writing.h"
#include "display/plane.h"

void StampStationLabel(const char* text) {
    for (int16_t y = 48; y <= 60; ++y)
        for (int16_t x = 160; x <= 212; ++x) WritePixel(x, y, ForegroundPixel);
    int16_t colour = static_cast<int16_t>(BackgroundPixel & 0x07);
    for (int16_t i = 0; text[i] && i < 60; ++i)
        DrawGlyph(static_cast<int16_t>(162 + 8 * i), 48, static_cast<uint8_t>(text[i]), 0, colour,
                  colour);
}
