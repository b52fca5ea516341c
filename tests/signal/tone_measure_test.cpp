// ReadToneFrequency and ReadToneLevel on cycle lengths put straight into EdgeCapture: the 16- and
// 32-bit arithmetic, the classes and clamps, the offset, the skipped zero cycle and the timeout.
#include <gtest/gtest.h>

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "support/headless.h"
#if __has_include("signal/colour_setting.h")
#include "signal/colour_setting.h"
#define HAVE_COLOUR_RULE 1
#endif

namespace {
MachineOptions Clock(uint32_t hz) {
    MachineOptions o;
    o.input_clock_hz = hz;
    return o;
}

// The level cases are those of the (f - 1500) / 3 scale; they hold whenever that rule is chosen.
struct OriginalLevelScale {
#ifdef HAVE_COLOUR_RULE
    OriginalLevelScale() : saved(StationProfile) {
        StationProfile = Profile::Original;
    }
    ~OriginalLevelScale() {
        StationProfile = saved;
    }
    Profile saved;
#endif
};

void Capture(uint16_t cycle_counts) {
    EdgeCapture.LatchedCount = static_cast<uint16_t>(~cycle_counts);
    EdgeCapture.EdgeFlag = 1;
}
}  // namespace

TEST(ToneMeasure, CycleLengthsToFrequencyAndLevel) {
    OriginalLevelScale scale;
    struct Case {
        uint32_t clock;
        uint16_t counts;
        int16_t offset;
        int16_t hz, level;
    };
    const Case cases[] = {
        {1996800, 1664, 0, 1181, -1},  // a 1200 Hz cycle of the real interface
        {1996800, 1331, 0, 1477, 0},   // (1477 - 1500) / 3 = -7, clamped
        {1996800, 868, 0, 2264, 254},
        {2457600, 1068, 0, 2265, 255},
        {2457600, 2048, 0, 1181, -1},
        {2457600, 1889, 0, 1281, -1},
        {2457600, 1889, 20, 1301, 0},  // the offset lifts a sync reading into the picture range
        {2457600, 1889, -200, 1081, -2},
        {2457600, 0x7FFF, 0, 73, -2},      // the longest cycle that still divides
        {2457600, 0x8000, 0, 0, -2},       // widened with its sign: the quotient is 0
        {2457600, 0xFFFE, 1300, 1300, 0},  // ... and only the offset is left
        {2457600, 1, 0, static_cast<int16_t>(2420000 & 0xFFFF), -2},  // low 16 bits of the quotient
    };
    for (const Case& c : cases) {
        HeadlessMachine machine({}, Clock(c.clock));
        ChooseClockProfile();
        FrequencyOffset = c.offset;
        Capture(c.counts);
        EXPECT_EQ(ReadToneFrequency(0), c.hz) << c.counts << " at " << c.clock;
        EXPECT_EQ(EdgeCapture.EdgeFlag, 0);
        EXPECT_EQ(LastFrequency, c.hz);
        Capture(c.counts);
        EXPECT_EQ(ReadToneLevel(), c.level) << c.counts << " at " << c.clock;
        FrequencyOffset = 0;
    }
}

TEST(ToneMeasure, LevelClassesAtTheirBoundaries) {
    OriginalLevelScale scale;
    struct Case {
        int16_t hz, level;
    };
    const Case cases[] = {
        {-5, -2},  {0, -2},     {1099, -2},  {1100, -1},  {1299, -1},
        {1300, 0}, {1497, 0},   {1499, 0},   {1500, 0},   {1502, 0},
        {1503, 1}, {2264, 254}, {2265, 255}, {2268, 255}, {9999, 255},
    };
    HeadlessMachine machine;
    for (const Case& c : cases) {
        EdgeCapture.EdgeFlag = 0;
        LastFrequency = c.hz;  // no fresh edge: the last result is classified
        EXPECT_EQ(ReadToneLevel(), c.level) << c.hz;
    }
}

TEST(ToneMeasure, WithoutAnEdge) {
    HeadlessMachine machine;
    ChooseClockProfile();  // the profile of this machine's clock, not a test's before
    StartSampleClock(2458);
    EdgeCapture.EdgeFlag = 0;
    LastFrequency = 1234;
    // Not waiting: the last result at once, and no time passes.
    int64_t t = MachineTimeCounts();
    EXPECT_EQ(ReadToneFrequency(0), 1234);
    EXPECT_EQ(MachineTimeCounts(), t);
    // Waiting: 0 once more than 10 ticks have passed.
    uint16_t start = TickCount;
    EXPECT_EQ(ReadToneFrequency(1), 0);
    EXPECT_EQ(static_cast<uint16_t>(TickCount - start), 11);
    EXPECT_EQ(LastFrequency, 1234);
    // A stale measurement is still a measurement, however old.
    Capture(2048);
    for (int i = 0; i < 100; ++i) MachineYield();
    EXPECT_EQ(ReadToneFrequency(1), 1181);
    MaskSampleClock();
    RestoreCaptureVectors();
}

TEST(ToneMeasure, ZeroLengthCycleIsSkipped) {
    HeadlessMachine machine;
    StartSampleClock(2458);
    LastFrequency = 1500;
    Capture(0);  // LatchedCount FFFFh
    EXPECT_EQ(ReadToneFrequency(0), 1500);
    EXPECT_EQ(EdgeCapture.EdgeFlag, 0);
    Capture(0);
    uint16_t start = TickCount;
    EXPECT_EQ(ReadToneFrequency(1), 0);  // went on waiting, then timed out
    EXPECT_EQ(static_cast<uint16_t>(TickCount - start), 11);
    EXPECT_EQ(LastFrequency, 1500);
    MaskSampleClock();
    RestoreCaptureVectors();
}
