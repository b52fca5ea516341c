// Text writing: the Shift-JIS conversion, the glyph forms and their boxes, the cursor block, the
// station label, and the text mode driven by keys (grid movement, colours, double-byte input,
// millisecond ticks).
#include "compose/text_writing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compose/station_label.h"
#include "compose_support.h"
#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "platform/bios.h"
#include "platform/host/font.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"

namespace {
#define NEED_FONT() \
    if (FontFilePath().empty()) GTEST_SKIP() << "no font installed"

constexpr uint8_t Grey = 0x92;  // a plane colour none of the drawings use

void PaintPlane(uint8_t v) {
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x) WritePixel(x, y, v);
}

struct Bounds {
    int left = 640, top = 400, right = -1, bottom = -1;
    int count = 0;
};
// Where the plane differs from `background`, and what value the pixels found there have.
Bounds Changed(uint8_t background, std::vector<uint8_t>* values = nullptr) {
    Bounds b;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t v = PixelAt(x, y);
            if (v == background) continue;
            ++b.count;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
            if (values && std::find(values->begin(), values->end(), v) == values->end())
                values->push_back(v);
        }
    return b;
}

class TextModeTest : public ComposeTest {
  protected:
    // The station as the main loop leaves it: standard palette, a mode's sample clock running.
    void Begin(const std::vector<ScriptedKey>& keys) {
        Start(keys);
        ChooseClockProfile();
        ResetPalette();
        SelectMode(Robot72);
        StartSampleClock(static_cast<uint16_t>(ModeDivisor));
        ReceiverState = ReceiverStateRecord{};
        PaintPlane(Grey);
    }
};
}  // namespace

TEST(ShiftJis, ToJis) {
    struct Case {
        uint16_t sjis, jis;
    } cases[] = {{0x889F, 0x3021}, {0x8140, 0x2121}, {0xE040, 0x5F21}, {0x9FFC, 0x5E7E},
                 {0x8180, 0x2160}, {0x817E, 0x215F}, {0x80B1, 0x80B1}, {0x0041, 0x0041}};
    for (const Case& c : cases) EXPECT_EQ(ShiftJisToJis(c.sjis), c.jis) << std::hex << c.sjis;
}

TEST_F(TextModeTest, FontPatternOfADoubleByteCodeIsItsJisPattern) {
    NEED_FONT();
    Begin({});
    uint8_t via_sjis[34] = {}, via_jis[34] = {};
    ReadFontPattern(0x889F, via_sjis);  // 亜
    BiosFontRead(0x3021, via_jis);
    EXPECT_EQ(std::memcmp(via_sjis, via_jis, sizeof via_jis), 0);
    int dots = 0;
    for (int i = 2; i < 34; ++i) dots += __builtin_popcount(via_sjis[i]);
    EXPECT_GT(dots, 20);
}

TEST_F(TextModeTest, GlyphFormsStayInTheirCells) {
    NEED_FONT();
    Begin({});
    // Scale 2 at the first cell: glyph x 165-180, y 62-93 over the box x 164-181, y 63-94.
    DrawGlyph(165, 62, 'W', 2, 6, 1);
    std::vector<uint8_t> values;
    Bounds b = Changed(Grey, &values);
    EXPECT_EQ(b.left, 164);
    EXPECT_EQ(b.right, 181);
    EXPECT_GE(b.top, 62);  // 62 when the font's top row has a dot, else the box's 63
    EXPECT_LE(b.top, 63);
    EXPECT_EQ(b.bottom, 94);
    for (int x = 164; x <= 181; ++x) EXPECT_NE(PixelAt(x, 94), Grey) << x;  // the box is whole
    EXPECT_EQ(PixelAt(164, 62), Grey);  // the box starts a row below the glyph
    EXPECT_EQ(values.size(), 2u);       // yellow on blue
    for (uint8_t v : values) EXPECT_TRUE(v == 0xFC || v == 0x03) << int(v);

    // No background (8): only the glyph, in its own 16 x 32 pixels.
    PaintPlane(Grey);
    DrawGlyph(165, 62, 'W', 2, 7, NoBackground);
    values.clear();
    b = Changed(Grey, &values);
    EXPECT_GE(b.left, 165);
    EXPECT_LE(b.right, 180);
    EXPECT_GE(b.top, 62);
    EXPECT_LE(b.bottom, 93);
    EXPECT_EQ(values, std::vector<uint8_t>{0xFF});

    // The small form: at most 7 columns (8 with the doubled pixel) and 13 rows, no background.
    PaintPlane(Grey);
    DrawGlyph(162, 48, 'W', 0, 5, 5);
    values.clear();
    b = Changed(Grey, &values);
    EXPECT_GE(b.left, 162);
    EXPECT_LE(b.right, 162 + 7);
    EXPECT_GE(b.top, 48);
    EXPECT_LE(b.bottom, 48 + 12);
    EXPECT_EQ(values, std::vector<uint8_t>{0x1F});

    // Codes of 100h and more draw nothing; a space draws only its box.
    PaintPlane(Grey);
    DrawGlyph(165, 62, 0x100, 2, 6, 1);
    EXPECT_EQ(Changed(Grey).count, 0);
    DrawGlyph(165, 62, 0x20, 2, 6, 1);
    b = Changed(Grey, &(values = {}));
    EXPECT_EQ(b.count, 18 * 32);
    EXPECT_EQ(values, std::vector<uint8_t>{0x03});
}

TEST_F(TextModeTest, CursorBlockAndItsRing) {
    Begin({});
    SavedPixel saved[17 * 33];
    SavePixelBlock(165, 62, 181, 94, saved);
    DrawTextCursor(165, 62, 181, 94, 6, 1);
    for (int y = 62; y <= 94; ++y)
        for (int x = 165; x <= 181; ++x) {
            bool inner = x >= 169 && x <= 177 && y >= 66 && y <= 90;
            EXPECT_EQ(PixelAt(x, y), inner ? 0xFC : 0x03) << x << "," << y;
        }
    RestorePixelBlock(165, 62, 181, 94, saved);
    EXPECT_EQ(Changed(Grey).count, 0);

    // Without a background: a 1-pixel ring in the foreground's colour, the band between kept.
    DrawTextCursor(165, 62, 181, 94, 0, NoBackground);
    for (int y = 62; y <= 94; ++y)
        for (int x = 165; x <= 181; ++x) {
            bool ring = x == 165 || x == 181 || y == 62 || y == 94;
            bool inner = x >= 169 && x <= 177 && y >= 66 && y <= 90;
            uint8_t want = ring ? 0xFF : inner ? 0x00 : Grey;
            EXPECT_EQ(PixelAt(x, y), want) << x << "," << y;
        }
}

TEST_F(TextModeTest, StationLabelIsABoxWithTheCallSign) {
    NEED_FONT();
    Begin({});
    StampStationLabel("JA1ABC");
    std::vector<uint8_t> values;
    Bounds b = Changed(Grey, &values);
    EXPECT_EQ(b.left, 160);
    EXPECT_EQ(b.right, 212);
    EXPECT_EQ(b.top, 48);
    EXPECT_EQ(b.bottom, 60);
    EXPECT_EQ(b.count, 53 * 13);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<uint8_t>{0x00, 0xFF}));  // black on white
    // Each character in its 8-column place.
    for (int i = 0; i < 6; ++i) {
        int dark = 0;
        for (int y = 48; y <= 60; ++y)
            for (int x = 162 + 8 * i; x < 170 + 8 * i; ++x) dark += PixelAt(x, y) == 0x00;
        EXPECT_GT(dark, 5) << i;
    }
    // After a picture whose darkest entry is 25h: colour number 5, cyan 1Fh.
    BackgroundPixel = 0x25;
    StampStationLabel("JA1ABC");
    values.clear();
    Changed(Grey, &values);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<uint8_t>{0x1F, 0xFF}));
}

// A full-colour picture under the text: the cursor blinks on cell 0 and moves on, a character
// goes into cell 1, the label on top. Pixels put back from under the cursor keep their own
// colours; drawn pixels (the character, the label) have none, so they go out as the plane shows
// them, whatever palette a picture brought.
TEST_F(TextModeTest, FullColourPictureKeepsItsColoursUnderTheCursorAndBesideTheText) {
    NEED_FONT();
    Begin(Keys({key::Right, 'W', key::Esc}, 0.6));
    auto own = [](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
                   static_cast<uint8_t>(x + y)};
    };
    for (int16_t y = 40; y < 300; ++y)
        for (int16_t x = 150; x < 490; ++x) PutTrueColour(x, y, own(x, y));
    WriteTextOnPicture();
    StampStationLabel("JA1ABC");
    auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    int lost = 0, drawn_own = 0, drawn = 0;
    for (int16_t y = 40; y < 300; ++y)
        for (int16_t x = 150; x < 490; ++x) {
            bool label = x >= 160 && x <= 212 && y >= 48 && y <= 60;
            if (label || PixelAt(x, y) != Grey) {
                drawn += !label;
                drawn_own += HasTrueColour(x, y);
            } else {
                lost += !same(TrueColourAt(x, y), own(x, y));
            }
        }
    EXPECT_EQ(lost, 0) << "pixels that lost their own colour";
    EXPECT_EQ(drawn_own, 0) << "drawn pixels with a colour of their own";
    EXPECT_EQ(drawn, 18 * 32);  // cell 1's glyph box
}

// Where the next glyph lands after `keys`: the cell whose origin it starts at.
int CellOfGlyph() {
    Bounds b = Changed(Grey);
    for (int i = 0; i <= TextCellLast; ++i)
        if (b.left == TextCellX(static_cast<int16_t>(i)) - 1 &&
            b.top - TextCellY(static_cast<int16_t>(i)) >= 0 &&
            b.top - TextCellY(static_cast<int16_t>(i)) <= 1)
            return i;
    return -1;
}

TEST_F(TextModeTest, GridMovesAsTheKeysSay) {
    NEED_FONT();
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;  // before the marking 'W'
        int cell;
    };
    std::vector<uint32_t> to20(20, key::Right);
    std::vector<uint32_t> to118(6, key::Down);
    to118.insert(to118.end(), 16, key::Right);
    std::vector<uint32_t> typed120(120, ' ');  // spaces advance without drawing
    const Case cases[] = {
        {"first cell", {}, 0},
        {"left at 0 stays", {key::Left}, 0},
        {"up on row 0 stays", {key::Up}, 0},
        {"right twice", {key::Right, key::Right}, 2},
        {"RET on cell 20 goes to 34",
         [&] {
             auto k = to20;
             k.push_back(key::Ret);
             return k;
         }(),
         34},
        {"RET on row 6 stays",
         [&] {
             std::vector<uint32_t> k(6, key::Down);
             k.push_back(key::Right);
             k.push_back(key::Ret);
             return k;
         }(),
         103},
        {"down below the grid stays",
         [&] {
             auto k = to118;
             k.push_back(key::Down);
             return k;
         }(),
         118},
        {"right at 118 stays",
         [&] {
             auto k = to118;
             k.push_back(key::Right);
             return k;
         }(),
         118},
        {"typing past the end stays on 118", typed120, 118},
        {"left from a row start goes to the row above", {key::Down, key::Left}, 16},
        {"a double-byte character moves nothing", {0x88, 0x9F}, 0},
        {"colour keys move nothing", {key::F1, Shifted(key::ShiftF1), key::F2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> keys = c.keys;
        keys.push_back('W');
        keys.push_back(key::Esc);
        Begin(Keys(keys, 0.01));
        // Everything before the marking glyph must leave the plane untouched.
        WriteTextOnPicture();
        EXPECT_EQ(CellOfGlyph(), c.cell);
    }
}

TEST_F(TextModeTest, ColourKeysCycleAndShiftSpacePaintsTheBackground) {
    NEED_FONT();
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        std::vector<uint8_t> colours;  // sorted
    };
    const Case cases[] = {
        {"entry colours: yellow on blue", {'W'}, {0x03, 0xFC}},
        {"SHIFT+f･1 from 7 gives 0", {key::ShiftF1, key::ShiftF1, 'W'}, {0x00, 0x03}},
        {"f･1 below 0 gives 7",
         {key::F1, key::F1, key::F1, key::F1, key::F1, key::F1, key::F1, 'W'},
         {0x03, 0xFF}},
        {"f･2 from 0 gives 8: no box", {key::F2, key::F2, 'W'}, {0xFC}},
        {"SHIFT+f･2 past 8 gives 0",
         {key::ShiftF2, key::ShiftF2, key::ShiftF2, key::ShiftF2, key::ShiftF2, key::ShiftF2,
          key::ShiftF2, key::ShiftF2, 'W'},
         {0x00, 0xFC}},
        {"SHIFT+SPACE paints the box", {Shifted(key::Space)}, {0x03}},
        {"SHIFT+SPACE without a background paints nothing",
         {key::F2, key::F2, Shifted(key::Space)},
         {}},
        {"SPACE alone paints nothing", {key::Space}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> keys = c.keys;
        keys.push_back(key::Esc);
        Begin(Keys(keys, 0.01));
        WriteTextOnPicture();
        std::vector<uint8_t> values;
        Changed(Grey, &values);
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, c.colours);
    }
}

TEST_F(TextModeTest, TicksCountMillisecondsWhileWritingAndTheModeClockComesBack) {
    Begin({{1.0, key::Esc, false}, {2.0, key::F10, false}});
    uint16_t start = TickCount;
    WriteTextOnPicture();
    int ms = static_cast<uint16_t>(TickCount - start);
    EXPECT_NEAR(ms, 1000, 3);
    EXPECT_EQ(ReceiverState.SendRequest, 0);
    EXPECT_EQ(Changed(Grey).count, 0);  // the cursor has gone with the mode
    // Back on the mode's divisor once the mode is left.
    WriteTextOnPicture();  // f･10 at 2.0 s
    EXPECT_EQ(ReceiverState.SendRequest, 1);
    double t0 = MachineTimeSeconds();
    WaitTicksSince(TickCount, 10000);
    double rate = 10000.0 / (MachineTimeSeconds() - t0);
    EXPECT_NEAR(rate, double(ClockProfile.InputClockHz) / ModeDivisor, 1.0);
}
