// The graphics plane and palette operations on the machine's banked window.
#include "display/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/devices.h"
#include "platform/graphics.h"
#include "platform/io.h"
#include "support/headless.h"

namespace {
uint16_t Bank() {
    return MemRead16(address::GraphicsBank);
}
// Reads through whichever bank is selected at the moment, so it must directly follow the access
// being checked.
uint8_t WindowByte(uint32_t offset) {
    return MemRead8(address::GraphicsWindow + offset);
}

// Saves the three level tables when declared and puts them back at the end of the scope, also when
// an assertion leaves the test early.
struct Levels {
    int16_t red[8], green[8], blue[4];
    Levels() {
        std::copy(RedLevels, RedLevels + 8, red);
        std::copy(GreenLevels, GreenLevels + 8, green);
        std::copy(BlueLevels, BlueLevels + 4, blue);
    }
    ~Levels() {  // the tables are program-wide: leave them as found
        std::copy(red, red + 8, RedLevels);
        std::copy(green, green + 8, GreenLevels);
        std::copy(blue, blue + 4, BlueLevels);
    }
};

// ReadPaletteEntry delivers green, red, blue; this hands them on as red, green, blue, in int so
// that failures print numbers.
void Entry(int index, int& r, int& g, int& b) {
    uint8_t gg, rr, bb;
    ReadPaletteEntry(static_cast<int16_t>(index), &gg, &rr, &bb);
    r = rr, g = gg, b = bb;
}
}  // namespace

TEST(Plane, BanksAndWindowOffsets) {
    HeadlessMachine m;
    ResetPalette();
    struct Case {
        int16_t x, y;
        uint16_t bank;
        uint32_t offset;
    };
    // The plane byte is y * 640 + x; divided by 8000h it gives the bank, and the remainder is the
    // offset. Row 51 begins at 7F80h, so x = 127 is the last byte of bank 0 and x = 128 the first
    // of bank 1.
    const Case cases[] = {
        {0, 0, 0, 0x0000},    {639, 399, 7, 0x67FF},  // byte 255,999
        {0, 51, 0, 0x7F80},   {127, 51, 0, 0x7FFF},   // row 51 straddles banks 0 and 1
        {128, 51, 1, 0x0000}, {639, 51, 1, 0x01FF},  {511, 204, 3, 0x7FFF}, {512, 204, 4, 0x0000},
    };
    // Starts at 1 and grows with each case, so a byte left from the cleared plane or an earlier
    // case cannot pass for the new one.
    uint8_t v = 1;
    for (const auto& c : cases) {
        WritePixel(c.x, c.y, v);
        EXPECT_EQ(Bank(), c.bank) << c.x << "," << c.y;
        EXPECT_EQ(WindowByte(c.offset), v) << c.x << "," << c.y;
        EXPECT_EQ(GraphicsPlaneBytes()[c.y * 640 + c.x], v);
        // Another pixel moves the bank; reading sets it again.
        WritePixel(320, 200, 0);
        uint8_t back = 0;
        ReadPixel(c.x, c.y, &back);
        EXPECT_EQ(back, v);
        EXPECT_EQ(Bank(), c.bank);
        ++v;
    }
}

// A row goes to the plane by string moves: the same bytes and bank as pixel by pixel, and only
// rows whose bytes change are marked for redrawing.
TEST(Plane, PixelRowsMatchPixelWrites) {
    HeadlessMachine m;
    ResetPalette();
    uint8_t values[640];
    // The factor 7 is odd, so any 256 neighbouring values differ and a shifted or repeated piece
    // of the row shows up.
    for (int i = 0; i < 640; ++i) values[i] = static_cast<uint8_t>(i * 7 + 3);
    struct Case {
        int16_t x0, y;
        int n;
        uint16_t bank;  // the bank of the row's last pixel
    };
    // Row 51 straddles banks 0 and 1; row 399 ends the plane in bank 7.
    for (const Case& c : {Case{0, 51, 640, 1}, Case{100, 51, 28, 0}, Case{127, 51, 2, 1},
                          Case{160, 200, 320, 3}, Case{1, 399, 639, 7}}) {
        ClearPlane();
        // The expectation starts from the whole cleared plane, so a byte written outside the row
        // fails the comparison too.
        std::vector<uint8_t> want(GraphicsPlaneBytes(), GraphicsPlaneBytes() + 640 * 400);
        for (int i = 0; i < c.n; ++i) want[c.y * 640 + c.x0 + i] = values[i];
        // Clearing may have marked bands itself; taking them here leaves only the marks of the row
        // write.
        DisplayTakeBands();
        WritePixelRow(c.x0, c.y, values, c.n);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), GraphicsPlaneBytes()))
            << c.x0 << "," << c.y;
        EXPECT_EQ(Bank(), c.bank) << c.x0 << "," << c.y;
        // One bit per band of DisplayBandRows rows. A single pixel row lies in one band, so
        // exactly one bit may be set.
        EXPECT_EQ(DisplayPendingBands(nullptr), uint32_t{1} << (c.y / DisplayBandRows));
        DisplayTakeBands();
        WritePixelRow(c.x0, c.y, values, c.n);  // the same bytes: nothing to redraw
        EXPECT_EQ(DisplayPendingBands(nullptr), 0u);
    }
}

// A string move stops at the window's end and at the plane's (bank 7 holds 26,624 bytes).
TEST(Plane, WindowMovesStopAtTheWindowAndPlaneEnds) {
    HeadlessMachine m;
    ResetPalette();
    ClearPlane();
    const uint8_t bytes[4] = {9, 8, 7, 6};
    // The string move works on the bank already selected and does not choose one, so the test sets
    // it first.
    MemWrite16(address::GraphicsBank, 0);
    GraphicsWindowMove(address::GraphicsWindow + 0x7FFE, bytes, 4);
    EXPECT_EQ(GraphicsPlaneBytes()[0x7FFE], 9);
    EXPECT_EQ(GraphicsPlaneBytes()[0x7FFF], 8);
    EXPECT_EQ(GraphicsPlaneBytes()[0x8000], 0);  // bank 1's first byte is not the window's
    MemWrite16(address::GraphicsBank, 7);
    // Bank 7 starts at byte 229,376; adding 67FEh gives 255,998, the last byte but one of the
    // plane. Two of the four bytes fit.
    GraphicsWindowMove(address::GraphicsWindow + 0x67FE, bytes, 4);
    EXPECT_EQ(GraphicsPlaneBytes()[640 * 400 - 2], 9);
    EXPECT_EQ(GraphicsPlaneBytes()[640 * 400 - 1], 8);
    GraphicsWindowMove(address::GraphicsWindow + 0x6800, bytes, 4);  // beyond the plane
}

TEST(Plane, WritePixelKeepsTheLowByte) {
    HeadlessMachine m;
    WritePixel(10, 10, 0x1A3);
    WritePixel(11, 10, -1);
    uint8_t a, b;
    ReadPixel(10, 10, &a);
    ReadPixel(11, 10, &b);
    EXPECT_EQ(a, 0xA3);
    EXPECT_EQ(b, 0xFF);
}

TEST(Plane, StandardPaletteWithDefaultLevels) {
    HeadlessMachine m;
    ResetPalette();
    EXPECT_TRUE(GraphicsColourMode256());
    struct Case {
        int index, r, g, b;
    };
    // 6Eh is 011 011 10 in binary: red 3, green 3, blue 2. Red and green rise by 36 a step and
    // blue by 85, hence 108, 108, 170.
    const Case cases[] = {{0x00, 0, 0, 0},   {0xFF, 252, 252, 255}, {0xE0, 252, 0, 0},
                          {0x1C, 0, 252, 0}, {0x03, 0, 0, 255},     {0x6E, 108, 108, 170}};
    for (const auto& c : cases) {
        int r, g, b;
        Entry(c.index, r, g, b);
        EXPECT_EQ(r, c.r) << c.index;
        EXPECT_EQ(g, c.g) << c.index;
        EXPECT_EQ(b, c.b) << c.index;
    }
}

TEST(Plane, ChangedLevelsTakeEffectAtTheNextReset) {
    HeadlessMachine m;
    // Must be declared before the first change to a table, since it restores what it finds here.
    Levels keep;
    ResetPalette();
    RedLevels[7] = -4;  // loads the low 8 bits of its two's complement
    GreenLevels[0] = 16;
    BlueLevels[3] = 200;
    int r, g, b;
    Entry(0xE0, r, g, b);
    EXPECT_EQ(r, 252);  // not yet
    ResetPalette();
    // Entry E0h uses red level 7 and green level 0, two of the changed ones; entry 03h below uses
    // blue level 3.
    Entry(0xE0, r, g, b);
    EXPECT_EQ(r, 0xFC);
    EXPECT_EQ(g, 16);
    Entry(0x03, r, g, b);
    EXPECT_EQ(b, 200);
}

TEST(Plane, ResetPaletteRestoresEntriesAndColours) {
    HeadlessMachine m;
    ResetPalette();
    // Overwrites the whole palette, so an entry that the reset skipped would still read 1, 2, 3.
    for (int i = 0; i < 256; ++i) SetPaletteEntry(static_cast<int16_t>(i), 1, 2, 3);
    BackgroundPixel = 0x12;
    ForegroundPixel = 0x34;
    // Leaves the 256-colour mode so that ResetPalette has to enter it again itself.
    LeaveColourMode();
    EXPECT_FALSE(GraphicsColourMode256());
    EXPECT_EQ(ResetPalette(), 0);
    EXPECT_TRUE(GraphicsColourMode256());
    EXPECT_EQ(BackgroundPixel, 0);
    EXPECT_EQ(ForegroundPixel, 0xFF);
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        Entry(i, r, g, b);
        // The levels are signed 16-bit values but the palette keeps 8 bits, hence the mask. The
        // assertion stops at the first wrong entry, sparing up to 256 similar failures.
        ASSERT_EQ(r, RedLevels[i >> 5] & 0xFF) << i;
        ASSERT_EQ(g, GreenLevels[(i >> 2) & 7] & 0xFF) << i;
        ASSERT_EQ(b, BlueLevels[i & 3] & 0xFF) << i;
    }
}

TEST(Plane, ClearPictureAreaBounds) {
    HeadlessMachine m;
    ResetPalette();
    // Both clearing calls fill with BackgroundPixel. Clearing the plane to 55h first and the area
    // to 0 afterwards makes the area's edges visible.
    BackgroundPixel = 0x55;
    ClearPlane();
    BackgroundPixel = 0;
    ClearPictureArea();
    const uint8_t* p = GraphicsPlaneBytes();
    auto at = [&](int x, int y) { return p[y * 640 + x]; };
    EXPECT_EQ(at(160, 48), 0);
    EXPECT_EQ(at(479, 304), 0);  // row 304 too
    EXPECT_EQ(at(300, 304), 0);
    EXPECT_EQ(at(300, 305), 0x55);
    EXPECT_EQ(at(300, 47), 0x55);
    EXPECT_EQ(at(159, 100), 0x55);
    EXPECT_EQ(at(480, 100), 0x55);
    EXPECT_EQ(at(0, 100), 0x55);
    EXPECT_EQ(at(639, 100), 0x55);
    int cleared = 0;
    for (int i = 0; i < 640 * 400; ++i) cleared += p[i] == 0;
    // Rows 48 to 304 are 257 and columns 160 to 479 are 320. The count catches stray clearing that
    // the sampled points would miss.
    EXPECT_EQ(cleared, 257 * 320);
}

TEST(Plane, OutlineCornersIncluded) {
    HeadlessMachine m;
    ResetPalette();
    ClearPlane();
    // Left, top, right, bottom, value: both corners given belong to the line itself.
    DrawOutline(39, 255, 200, 276, 0xFF);
    const uint8_t* p = GraphicsPlaneBytes();
    auto at = [&](int x, int y) { return p[y * 640 + x]; };
    for (auto [x, y] : {std::pair{39, 255},
                        {200, 255},
                        {39, 276},
                        {200, 276},
                        {120, 255},
                        {120, 276},
                        {39, 265},
                        {200, 265}})
        EXPECT_EQ(at(x, y), 0xFF) << x << "," << y;
    // The inner corners stay 0, so the box is not filled, and so do points just outside, so the
    // lines do not run past the corners.
    for (auto [x, y] :
         {std::pair{40, 256}, {199, 275}, {38, 255}, {201, 276}, {39, 254}, {39, 277}})
        EXPECT_EQ(at(x, y), 0) << x << "," << y;
}
