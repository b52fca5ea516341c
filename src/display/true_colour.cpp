#include "display/true_colour.h"

#include <cstring>

#include "display/plane.h"

namespace {
constexpr int Width = 640, Height = 400;
Rgb Colours[Height][Width];
bool Own[Height][Width];
Rgb FullColours[Height][Width];
bool HasFull[Height][Width];
bool use_full = false;

bool OnPlane(int x, int y) {
    return x >= 0 && x < Width && y >= 0 && y < Height;
}
}  // namespace

Rgb TrueColourAt(int16_t x, int16_t y) {
    if (!OnPlane(x, y)) return {0, 0, 0};
    if (Own[y][x]) return use_full && HasFull[y][x] ? FullColours[y][x] : Colours[y][x];
    uint8_t value, g, r, b;
    ReadPixel(x, y, &value);
    ReadPaletteEntry(value, &g, &r, &b);
    return {r, g, b};
}

void PutTrueColour(int16_t x, int16_t y, Rgb colour) {
    if (!OnPlane(x, y)) return;
    Colours[y][x] = colour;
    Own[y][x] = true;
    HasFull[y][x] = false;
}

void PutFullRangeColour(int16_t x, int16_t y, Rgb colour) {
    if (!OnPlane(x, y)) return;
    FullColours[y][x] = colour;
    HasFull[y][x] = true;
}

void UseFullRangeColours(bool use) {
    use_full = use;
}

bool HasTrueColour(int16_t x, int16_t y) {
    return OnPlane(x, y) && Own[y][x];
}

void ForgetTrueColour(int16_t x, int16_t y) {
    if (OnPlane(x, y)) Own[y][x] = false;
}

void ForgetAllTrueColour() {
    std::memset(Own, 0, sizeof Own);
}

std::vector<uint8_t> TrueColourRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    std::vector<uint8_t> out;
    if (x1 <= x0 || y1 <= y0) return out;
    out.reserve(static_cast<size_t>(x1 - x0) * (y1 - y0) * 3);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb c = TrueColourAt(static_cast<int16_t>(x), static_cast<int16_t>(y));
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    return out;
}
