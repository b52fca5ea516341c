// Narrow scans placed in columns guided by the full-width green.
#include "sstv/half_scans.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr int Width = 320, Half = 160;

// The means of column pairs, as a sender of half-width pixels forms them.
std::vector<int16_t> PairMeans(const std::vector<int16_t>& columns) {
    std::vector<int16_t> half(Half);
    for (int i = 0; i < Half; ++i)
        half[i] = static_cast<int16_t>((columns[2 * i] + columns[2 * i + 1] + 1) / 2);
    return half;
}
}  // namespace

// Where the colour steps with the green, even inside a half-width pixel, it comes back column
// for column; where it differs from the green by a steady amount, by exactly that amount.
TEST(GuidedColumns, AColourThatFollowsTheGreenKeepsItsEdges) {
    for (int edge : {100, 101, 319}) {
        std::vector<int16_t> green(Width), red(Width), out(Width);
        for (int x = 0; x < Width; ++x) {
            green[x] = x < edge ? 30 : 180;
            red[x] = static_cast<int16_t>(green[x] + 40);
        }
        GuidedColumns(PairMeans(red).data(), Half, green.data(), Width, out.data());
        EXPECT_EQ(out, red) << "edge at " << edge;
    }
}

// A colour step of its own, where the green is flat, is spread over no more than the pixels
// either side of it; levels stay within 0 ... 255 however far the difference reaches.
TEST(GuidedColumns, StepsOfTheColourAloneAndTheLimits) {
    std::vector<int16_t> green(Width, 240), blue(Width), out(Width);
    for (int x = 0; x < Width; ++x) blue[x] = x < 160 ? 0 : 255;
    std::vector<int16_t> half = PairMeans(blue);
    for (int i = 0; i < Half; ++i) half[i] = static_cast<int16_t>(half[i] + (i >= 80 ? 30 : 0));
    GuidedColumns(half.data(), Half, green.data(), Width, out.data());
    for (int x = 0; x < Width; ++x) {
        EXPECT_GE(out[x], 0);
        EXPECT_LE(out[x], 255);
        if (x < 158) {
            EXPECT_EQ(out[x], 0) << x;
        } else if (x >= 162) {
            EXPECT_EQ(out[x], 255) << x;
        }
    }
    EXPECT_LT(out[158], out[161]);
}

// A scan with a pixel for every column is its own columns.
TEST(GuidedColumns, AFullScanIsUnchanged) {
    std::vector<int16_t> green(Width), red(Width), out(Width);
    for (int x = 0; x < Width; ++x)
        green[x] = static_cast<int16_t>(x % 200), red[x] = static_cast<int16_t>((x * 7) % 256);
    GuidedColumns(red.data(), Width, green.data(), Width, out.data());
    EXPECT_EQ(out, red);
}
