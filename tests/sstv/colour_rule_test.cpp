// The standard colour rule: levels on the SSTV scale, the Robot colour differences decoded and
// sent with the BT.601 matrix in studio range, 1900 Hz as no colour; and the original rule still
// chosen by the setting.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock_profile.h"
#include "display/plane.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/transmit.h"
#include "support/headless.h"
#include "support/profile_scope.h"

TEST(StandardColour, LevelsOnTheSstvScale) {
    ProfileScope standard(Profile::Standard);
    struct Case {
        int16_t hz, level;
    };
    // The no-tone and sync classes keep their thresholds; then (f - 1500) x 255 / 800, rounded.
    const Case cases[] = {
        {0, -2},     {1099, -2},  {1100, -1},  {1299, -1},  {1300, 0},   {1500, 0},
        {1501, 0},   {1502, 1},   {1900, 128}, {1901, 128}, {2237, 235}, {2298, 254},
        {2299, 255}, {2300, 255}, {2301, 255}, {9999, 255},
    };
    HeadlessMachine machine;
    for (const Case& c : cases) {
        EdgeCapture.EdgeFlag = 0;
        LastFrequency = c.hz;
        EXPECT_EQ(ReadToneLevel(), c.level) << c.hz;
    }
    // Every level is reached, and none out of order.
    int16_t previous = 0;
    for (int16_t hz = 1500; hz <= 2300; ++hz) {
        int16_t level = StandardLevel(hz);
        EXPECT_GE(level, previous) << hz;
        EXPECT_LE(level - previous, 1) << hz;
        previous = level;
    }
    EXPECT_EQ(previous, 255);
}

TEST(StandardColour, TheSettingChoosesTheLevelScale) {
    HeadlessMachine machine;
    EdgeCapture.EdgeFlag = 0;
    LastFrequency = 1900;
    {
        ProfileScope original(Profile::Original);
        EXPECT_EQ(ReadToneLevel(), 133);
    }
    {
        ProfileScope standard(Profile::Standard);
        EXPECT_EQ(ReadToneLevel(), 128);
    }
}

namespace {
struct RobotCase {
    const char* what;
    int16_t y, v, u;  // levels of the luminance and the R-Y and B-Y colour differences
    uint8_t standard, original;
};

// Studio range: luminance 16 ... 235 becomes 0 ... 255; the colours are what a studio-range
// sender makes of pure red, green and blue.
const RobotCase RobotCases[] = {
    {"black", 16, 128, 128, 0x00, 0x00},
    {"white", 235, 128, 128, 0xFF, 0xFF},
    {"dark grey stays grey", 40, 128, 128, 0x24, 0x24},
    {"light grey stays grey", 220, 128, 128, 0xFF, 0xDB},
    {"red", 81, 240, 90, 0xE0, 0xE0},
    {"green", 145, 34, 54, 0x1C, 0x1C},
    {"blue", 41, 110, 240, 0x03, 0x03},
};

uint8_t PixelAt(int16_t x, int16_t y) {
    uint8_t v;
    ReadPixel(x, y, &v);
    return v;
}
}  // namespace

TEST(StandardColour, RobotColourDifferencesDecodeWithTheMatrix) {
    HeadlessMachine machine;
    ResetPalette();
    for (Profile rule : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(rule);
        for (const RobotCase& c : RobotCases) {
            uint8_t expected = rule == Profile::Standard ? c.standard : c.original;
            // Robot 72: luminance, R-Y, then B-Y writes the pixels.
            SstvMode = Robot72;
            PlaceSample(26, 100, c.y);
            PlaceSample(27, 100, c.y);
            PlaceSample(358, 100, c.v);
            PlaceSample(531, 100, c.u);
            EXPECT_EQ(PixelAt(160, 100), expected) << c.what;
            EXPECT_EQ(PixelAt(161, 100), expected) << c.what;
            // Robot 36: the other kind from the line before, this line's kind written now.
            SstvMode = Robot36;
            ChromaLine(1)[0] = ChromaSample(c.u);
            ChromaKind = 0;
            PlaceSample(43, 101, c.y);
            PlaceSample(44, 101, c.y);
            PlaceSample(386, 101, c.v);
            EXPECT_EQ(PixelAt(160, 101), expected) << c.what << " R36";
            EXPECT_EQ(PixelAt(161, 101), expected) << c.what << " R36";
        }
    }
}

// Luminance, R-Y and B-Y tones in every Robot layout, and the RGB levels of the other modes.
TEST(StandardColour, TransmittedTones) {
    ProfileScope standard(Profile::Standard);
    struct Case {
        const char* what;
        int16_t mode;
        int rgb[3];
        int16_t y;
        std::vector<std::pair<int16_t, int16_t>> tones;  // position, hertz
    };
    const Case cases[] = {
        // Sent in full range: black 1500 Hz, white 2300 Hz; no colour is 1900 Hz.
        {"white R36", Robot36, {255, 255, 255}, 48, {{71, 2300}, {400, 1900}}},
        {"black R36", Robot36, {0, 0, 0}, 49, {{71, 1500}, {400, 1900}}},
        {"grey R72", Robot72, {108, 108, 108}, 48, {{26, 1839}, {358, 1900}, {531, 1900}}},
        // Y 76.2 (1739 Hz), R-Y at its top (2300 Hz), B-Y 84.5 (1765 Hz).
        {"red R72", Robot72, {255, 0, 0}, 48, {{26, 1739}, {358, 2300}, {690, 1765}}},
        // Robot 36 is sent a pixel a tick: its luminance from tick 44, its difference from 387.
        {"red R36 even line", Robot36, {255, 0, 0}, 48, {{44, 1739}, {387, 2300}}},
        {"red R36 odd line", Robot36, {255, 0, 0}, 49, {{44, 1739}, {387, 1765}}},
        {"blue R36 odd line", Robot36, {0, 0, 255}, 49, {{363, 1591}, {546, 2300}}},
        // Levels rounded to the nearest hertz: 128 is 1901.57 Hz.
        {"AVT levels", Avt90, {255, 128, 0}, 100, {{0, 2300}, {320, 1902}, {640, 1500}}},
        // Line 49: its red part carries line 48 (line 48's would carry the ramp line 47).
        {"Scottie levels", ScottieS1, {0, 128, 255}, 49, {{24, 1500}, {347, 1902}, {670, 2300}}},
    };
    HeadlessMachine machine;
    ChooseClockProfile();
    for (const Case& c : cases) {
        PaintPlaneOneColour(c.mode, c.rgb[0], c.rgb[1], c.rgb[2]);
        for (int16_t p = 0; p < ModeTable[c.mode].LineTicks; ++p) {
            int16_t hz = LineToneFor(p, c.y);
            EXPECT_GE(hz, 1100) << c.what << " at " << p;
            EXPECT_LE(hz, 2300) << c.what << " at " << p;
        }
        for (auto [p, hz] : c.tones) EXPECT_EQ(LineToneFor(p, c.y), hz) << c.what << " at " << p;
    }
}

// Every colour of the palette, sent in full range and decoded from the tones with the BT.601
// inverse in full range, comes back to within a level or two (the tones are whole hertz); and
// reception, which decodes studio range, keeps a grey ramp grey and in order.
TEST(StandardColour, PaletteSurvivesTheMatrixBothWays) {
    ProfileScope standard(Profile::Standard);
    HeadlessMachine machine;
    ChooseClockProfile();
    auto level = [](int16_t hz) { return (hz - 1500) * 255.0 / 800.0; };
    for (int index = 0; index < 256; ++index) {
        int rgb[3] = {RedLevels[index >> 5], GreenLevels[(index >> 2) & 7], BlueLevels[index & 3]};
        PaintPlaneOneColour(Robot72, rgb[0], rgb[1], rgb[2]);
        double y = level(LineToneFor(26, 48));
        double v = level(LineToneFor(358, 48)) - 127.5, u = level(LineToneFor(531, 48)) - 127.5;
        double back[3] = {y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::clamp(back[k], 0.0, 255.0), rgb[k], 2.5) << "index " << index;
    }
    int16_t previous = -1;
    for (int grey = 0; grey <= 255; grey += 15) {
        ResetPalette();
        int16_t y = StandardLevel(static_cast<int16_t>(1500 + grey * 800 / 255));
        PlaceSample(26, 100, y);
        PlaceSample(27, 100, y);
        PlaceSample(358, 100, 128);
        PlaceSample(531, 100, 128);
        uint8_t r, g, b;
        ReadPaletteEntry(static_cast<uint8_t>(PixelAt(160, 100)), &g, &r, &b);
        EXPECT_NEAR(r, g, 40) << grey;
        EXPECT_GE(g, previous) << grey;
        previous = g;
    }
}

// Scottie S1 as other stations send it: the red after a line's sync belongs to the green and blue
// of the line before. Sending, the red part of line y carries line y - 1; receiving, the red of
// one period completes the pixels of the period before. The original layout keeps all three
// parts of a line together.
TEST(StandardColour, ScottieRedBelongsToTheLineBeforeItsSync) {
    HeadlessMachine machine;
    ChooseClockProfile();
    ResetPalette();
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x)
            WritePixel(x, y, y == 60 ? 0xE0 : 0x00);  // line 60 red (252)
    SelectMode(ScottieS1);
    for (Profile rule : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(rule);
        bool standard = rule == Profile::Standard;  // 252 is 2290.6 Hz: rounded or cut
        EXPECT_EQ(LineToneFor(100, 60), standard ? 1500 : 2290) << "red part of line 60";
        EXPECT_EQ(LineToneFor(100, 61), standard ? 2291 : 1500) << "red part of line 61";
        EXPECT_EQ(LineToneFor(400, 60), 1500) << "green part of line 60";
    }

    ProfileScope standard(Profile::Standard);
    SstvMode = ScottieS1;
    // Period of row 100: its green and blue wait; period of row 101: its red completes row 100.
    PlaceSample(347, 100, 255);
    PlaceSample(670, 100, 128);
    PlaceSample(24, 101, 255);
    EXPECT_EQ(PixelAt(160, 100), 0xFE);  // red 7, green 7, blue 2
    EXPECT_EQ(PixelAt(160, 101), 0x00);  // not written until its own red arrives
}

// The Robot 72 and Scottie S1 windows are a tick or two shorter than the 320 pixels a line
// carries. On the standard scale they are spread over the whole width: reception writes every
// column and transmission sends the first and the last; the original leaves the last columns
// unwritten and unsent.
TEST(StandardColour, ShortWindowsCoverTheWholeWidth) {
    HeadlessMachine machine;
    ChooseClockProfile();
    for (int16_t mode : {Robot72, ScottieS1}) {
        for (Profile rule : {Profile::Standard, Profile::Original}) {
            ProfileScope scope(rule);
            ResetPalette();
            for (int16_t x = 0; x < 640; ++x) {
                WritePixel(x, 101, 0);
                WritePixel(x, 102, 0);
            }
            SelectMode(mode);
            // Two line periods: Scottie's standard layout completes a row with the next red.
            for (int16_t row : {101, 102})
                for (int16_t p = 0; p < ModeTable[mode].LineTicks; ++p)
                    PlaceSample(static_cast<uint16_t>(p), row, mode == Robot72 ? 235 : 255);
            int16_t row = mode == ScottieS1 && rule == Profile::Standard ? 101 : 102;
            int unwritten = 0;
            for (int16_t x = 160; x < 480; ++x) unwritten += PixelAt(x, row) == 0;
            EXPECT_EQ(unwritten, rule == Profile::Standard ? 0
                                 : mode == Robot72         ? 2
                                                           : 1)
                << ModeTable[mode].ShortName;

            // A picture black but for its first and last columns: white is sent at both ends
            // of the luminance (or green) part.
            PaintPlaneOneColour(mode, 0, 0, 0);
            SetPaletteEntry(2, 255, 255, 255);
            for (int16_t y = 0; y < 400; ++y) {
                WritePixel(160, y, 2);
                WritePixel(479, y, 2);
            }
            // (The standard Robot 72 sends its luminance a pixel a tick, from tick 25.)
            ComponentWindow w = ModeWindows(mode)[mode == Robot72 ? 0 : 1];
            if (rule == Profile::Standard && mode == Robot72) w = {25, 345};
            int16_t white = rule == Profile::Standard && mode == Robot72 ? 2237 : 2300;
            EXPECT_GE(LineToneFor(w.first, 100), white - 1) << ModeTable[mode].ShortName;
            EXPECT_LT(LineToneFor(static_cast<int16_t>(w.first + 1), 100), 1600);
            bool last_sent = LineToneFor(static_cast<int16_t>(w.end - 1), 100) >= white - 1;
            EXPECT_EQ(last_sent, rule == Profile::Standard) << ModeTable[mode].ShortName;
        }
    }
}

// Robot 36 sends one colour difference a line. A row shows at once with the other difference
// from the row above; on the standard scale it is drawn again when the row below arrives, with
// the mean of the rows above and below. The original keeps the first drawing.
TEST(StandardColour, Robot36RowTakesTheMeanOfItsNeighboursDifferences) {
    HeadlessMachine machine;
    ResetPalette();
    auto place_row = [](int16_t y, int16_t kind, int16_t luma, int16_t difference) {
        PlaceSample(43, y, luma);
        PlaceSample(44, y, luma);
        ChromaKind = kind;
        PlaceSample(386, y, difference);
    };
    auto colour = [](int16_t luma, int16_t r_y, int16_t b_y) {
        PutRobotPixel(200, 300, LumaSample(luma), r_y, b_y);
        return PixelAt(200, 300);
    };
    for (Profile rule : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(rule);
        SelectMode(Robot36);
        PrepareReception();
        place_row(99, 1, 120, 128);   // B-Y: no colour
        place_row(100, 0, 120, 200);  // R-Y
        uint8_t first = PixelAt(160, 100);
        EXPECT_EQ(first, colour(120, ChromaSample(200), ChromaSample(128)));
        place_row(101, 1, 120, 250);  // B-Y: strong blue
        uint8_t mean = colour(120, ChromaSample(200), (ChromaSample(128) + ChromaSample(250)) / 2);
        ASSERT_NE(mean, first);
        EXPECT_EQ(PixelAt(160, 100), rule == Profile::Standard ? mean : first);
        EXPECT_EQ(PixelAt(161, 100), PixelAt(160, 100));
        EXPECT_EQ(PixelAt(160, 101), colour(120, ChromaSample(200), ChromaSample(250)));
    }
}
