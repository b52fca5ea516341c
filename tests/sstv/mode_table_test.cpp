// The mode table's constants and the divisors that ApplyLineAdjust derives from a line-length
// correction.
#include "sstv/mode_table.h"

#include <gtest/gtest.h>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/start_detect.h"
#include "sstv/vis.h"
#include "support/headless.h"
#include "support/profile_scope.h"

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
    const int lines[OriginalModeCount] = {100, 94, 68, 66};
    for (int16_t m = 0; m < ModeCount; ++m) {
        const ModeRow& row = ModeTable[m];
        EXPECT_EQ(row.TickWrap % row.LineTicks, 0) << row.ShortName;
        if (m < OriginalModeCount)
            EXPECT_EQ(row.TickWrap / row.LineTicks, lines[m]);
        else  // the most that fit 16 bits
            EXPECT_GT(row.TickWrap + row.LineTicks, 65535) << row.ShortName;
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
// timer clocks, to the nearest count of the clock.
TEST(ModeTable, StandardAdjustmentsGiveTheStandardPeriods) {
    const double period_s[ModeCount] = {
        0.150,    0.300,    0.375,        0.42822,      0.100,     0.200,    0.067,
        0.100,    0.100,    0.277692,     1.0503,       0.446446,  0.226798, 0.446446,
        0.226798, 0.120192, 0.2403846154, 0.4755300178, 0.7110225, 0.38816,  0.70304,
        0.50848,  0.75424,  0.804416,     1.0,          0.93728,   0.409375, 0.6140625,
        0.81875,  0.570,    0.902,        1.090,        1.370,     0.2863,   0.3523,
        0.4503,   0.5483,   0.6843,       0.3633,       0.4833,    0.5653,   0.6453};
    for (int16_t type : {0, 1}) {
        const ClockProfileRecord& clock = ClockProfileOfType(type);
        for (int16_t m = 0; m < ModeCount; ++m) {
            double counts = static_cast<double>(ModeTable[m].LineTicks) * BaseDivisorOn(m, clock) -
                            StandardLineAdjustOf(m, clock);
            // To the nearest count: a part per million of the longer lines, a few of the
            // shortest (Robot 8 B/W's 67 ms).
            EXPECT_NEAR(counts, period_s[m] * clock.InputClockHz, 0.5)
                << ModeTable[m].ShortName << " at " << clock.InputClockHz << " Hz";
            // The clock record's own values for the station's four modes.
            if (m < OriginalModeCount) {
                EXPECT_EQ(BaseDivisorOn(m, clock), clock.BaseDivisor[m]);
                EXPECT_EQ(StandardLineAdjustOf(m, clock), clock.StandardLineAdjust[m]);
            }
        }
    }
}

// The other modes' lines as published: the scans of equal length, near 320 ticks, in order and
// inside the line, after the sync; the VIS codes the published numbers with even parity.
TEST(ModeTable, OtherModesLinesAsPublished) {
    struct Case {
        int16_t mode;
        int vis;
        uint8_t code;
        double sync_ms, first_scan_ms, scan_ms;
    };
    const Case cases[] = {
        {Scottie2, 56, 0x1D, 9.0, 10.5, 88.064},
        {ScottieDx, 76, 0x33, 9.0, 10.5, 345.6},
        {Martin1, 44, 0x35, 4.862, 5.434, 146.432},
        {Martin2, 40, 0x14, 4.862, 5.434, 73.216},
        {WraaseSc2180, 55, 0xED, 5.5225, 6.0225, 235.0},
        {Pd50, 93, 0xBB, 20.0, 22.08, 91.52},
        {Pd90, 99, 0xC6, 20.0, 22.08, 170.24},
        {Pd120, 95, 0xFA, 20.0, 22.08, 121.6},
        {Pd180, 96, 0x06, 20.0, 22.08, 183.04},
        {Pd160, 98, 0x47, 20.0, 22.08, 195.584},
        {Pd240, 97, 0x87, 20.0, 22.08, 244.48},
        {Pd290, 94, 0x7B, 20.0, 22.08, 228.8},
        // Pasokon: 25 units of sync, 5 of porch, scans of 640 (units of 1/4800, 1/3200, 1/2400 s).
        {PasokonP3, 113, 0x8E, 5.2083, 6.25, 133.333},
        {PasokonP5, 114, 0x4E, 7.8125, 9.375, 200.0},
        {PasokonP7, 115, 0xCF, 10.4167, 12.5, 266.667},
    };
    for (const Case& c : cases) {
        const ModeRow& row = ModeTable[c.mode];
        double tick_ms = row.PeriodNs * 1e-6 / row.LineTicks;
        EXPECT_EQ(row.VisCodeByte, c.code) << row.Name;
        EXPECT_EQ(VisCodeByteOf(c.vis), c.code) << row.Name;
        EXPECT_NEAR(row.SyncTicks * tick_ms, c.sync_ms, tick_ms / 2) << row.Name;
        EXPECT_NEAR(row.Windows[0].first * tick_ms, c.first_scan_ms, tick_ms / 2) << row.Name;
        int scans = row.Layout == ColourLayout::PdPair ? 4 : 3;
        for (int k = 0; k < scans; ++k) {
            EXPECT_EQ(row.Windows[k].Length(), row.Width) << row.Name << " scan " << k;
            EXPECT_NEAR(row.Windows[k].Length() * tick_ms, c.scan_ms, tick_ms) << row.Name;
            if (k > 0) {
                EXPECT_GE(row.Windows[k].first, row.Windows[k - 1].end) << row.Name << " " << k;
            }
        }
        EXPECT_LE(row.Windows[scans - 1].end, row.LineTicks) << row.Name;
        const int lines = row.Width == 320   ? 256
                          : row.Width == 512 ? 400
                          : row.Width == 640 ? 496
                                             : 616;
        EXPECT_EQ(row.LineCount, lines) << row.Name;
        EXPECT_EQ(row.RowsPerPeriod, row.Layout == ColourLayout::PdPair ? 2 : 1);
    }
    // The originals' codes come out of the same rule.
    for (int16_t m = 0; m < OriginalModeCount; ++m)
        EXPECT_EQ(VisCodeByteOf(VisNumber(ModeTable[m].VisCodeByte)), ModeTable[m].VisCodeByte);
}

// The original profile knows only the station's four modes, by name and by VIS code.
TEST(ModeTable, OriginalProfileKnowsTheFourModes) {
    {
        ProfileScope original(Profile::Original);
        EXPECT_EQ(ModesOfProfile(), OriginalModeCount);
        EXPECT_EQ(ModeOfShortName("sct"), ScottieS1);
        EXPECT_EQ(ModeOfShortName("m1"), -1);
        EXPECT_EQ(ModeOfVisCode(ModeTable[Martin1].VisCodeByte), -1);
        EXPECT_STREQ(ModeNamesText(), "r36, r72, avt or sct");
    }
    ProfileScope standard(Profile::Standard);
    EXPECT_EQ(ModeOfShortName("M1"), Martin1);
    EXPECT_EQ(ModeOfShortName("p90"), Pd90);
    EXPECT_EQ(ModeOfVisCode(ModeTable[Pd50].VisCodeByte), Pd50);
    EXPECT_EQ(ModeOfShortName("R12BW"), Robot12Bw);
    EXPECT_EQ(ModeOfVisCode(0x00), Robot12);    // Robot 12's VIS code is 0
    EXPECT_EQ(ModeOfVisCode(0x61), Robot12Bw);  // 6 with odd parity
    EXPECT_EQ(ModeOfVisCode(0x60), -1);
    EXPECT_STREQ(
        ModeNamesText(),
        "r36, r72, avt, sct, r12, r24, r8bw, r12bw, r24bw, s2, sdx, m1, m2, m3, m4, w30, "
        "w60, w120, w180, p50, p90, p120, p180, p160, p240, p290, p3, p5, p7, mp73, mp115, mp140, "
        "mp175, mr73, mr90, mr115, mr140, mr175, ml180, ml240, ml280 or ml320");
}

// MP, MR and ML as published: the extended header's code (0x23, then the mode's byte, both of
// odd parity) and the line: 9 ms sync, 1 ms porch, then MP's four scans of a row pair (PD's
// layout) or MR and ML's luminance and the two colour differences of half its length, each
// scan 0.1 ms after the one before.
TEST(ModeTable, ExtendedHeaderModesAsPublished) {
    struct Case {
        int16_t mode;
        int number;
        const char* label;
        int width, lines;
        double scan_ms;  // MP's every scan, MR and ML's luminance
    };
    const Case cases[] = {
        {Mp73, 0x2523, "2523h", 320, 256, 140},    {Mp115, 0x2923, "2923h", 320, 256, 223},
        {Mp140, 0x2A23, "2A23h", 320, 256, 270},   {Mp175, 0x2C23, "2C23h", 320, 256, 340},
        {Mr73, 0x4523, "4523h", 320, 256, 138},    {Mr90, 0x4623, "4623h", 320, 256, 171},
        {Mr115, 0x4923, "4923h", 320, 256, 220},   {Mr140, 0x4A23, "4A23h", 320, 256, 269},
        {Mr175, 0x4C23, "4C23h", 320, 256, 337},   {Ml180, 0x8523, "8523h", 640, 496, 176.5},
        {Ml240, 0x8623, "8623h", 640, 496, 236.5}, {Ml280, 0x8923, "8923h", 640, 496, 277.5},
        {Ml320, 0x8A23, "8A23h", 640, 496, 317.5},
    };
    ProfileScope standard(Profile::Standard);
    for (const Case& c : cases) {
        const ModeRow& row = ModeTable[c.mode];
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(IsExtendedVisCode(row.VisCodeByte));
        EXPECT_EQ(row.VisCodeByte >> 8, 0xC4);  // 0x23 sent least significant bit first
        EXPECT_EQ(__builtin_popcount(row.VisCodeByte & 0xFF) % 2, 1);
        EXPECT_EQ(VisNumber(row.VisCodeByte), c.number);
        EXPECT_STREQ(VisLabelOf(row.VisCodeByte).text, c.label);
        EXPECT_EQ(ModeOfVisCode(row.VisCodeByte), c.mode);
        EXPECT_EQ(row.Width, c.width);
        EXPECT_EQ(row.LineCount, c.lines);
        const bool pair = row.Layout == ColourLayout::PdPair;
        EXPECT_EQ(pair ? ColourLayout::PdPair : ColourLayout::RobotBoth, row.Layout);
        const PixelTiming& t = row.Pixels;
        EXPECT_DOUBLE_EQ(t.sync_ms, 9.0);
        ASSERT_EQ(t.scans, pair ? 4 : 3);
        double start = 10.0;
        for (int k = 0; k < t.scans; ++k) {
            const double length = pair || k == 0 ? c.scan_ms : c.scan_ms / 2;
            EXPECT_NEAR(t.scan[k].start_ms, start, 1e-9) << k;
            EXPECT_NEAR(t.scan[k].pixel_ms * t.scan[k].pixels, length, 1e-9) << k;
            EXPECT_EQ(t.scan[k].pixels, pair || k == 0 ? c.width : c.width / 2) << k;
            start += length + (pair ? 0 : 0.1);
        }
        EXPECT_NEAR(row.PeriodNs * 1e-6, start, 1e-6);
        // The windows by position: each scan its pixels' ticks, within the line.
        EXPECT_NEAR(ModeWindows(c.mode)[0].Length(), c.width, 1);
        EXPECT_LE(ModeWindows(c.mode)[t.scans - 1].end, row.LineTicks);
    }
    // A classic code is listed as its number.
    EXPECT_STREQ(VisLabelOf(ModeTable[Martin1].VisCodeByte).text, "   44");
}

// The smaller modes' lines as published: VIS number, sync, and each scan's start and length in
// milliseconds (Robot: luminance then the colour differences; Wraase: red, green and blue of
// 160, 320 and 160 pixels), every scan inside the line.
TEST(ModeTable, SmallerModesLinesAsPublished) {
    struct Scan {
        double first_ms, length_ms;
    };
    struct Case {
        int16_t mode;
        int vis, width, lines;
        double sync_ms;
        Scan scans[3];
    };
    const Case cases[] = {
        {Robot12, 0, 160, 120, 6.0, {{8.0, 58.667}, {66.667, 3.0}, {70.667, 29.333}}},
        {Robot24, 4, 160, 120, 6.0, {{8.0, 92.0}, {104.0, 46.0}, {154.0, 46.0}}},
        {Robot8Bw, 2, 160, 120, 7.0, {{7.0, 60.0}}},
        {Robot12Bw, 6, 160, 120, 7.0, {{7.0, 93.0}}},
        {Robot24Bw, 10, 320, 240, 7.0, {{7.0, 93.0}}},
        {Martin3, 36, 320, 128, 4.862, {{5.434, 146.432}, {152.438, 146.432}, {299.442, 146.432}}},
        {Martin4, 32, 320, 128, 4.862, {{5.434, 73.216}, {79.222, 73.216}, {153.010, 73.216}}},
        {WraaseSc230, 51, 320, 256, 5.5225, {{6.0225, 28.542}, {34.565, 57.085}, {91.649, 28.542}}},
        {WraaseSc260,
         59,
         320,
         256,
         5.5225,
         {{6.0225, 58.591}, {64.613, 117.181}, {181.794, 58.591}}},
        {WraaseSc2120,
         63,
         320,
         256,
         5.5225,
         {{6.0225, 117.377}, {123.399, 234.754}, {358.153, 117.377}}},
    };
    for (const Case& c : cases) {
        const ModeRow& row = ModeTable[c.mode];
        double tick_ms = row.PeriodNs * 1e-6 / row.LineTicks;
        EXPECT_EQ(VisNumber(row.VisCodeByte), c.vis) << row.Name;
        EXPECT_EQ(row.Width, c.width) << row.Name;
        EXPECT_EQ(row.LineCount, c.lines) << row.Name;
        EXPECT_NEAR(row.SyncTicks * tick_ms, c.sync_ms, tick_ms / 2) << row.Name;
        int scans = row.Layout == ColourLayout::Luminance ? 1 : 3;
        for (int k = 0; k < scans; ++k) {
            EXPECT_NEAR(row.Windows[k].first * tick_ms, c.scans[k].first_ms, tick_ms) << row.Name;
            EXPECT_NEAR(row.Windows[k].Length() * tick_ms, c.scans[k].length_ms, tick_ms)
                << row.Name << " scan " << k;
        }
        EXPECT_LE(row.Windows[scans - 1].end, row.LineTicks) << row.Name;
    }
}
