// The mode table's constants and the divisors that ApplyLineAdjust derives from a line-length
// correction.
#include "sstv/mode_table.h"

#include <gtest/gtest.h>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "support/headless.h"

namespace {
MachineOptions Clock(uint32_t hz) {
    MachineOptions o;
    o.input_clock_hz = hz;
    return o;
}

// Counts of the input clock that one line lasts with the derived divisors.
int32_t LineCounts(int16_t mode) {
    int32_t t = ModeTable[mode].LineTicks;
    return LineRemainder * AlternateDivisor + (t - LineRemainder) * ModeDivisor;
}
}  // namespace

TEST(ModeTable, TickWrapIsAWholeNumberOfLines) {
    const int lines[ModeCount] = {100, 94, 68, 66};
    for (int16_t m = 0; m < ModeCount; ++m) {
        EXPECT_EQ(ModeTable[m].TickWrap % ModeTable[m].LineTicks, 0) << ModeTable[m].ShortName;
        EXPECT_EQ(ModeTable[m].TickWrap / ModeTable[m].LineTicks, lines[m]);
    }
}

TEST(ModeTable, ApplyLineAdjustCases) {
    struct Case {
        uint32_t clock;
        int16_t mode, adjust;
        int16_t mode_divisor, remainder, alternate;
    };
    const Case cases[] = {
        {2457600, Robot36, -1200, 676, 106, 677},  // line = 547 * 674 + 1200 counts
        {2457600, Robot36, 1200, 672, 106, 671},   {2457600, Robot36, 0, 674, 0, 674},
        {2457600, Robot36, 547, 673, 0, 672},  // equal to LineTicks: the alternate is never used
        {2457600, Robot36, -547, 675, 0, 676},     {2457600, Robot36, -1, 674, 1, 675},
        {2457600, Robot36, 1, 674, 1, 673},        {1996800, Robot72, 100, 867, 100, 866},
        {1996800, ScottieS1, -2000, 866, 20, 867}, {2457600, Avt90, 32767, 926, 127, 925},
        {2457600, Avt90, -32768, 994, 128, 995},
    };
    for (const Case& c : cases) {
        HeadlessMachine machine({}, Clock(c.clock));
        ChooseClockProfile();
        LineAdjust[c.mode] = c.adjust;
        SelectMode(c.mode);
        EXPECT_EQ(SpeedDivisor, BaseDivisorOf(c.mode));
        EXPECT_EQ(ModeDivisor, c.mode_divisor) << c.adjust;
        EXPECT_EQ(LineRemainder, c.remainder) << c.adjust;
        EXPECT_EQ(AlternateDivisor, c.alternate) << c.adjust;
        LineAdjust[c.mode] = 0;
        MaskSampleClock();
        RestoreCaptureVectors();
    }
}

TEST(ModeTable, EveryAdjustmentShortensTheLineByItself) {
    for (uint32_t clock : {2457600u, 1996800u}) {
        HeadlessMachine machine({}, Clock(clock));
        ChooseClockProfile();
        for (int16_t m = 0; m < ModeCount; ++m) {
            SelectMode(m);
            const int32_t plain = int32_t{ModeTable[m].LineTicks} * SpeedDivisor;
            for (int a = -5000; a <= 5000; a += 7) {
                LineAdjust[m] = static_cast<int16_t>(a);
                ApplyLineAdjust();
                ASSERT_EQ(LineCounts(m), plain - a) << ModeTable[m].ShortName << " " << a;
                ASSERT_GE(LineRemainder, 0);
                ASSERT_LT(LineRemainder, ModeTable[m].LineTicks);
            }
            LineAdjust[m] = 0;
        }
        MaskSampleClock();
        RestoreCaptureVectors();
    }
}

TEST(ModeTable, SelectModeSetsTheWorkingValues) {
    struct Case {
        int16_t mode, last_line, sync_budget;
        int16_t sync_active_with_switch;
    };
    const Case cases[] = {
        {Robot36, 288, 3, 1},
        {Robot72, 288, 3, 1},
        {Avt90, 288, 0, 0},  // no line sync to lock to
        {ScottieS1, 304, 3, 1},
    };
    HeadlessMachine machine;
    ChooseClockProfile();
    for (const Case& c : cases) {
        for (int16_t sync_switch : {0, 1}) {
            ReceiverState.SyncSwitch = sync_switch;
            SelectMode(c.mode);
            EXPECT_EQ(SstvMode, c.mode);
            EXPECT_EQ(LastLine, c.last_line);
            EXPECT_EQ(SyncBudget, c.sync_budget);
            EXPECT_EQ(SyncActive, sync_switch ? c.sync_active_with_switch : 0);
        }
    }
    ReceiverState.SyncSwitch = 0;
    MaskSampleClock();
    RestoreCaptureVectors();
}

// The default adjustments of the standard profile make every line its standard period on both
// timer clocks, to within a part per million.
TEST(ModeTable, StandardAdjustmentsGiveTheStandardPeriods) {
    const double period_s[ModeCount] = {0.150, 0.300, 0.375, 0.42822};
    for (int16_t type : {0, 1}) {
        const ClockProfileRecord& clock = ClockProfileOfType(type);
        for (int m = 0; m < ModeCount; ++m) {
            double counts =
                static_cast<double>(ModeTable[m].LineTicks) * clock.BaseDivisor[m] - clock.StandardLineAdjust[m];
            EXPECT_NEAR(counts / clock.InputClockHz / period_s[m], 1.0, 1e-6)
                << ModeTable[m].ShortName << " at " << clock.InputClockHz << " Hz";
        }
    }
}
