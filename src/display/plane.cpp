/*
 * Draws on the 640-pixel-wide, one-byte-per-pixel graphics plane and manages its palette. A
 * pixel's linear number y * 640 + x is split into a 32 KB bank, selected first, and an offset in
 * the window through which that bank is reached. The writing functions also drop the true-colour
 * record of the pixels they touch, so that it does not outlive the picture it belonged to. The
 * level tables feed both the palette and the nearest-step tables, which have to be rebuilt
 * together.
 */
#include "display/plane.h"

#include <algorithm>
#include <cstdlib>

#include "display/true_colour.h"
#include "platform/bios.h"
#include "platform/graphics.h"

int16_t RedLevels[8] = {0, 36, 72, 108, 144, 180, 216, 252};
int16_t GreenLevels[8] = {0, 36, 72, 108, 144, 180, 216, 252};
int16_t BlueLevels[4] = {0, 85, 170, 255};
int16_t BackgroundPixel = 0;
int16_t ForegroundPixel = 0xFF;
// Indexed by a colour component from 0 to 255; each entry is the step whose level lies closest to
// it.
uint8_t NearestRedStep[256];
uint8_t NearestGreenStep[256];
uint8_t NearestBlueStep[256];

namespace {
// Ties go to the lower step.
void BuildNearestSteps(const int16_t* levels, int count, uint8_t* nearest) {
    for (int v = 0; v < 256; ++v) {
        int best = 0, best_distance = 256;
        for (int k = 0; k < count; ++k) {
            // Only the low byte of a level counts. The value 54 is 18 away from both 36 and 72;
            // the strict comparison below keeps the first, step 1.
            int distance = std::abs(v - (levels[k] & 0xFF));
            if (distance < best_distance) {
                best = k;
                best_distance = distance;
            }
        }
        nearest[v] = static_cast<uint8_t>(best);
    }
}

void BuildAllNearestSteps() {
    BuildNearestSteps(RedLevels, 8, NearestRedStep);
    BuildNearestSteps(GreenLevels, 8, NearestGreenStep);
    BuildNearestSteps(BlueLevels, 4, NearestBlueStep);
}

// From the default levels at program start, before any palette is loaded.
const bool nearest_steps_built = (BuildAllNearestSteps(), true);
}  // namespace

// Loads the 256 entries with red changing slowest and blue fastest, so red 2, green 3, blue 1 is
// entry 2 * 32 + 3 * 4 + 1 = 77. Code that composes pixel values relies on this order.
int16_t ResetPalette() {
    OutPort(port::GraphicsMode, 0x07);
    OutPort(port::GraphicsMode, 0x21);
    MemWrite8(address::PackedPixel, 0x00);
    int index = 0;
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                SetPaletteEntry(static_cast<int16_t>(index++), GreenLevels[g], RedLevels[r],
                                BlueLevels[b]);
    // The levels are writable globals, so the tables are derived again from the values just
    // loaded.
    BuildAllNearestSteps();
    BackgroundPixel = 0;
    ForegroundPixel = 0xFF;
    return 0;
}

// Ends the mode that ResetPalette switches on: the same first write, then 0x20 in place of 0x21.
void LeaveColourMode() {
    OutPort(port::GraphicsMode, 0x07);
    OutPort(port::GraphicsMode, 0x20);
}

void SetGraphicsDisplay(int16_t on) {
    if (on)
        BiosGraphicsStart();
    else
        BiosGraphicsStop();
}

// Coordinates are not checked. For (10, 100) the pixel number is 64010, which is bank 1, offset
// 31242.
void WritePixel(int16_t x, int16_t y, int16_t value) {
    ForgetTrueColour(x, y);
    int32_t n = int32_t{y} * 640 + x;
    MemWrite16(address::GraphicsBank, static_cast<uint16_t>(n >> 15));
    MemWrite8(address::GraphicsWindow + (n & 0x7FFF), static_cast<uint8_t>(value));
}

// Leaves its bank selected, as the writers do, so no function here may assume a bank chosen by an
// earlier call.
void ReadPixel(int16_t x, int16_t y, uint8_t* value) {
    int32_t n = int32_t{y} * 640 + x;
    MemWrite16(address::GraphicsBank, static_cast<uint16_t>(n >> 15));
    *value = MemRead8(address::GraphicsWindow + (n & 0x7FFF));
}

void SetPaletteEntry(int16_t index, int16_t green, int16_t red, int16_t blue) {
    // The index has to go out first: it selects the entry that the three component ports then act
    // on.
    OutPort(port::PaletteIndex, static_cast<uint8_t>(index));
    OutPort(port::PaletteGreen, static_cast<uint8_t>(green));
    OutPort(port::PaletteRed, static_cast<uint8_t>(red));
    OutPort(port::PaletteBlue, static_cast<uint8_t>(blue));
}

void ReadPaletteEntry(int16_t index, uint8_t* green, uint8_t* red, uint8_t* blue) {
    OutPort(port::PaletteIndex, static_cast<uint8_t>(index));
    *green = InPort(port::PaletteGreen);
    *red = InPort(port::PaletteRed);
    *blue = InPort(port::PaletteBlue);
}

namespace {
// Clears go row by row as string writes, one for each bank a row touches.
void FillRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t value) {
    const auto byte = static_cast<uint8_t>(value);
    const int n = x1 - x0 + 1;
    if (n <= 0) return;
    // No real bank is -1, so the first piece always selects its bank; later pieces write the port
    // only when the bank changes.
    int32_t bank = -1;
    for (int16_t y = y0; y <= y1; ++y) {
        ForgetTrueColourRow(x0, y, n);
        for (int32_t at = int32_t{y} * 640 + x0, end = at + n; at < end;) {
            if (at >> 15 != bank) {
                bank = at >> 15;
                MemWrite16(address::GraphicsBank, static_cast<uint16_t>(bank));
            }
            // A row can straddle two banks. Row 51 at full width runs from 32640 to 33280 and is
            // split at 32768 into pieces of 128 and 512 bytes.
            const int32_t stop = std::min(end, (bank + 1) << 15);
            MemFill8(address::GraphicsWindow + (at & 0x7FFF), byte,
                     static_cast<uint32_t>(stop - at));
            at = stop;
        }
    }
}
}  // namespace

// Copies n ready palette indices to one row; `values` must hold n bytes, and x0 + n beyond 640
// would run on into the next row.
void WritePixelRow(int16_t x0, int16_t y, const uint8_t* values, int n) {
    if (n <= 0) return;
    ForgetTrueColourRow(x0, y, n);
    // One string move per bank the row lies in.
    const int32_t first = int32_t{y} * 640 + x0, end = first + n;
    for (int32_t at_n = first; at_n < end;) {
        const int32_t bank = at_n >> 15, bank_end = std::min(end, (bank + 1) << 15);
        MemWrite16(address::GraphicsBank, static_cast<uint16_t>(bank));
        // The distance from `first` is also the position in `values`, so the second piece
        // continues where the first stopped.
        GraphicsWindowMove(address::GraphicsWindow + (at_n & 0x7FFF), values + (at_n - first),
                           static_cast<uint32_t>(bank_end - at_n));
        at_n = bank_end;
    }
}

void ClearPictureArea() {
    FillRect(160, 48, 479, 304, BackgroundPixel);
}

void ClearPlane() {
    FillRect(0, 0, 639, 399, BackgroundPixel);
}

// Both corners are inclusive, and the interior is left untouched.
void DrawOutline(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t value) {
    for (int16_t x = x0; x <= x1; ++x) WritePixel(x, y0, value);
    for (int16_t x = x0; x <= x1; ++x) WritePixel(x, y1, value);
    for (int16_t y = y0; y <= y1; ++y) WritePixel(x0, y, value);
    for (int16_t y = y0; y <= y1; ++y) WritePixel(x1, y, value);
}
