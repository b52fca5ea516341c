// The machine's character font, taken from an installed Unicode font (GNU Unifont's Japanese
// variant): 8 x 16 patterns for the half-width set (JIS X 0201, codes 20h ... FFh) and 16 x 16
// patterns for JIS X 0208, plus the box-drawing characters, which are drawn here at two cells
// wide. Loaded on first use.
#pragma once
#include <cstdint>
#include <string>

// One 8 x 16 pattern, top row first, most significant bit leftmost. Codes without a glyph
// (00h ... 1Fh, 7Fh, 80h, A0h, FDh ... FFh) are blank.
void HalfWidthGlyph(uint8_t code, uint8_t rows[16]);

// One 16 x 16 pattern of the JIS X 0208 code (first byte << 8 | second byte), bit 15 leftmost.
// Also serves the PC-98 box-drawing row 2Ch (Shift-JIS 86A2h ... 86C0h). Returns false (and a
// blank pattern) for a code that has no glyph.
bool FullWidthGlyph(uint16_t jis, uint16_t rows[16]);

// The font file in use, or "" when none could be read.
const std::string& FontFilePath();
