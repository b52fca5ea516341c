// The renderer: plane through the palette, text laid over it as the PC-98 shows it.
#include "platform/host/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/plane.h"
#include "platform/host/font.h"
#include "platform/io.h"
#include "platform/text_screen.h"
#include "support/headless.h"

namespace {
using Rgb = std::array<int, 3>;

struct Frame {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(FrameBytes);
    explicit Frame(RenderPhase phase = {}) { RenderFrame(rgb.data(), phase); }
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[3 * (y * FrameWidth + x)];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the text cell (1-based row and column) that have colour `c`.
    int CountInCell(int row, int column, Rgb c) const {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) n += At((column - 1) * 8 + x, (row - 1) * 16 + y) == c;
        return n;
    }
};

constexpr Rgb Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Cyan{0, 255, 255};
constexpr Rgb Grey{108, 108, 170};  // PixelValue 6Eh: r 3, g 3, b 2

// A machine in 256 colours with the standard palette and the whole plane one colour.
struct Screen : HeadlessMachine {
    Screen() {
        PrintRaw("\x1b[>5h\x1b[>1h");
        ResetPalette();
        BackgroundPixel = 0x6E;
        ClearPlane();
        SetGraphicsDisplay(1);
    }
};

int GlyphDots(uint8_t code) {
    uint8_t rows[16];
    HalfWidthGlyph(code, rows);
    int n = 0;
    for (uint8_t r : rows) n += __builtin_popcount(r);
    return n;
}
}  // namespace

TEST(Renderer, GraphicsThroughThePalette) {
    Screen s;
    WritePixel(639, 399, 0xE0);
    WritePixel(0, 0, 0x03);
    Frame f;
    EXPECT_EQ(f.At(639, 399), (Rgb{252, 0, 0}));
    EXPECT_EQ(f.At(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(f.At(320, 200), Grey);
    SetPaletteEntry(0x6E, 1, 2, 3);  // green, red, blue
    EXPECT_EQ(Frame().At(320, 200), (Rgb{2, 1, 3}));
}

TEST(Renderer, GraphicsOffAndSixteenColourModeShowBlack) {
    Screen s;
    SetGraphicsDisplay(0);
    EXPECT_EQ(Frame().At(320, 200), Black);
    SetGraphicsDisplay(1);
    LeaveColourMode();  // the 16-colour planes are never drawn on this machine
    EXPECT_EQ(Frame().At(320, 200), Black);
    ResetPalette();
    EXPECT_EQ(Frame().At(320, 200), Grey);
}

TEST(Renderer, TextOverGraphics) {
    Screen s;
    if (FontFilePath().empty()) GTEST_SKIP() << "no font installed";
    int dots = GlyphDots('A');
    ASSERT_GT(dots, 0);
    struct Case {
        const char* attributes;
        Rgb colour;
        int coloured;  // pixels of the cell in the text colour; the rest show the plane
    };
    const Case cases[] = {
        {"\x1b[m", White, dots},         {"\x1b[31m", Red, dots},
        {"\x1b[7;31m", Red, 128 - dots},  // reversed: the glyph lets the picture through
        {"\x1b[46m", Cyan, 128 - dots},  {"\x1b[5m", White, dots},  // blinking, visible phase
    };
    for (const auto& c : cases) {
        MoveCursor(10, 5);
        PrintRaw(c.attributes);
        PrintRaw("A\x1b[m");
        Frame f;
        EXPECT_EQ(f.CountInCell(5, 10, c.colour), c.coloured) << c.attributes;
        EXPECT_EQ(f.CountInCell(5, 10, Grey), 128 - c.coloured) << c.attributes;
    }
    // Blanks and code 0 let the graphics through, whatever their colour.
    MoveCursor(1, 6);
    PrintRaw("\x1b[31m \x1b[m");
    MemWrite16(address::TextCodes + (6 * 80 + 0) * 2, 0x0000);
    Frame f;
    EXPECT_EQ(f.CountInCell(6, 1, Grey), 128);
    EXPECT_EQ(f.CountInCell(7, 1, Grey), 128);
}

TEST(Renderer, BlinkDisplayBitAndCursor) {
    Screen s;
    if (FontFilePath().empty()) GTEST_SKIP() << "no font installed";
    int dots = GlyphDots('A');
    MoveCursor(1, 1);
    PrintRaw("\x1b[5mA\x1b[5;7;36mA\x1b[m");
    RenderPhase off;
    off.blink_visible = false;
    Frame hidden(off);
    EXPECT_EQ(hidden.CountInCell(1, 1, Grey), 128);  // blinking text in its dark phase
    EXPECT_EQ(hidden.CountInCell(1, 2, Cyan), 128);  // a reversed one becomes a block
    Frame shown;
    EXPECT_EQ(shown.CountInCell(1, 2, Cyan), 128 - dots);

    // Attribute 84h: green, reverse, pattern not shown: a solid green cell (the file list ring).
    MemWrite16(address::TextCodes + 2 * 2, 'A');
    MemWrite8(address::TextAttributes + 2 * 2, 0x84);
    EXPECT_EQ(Frame().CountInCell(1, 3, (Rgb{0, 255, 0})), 128);

    // The cursor, once switched on, underlines its cell.
    PrintRaw("\x1b[10;20H\x1b[>5l");
    Frame with_cursor;
    EXPECT_EQ(with_cursor.CountInCell(10, 20, White), 16);
    RenderPhase cursor_off;
    cursor_off.cursor_visible = false;
    EXPECT_EQ(Frame(cursor_off).CountInCell(10, 20, White), 0);
}

TEST(Renderer, FunctionKeyRowCoversRowTwentyFive) {
    Screen s;
    MoveCursor(1, 25);
    PrintRaw("\x1b[7;31m");
    PrintRaw(std::string(80, ' ').c_str());
    PrintRaw("\x1b[m");
    Frame own;  // guide row off: the program's red band
    EXPECT_EQ(own.CountInCell(25, 1, Red), 128);
    EXPECT_EQ(own.CountInCell(25, 80, Red), 128);
    PrintRaw("\x1b[>1l");
    Frame guide;  // guide row on: reversed labels under the keys, the picture between them
    EXPECT_EQ(guide.CountInCell(25, 1, Red), 0);
    EXPECT_EQ(guide.CountInCell(25, 1, Grey), 128);
    EXPECT_GT(guide.CountInCell(25, 5, White), 100);  // f･1's label starts at column 5
    EXPECT_EQ(CellAt(25, 1).attribute, 0x45);         // the cells themselves are unchanged
}

TEST(Renderer, PhaseFromClock) {
    int visible = 0, cursor = 0;
    for (uint64_t ms = 0; ms < 10000; ms += 10) {
        visible += RenderPhaseAt(ms).blink_visible;
        cursor += RenderPhaseAt(ms).cursor_visible;
    }
    EXPECT_GT(visible, 500);
    EXPECT_LT(visible, 1000);
    EXPECT_GT(cursor, 500);
    EXPECT_LT(cursor, 1000);
}
