// The start-up help screen: its texts, the colour chart's pixel values and outlines, and how the
// chart looks through the standard palette.
#include "display/help_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/console.h"
#include "display/plane.h"
#include "platform/graphics.h"
#include "platform/host/renderer.h"
#include "support/headless.h"

namespace {
// The base class is constructed first, so the machine is already running when the body prints and
// draws. A test that declares one finds the finished help screen.
struct HelpScreen : HeadlessMachine {
    HelpScreen() {
        PrintRaw("\x1b[>5h\x1b[>1h");  // as start-up leaves the console
        // The palette reset also sets the background pixel to 0 and enters the 256-colour mode, so
        // it comes before anything is drawn.
        ResetPalette();
        ClearScreen();
        ShowHelpScreen();
    }
};

// Reads the plane as one linear array of 640 bytes a row, past the banked window, so the selected
// bank does not matter.
uint8_t Pixel(int x, int y) {
    return GraphicsPlaneBytes()[y * 640 + x];
}
}  // namespace

TEST(HelpScreen, Texts) {
    HelpScreen s;
    // Screen rows 1 to 25 in order, so row r is entry r - 1. Leading blanks count, since they
    // place the labels beside the chart's blocks; trailing blanks are left out of the comparison.
    const char* const rows[25] = {
        "",
        "ＳＳＴＶ送受信プログラム  TEVANO.EXE Ver1.0a",
        "  f･1  モード切替  f･2  モード一覧",
        "  f･4  走査掃引速度調整  遅く",
        "  f･5  走査掃引速度調整  速く",
        "  f･6  同期制御 ON/OFF",
        "  f･8  表示画像データ記録",
        "  f･9  送信画像作成",
        "  f･10 表示画像送信",
        "  HOME_CLR 画像データ再生",
        "  ←→ 同期調整",
        "  ^Q or ESC  終了",
        "",
        "  表示は ＰＣ－９８２１ 256色(R:8 G:8 B:4) です。",
        "                                                        R*B  0 1 2 3 4 5 6 7",
        "      0 1  2 3  4 5  6 7      R*G  0 1 2 3 4 5 6 7         0",
        "   R                             0                         1",
        "                                 1                         2",
        "   G                             2                         3",
        "                                 3                      G*B  0 1 2 3 4 5 6 7",
        "   B                             4                         0",
        "                                 5                         1",
        "GRAY                             6                         2",
        "                                 7                         3",
        "HIT ANY KEY",
    };
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(ScreenRow(r), rows[r - 1]) << "row " << r;
    // The banner in the cyan band, up to and including "Ver1.0a"; the key lines normal.
    EXPECT_EQ(CellAt(2, 1).attribute, 0xA5);
    // The banner has 12 full-width characters (24 cells) and 20 half-width cells, which makes
    // column 44 its last.
    EXPECT_EQ(CellAt(2, 44).attribute, 0xA5);
    EXPECT_EQ(CellAt(2, 45).attribute, attr::WhiteNormal);
    EXPECT_EQ(CellAt(3, 3).attribute, attr::WhiteNormal);
    EXPECT_EQ(CellAt(25, 1).attribute, attr::WhiteNormal);
    // The cursor functions count from 0. HIT ANY KEY fills columns 1 to 11 of row 25 and no line
    // feed follows, so the cursor rests at column 12.
    EXPECT_EQ(TextCursorRow() + 1, 25);
    EXPECT_EQ(TextCursorColumn() + 1, 12);
    EXPECT_TRUE(GraphicsDisplayOn());
}

TEST(HelpScreen, ChartValues) {
    HelpScreen s;
    // A pixel value holds red in bits 7-5, green in bits 4-2 and blue in bits 1-0. One step of red
    // is therefore 20h, one of green 04h and one of blue 01h.
    struct Case {
        int x, y;
        uint8_t value;
    };
    // The ramps span x 40 to 199: eight steps of 20 pixels for red, green and grey, four of 40 for
    // blue. At x = 80 grey is at step 2, with blue at 1: 40h + 08h + 01h = 49h. The tables have
    // cells of 16 by 16 pixels: (292, 272) is one cell right and one down from the corner (276,
    // 256), so red 1 and green 1 give 24h.
    const Case cases[] = {
        // red, green and blue ramps
        {40, 256, 0x00},
        {59, 275, 0x00},
        {60, 256, 0x20},
        {199, 275, 0xE0},
        {40, 288, 0x00},
        {60, 288, 0x04},
        {199, 307, 0x1C},
        {79, 320, 0x00},
        {80, 320, 0x01},
        {199, 339, 0x03},
        // the grey ramp: red and green together, blue at half their rate, 00h to FFh
        {40, 352, 0x00},
        {59, 371, 0x00},
        {60, 352, 0x24},
        {80, 352, 0x49},
        {180, 352, 0xFF},
        {199, 371, 0xFF},
        // table corners
        {276, 256, 0x00},
        {403, 383, 0xFC},
        {291, 271, 0x00},
        {292, 272, 0x24},
        {484, 240, 0x00},
        {611, 303, 0xE3},
        {484, 303, 0x03},
        {611, 240, 0xE0},
        {484, 320, 0x00},
        {611, 383, 0x1F},
        {611, 320, 0x1C},
        {484, 383, 0x03},
        // outlines, one pixel outside every block
        {39, 255, 0xFF},
        {200, 255, 0xFF},
        {39, 276, 0xFF},
        {200, 276, 0xFF},
        {120, 255, 0xFF},
        {120, 276, 0xFF},
        {39, 265, 0xFF},
        {200, 265, 0xFF},
        {39, 287, 0xFF},
        {200, 308, 0xFF},
        {39, 319, 0xFF},
        {200, 340, 0xFF},
        {39, 351, 0xFF},
        {200, 372, 0xFF},
        {275, 255, 0xFF},
        {404, 384, 0xFF},
        {275, 384, 0xFF},
        {404, 255, 0xFF},
        {483, 239, 0xFF},
        {612, 304, 0xFF},
        {483, 319, 0xFF},
        {612, 384, 0xFF},
        // and nothing beyond them
        {38, 255, 0x00},
        {201, 276, 0x00},
        {120, 254, 0x00},
        {120, 277, 0x00},
        {274, 300, 0x00},
        {405, 300, 0x00},
        {550, 305, 0x00},
        {550, 318, 0x00},
        {613, 300, 0x00},
        {550, 385, 0x00},
        {0, 0, 0x00},
        {639, 399, 0x00},
    };
    // The coordinates go into the failure text because the cases share one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.value) << "(" << c.x << ", " << c.y << ")";
}

TEST(HelpScreen, GreyRampEndsAsShown) {
    HelpScreen s;
    // RenderFrame fills three bytes per pixel, red, green, blue, row after row.
    std::vector<uint8_t> rgb(FrameBytes);
    RenderFrame(rgb.data());
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[3 * (y * FrameWidth + x)];
        // Widened to int so that a failure prints numbers, not characters.
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // x = 190 lies in the last grey step, value FFh. Full red and green give 252 and full blue
    // 255, so the brightest grey is not quite neutral.
    EXPECT_EQ(at(190, 370), (std::vector<int>{252, 252, 255}));
    EXPECT_EQ(at(45, 370), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(at(39, 370), (std::vector<int>{252, 252, 255}));  // the white outline
    EXPECT_EQ(at(611, 383), (std::vector<int>{0, 252, 255}));   // 1Fh
}
