// The row-23 dialog, the picture frame and the keyboard operations.
#include "display/messages.h"

#include <gtest/gtest.h>

#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/devices.h"
#include "platform/graphics.h"
#include "support/headless.h"

namespace {
// The length in cells of a UTF-8 text whose characters are all half-width or all full-width
// as this test uses them: ASCII and half-width katakana one cell, the rest two.
int Cells(const std::string& utf8) {
    int cells = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            cells += 1, i += 1;
        } else {
            bool halfwidth_kana = c == 0xEF && static_cast<unsigned char>(utf8[i + 1]) >= 0xBD &&
                                  static_cast<unsigned char>(utf8[i + 1]) <= 0xBE;
            cells += halfwidth_kana ? 1 : 2;
            i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        }
    }
    return cells;
}
}  // namespace

TEST(ShowMessage, ErrorWithPromptWhileItWaits) {
    HeadlessMachine m;  // no key will come: the wait for it ends the run, leaving the screen
    PrintRaw("\x1b[23;1Hold text on row twenty-three");
    EXPECT_THROW(ShowMessage(3, 1), MachineRunEnded);
    const std::string text = "ｴﾗｰ3 ファイルが異常です";
    EXPECT_EQ(ScreenRow(23), text + "  HIT ANY KEY");
    int n = Cells(text);
    for (int c = 1; c <= n + 2; ++c)  // the text and two spaces, reverse red
        EXPECT_EQ(CellAt(23, c).attribute, 0x45) << c;
    for (int c = n + 3; c < n + 3 + 11; ++c)  // HIT ANY KEY, blinking white
        EXPECT_EQ(CellAt(23, c).attribute, 0xE3) << c;
    EXPECT_EQ(CellAt(23, n + 3 + 11).attribute, attr::WhiteNormal);
}

TEST(ShowMessage, QuestionWithoutPrompt) {
    HeadlessMachine m;
    EXPECT_THROW(ShowMessage(6, 0), MachineRunEnded);
    EXPECT_EQ(ScreenRow(23), "終了しますか？ Yes:RET  No:その他");
}

TEST(ShowMessage, KeysTypedAheadAreDroppedAndTheDisplayComesBack) {
    // 'x' is in the buffer before the message; RET comes after it is shown.
    HeadlessMachine m({{0.0, 'x', false}, {0.0, 'n', false}, {1.0, 0x000D, false}});
    ResetPalette();
    SetGraphicsDisplay(0);
    EXPECT_EQ(ShowMessage(6, 0), 0x000D);
    EXPECT_EQ(ScreenRow(23), "");
    EXPECT_TRUE(GraphicsDisplayOn());
    EXPECT_TRUE(KeyboardEmpty());
}

TEST(ShowMessage, AnswersAsKeyCodes) {
    const uint16_t answers[] = {0x000D, 0x0059, 0x0079, 0x001B, 0x6200, 0x8200, 0x3E00};
    for (uint16_t k : answers) {
        HeadlessMachine m({{0.5, k, false}});
        EXPECT_EQ(ShowMessage(7, 0), k);
        EXPECT_EQ(ScreenRow(23), "");
    }
}

TEST(Keyboard, BiosKeysBecomeKeyCodes) {
    HeadlessMachine m;
    struct Case {
        uint16_t bios;  // scan code << 8 | character code
        uint16_t key_code;
    };
    const Case cases[] = {
        {0x1C0D, 0x000D}, {0x001B, 0x001B}, {0x3420, 0x0020}, {0x1011, 0x0011}, {0x1559, 0x0059},
        {0x1579, 0x0079}, {0x6200, 0x6200}, {0x8200, 0x8200}, {0x6B00, 0x6B00}, {0x8B00, 0x8B00},
        {0x3E00, 0x3E00}, {0x3B00, 0x3B00}, {0x00B1, 0x00B1}, {0x0088, 0x0088},
    };
    for (const auto& c : cases) {
        KeyboardPush(c.bios);
        ASSERT_EQ(KeyAvailable(), 1);
        EXPECT_EQ(KeyAvailable(), 1);  // sensing leaves the key in the buffer
        EXPECT_EQ(ReadKey(), c.key_code) << std::hex << c.bios;
        EXPECT_TRUE(KeyboardEmpty());
    }
    KeyboardPush(0x6200);
    KeyboardPush(0x6300);
    FlushKeyboard();
    EXPECT_TRUE(KeyboardEmpty());
    // Sensing an empty buffer with nothing left that could bring a key ends a batch run.
    EXPECT_THROW(KeyAvailable(), MachineRunEnded);
}

TEST(Keyboard, ShiftState) {
    HeadlessMachine m({{0.5, 0x6500, true}, {1.0, 0x6600, false}});
    EXPECT_EQ(ShiftStatus() & 1, 0);
    EXPECT_EQ(ReadKey(), 0x6500);
    EXPECT_EQ(ShiftStatus() & 1, 1);
    EXPECT_EQ(KeyGroupState(0x0E) & 1, 1);
    EXPECT_EQ(KeyGroupState(0x00), 0);
    EXPECT_EQ(ReadKey(), 0x6600);
    EXPECT_EQ(ShiftStatus() & 1, 0);
    EXPECT_EQ(KeyGroupState(0x0E) & 1, 0);
}

TEST(PictureFrame, BottomLineByMode) {
    HeadlessMachine m;
    std::string h;
    for (int i = 0; i < 20; ++i) h += "─";
    const std::string top = std::string(18, ' ') + "┌" + h + "┐";
    const std::string side = std::string(18, ' ') + "│" + std::string(40, ' ') + "│";
    const std::string bottom = std::string(18, ' ') + "└" + h + "┘";
    for (int16_t mode : {3, 0, 1, 2, 3, 1}) {
        DrawPictureFrame(mode);
        int last = mode == 3 ? 20 : 19;
        EXPECT_EQ(ScreenRow(3), top) << mode;
        for (int r = 4; r < last; ++r) EXPECT_EQ(ScreenRow(r), side) << mode << " row " << r;
        EXPECT_EQ(ScreenRow(last), bottom) << mode;
        if (last == 19) {
            EXPECT_EQ(ScreenRow(20), "") << mode;
        }
        EXPECT_EQ(ScreenRow(21), "") << mode;
    }
    // Its blank inside, columns 21 ... 60, lies over graphics columns 160 ... 479.
    EXPECT_EQ(CellAt(4, 20).code & 0xFF00, 0x2700);
    EXPECT_EQ(CellAt(4, 21).code, 0x20);
    EXPECT_EQ(CellAt(4, 60).code, 0x20);
    EXPECT_EQ(CellAt(4, 61).code & 0xFF00, 0x2700);
}
