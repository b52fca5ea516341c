// Placement of samples: the Robot 36 chrominance kind and the colour of full-level pixels.
#include <gtest/gtest.h>

#include "display/plane.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "support/headless.h"
#include "support/profile_scope.h"

TEST(Placement, Robot36SeparatorDecidesTheChromaKind) {
    HeadlessMachine m;
    SstvMode = Robot36;
    struct Case {
        int high, low;
        int16_t kind;
    };
    // 16 separator positions, 367 … 382; a tie gives R-Y.
    for (Case c : {Case{8, 8, 0}, Case{9, 7, 1}, Case{0, 0, 0}, Case{16, 0, 1}, Case{1, 15, 0}}) {
        PlaceSample(10, 48, 0);  // outside every window: the next decision is open
        ChromaKind = static_cast<int16_t>(1 - c.kind);
        HighCount = LowCount = 0;
        int p = 367;
        for (int i = 0; i < c.high; ++i) PlaceSample(static_cast<uint16_t>(p++), 48, 250);
        for (int i = 0; i < c.low; ++i) PlaceSample(static_cast<uint16_t>(p++), 48, 50);
        while (p < 383) PlaceSample(static_cast<uint16_t>(p++), 48, 150);
        PlaceSample(383, 48, 150);
        EXPECT_EQ(ChromaKind, c.kind) << c.high << " high, " << c.low << " low";
        // Decided once: later decision positions keep it.
        HighCount = 5;
        PlaceSample(384, 48, 150);
        EXPECT_EQ(ChromaKind, c.kind);
    }
}

TEST(Placement, FullLevelsClampToTheLargestValues) {
    ProfileScope original(Profile::Original);
    HeadlessMachine m;
    ResetPalette();
    // Robot 72: luminance and both colour differences at 255: red 509 and blue clamp to 255,
    // green (2550 - 1270 - 508) / 10 = 77.
    SstvMode = Robot72;
    PlaceSample(26, 100, 255);
    PlaceSample(27, 100, 255);
    PlaceSample(358, 100, 255);
    PlaceSample(531, 100, 255);
    uint8_t a, b;
    ReadPixel(160, 100, &a);
    ReadPixel(161, 100, &b);
    EXPECT_EQ(a, 0xEB);
    EXPECT_EQ(b, 0xEB);

    // Scottie S1: the pixel appears when its blue sample arrives, from the stored red and green.
    SstvMode = ScottieS1;
    PlaceSample(22 + 5, 101, 255);
    PlaceSample(346 + 5, 101, 0);
    PlaceSample(670 + 5, 101, 128);
    ReadPixel(165, 101, &a);
    EXPECT_EQ(a, 7 * 32 + 0 * 4 + 2);
}

TEST(Placement, PutRgbPixelClampsAndPacks) {
    HeadlessMachine m;
    ProfileScope rule(Profile::Original);
    struct Case {
        int32_t r, g, b;
        uint8_t value;
    };
    for (Case c : {Case{-5, 300, 64, 0x1D}, Case{255, 255, 255, 0xFF}, Case{31, 32, 63, 0x04},
                   Case{100000, -100000, 0, 0xE0}}) {
        PutRgbPixel(200, 60, c.r, c.g, c.b);
        uint8_t v;
        ReadPixel(200, 60, &v);
        EXPECT_EQ(v, c.value) << c.r << " " << c.g << " " << c.b;
    }
}

// On the standard scale a level shows as the nearest palette step: with the default levels
// (0, 36, ... 252 and 0, 85, 170, 255) 35 is step 1, 17 step 0 and 18 a tie that goes down.
TEST(Placement, StandardScaleShowsTheNearestPaletteStep) {
    HeadlessMachine m;
    ProfileScope rule(Profile::Standard);
    ResetPalette();
    struct Case {
        int32_t r, g, b;
        uint8_t value;
    };
    for (Case c :
         {Case{35, 0, 0, 0x20}, Case{17, 18, 42, 0x00}, Case{19, 54, 43, 0x25},
          Case{255, 255, 255, 0xFF}, Case{-5, 300, 128, 0x1E}, Case{235, 200, 213, 0xFB}}) {
        PutRgbPixel(200, 60, c.r, c.g, c.b);
        uint8_t v;
        ReadPixel(200, 60, &v);
        EXPECT_EQ(v, c.value) << c.r << " " << c.g << " " << c.b;
    }
}
