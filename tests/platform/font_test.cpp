// The font patterns: the BIOS font read, the half-width set and the drawn box characters.
#include "platform/host/font.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/bios.h"

namespace {
int Dots(const uint8_t* rows, int n) {
    int d = 0;
    for (int i = 0; i < n; ++i) d += __builtin_popcount(rows[i]);
    return d;
}
#define NEED_FONT() \
    if (FontFilePath().empty()) GTEST_SKIP() << "no font installed"
}  // namespace

TEST(Font, BiosReadOfHalfWidthCharacters) {
    NEED_FONT();
    struct Case {
        uint16_t code;
        bool blank;
    };
    const Case cases[] = {{0x8041, false}, {0x8061, false}, {0x8030, false}, {0x807E, false},
                          {0x80A5, false}, {0x80B1, false}, {0x80DF, false}, {0x8020, true},
                          {0x8000, true},  {0x801F, true},  {0x80A0, true},  {0x80FF, true}};
    for (const auto& c : cases) {
        uint8_t buffer[40];
        std::memset(buffer, 0xEE, sizeof buffer);
        BiosFontRead(c.code, buffer);
        EXPECT_EQ(buffer[0], 0x01) << std::hex << c.code;  // one byte wide
        EXPECT_EQ(buffer[1], 0x02) << std::hex << c.code;  // two units of 8 rows
        EXPECT_EQ(Dots(buffer + 2, 16) == 0, c.blank) << std::hex << c.code;
        EXPECT_EQ(buffer[18], 0xEE) << "wrote past the 18 bytes";
    }
}

TEST(Font, LetterShapesAreTheRightWayRound) {
    NEED_FONT();
    uint8_t l[16], i[16];
    HalfWidthGlyph('L', l);
    HalfWidthGlyph('1', i);
    // "L": the leftmost set column runs the height of the letter, the bottom stroke is wide.
    int bottom = 15;
    while (bottom > 0 && !l[bottom]) --bottom;
    EXPECT_GE(__builtin_popcount(l[bottom]), 4);
    int top = 0;
    while (top < 15 && !l[top]) ++top;
    EXPECT_LE(__builtin_popcount(l[top]), 2);
    EXPECT_GT(l[top] & 0xF0, 0) << "the stem is on the left";
    EXPECT_NE(std::memcmp(l, i, 16), 0);
}

TEST(Font, DoubleByteCharacters) {
    NEED_FONT();
    uint16_t rows[16];
    for (uint16_t jis : {0x3441 /* 漢 */, 0x2352 /* Ｓ */, 0x2422 /* あ */, 0x2121 + 1 /* 、 */}) {
        ASSERT_TRUE(FullWidthGlyph(jis, rows)) << std::hex << jis;
        int dots = 0;
        for (uint16_t r : rows) dots += __builtin_popcount(r);
        EXPECT_GT(dots, 0) << std::hex << jis;
    }
    EXPECT_FALSE(FullWidthGlyph(0x2F21, rows));  // an unassigned row
    EXPECT_FALSE(FullWidthGlyph(0x7F7F, rows));
    EXPECT_FALSE(FullWidthGlyph(0x0041, rows));
    uint8_t buffer[34];
    BiosFontRead(0x3441, buffer);
    EXPECT_EQ(buffer[0], 0x02);
    EXPECT_EQ(buffer[1], 0x02);
    FullWidthGlyph(0x3441, rows);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(buffer[2 + 2 * r], rows[r] >> 8);
        EXPECT_EQ(buffer[3 + 2 * r], rows[r] & 0xFF);
    }
}

TEST(Font, FrameBoxCharactersJoinAcrossCells) {
    uint16_t horizontal[16], vertical[16], upper_left[16], lower_right[16];
    ASSERT_TRUE(FullWidthGlyph(0x2C25, horizontal));   // 86A3h
    ASSERT_TRUE(FullWidthGlyph(0x2C27, vertical));     // 86A5h
    ASSERT_TRUE(FullWidthGlyph(0x2C33, upper_left));   // 86B1h
    ASSERT_TRUE(FullWidthGlyph(0x2C3F, lower_right));  // 86BDh
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(horizontal[r], r == 7 ? 0xFFFF : 0) << r;  // edge to edge
        EXPECT_EQ(vertical[r], 0x0100) << r;                 // top to bottom
    }
    EXPECT_EQ(upper_left[7], 0x01FF);   // to the right edge
    EXPECT_EQ(upper_left[15], 0x0100);  // and down to the bottom edge
    EXPECT_EQ(upper_left[0], 0);
    EXPECT_EQ(lower_right[0], 0x0100);
    EXPECT_EQ(lower_right[7], 0xFF00);
    EXPECT_EQ(lower_right[15], 0);
    uint16_t rows[16];
    EXPECT_TRUE(FullWidthGlyph(0x2821, rows));  // JIS ─ drawn the same way
    EXPECT_EQ(rows[7], 0xFFFF);
}
