// The first lines of a picture whose syncs the line fit follows: the loop begins inside the first
// line's sync (its start went by while the header was read), and that sync's part alone must not
// place the picture's first lines off to the side (PD's 20 ms syncs put them 12 to 24 columns
// off). Within a column and a quarter of the lines below: the first sync's end places it where
// the later syncs' middles place theirs, to about a tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/audio.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
constexpr int Width = 320, Height = 256, BarStart = 150, Dark = 60, Bright = 220;

// Where the green level of row y crosses the middle between dark and bright, in columns from the
// bar's edge (a column's level stands for its middle); 99 where it does not.
double EdgeOffset(const RgbPicture& p, int y) {
    const double middle = (Dark + Bright) / 2.0;
    for (int x = BarStart - 30; x < BarStart + 30; ++x) {
        double a = p.At(x - 1, y)[1], b = p.At(x, y)[1];
        if (a < middle && b >= middle) return x - 0.5 + (middle - a) / (b - a) - BarStart;
    }
    return 99;
}
}  // namespace

class FirstLines : public ::testing::TestWithParam<const char*> {};

TEST_P(FirstLines, LieWhereTheLaterLinesDo) {
    const std::string mode = GetParam();
    RgbPicture source{Width, Height, std::vector<uint8_t>(size_t{Width} * Height * 3, Dark)};
    for (int y = 0; y < Height; ++y)
        for (int x = BarStart; x < BarStart + 16; ++x)
            for (int c = 0; c < 3; ++c)
                source.rgb[(static_cast<size_t>(y) * Width + x) * 3 + c] = Bright;
    std::string dir = TempDir(), out;
    ASSERT_TRUE(WritePngRgb(dir + "/bar.png", source));
    ASSERT_EQ(RunTevano("send " + dir + "/bar.png --mode " + mode + " -o " + dir + "/s.wav", out),
              0)
        << out;
    ASSERT_EQ(RunTevano("receive " + dir + "/s.wav -o " + dir, out), 0) << out;
    RgbPicture p;
    ASSERT_TRUE(ReadPngRgb(dir + "/s_001_" + mode + ".png", p)) << out;
    const double settled = EdgeOffset(p, 200);
    EXPECT_LT(std::fabs(settled), 1.5);
    for (int y : {0, 1, 4, 10, 20, 40}) {
        std::printf("    %s row %d: %+.2f\n", mode.c_str(), y, EdgeOffset(p, y));
        EXPECT_LT(std::fabs(EdgeOffset(p, y) - settled), 1.25) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstLines, ::testing::Values("p50", "p90"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return i.param; });
