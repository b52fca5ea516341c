// The console driver: what the system writes to standard output, sequence by sequence, as it
// lands in the text screen's cells.
#include "display/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "display/messages.h"
#include "platform/dos.h"
#include "platform/text_screen.h"
#include "support/headless.h"

namespace {
void Write(const std::string& bytes) {
    DosWrite(bytes.data(), bytes.size());
}

struct CursorCase {
    const char* bytes;
    int row, column;  // 1-based, where the cursor ends up
};
}  // namespace

TEST(Console, CursorPlacement) {
    const CursorCase cases[] = {
        {"\x1b[5;10H", 5, 10},
        {"\x1b[H", 1, 1},
        {"\x1b[0;0H", 1, 1},
        {"\x1b[99;99H", 25, 80},
        {"\x1b[7H", 7, 1},
        {"\x1b[;12H", 1, 12},
        {"\x1b[5;10H\x1b[79D", 5, 1},
        {"\x1b[5;80H\x1b[3D", 5, 77},
        {"\x1b[5;10H\x1b[D", 5, 9},
        {"\x1b[5;10H\x1b[2A\x1b[3C", 3, 13},
        {"\x1b[24;1H\x1b[9B", 25, 1},
        {"\x1b[5;10H\x1b[2J", 1, 1},
        {"\x1b[5;10Habc", 5, 13},
        {"\x1b[5;10Habc\r", 5, 1},
        {"\x1b[5;10Habc\n", 6, 1},
        {"\x1b[5;10H\n\r", 6, 1},
        {"\x1b[5;10H\t", 5, 17},
        {"\x1b[5;10H\b\b", 5, 8},
        {"\x1b[5;10H\x1b[s\x1b[1;1H\x1b[u", 5, 10},
        {"\x1b[5;80Hx\x1b[79D", 5, 1},  // writing at column 80 leaves the cursor there
    };
    for (const auto& c : cases) {
        HeadlessMachine m;
        Write(c.bytes);
        EXPECT_EQ(TextCursorRow() + 1, c.row) << c.bytes;
        EXPECT_EQ(TextCursorColumn() + 1, c.column) << c.bytes;
    }
}

TEST(Console, EraseRowAndScreen) {
    HeadlessMachine m;
    for (int r = 1; r <= 25; ++r) {
        MoveCursor(1, r);
        Write("\x1b[7m" + std::string(80, 'a' + r % 26));
    }
    Write("\x1b[m");
    ClearRow(23);
    EXPECT_EQ(ScreenRow(23), "");
    EXPECT_EQ(CellAt(23, 1).attribute, attr::WhiteNormal);
    EXPECT_EQ(TextCursorRow() + 1, 23);  // erasing leaves the cursor where it was
    EXPECT_EQ(ScreenRow(22), std::string(80, 'a' + 22 % 26));
    EXPECT_EQ(ScreenRow(24), std::string(80, 'a' + 24 % 26));

    Write("\x1b[10;5H\x1b[K");  // from the cursor to the end of the row
    EXPECT_EQ(ScreenRow(10), std::string(4, 'k'));
    Write("\x1b[11;5H\x1b[1K");  // from the start of the row to the cursor
    EXPECT_EQ(ScreenRow(11), std::string(5, ' ') + std::string(75, 'l'));

    ClearScreen();
    EXPECT_EQ(TextScreenUtf8(), std::string(25, '\n'));
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(CellAt(r, c).attribute, attr::WhiteNormal);
}

TEST(Console, Attributes) {
    struct Case {
        const char* sequence;
        uint8_t attribute;
    };
    const Case cases[] = {
        {"", attr::WhiteNormal},
        {"\x1b[m", 0xE1},
        {"\x1b[7;31m", 0x45},  // red, reverse
        {"\x1b[7;32m", 0x85},
        {"\x1b[32;7m", 0x85},
        {"\x1b[7;36m", 0xA5},
        {"\x1b[7;35m", 0x65},
        {"\x1b[7;33m", 0xC5},
        {"\x1b[37;7m", 0xE5},
        {"\x1b[5m", 0xE3},       // blink
        {"\x1b[5;7;36m", 0xA7},  // blink, reverse, cyan
        {"\x1b[7;5;33m", 0xC7},
        {"\x1b[43m", 0xC5},  // yellow in reverse
        {"\x1b[46m", 0xA5},  // cyan in reverse
        {"\x1b[7;31m\x1b[m", 0xE1},
        {"\x1b[7;31m\x1b[0m", 0xE1},
        {"\x1b[7;31m\x1b[36m", 0xA5},  // a colour keeps the reverse
        {"\x1b[5;7;36m\x1b[m\x1b[35m", 0x61},
        {"\x1b[99;7m", 0xE5},  // unknown codes are skipped
    };
    for (const auto& c : cases) {
        HeadlessMachine m;
        Write(std::string(c.sequence) + "X");
        EXPECT_EQ(CellAt(1, 1).code, 'X') << c.sequence;
        EXPECT_EQ(CellAt(1, 1).attribute, c.attribute) << c.sequence;
    }
}

TEST(Console, CursorAndFunctionKeyRowSwitches) {
    HeadlessMachine m;
    EXPECT_TRUE(TextCursorShown());
    EXPECT_TRUE(FunctionKeyRowShown());
    Write("\x1b[>5h\x1b[>1h");
    EXPECT_FALSE(TextCursorShown());
    EXPECT_FALSE(FunctionKeyRowShown());
    Write("\x1b[>5l");
    EXPECT_TRUE(TextCursorShown());
    EXPECT_FALSE(FunctionKeyRowShown());
    Write("\x1b[>1l");
    EXPECT_TRUE(FunctionKeyRowShown());
    EXPECT_EQ(TextScreenUtf8(), std::string(25, '\n'));  // switches write nothing
}

TEST(Console, KatakanaAndDoubleByteCells) {
    HeadlessMachine m;
    Write(Sjis("ｴﾗｰ3 記録"));
    EXPECT_EQ(CellAt(1, 1).code, 0xB4);  // ｴ, one cell each
    EXPECT_EQ(CellAt(1, 2).code, 0xD7);
    EXPECT_EQ(CellAt(1, 3).code, 0xB0);
    EXPECT_EQ(CellAt(1, 4).code, '3');
    // 記 is JIS 352Dh: first byte − 20h low, second byte high, bit 7 on the right half.
    EXPECT_EQ(CellAt(1, 6).code, 0x2D15);
    EXPECT_EQ(CellAt(1, 7).code, 0x2D95);
    EXPECT_EQ(TextCursorColumn() + 1, 10);
    EXPECT_EQ(ScreenRow(1), "ｴﾗｰ3 記録");
}

TEST(Console, MessageTextsRoundTrip) {
    for (int n = 0; n < MessageCount; ++n) {
        HeadlessMachine m;
        MoveCursor(1, 23);
        PrintRaw(MessageText(static_cast<int16_t>(n)));
        std::string shown = ScreenRow(23);
        EXPECT_FALSE(shown.empty()) << n;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << n;
        EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << n;  // nothing undecodable
    }
    HeadlessMachine m;
    PrintRaw(MessageText(7));
    EXPECT_EQ(ScreenRow(1), "現在の画面の記録FILEを消去しますがよろしいですか？ Yes:Y  No:その他");
}

TEST(Console, BoxCodesOfThePictureFrame) {
    HeadlessMachine m;
    MoveCursor(19, 3);
    PrintRaw(FrameTopLine());
    MoveCursor(19, 4);
    PrintRaw(FrameSideLine());
    MoveCursor(19, 5);
    PrintRaw(FrameBottomLine());
    // 86B1h is JIS 2C33h: cells 330Ch and 338Ch.
    EXPECT_EQ(CellAt(3, 19).code, 0x330C);
    EXPECT_EQ(CellAt(3, 20).code, 0x338C);
    EXPECT_EQ(CellAt(3, 21).code, 0x250C);  // 86A3h, JIS 2C25h
    EXPECT_EQ(CellAt(3, 62).code, 0x378C);  // right half of 86B5h
    EXPECT_EQ(CellAt(3, 63).code, 0x20);
    EXPECT_EQ(CellAt(4, 19).code, 0x270C);  // 86A5h
    EXPECT_EQ(CellAt(4, 61).code, 0x270C);
    std::string h;
    for (int i = 0; i < 20; ++i) h += "─";
    EXPECT_EQ(ScreenRow(3), std::string(18, ' ') + "┌" + h + "┐");
    EXPECT_EQ(ScreenRow(4), std::string(18, ' ') + "│" + std::string(40, ' ') + "│");
    EXPECT_EQ(ScreenRow(5), std::string(18, ' ') + "└" + h + "┘");
}

TEST(Console, WrapAndScroll) {
    HeadlessMachine m;
    Write("\x1b[1;1Htop");
    // A full row 25 does not scroll: the wrap waits for the next character.
    Write("\x1b[25;1H" + std::string(80, 'z'));
    EXPECT_EQ(ScreenRow(1), "top");
    EXPECT_EQ(ScreenRow(25), std::string(80, 'z'));
    EXPECT_EQ(TextCursorColumn() + 1, 80);
    Write("!");  // now it wraps, scrolling the screen up by one row
    EXPECT_EQ(ScreenRow(1), "");
    EXPECT_EQ(ScreenRow(24), std::string(80, 'z'));
    EXPECT_EQ(ScreenRow(25), "!");

    // A double-byte character that would straddle column 80 goes whole to the next row.
    Write("\x1b[10;80H");
    Write(Sjis("記"));
    EXPECT_EQ(CellAt(10, 80).code, 0x20);
    EXPECT_EQ(CellAt(11, 1).code, 0x2D15);
    EXPECT_EQ(CellAt(11, 2).code, 0x2D95);

    // A line feed on row 25 scrolls.
    Write("\x1b[2;1Hsecond\x1b[25;1Hlast\n");
    EXPECT_EQ(ScreenRow(1), "second");
    EXPECT_EQ(ScreenRow(24), "last");
    EXPECT_EQ(ScreenRow(25), "");
    EXPECT_EQ(TextCursorRow() + 1, 25);
}

TEST(Console, UnknownAndBrokenInputIsHarmless) {
    struct Case {
        const char* bytes;
        const char* row1;
    };
    const Case cases[] = {
        {"\x1b[12;3xA", "A"},  // unknown final byte
        {"\x1b[?25hA", "A"},   // other terminals' private modes
        {"\x1b[>3hA", "A"},
        {"\x1b"
         "7A",
         "A"},  // ESC and one byte
        {"\x1b\x1b[mA", "A"},
        {"\x88 A", " A"},    // a lead byte without its second byte
        {"\x1b[5\rA", "A"},  // a control code breaks a sequence off
        {"\x01\x02\x07\x7f"
         "A",
         "A"},  // other control codes
        {"\xF0\x40"
         "A",
         "??A"},  // outside JIS X 0208
        {"\x1b[99999999999999999999;99999999999999999999HA", ""},
    };
    for (const auto& c : cases) {
        HeadlessMachine m;
        Write(c.bytes);
        EXPECT_EQ(ScreenRow(1), c.row1) << c.bytes;
    }
    // Sequences split across writes still work.
    HeadlessMachine m;
    Write("\x1b[");
    Write("5;");
    Write("10H");
    Write("\x8B");
    Write("\x4C");
    EXPECT_EQ(ScreenRow(5), std::string(9, ' ') + "記");
}

TEST(Console, RandomBytesStayOnTheScreen) {
    HeadlessMachine m;
    std::mt19937 rng(7);
    // Bytes weighted towards the ones that mean something: ESC, '[', digits, ';', lead bytes.
    const std::string alphabet =
        "\x1b\x1b[[[;;0123456789>?HJKmDhlABCsu\r\n\t\b\x81\x86\xA3\xE0\xFC ";
    std::string chunk;
    for (int round = 0; round < 2000; ++round) {
        chunk.clear();
        int n = static_cast<int>(rng() % 64);
        for (int i = 0; i < n; ++i)
            chunk += rng() % 3 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
        Write(chunk);
        ASSERT_GE(TextCursorRow(), 0);
        ASSERT_LT(TextCursorRow(), TextRows);
        ASSERT_GE(TextCursorColumn(), 0);
        ASSERT_LT(TextCursorColumn(), TextColumns);
    }
    std::string all = TextScreenUtf8();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
}
