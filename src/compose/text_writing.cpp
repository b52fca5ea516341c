/*
 * Lets the operator type characters onto the picture, cell by cell on a fixed grid.
 * WriteTextOnPicture saves the pixels under the current cell, blinks a cursor there until a key
 * comes, and puts the pixels back before acting on the key, so the cursor never becomes part of
 * the picture. DrawGlyph gets its dots from the BIOS font and, like the cursor, draws through Put,
 * which clips at the plane's edges. Written text stays on the plane whether the operator leaves
 * with F10 or ESC.
 */
#include "compose/text_writing.h"

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"

namespace {
struct Levels {
    int32_t r, g, b;
};

// Bit 0 is blue, bit 1 red and bit 2 green, so 6 is yellow and 1 is blue.
Levels OfNumber(int16_t n) {
    return {(n & 2) ? 255 : 0, (n & 4) ? 255 : 0, (n & 1) ? 255 : 0};
}

Levels OfPaletteEntry(int16_t index) {
    uint8_t g, r, b;
    ReadPaletteEntry(index, &g, &r, &b);
    return {r, g, b};
}

bool OnPlane(int32_t x, int32_t y) {
    return x >= 0 && x < 640 && y >= 0 && y < 400;
}

// A drawn pixel is what the plane shows: the RGB pixel write keeps the levels asked for as the
// pixel's own colour, which would send the colour number's levels where a picture's palette
// shows something else.
void Put(int32_t x, int32_t y, const Levels& c) {
    if (!OnPlane(x, y)) return;
    PutRgbPixel(x, y, c.r, c.g, c.b);
    ForgetTrueColour(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, const Levels& c) {
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) Put(x, y, c);
}

bool ShiftHeld() {
    return KeyGroupState(0x0E) & 0x01;
}

// The first bytes of Shift-JIS pairs. The gap from 0xA0 to 0xDF holds the single-byte katakana,
// which are drawn like other characters.
bool LeadByte(uint16_t k) {
    return (k >= 0x81 && k <= 0x9F) || (k >= 0xE0 && k <= 0xFC);
}

int16_t Advance(int16_t index) {
    return index < TextCellLast ? index + 1 : index;
}
}  // namespace

// Two JIS rows share one Shift-JIS first byte, and the second byte tells which. 0x889F: 0x88 gives
// 0x2F, the second byte from 0x9F up makes it 0x30, and 0x9F - 0x7E = 0x21, so the result is
// 0x3021.
uint16_t ShiftJisToJis(uint16_t code) {
    int s1 = code >> 8, s2 = code & 0xFF;
    // Codes with a high byte up to 0x80 pass unchanged; DrawGlyph relies on this for its 0x8000 |
    // code.
    if (s1 <= 0x80) return code;
    // Closes the gap between the two first-byte ranges, so that 0xE0 follows 0x9F.
    if (s1 >= 0xE0) s1 -= 0x40;
    int j1 = (s1 - 0x81) * 2 + 0x21;
    int j2;
    if (s2 >= 0x9F) {
        ++j1;
        j2 = s2 - 0x7E;
    } else {
        j2 = s2 - 0x1F;
        // Shift-JIS skips 0x7F as a second byte, so the values above it move down by one.
        if (s2 >= 0x80) --j2;
    }
    return static_cast<uint16_t>(((j1 & 0xFF) << 8) | (j2 & 0xFF));
}

void ReadFontPattern(uint16_t code, uint8_t buffer[34]) {
    BiosFontRead(ShiftJisToJis(code), buffer);
}

void DrawGlyph(int16_t x, int16_t y, uint16_t code, int16_t scale, int16_t text,
               int16_t background) {
    Levels fg = OfNumber(text), bg = OfNumber(background);
    if (code >= 0x100) return;
    uint8_t pattern[34] = {};
    ReadFontPattern(static_cast<uint16_t>(0x8000 | code), pattern);
    // The 16 dot rows start after the first two bytes of the buffer.
    const uint8_t* rows = pattern + 2;
    if (scale <= 0) {
        for (int32_t r = 0; r < 16; ++r)
            for (int32_t k = 0; k < 8; ++k) {
                if (!(rows[r] & (0x80 >> k))) continue;
                // Shrinks to four fifths: row 15 lands on 12 and column 7 on 5, so a glyph is 13
                // pixels high. Dots that fall together merge, and each is drawn two pixels wide to
                // keep thin strokes visible.
                int32_t px = x + (4 * k) / 5, py = y + (4 * r) / 5;
                Put(px, py, fg);
                Put(px + 1, py, fg);
            }
        return;
    }
    int32_t s = scale;
    // At scale 2 the ground covers x - 1 to x + 16 and y + 1 to y + 32.
    if (background < NoBackground) Fill(x - 1, y + 1, x + 8 * s, y + 16 * s, bg);
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t k = 0; k < 8; ++k) {
            int m = 0x80 >> k;
            // A dot is also set when its right neighbour is, which thickens strokes to the left: a
            // row of 0x10 lights columns 2 and 3.
            if (!(rows[r] & (m | (m >> 1)))) continue;
            Fill(x + k * s, y + r * s, x + k * s + s - 1, y + r * s + s - 1, fg);
        }
}

// Pixels off the plane still take a slot, so RestorePixelBlock with the same rectangle finds each
// pixel in its place.
void SavePixelBlock(int16_t left, int16_t top, int16_t right, int16_t bottom, SavedPixel* buffer) {
    for (int16_t y = top; y <= bottom; ++y)
        for (int16_t x = left; x <= right; ++x, ++buffer)
            *buffer = OnPlane(x, y) ? SavePixel(x, y) : SavedPixel{};
}

void RestorePixelBlock(int16_t left, int16_t top, int16_t right, int16_t bottom,
                       const SavedPixel* buffer) {
    for (int16_t y = top; y <= bottom; ++y)
        for (int16_t x = left; x <= right; ++x, ++buffer)
            if (OnPlane(x, y)) RestorePixel(x, y, *buffer);
}

void DrawTextCursor(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t text,
                    int16_t background) {
    // Numbers 0 and 7 show the palette's present background and foreground colours instead of
    // plain black and white.
    Levels inner = text == 0   ? OfPaletteEntry(BackgroundPixel)
                   : text == 7 ? OfPaletteEntry(ForegroundPixel)
                               : OfNumber(text);
    Levels ring = background == 0   ? OfPaletteEntry(BackgroundPixel)
                  : background >= 7 ? OfPaletteEntry(ForegroundPixel)
                                    : OfNumber(background);
    // Without a background the ring is one pixel wide instead of four, and the picture shows
    // between it and the inner block.
    bool thin = background == NoBackground;
    Fill(left + 4, top + 4, right - 4, bottom - 4, inner);
    for (int32_t y = top; y <= bottom; ++y) {
        Put(left, y, ring);
        Put(right, y, ring);
        if (thin) continue;
        Fill(left + 1, y, left + 3, y, ring);
        Fill(right - 3, y, right - 1, y, ring);
    }
    for (int32_t x = left; x <= right; ++x) {
        Put(x, top, ring);
        Put(x, bottom, ring);
        if (thin) continue;
        Fill(x, top + 1, x, top + 3, ring);
        Fill(x, bottom - 3, x, bottom - 1, ring);
    }
}

void WriteTextOnPicture() {
    int16_t saved_divisor = ModeDivisor;
    // The blink below counts TickCount in milliseconds, so the divisor is changed for the whole
    // session; both ways out must put the old one back.
    SetSampleDivisor(ClockProfile.MillisecondDivisor);
    int16_t index = 0, text = 6, background = 1;
    bool shown = false, hidden = false;
    ClearRow(25);
    MoveCursor(1, 25);
    Print("%s", ScreenText(TextId::TextWritingMenu));
    // The cursor's edges are inclusive, x to x + 16 and y to y + 32, hence 17 x 33 pixels.
    SavedPixel under_cursor[17 * 33];
    for (;;) {
        int16_t x = TextCellX(index), y = TextCellY(index);
        int16_t right = static_cast<int16_t>(x + 16), bottom = static_cast<int16_t>(y + 32);
        SavePixelBlock(x, y, right, bottom, under_cursor);
        // Blink on the millisecond ticks: 256 ms lit, 256 ms dark.
        while (!KeyAvailable()) {
            bool dark = TickCount & 0x100;
            if (!dark && !shown) {
                DrawTextCursor(x, y, right, bottom, text, background);
                shown = true;
                hidden = false;
            } else if (dark && !hidden) {
                RestorePixelBlock(x, y, right, bottom, under_cursor);
                hidden = true;
                shown = false;
            } else {
                MachineYield();
            }
        }
        RestorePixelBlock(x, y, right, bottom, under_cursor);
        uint16_t k = ReadKey();
        FlushKeyboard();
        switch (k) {
            case key::Left:
                if (index > 0) --index;
                break;
            case key::Right:
                index = Advance(index);
                break;
            case key::Up:
                // A row up or down is TextGridColumns cells; a move that would leave the grid is
                // ignored.
                if (index - TextGridColumns >= 0) index -= TextGridColumns;
                break;
            case key::Down:
                if (index + TextGridColumns <= TextCellLast) index += TextGridColumns;
                break;
            case key::Ret:
                if (index / TextGridColumns < TextGridRows - 1)
                    index = static_cast<int16_t>(TextGridColumns * (index / TextGridColumns + 1));
                break;
            case key::Space:
                // Shift with space paints an empty cell in the background colour, while space
                // alone moves on and leaves the picture as it is.
                if (ShiftHeld()) DrawGlyph(x, y, 0x20, 2, text, background);
                index = Advance(index);
                break;
            case key::F1:
                text = text == 0 ? 7 : text - 1;
                break;
            case key::ShiftF1:
                text = text == 7 ? 0 : text + 1;
                break;
            case key::F2:
                // The backgrounds have one step more than the text colours: below 0 comes
                // NoBackground, which leaves the picture visible around the strokes.
                background = background == 0 ? NoBackground : background - 1;
                break;
            case key::ShiftF2:
                background = background == NoBackground ? 0 : background + 1;
                break;
            case key::F10:
                // Only this exit asks for the picture to be sent.
                ReceiverState.SendRequest = 1;
                SetSampleDivisor(static_cast<uint16_t>(saved_divisor));
                return;
            case key::Esc:
                SetSampleDivisor(static_cast<uint16_t>(saved_divisor));
                return;
            default:
                if (LeadByte(k)) {
                    // A double-byte character: its second byte follows as a key; both are dropped.
                    ReadKey();
                    FlushKeyboard();
                } else if (k >= 0x21 && k <= 0xFF) {
                    DrawGlyph(x, y, k, 2, text, background);
                    index = Advance(index);
                }
                break;
        }
    }
}
