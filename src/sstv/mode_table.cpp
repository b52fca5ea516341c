#include "sstv/mode_table.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/clock_profile.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "display/true_colour.h"
#include "signal/sample_clock.h"

namespace {
// A mode other stations send, from its published timings in microseconds ("Proposal for SSTV
// Mode Specifications", the tables presented at Dayton in 2000), on a line of `ticks` ticks:
// each part starts at the tick nearest its start, and every scan is the same whole number of
// ticks, the nearest to its length.
struct Published {
    double sync_us, porch_us, scan_us, separator_us;
    int scans;
    double period_us;
};
constexpr int16_t Ticks(double us, double period_us, int ticks) {
    return static_cast<int16_t>(us * ticks / period_us + 0.5);
}

// None for the others, as for Scottie S1: a level placed by positions takes the readings dated
// within its own span, and its line start the sync's edge itself (receive.cpp), so its level
// lands where it was sent.
constexpr int16_t ReadingLagOfOthers = 0;

struct Identity {
    const char *name, *short_name;
    int vis;
    int16_t lines;
    int16_t width = 320;
};

// The sync opens the line period and the scans follow the porch, with a separator after each
// (Martin's last one ends the line; Scottie's porch and separators are alike).
constexpr ModeRow OtherMode(const Identity& id, ColourLayout layout, const char* order,
                            const Published& t, int16_t ticks, int16_t divisor_1996800,
                            int16_t divisor_2457600) {
    double period = t.period_us;
    ModeRow row{id.short_name,
                id.lines,
                1,
                1,
                ticks,
                static_cast<uint16_t>(65535 / ticks * ticks),
                divisor_1996800,
                divisor_2457600,
                id.vis > 0xFF ? ExtendedVisCodeOf(id.vis) : uint16_t{VisCodeByteOf(id.vis)},
                {},
                0,
                {},
                id.name,
                layout,
                order,
                Ticks(t.sync_us, period, ticks),
                1,
                static_cast<uint32_t>(period * 1000 + 0.5),
                ReadingLagOfOthers,
                id.width,
                {}};
    int16_t n = Ticks(t.scan_us, period, ticks);
    // Scottie's scans wrap round the sync: placed by positions only.
    const bool pixel_timing = layout != ColourLayout::ScottieFrame;
    for (int k = 0; k < t.scans; ++k) {
        double start = t.sync_us + t.porch_us + k * (t.scan_us + t.separator_us);
        int16_t first = Ticks(start, period, ticks);
        row.Windows[k] = {first, static_cast<int16_t>(first + n)};
        if (pixel_timing)
            row.Pixels.scan[k] = {start / 1000, t.scan_us / 1000 / id.width, id.width};
    }
    // The sync's own length dates a line start by positions too.
    row.Pixels.sync_ms = t.sync_us / 1000;
    if (pixel_timing) row.Pixels.scans = t.scans;
    if (layout == ColourLayout::PdPair) row.RowsPerPeriod = 2;
    // The frame opens with a start sync at the end of the stop bit, then line 0's green.
    if (layout == ColourLayout::ScottieFrame)
        row.StandardFrameStart = static_cast<int16_t>(row.Windows[0].end - row.SyncTicks);
    return row;
}

// Robot 12, 24 and the B/W modes: sync and porch, the luminance scan, then for each colour
// difference a separator, a porch and its scan (none in B/W).
struct RobotTiming {
    double sync_us, porch_us, luma_us, separator_us, chroma_porch_us, chroma_us;
    int chromas;
    double period_us;
};
constexpr bool PartsMakePeriod(const RobotTiming& t) {
    double sum = t.sync_us + t.porch_us + t.luma_us +
                 t.chromas * (t.separator_us + t.chroma_porch_us + t.chroma_us);
    return sum - t.period_us < 0.01 && t.period_us - sum < 0.01;
}
constexpr ModeRow RobotMode(const Identity& id, ColourLayout layout, const RobotTiming& t,
                            int16_t ticks, int16_t divisor_1996800, int16_t divisor_2457600) {
    ModeRow row = OtherMode(id, layout, "", {t.sync_us, t.porch_us, t.luma_us, 0, 1, t.period_us},
                            ticks, divisor_1996800, divisor_2457600);
    double start = t.sync_us + t.porch_us + t.luma_us;
    auto window = [&](double from_us, double length_us) {
        int16_t first = Ticks(from_us, t.period_us, ticks);
        return ComponentWindow{first,
                               static_cast<int16_t>(first + Ticks(length_us, t.period_us, ticks))};
    };
    // A colour difference carries half the luminance's pixels.
    auto pixels = [&](double from_us, double length_us, int n) {
        return PixelScan{from_us / 1000, length_us / 1000 / n, n};
    };
    const int chroma_pixels = id.width / 2;
    if (layout == ColourLayout::RobotAlternate) {
        // The separator's tone tells which difference follows: 1500 Hz R-Y, 2300 Hz B-Y.
        row.Windows[1] = window(start, t.separator_us);
        row.Windows[2] = window(start + t.separator_us + t.chroma_porch_us, t.chroma_us);
        row.Pixels.scan[1] =
            pixels(start + t.separator_us + t.chroma_porch_us, t.chroma_us, chroma_pixels);
        row.Pixels.scan[2] = pixels(start, t.separator_us, 1);
        row.Pixels.scans = 3;
    } else {
        for (int k = 0; k < t.chromas; ++k) {
            double from = start + k * (t.separator_us + t.chroma_porch_us + t.chroma_us) +
                          t.separator_us + t.chroma_porch_us;
            row.Windows[1 + k] = window(from, t.chroma_us);
            row.Pixels.scan[1 + k] = pixels(from, t.chroma_us, chroma_pixels);
        }
        row.Pixels.scans = 1 + t.chromas;
    }
    return row;
}

// Placed pixel by pixel, and sent a pixel a tick where `sent`: measured on our own transmission
// (clean and at 10 dB SNR) and pySSTV's, these modes came out better so than by positions.
constexpr ModeRow ByPixels(ModeRow row, bool sent = false) {
    row.Pixels.placed = true;
    row.Pixels.sent = sent;
    return row;
}

constexpr ModeRow OddParity(ModeRow row) {
    row.VisCodeByte ^= 1;
    return row;
}

// Wraase SC-2 30, 60 and 120: red and blue scans of half the green's pixels, back to back after
// the sync and porch.
constexpr ModeRow WraaseHalfMode(const Identity& id, double pixel_us, double period_us,
                                 int16_t ticks, int16_t divisor_1996800, int16_t divisor_2457600) {
    constexpr double sync_us = 5522.5, porch_us = 500;
    ModeRow row = OtherMode(id, ColourLayout::Sequential, "RGB",
                            {sync_us, porch_us, 320 * pixel_us, 0, 1, period_us}, ticks,
                            divisor_1996800, divisor_2457600);
    const int pixels[3] = {160, 320, 160};
    double start = sync_us + porch_us;
    for (int k = 0; k < 3; ++k) {
        int16_t first = Ticks(start, period_us, ticks);
        row.Pixels.scan[k] = {start / 1000, pixel_us / 1000, pixels[k]};
        start += pixels[k] * pixel_us;
        row.Windows[k] = {first, Ticks(start, period_us, ticks)};
    }
    row.Pixels.scans = 3;
    return row;
}

// Robot 24 is Robot 72's line at two thirds (6 ms sync, 2 ms porch, 92 ms luminance, 3 ms
// separators and 1 ms porches, 46 ms differences: 200 ms), as slowrx's table gives it. Robot 12
// is Robot 36's at the same two thirds (100 ms): slowrx's figures for it (9, 3, 6 ms and 40 ms
// differences) do not add up to its own 100 ms line, so the scaling that gives Robot 24 is taken.
constexpr RobotTiming Robot12Timing{6000, 2000, 58666.67, 3000, 1000, 29333.33, 1, 100000};
constexpr RobotTiming Robot24Timing{6000, 2000, 92000, 3000, 1000, 46000, 2, 200000};
// B/W: a 7 ms sync and the luminance scan. Robot 8: 60 ms as pySSTV sends it (slowrx: 59.9 ms
// in a 66.9 ms line; the 0.1 ms is within what the syncs follow). Robot 12 and 24: 93 ms in a
// 100 ms line (both peers). Robot 24 B/W is 320 x 240 as pySSTV and its 24 s (240 lines of
// 100 ms) have it; slowrx's 120 lines of 100 ms would last 12 s.
constexpr RobotTiming Robot8BwTiming{7000, 0, 60000, 0, 0, 0, 0, 67000};
constexpr RobotTiming Robot12BwTiming{7000, 0, 93000, 0, 0, 0, 0, 100000};
// MR and ML: a 9 ms sync, a 1 ms porch, the luminance, then R-Y and B-Y of half its length; each
// scan's last level is held 0.1 ms after it (so the line is 0.1 ms longer than its parts).
constexpr RobotTiming MrTiming(double luma_us) {
    return {9000, 1000, luma_us, 100, 0, luma_us / 2, 2, 10300 + 2 * luma_us};
}
static_assert(PartsMakePeriod(Robot12Timing) && PartsMakePeriod(Robot24Timing) &&
              PartsMakePeriod(Robot8BwTiming) && PartsMakePeriod(Robot12BwTiming));

// Sync, porch, scan, separator, scans, line period.
constexpr Published Martin1Timing{4862, 572, 146432, 572, 3, 446446};
constexpr Published Martin2Timing{4862, 572, 73216, 572, 3, 226798};
constexpr Published Scottie2Timing{9000, 1500, 88064, 1500, 3, 277692};
constexpr Published ScottieDxTiming{9000, 1500, 345600, 1500, 3, 1050300};
constexpr Published Wraase180Timing{5522.5, 500, 235000, 0, 3, 711022.5};
constexpr Published Pd50Timing{20000, 2080, 91520, 0, 4, 388160};
constexpr Published Pd90Timing{20000, 2080, 170240, 0, 4, 703040};
// 640 pixels of 190 and 286 us a scan.
constexpr Published Pd120Timing{20000, 2080, 121600, 0, 4, 508480};
constexpr Published Pd180Timing{20000, 2080, 183040, 0, 4, 754240};
// 512 pixels of 382 us (512 x 400), 640 of 382 us, 800 of 286 us (800 x 616).
constexpr Published Pd160Timing{20000, 2080, 195584, 0, 4, 804416};
constexpr Published Pd240Timing{20000, 2080, 244480, 0, 4, 1000000};
constexpr Published Pd290Timing{20000, 2080, 228800, 0, 4, 937280};
// Pasokon counts in units of 1/4800 s (P3), 1/3200 s (P5) and 1/2400 s (P7): a sync of 25, a
// porch of 5, and three scans of 640 with a gap of 5 after each, 1965 units a line. The tables
// that round the units to 5.208 ms and so on sum to 614.065 and 818.747 ms for P5 and P7; the
// whole units (614.0625 and 818.75 ms) are taken, as the mode defines them.
constexpr Published PasokonTiming(double unit_us) {
    return {25 * unit_us, 5 * unit_us, 640 * unit_us, 5 * unit_us, 3, 1965 * unit_us};
}
constexpr Published PasokonP3Timing = PasokonTiming(1e6 / 4800);
constexpr Published PasokonP5Timing = PasokonTiming(1e6 / 3200);
constexpr Published PasokonP7Timing = PasokonTiming(1e6 / 2400);
// MP: PD's line with a 9 ms sync and a 1 ms porch.
constexpr Published MpTiming(double scan_us) {
    return {9000, 1000, scan_us, 0, 4, 10000 + 4 * scan_us};
}
// The parts make up the period.
constexpr bool PartsMakePeriod(const Published& t) {
    double sum = t.sync_us + t.porch_us + t.scans * (t.scan_us + t.separator_us);
    return sum - t.period_us < 0.01 && t.period_us - sum < 0.01;
}
static_assert(PartsMakePeriod(Martin1Timing) && PartsMakePeriod(Martin2Timing) &&
              PartsMakePeriod(Wraase180Timing) && PartsMakePeriod(Pd50Timing) &&
              PartsMakePeriod(Pd90Timing) && PartsMakePeriod(Pd120Timing) &&
              PartsMakePeriod(Pd180Timing) && PartsMakePeriod(Pd160Timing) &&
              PartsMakePeriod(Pd240Timing) && PartsMakePeriod(Pd290Timing) &&
              PartsMakePeriod(PasokonP3Timing) && PartsMakePeriod(PasokonP5Timing) &&
              PartsMakePeriod(PasokonP7Timing));
// Scottie's porch after the sync is the separator before the red: three of 1.5 ms in a line.
static_assert(Scottie2Timing.sync_us + 3 * (Scottie2Timing.scan_us + 1500) == 277692);
static_assert(ScottieDxTiming.sync_us + 3 * (ScottieDxTiming.scan_us + 1500) == 1050300);
}  // namespace

// Timings: Robot 36 and 72 and Scottie S1 as the usual SSTV references give them (150, 300 and
// 428.22 ms lines); AVT 90 at 375 ms without line sync. LineTicks ticks at the base divisor make
// one line; TickWrap is the largest whole number of lines that fits 16 bits.
//
// The other modes take a tick of about one pixel, a scan's length over 320, chosen so that a scan
// is as near 320 whole ticks as can be and the line a whole number of ticks with whole divisors
// on both clocks; the standard line adjustment then makes each line its standard period (the
// divisors are the period in counts of each clock over LineTicks, rounded). The line periods,
// 446.446 ms (Martin 1), 226.798 (Martin 2), 277.692 (Scottie 2), 1050.3 (Scottie DX),
// 711.0225 (Wraase SC-2 180), 388.16 (PD 50) and 703.04 (PD 90), follow from the published
// parts and agree with the tables of the decoders we compare with (one rounds Martin 2 to
// 226.7986 ms and Scottie DX's pixel to 1.08053 ms against its own 1050.3 ms line; the parts as
// published are taken) and with the pySSTV recordings. PD 120 and PD 180 (508.48 and 754.24 ms,
// 640 x 496), PD 160 (804.416 ms, 512 x 400), PD 240 (1000 ms, 640 x 496) and PD 290
// (937.28 ms, 800 x 616) likewise. Pasokon's tick is its own time unit, a whole number of counts
// on both clocks, so its lines need no adjustment. The rows of the smaller modes give their
// sources beside them.
// clang-format off
const ModeRow ModeTable[ModeCount] = {
    {"R36", 240, 1, 1, 547, 54700, 548, 674, 0x11,
     {{43, 364}, {367, 383}, {383, 386}, {386, 546}}, 0, {},
     "Robot 36", ColourLayout::Robot36, "", 32, 1, 150000000, 0, 320,
     // 9 ms sync, 3 ms porch, 88 ms luminance, 4.5 ms separator, 1.5 ms porch, 44 ms difference.
     {9.0, 3, {{12.0, 88.0 / 320, 320}, {106.0, 44.0 / 160, 160}, {100.0, 4.5, 1}}, true, true}},
    {"R72", 240, 1, 1, 691, 64954, 867, 1067, 0x30,
     {{26, 344}, {358, 517}, {531, 690}, {0, 0}}, 0, {},
     "Robot 72", ColourLayout::Robot72, "", 20, 1, 300000000, 1, 320,
     // 9 ms sync, 3 ms porch, 138 ms luminance, then for each difference a 4.5 ms separator,
     // a 1.5 ms porch and 69 ms.
     {9.0, 3, {{12.0, 138.0 / 320, 320}, {156.0, 69.0 / 160, 160}, {231.0, 69.0 / 160, 160}}, true, true}},
    // AVT 90's scans are sent 320 ticks each. The original windows are 319, 320 and 320 long
    // from ticks 0, 319 and 639, so that one of the colours comes a column off the other two
    // whatever the reading lag; the standard profile reads each scan on its own ticks, with no
    // lag taken off.
    {"AVT", 240, 0, 1, 960, 65280, 780, 960, 0x22,
     {{0, 319}, {319, 639}, {639, 959}, {0, 0}}, 0,
     {{0, 320}, {320, 640}, {640, 960}, {0, 0}},
     "AVT 90", ColourLayout::Avt90, "RGB", 0, 1, 375000000, 0, 320, {}},
    // The standard frame opens with a start sync of 21 ticks at the end of the stop bit and line
    // 0's green after it (344: the end of the red). The standard scans of 138.24 ms after a 9 ms
    // sync and 1.5 ms porch and separators are 320 ticks each, one column a tick, as the
    // standard profile sends them.
    {"SCT", 256, 1, 1, 990, 65340, 864, 1063, 0x3C,
     {{22, 341}, {346, 665}, {670, 989}, {0, 0}}, 323,
     {{24, 344}, {347, 667}, {670, 990}, {0, 0}},
     "Scottie S1", ColourLayout::ScottieFrame, "RGB", 21, 1, 428220000, 0, 320, {9.0}},
    // 160 x 120 but Robot 24 B/W (320 x 240): a tick of about a luminance pixel, or of a
    // quarter millisecond where the pixels are longer.
    ByPixels(RobotMode({"Robot 12", "R12", 0, 120, 160}, ColourLayout::RobotAlternate,
                       Robot12Timing, 409, 488, 601),
             true),
    RobotMode({"Robot 24", "R24", 4, 120, 160}, ColourLayout::RobotBoth, Robot24Timing, 696, 574,
              706),
    RobotMode({"Robot 8 B/W", "R8BW", 2, 120, 160}, ColourLayout::Luminance, Robot8BwTiming, 268,
              499, 614),
    // Robot 12 B/W's header carries VIS 6 with odd parity, as slowrx expects it.
    OddParity(RobotMode({"Robot 12 B/W", "R12BW", 6, 120, 160}, ColourLayout::Luminance,
                        Robot12BwTiming, 344, 580, 714)),
    RobotMode({"Robot 24 B/W", "R24BW", 10, 240, 320}, ColourLayout::Luminance, Robot12BwTiming,
              344, 580, 714),
    OtherMode({"Scottie 2", "S2", 56, 256}, ColourLayout::ScottieFrame, "RGB", Scottie2Timing,
              1008, 550, 677),
    OtherMode({"Scottie DX", "SDX", 76, 256}, ColourLayout::ScottieFrame, "RGB", ScottieDxTiming,
              974, 2153, 2650),
    OtherMode({"Martin 1", "M1", 44, 256}, ColourLayout::Sequential, "GBR", Martin1Timing,
              976, 913, 1124),
    ByPixels(OtherMode({"Martin 2", "M2", 40, 256}, ColourLayout::Sequential, "GBR",
                       Martin2Timing, 991, 457, 562)),
    // Martin 1 and 2's lines, 128 of them (both peers' tables).
    OtherMode({"Martin 3", "M3", 36, 128}, ColourLayout::Sequential, "GBR", Martin1Timing, 976,
              913, 1124),
    ByPixels(OtherMode({"Martin 4", "M4", 32, 128}, ColourLayout::Sequential, "GBR",
                       Martin2Timing, 991, 457, 562)),
    // slowrx's lines (pySSTV has none of these); its pixel times for 60 and 120 fill them with
    // red and blue of 160 pixels and green of 320. For SC-2 30 its 0.183 ms pixel overfills its
    // 120.192 ms line; the line is kept (the period is what the syncs must match) and the pixel
    // taken from it, 0.17839 ms. Mode lists give SC-2 30 128 lines of the same 30.8 s; slowrx's
    // 256 lines are taken, the lines that make that time at that period.
    WraaseHalfMode({"Wraase SC-2 30", "W30", 51, 256}, (120192 - 6022.5) / 640, 120192, 674, 356,
                   438),
    WraaseHalfMode({"Wraase SC-2 60", "W60", 59, 256}, 366.191, 240384.6154, 1313, 366, 450),
    ByPixels(WraaseHalfMode({"Wraase SC-2 120", "W120", 63, 256}, 733.606, 475530.0178, 1296,
                            733, 902)),
    OtherMode({"Wraase SC-2 180", "W180", 55, 256}, ColourLayout::Sequential, "RGB",
              Wraase180Timing, 968, 1467, 1805),
    ByPixels(OtherMode({"PD 50", "P50", 93, 256}, ColourLayout::PdPair, "", Pd50Timing, 1357,
                       571, 703),
             true),
    OtherMode({"PD 90", "P90", 99, 256}, ColourLayout::PdPair, "", Pd90Timing, 1322, 1062, 1307),
    // 640 x 496: a tick of about one of the 640 pixels, a line of some 2,600 ticks (24 lines
    // to the 16-bit count).
    ByPixels(OtherMode({"PD 120", "P120", 95, 496, 640}, ColourLayout::PdPair, "", Pd120Timing,
                       2676, 379, 467),
             true),
    ByPixels(OtherMode({"PD 180", "P180", 96, 496, 640}, ColourLayout::PdPair, "", Pd180Timing,
                       2637, 571, 703)),
    // A tick of a pixel: 2,106, 2,618 and 3,277 ticks a line (31, 25 and 19 lines to the count).
    ByPixels(OtherMode({"PD 160", "P160", 98, 400, 512}, ColourLayout::PdPair, "", Pd160Timing,
                       2106, 763, 939)),
    ByPixels(OtherMode({"PD 240", "P240", 97, 496, 640}, ColourLayout::PdPair, "", Pd240Timing,
                       2618, 763, 939)),
    ByPixels(OtherMode({"PD 290", "P290", 94, 616, 800}, ColourLayout::PdPair, "", Pd290Timing,
                       3277, 571, 703)),
    // One pySSTV table gives P7's VIS as 0xF3: it sends the low seven bits, 115, as the others.
    OtherMode({"Pasokon P3", "P3", 113, 496, 640}, ColourLayout::Sequential, "RGB",
              PasokonP3Timing, 1965, 416, 512),
    OtherMode({"Pasokon P5", "P5", 114, 496, 640}, ColourLayout::Sequential, "RGB",
              PasokonP5Timing, 1965, 624, 768),
    OtherMode({"Pasokon P7", "P7", 115, 496, 640}, ColourLayout::Sequential, "RGB",
              PasokonP7Timing, 1965, 832, 1024),
    // MP, MR and ML carry the extended header. Their lines as the two open decoders that send
    // them give them: the transmitter's scan lengths (MP 140, 223, 270 and 340 ms; MR 138, 171,
    // 220, 269 and 337 ms of luminance; ML 176.5, 236.5, 277.5 and 317.5 ms), whose parts give
    // its line periods (570 ... 1370, 286.3 ... 684.3, 363.3 ... 645.3 ms); the other's picture
    // times agree to within 0.03 ms a line. Its table gives MR 175 MR 140's code 0x4A23 too;
    // the sender's 0x4C23 is taken, which its own receiver reads as MR 175.
    ByPixels(OtherMode({"MP 73", "MP73", 0x2523, 256}, ColourLayout::PdPair, "", MpTiming(140000), 1303,
              874, 1075), true),
    ByPixels(OtherMode({"MP 115", "MP115", 0x2923, 256}, ColourLayout::PdPair, "", MpTiming(223000), 1294,
              1392, 1713), true),
    ByPixels(OtherMode({"MP 140", "MP140", 0x2A23, 256}, ColourLayout::PdPair, "", MpTiming(270000), 1292,
              1685, 2073), true),
    ByPixels(OtherMode({"MP 175", "MP175", 0x2C23, 256}, ColourLayout::PdPair, "", MpTiming(340000), 1289,
              2122, 2612), true),
    ByPixels(RobotMode({"MR 73", "MR73", 0x4523, 256}, ColourLayout::RobotBoth, MrTiming(138000), 664, 861,
              1060)),
    ByPixels(RobotMode({"MR 90", "MR90", 0x4623, 256}, ColourLayout::RobotBoth, MrTiming(171000), 660, 1066, 1312)),
    ByPixels(RobotMode({"MR 115", "MR115", 0x4923, 256}, ColourLayout::RobotBoth, MrTiming(220000), 655,
              1373, 1690)),
    ByPixels(RobotMode({"MR 140", "MR140", 0x4A23, 256}, ColourLayout::RobotBoth, MrTiming(269000), 652,
              1679, 2067)),
    ByPixels(RobotMode({"MR 175", "MR175", 0x4C23, 256}, ColourLayout::RobotBoth, MrTiming(337000), 650,
              2102, 2587)),
    // 640 x 496, a tick of a luminance pixel.
    ByPixels(RobotMode({"ML 180", "ML180", 0x8523, 496, 640}, ColourLayout::RobotBoth, MrTiming(176500),
              1317, 551, 678)),
    ByPixels(RobotMode({"ML 240", "ML240", 0x8623, 496, 640}, ColourLayout::RobotBoth, MrTiming(236500),
              1308, 738, 908)),
    ByPixels(RobotMode({"ML 280", "ML280", 0x8923, 496, 640}, ColourLayout::RobotBoth, MrTiming(277500),
              1304, 866, 1065)),
    ByPixels(RobotMode({"ML 320", "ML320", 0x8A23, 496, 640}, ColourLayout::RobotBoth, MrTiming(317500),
              1301, 990, 1219)),
};
// clang-format on

int16_t SstvMode = Robot72;
int16_t LineAdjust[ModeCount] = {};

int16_t LastLine = 288;
int16_t SpeedDivisor = 0;
int16_t ModeDivisor = 1067;
int16_t AlternateDivisor = 0;
int16_t LineRemainder = 0;
int16_t SyncActive = 0;
int16_t SyncBudget = 0;

bool ModeHasLargePicture(int16_t mode) {
    return ModeTable[mode].Width > 320 || ModeTable[mode].LineCount > 256;
}

double ShortestPixelMs(int16_t mode) {
    const ModeRow& row = ModeTable[mode];
    double shortest = INFINITY;
    for (int k = 0; k < row.Pixels.scans; ++k)
        if (row.Pixels.scan[k].pixels > 1)
            shortest = std::min(shortest, row.Pixels.scan[k].pixel_ms);
    if (row.Pixels.scans > 0) return shortest;
    const double tick_ms = row.PeriodNs / 1e6 / row.LineTicks;
    for (const ComponentWindow& w : row.Windows)
        if (w.Length() > 0) shortest = std::min(shortest, w.Length() * tick_ms / row.Width);
    return shortest;
}

bool ModeWantsWideBand(int16_t mode) {
    return ShortestPixelMs(mode) < WideBandPixelMs;
}

bool ModeHasOwnSizePicture(int16_t mode) {
    const ModeRow& row = ModeTable[mode];
    PictureView view = ViewOf(row.Width, row.LineCount);
    return view.width != row.Width || view.height != row.LineCount;
}

int16_t ShownRow(int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (!ModeHasOwnSizePicture(SstvMode) || y <= 48) return y;
    PictureView view = ViewOf(row.Width, row.LineCount);
    return static_cast<int16_t>(48 + (y - 48) * view.height / row.LineCount);
}

int VisNumberOf(uint16_t code) {
    auto number = [](int bits) {
        int n = 0;
        for (int k = 0; k < 8; ++k) n |= ((bits >> (7 - k)) & 1) << k;
        return n;
    };
    if (IsExtendedVisCode(code)) return number(code >> 8) | number(code & 0xFF) << 8;
    return number(code) & 0x7F;  // the parity bit is no part of the number
}

VisLabel VisLabelOf(uint16_t code) {
    VisLabel label{};
    if (IsExtendedVisCode(code))
        std::snprintf(label.text, sizeof label.text, "%04Xh", VisNumberOf(code));
    else
        std::snprintf(label.text, sizeof label.text, "%5d", VisNumberOf(code));
    return label;
}

int16_t ModesOfProfile() {
    return StationProfile == Profile::Standard ? int16_t{ModeCount} : OriginalModeCount;
}

namespace {
// The family of a row: its name up to the first blank.
bool SameFamily(int16_t a, int16_t b) {
    const char *x = ModeTable[a].Name, *y = ModeTable[b].Name;
    while (*x && *x != ' ' && *x == *y) ++x, ++y;
    return (*x == ' ' || *x == 0) && (*y == ' ' || *y == 0);
}
// The place of a mode in the stepping order, and the mode at a place.
int16_t FirstOfFamily(int16_t mode) {
    int16_t m = 0;
    while (!SameFamily(m, mode)) ++m;
    return m;
}
int16_t StepPlace(int16_t mode) {
    int16_t place = 0;
    for (int16_t m = 0; m < ModesOfProfile(); ++m) {
        bool before = FirstOfFamily(m) < FirstOfFamily(mode) ||
                      (FirstOfFamily(m) == FirstOfFamily(mode) && m < mode);
        if (before) ++place;
    }
    return place;
}
}  // namespace

int16_t ModeAfter(int16_t mode, int16_t step) {
    const int16_t modes = ModesOfProfile();
    int16_t place = static_cast<int16_t>(((StepPlace(mode) + step) % modes + modes) % modes);
    for (int16_t m = 0; m < modes; ++m)
        if (StepPlace(m) == place) return m;
    return mode;
}

const char* ModeNamesText() {
    static std::string texts[2];
    std::string& text = texts[ModesOfProfile() == ModeCount ? 1 : 0];
    if (!text.empty()) return text.c_str();
    for (int16_t m = 0; m < ModesOfProfile(); ++m) {
        if (m > 0) text += m + 1 == ModesOfProfile() ? " or " : ", ";
        for (const char* c = ModeTable[m].ShortName; *c; ++c)
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return text.c_str();
}

int16_t ModeOfShortName(const char* name) {
    for (int16_t m = 0; m < ModesOfProfile(); ++m)
        if (strcasecmp(name, ModeTable[m].ShortName) == 0) return m;
    return -1;
}

const ComponentWindow* ModeWindows(int16_t mode) {
    const ModeRow& row = ModeTable[mode];
    bool own = StationProfile == Profile::Standard && row.StandardWindows[0].end != 0;
    return own ? row.StandardWindows : row.Windows;
}

int16_t BaseDivisorOn(int16_t mode, const ClockProfileRecord& clock) {
    const ModeRow& row = ModeTable[mode];
    return clock.InputClockHz == 1996800 ? row.BaseDivisor1996800 : row.BaseDivisor2457600;
}

int16_t BaseDivisorOf(int16_t mode) {
    return BaseDivisorOn(mode, ClockProfile);
}

int16_t StandardLineAdjustOf(int16_t mode, const ClockProfileRecord& clock) {
    const ModeRow& row = ModeTable[mode];
    double counts = double(row.LineTicks) * BaseDivisorOn(mode, clock) -
                    row.PeriodNs * 1e-9 * clock.InputClockHz;
    return static_cast<int16_t>(std::lround(counts));
}

void SetDefaultLineAdjust() {
    const ClockProfileRecord& clock = MachineClockProfile();
    for (int16_t m = 0; m < ModeCount; ++m)
        LineAdjust[m] = StationProfile == Profile::Standard ? StandardLineAdjustOf(m, clock) : 0;
}

void SelectMode(int16_t mode) {
    SstvMode = mode;
    const ModeRow& row = ModeTable[mode];
    ModeDivisor = BaseDivisorOf(mode);
    StartSampleClock(static_cast<uint16_t>(ModeDivisor));
    LastLine = static_cast<int16_t>(row.LineCount + 48);
    SyncActive = static_cast<int16_t>(row.LineSyncFlag & ReceiverState.SyncSwitch);
    SyncBudget = static_cast<int16_t>(3 * row.LineSyncFlag);
    SpeedDivisor = BaseDivisorOf(mode);
    ApplyLineAdjust();
}

void ApplyLineAdjust() {
    int16_t a = LineAdjust[SstvMode];
    int16_t t = ModeTable[SstvMode].LineTicks;
    int16_t q = static_cast<int16_t>(a / t);
    int16_t r = static_cast<int16_t>(a - q * t);
    ModeDivisor = static_cast<int16_t>(SpeedDivisor - q);
    if (a < 0) {
        LineRemainder = static_cast<int16_t>(-r);
        AlternateDivisor = static_cast<int16_t>(ModeDivisor + 1);
    } else if (a == 0) {
        ModeDivisor = SpeedDivisor;
        LineRemainder = 0;
        AlternateDivisor = ModeDivisor;
    } else {
        LineRemainder = r;
        AlternateDivisor = static_cast<int16_t>(ModeDivisor - 1);
    }
}
