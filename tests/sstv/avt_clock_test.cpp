// Measuring an AVT 90 sender's line period from the picture's own levels: a picture drawn at the
// standard period is left alone, one off by a part per thousand is measured to within a column
// over its height, and a picture without likeness from line to line is not measured at all.
#include "sstv/avt_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/files.h"
#include "support/headless.h"
#include "support/picture.h"

namespace {
constexpr int Rows = 241, LineTicks = 960;

// The levels a receiver on the standard clock places for `picture` (red, green, blue windows of a
// 960-tick line) from a sender whose ticks last `scale` of the standard, with a little noise.
void Record(const RgbPicture& picture, double scale, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 4);
    AvtClockReset(Rows, LineTicks);
    for (int64_t t = 0; t < int64_t{Rows + 1} * LineTicks; ++t) {
        int64_t sent = static_cast<int64_t>(std::floor(static_cast<double>(t) / scale));
        int k = static_cast<int>(sent / LineTicks), p = static_cast<int>(sent % LineTicks);
        int y = std::min(k, picture.height - 1);
        int colour = p < 319 ? 0 : p < 639 ? 1 : 2;
        int x = std::min(p - (colour == 0 ? 0 : colour == 1 ? 319 : 639), picture.width - 1);
        double level = picture.At(x, y)[colour] + noise(random);
        AvtClockRecord(static_cast<int32_t>(t / LineTicks), static_cast<int32_t>(t % LineTicks),
                       static_cast<int16_t>(std::clamp(std::lround(level), 0L, 255L)));
    }
}
}  // namespace

TEST(AvtClock, MeasuresTheSendersLinePeriodFromThePicture) {
    RgbPicture coffee;
    if (SharedPicture().empty() || !ReadBmpRgb(SharedPicture(), coffee))
        GTEST_SKIP() << "no shared pictures";
    HeadlessMachine m;
    struct Case {
        double scale;
        bool redrawn;
    } cases[] = {{1.0, false}, {1.001, true}, {0.999, true}, {1.0005, true}};
    for (const Case& c : cases) {
        Record(coffee, c.scale, 1);
        double measured = AvtMeasuredLineTicks();
        // Within a column over the picture's height.
        EXPECT_NEAR(measured, LineTicks * c.scale, 1.0 / Rows) << c.scale;
        EXPECT_EQ(AvtStraighten(48), c.redrawn) << c.scale;
    }
}

TEST(AvtClock, APictureWithoutLikenessFromLineToLineIsNotMeasured) {
    HeadlessMachine m;
    RgbPicture dots;
    dots.width = 320;
    dots.height = 240;
    std::mt19937 random(7);
    for (int i = 0; i < 320 * 240 * 3; ++i) dots.rgb.push_back(static_cast<uint8_t>(random()));
    Record(dots, 1.001, 2);
    EXPECT_EQ(AvtMeasuredLineTicks(), 0);
    EXPECT_FALSE(AvtStraighten(48));
}
