// The display as the PC-98 shows it: the 256-colour plane through the palette (black while the
// graphics display is stopped or the 16-colour mode is selected, whose planes this machine does
// not have), and over it the text screen. Text is drawn only where a glyph's dots are set (or,
// reversed, where they are clear), in the cell's digital colour; everything else lets the
// graphics show through.
#include "platform/host/renderer.h"

#include <cstring>

#include "platform/devices.h"
#include "platform/graphics.h"
#include "platform/host/font.h"
#include "platform/text_screen.h"

namespace {
// The function-key guide row of the PC-98 console: a reversed label under each key, at the
// key's place on the keyboard.
constexpr int GuideColumns[10] = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};  // 1-based

TextCell GuideCell(int column) {
    static TextCell row[TextColumns];
    static bool built = false;
    if (!built) {
        for (auto& c : row) c = {0x20, attr::WhiteNormal};
        for (int k = 0; k < 10; ++k) {
            // " f･1  " ... " f･10 ", six cells in reverse.
            char label[7] = {' ', 'f', '\xA5', ' ', ' ', ' ', 0};
            if (k < 9)
                label[3] = static_cast<char>('1' + k);
            else
                label[3] = '1', label[4] = '0';
            for (int i = 0; i < 6; ++i)
                row[GuideColumns[k] - 1 + i] = {static_cast<uint8_t>(label[i]),
                                                attr::WhiteNormal | attr::Reverse};
        }
        built = true;
    }
    return row[column];
}

void CellPattern(uint16_t code, uint8_t rows[16]) {
    if ((code & 0xFF00) == 0) {
        HalfWidthGlyph(static_cast<uint8_t>(code), rows);
        return;
    }
    // A half of a double-byte character: JIS first byte − 20h in bits 0-6, bit 7 set on the
    // right half, second byte in the high byte.
    uint16_t jis = static_cast<uint16_t>((((code & 0x7F) + 0x20) << 8) | (code >> 8));
    uint16_t full[16];
    FullWidthGlyph(jis, full);
    bool right = code & 0x80;
    for (int r = 0; r < 16; ++r)
        rows[r] = static_cast<uint8_t>(right ? full[r] & 0xFF : full[r] >> 8);
}
}  // namespace

RenderPhase RenderPhaseAt(uint64_t ms) {
    RenderPhase p;
    p.blink_visible = (ms % 1066) < 800;  // about 0.8 s on, 0.27 s off
    p.cursor_visible = (ms % 533) < 400;
    return p;
}

void RenderFrame(uint8_t* rgb, RenderPhase phase) {
    RenderBands(rgb, phase, AllDisplayBands);
}

void RenderBands(uint8_t* rgb, RenderPhase phase, uint32_t bands) {
    if (!bands) return;
    const bool graphics = GraphicsDisplayOn() && GraphicsColourMode256();
    uint8_t palette[256][3];
    if (graphics)
        for (int i = 0; i < 256; ++i) GraphicsPaletteRgb(i, palette[i]);
    const uint8_t* plane = GraphicsPlaneBytes();
    bool guide = FunctionKeyRowShown();
    int cursor_row = TextCursorShown() && phase.cursor_visible ? TextCursorRow() : -1;
    int cursor_column = TextCursorColumn();
    for (int r = 0; r < TextRows; ++r) {
        if (!(bands & (uint32_t{1} << r))) continue;
        uint8_t* band = rgb + 3 * r * DisplayBandRows * FrameWidth;
        constexpr int BandPixels = DisplayBandRows * FrameWidth;
        if (graphics) {
            const uint8_t* src = plane + r * BandPixels;
            for (int n = 0; n < BandPixels; ++n) std::memcpy(band + 3 * n, palette[src[n]], 3);
        } else {
            std::memset(band, 0, 3 * BandPixels);
        }
        for (int c = 0; c < TextColumns; ++c) {
            TextCell cell = guide && r == TextRows - 1 ? GuideCell(c) : TextCellAt(r, c);
            uint8_t a = cell.attribute;
            uint8_t rows[16];
            CellPattern(cell.code, rows);
            bool shown = (a & attr::Display) && (!(a & attr::Blink) || phase.blink_visible);
            if (!shown) std::memset(rows, 0, sizeof rows);
            if (shown && (a & attr::Underline)) rows[15] = 0xFF;
            if (shown && (a & attr::VerticalLine))
                for (auto& row : rows) row |= 0x80;
            if (a & attr::Reverse)
                for (auto& row : rows) row = static_cast<uint8_t>(~row);
            uint8_t colour[3] = {static_cast<uint8_t>(a & attr::Red ? 255 : 0),
                                 static_cast<uint8_t>(a & attr::Green ? 255 : 0),
                                 static_cast<uint8_t>(a & attr::Blue ? 255 : 0)};
            bool cursor_here = r == cursor_row && c == cursor_column;
            for (int y = 0; y < 16; ++y) {
                uint8_t* p = band + 3 * (y * FrameWidth + c * 8);
                uint8_t bits = rows[y];
                if (cursor_here && y >= 14) {
                    std::memset(p, 255, 3 * 8);  // an underline cursor, white
                    continue;
                }
                if (!bits) continue;
                for (int x = 0; x < 8; ++x, p += 3)
                    if (bits & (0x80 >> x)) std::memcpy(p, colour, 3);
            }
        }
    }
}

uint32_t PhaseBands() {
    uint32_t bands = 0;
    for (int r = 0; r < TextRows; ++r)
        for (int c = 0; c < TextColumns; ++c) {
            uint8_t a = TextCellAt(r, c).attribute;
            if ((a & attr::Blink) && (a & attr::Display)) {
                bands |= uint32_t{1} << r;
                break;
            }
        }
    if (TextCursorShown() && TextCursorRow() >= 0 && TextCursorRow() < TextRows)
        bands |= uint32_t{1} << TextCursorRow();
    return bands;
}
