// The picture in full colour beside the plane. The plane holds palette indexes, so a received
// or loaded picture loses all but 3, 3 and 2 bits of its levels there; this keeps each pixel's
// own R, G and B levels, for the PNG files and for transmission. A pixel written only to the
// plane (text, outlines, an 8-bit picture, a clear) has no colour of its own here and reads as
// its palette colour, so what is kept always agrees with what the screen shows.
#pragma once
#include <cstdint>
#include <vector>

// The colour of (x, y) in plane coordinates: its own colour if one was placed since the plane
// pixel was last written, else the display palette's colour of the plane pixel.
struct Rgb {
    uint8_t r, g, b;
};
Rgb TrueColourAt(int16_t x, int16_t y);
// Gives plane pixel (x, y) a colour of its own (the plane pixel itself is not touched); written
// after the plane pixel, since a plane write forgets it.
void PutTrueColour(int16_t x, int16_t y, Rgb colour);
// A second reading of (x, y)'s own colour, as a sender of full-range colour meant it (Robot
// pictures); TrueColourAt gives it while UseFullRangeColours is on. Written after PutTrueColour.
void PutFullRangeColour(int16_t x, int16_t y, Rgb colour);
void UseFullRangeColours(bool use);
// Whether (x, y) holds a colour of its own.
bool HasTrueColour(int16_t x, int16_t y);
// Called by every plane write.
void ForgetTrueColour(int16_t x, int16_t y);
// Forgets every pixel's own colour (a new session: tests, batch runs).
void ForgetAllTrueColour();
// The rectangle x0 <= x < x1, y0 <= y < y1, 3 bytes a pixel, rows from the top; pixels outside
// the plane are black.
std::vector<uint8_t> TrueColourRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
