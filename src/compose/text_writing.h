// Text writing on the picture: half-width characters from the machine's font, magnified and
// emboldened, in a 17 x 7 grid over the transmit area, with a blinking cursor block; and the
// glyph drawing and font access that the station label uses too.
#pragma once
#include <cstdint>

#include "compose/saved_pixel.h"

constexpr int16_t TextGridColumns = 17, TextGridRows = 7;
constexpr int16_t TextCellLast = TextGridColumns * TextGridRows - 1;  // 118
constexpr int16_t NoBackground = 8;

// The cell's origin on the plane: (165 + 18 column, 62 + 32 row).
inline int16_t TextCellX(int16_t index) {
    return 165 + 18 * (index % TextGridColumns);
}
inline int16_t TextCellY(int16_t index) {
    return 62 + 32 * (index / TextGridColumns);
}

// The text writing mode (f･1 in the compose menu, SHIFT+f･9 in the station). Leaves
// ReceiverState.SendRequest set when the operator pressed f･10.
void WriteTextOnPicture();

// One character at (x, y): scale 0 is the small form (no background), scale s >= 1 the glyph
// magnified s times and emboldened over a background box unless `background` is 8. Colours are
// colour numbers (bit 0 blue, bit 1 red, bit 2 green). Codes of 100h and above draw nothing.
void DrawGlyph(int16_t x, int16_t y, uint16_t code, int16_t scale, int16_t text,
               int16_t background);

// The font pattern of a code: 80xxh the half-width character xx; a Shift-JIS double-byte code
// (high byte above 80h) is turned into JIS first. Two size bytes, then 16 or 32 pattern bytes.
void ReadFontPattern(uint16_t code, uint8_t buffer[34]);
// The Shift-JIS to JIS X 0208 arithmetic; codes whose high byte is 80h or less pass unchanged.
uint16_t ShiftJisToJis(uint16_t code);

// The pixels of the rectangle (inclusive), row by row from the top-left, with their own colours;
// pixels off the plane are saved as 0 and not put back.
void SavePixelBlock(int16_t left, int16_t top, int16_t right, int16_t bottom, SavedPixel* buffer);
void RestorePixelBlock(int16_t left, int16_t top, int16_t right, int16_t bottom,
                       const SavedPixel* buffer);
// The cursor block: the text colour inside a 4-pixel ring of the background colour, or a
// 1-pixel ring of the foreground colour when there is no background (8).
void DrawTextCursor(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t text,
                    int16_t background);
