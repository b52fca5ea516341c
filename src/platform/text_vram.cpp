// Text screen memory: 80 x 25 cells of a 16-bit code and an attribute.
#include <array>

#include "platform/devices.h"
#include "platform/text_screen.h"

namespace {
struct TextVram {
    std::array<uint16_t, TextColumns * TextRows> codes{};
    std::array<uint8_t, TextColumns * TextRows> attributes{};
} vram;

// Two bytes make a cell: offset A2h is 162, so cell 81, row 1 column 1. An address below the base
// wraps to a huge offset, which InCells then rejects.
int CellOf(uint32_t a, uint32_t base) {
    return static_cast<int>((a - base) / 2);
}
bool InCells(int cell) {
    return cell >= 0 && cell < TextColumns * TextRows;
}

// One bit per row: cell 81 marks bit 1.
void MarkCell(int cell) {
    DisplayMark(uint32_t{1} << (cell / TextColumns));
}
}  // namespace

void TextReset() {
    vram.codes.fill(0x20);
    vram.attributes.fill(attr::WhiteNormal);
    DisplayMark(AllDisplayBands);
    ConsoleReset();
}

void TextMemWrite8(uint32_t a, uint8_t v) {
    if (a >= address::TextAttributes) {
        int c = CellOf(a, address::TextAttributes);
        // Odd attribute addresses hold nothing, so writes there are dropped; an unchanged value
        // marks no row for redrawing.
        if (InCells(c) && (a - address::TextAttributes) % 2 == 0 && vram.attributes[c] != v) {
            vram.attributes[c] = v;
            MarkCell(c);
        }
        return;
    }
    int c = CellOf(a, address::TextCodes);
    if (!InCells(c)) return;
    // The even address replaces the low byte of the code and the odd one the high byte, keeping
    // the other half.
    uint16_t code = (a - address::TextCodes) % 2 == 0
                        ? static_cast<uint16_t>((vram.codes[c] & 0xFF00) | v)
                        : static_cast<uint16_t>((vram.codes[c] & 0x00FF) | (v << 8));
    if (code == vram.codes[c]) return;
    vram.codes[c] = code;
    MarkCell(c);
}

// In the attribute area only the byte at the even address takes effect.
void TextMemWrite16(uint32_t a, uint16_t v) {
    TextMemWrite8(a, v & 0xFF);
    TextMemWrite8(a + 1, v >> 8);
}

uint8_t TextMemRead8(uint32_t a) {
    if (a >= address::TextAttributes) {
        int c = CellOf(a, address::TextAttributes);
        return InCells(c) && (a - address::TextAttributes) % 2 == 0 ? vram.attributes[c] : 0;
    }
    int c = CellOf(a, address::TextCodes);
    if (!InCells(c)) return 0;
    return (a - address::TextCodes) % 2 == 0 ? vram.codes[c] & 0xFF : vram.codes[c] >> 8;
}

uint16_t TextMemRead16(uint32_t a) {
    return static_cast<uint16_t>(TextMemRead8(a) | (TextMemRead8(a + 1) << 8));
}

// The column needs its own check: row 0, column 85 would otherwise read row 1, column 5. Positions
// off the screen give a plain blank.
TextCell TextCellAt(int row, int column) {
    int c = row * TextColumns + column;
    if (!InCells(c) || column < 0 || column >= TextColumns) return {0x20, attr::WhiteNormal};
    return {vram.codes[c], vram.attributes[c]};
}
