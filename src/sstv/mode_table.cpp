#include "sstv/mode_table.h"

#include <strings.h>

#include "core/clock_profile.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "signal/sample_clock.h"

// Timings: Robot 36 and 72 and Scottie S1 as the usual SSTV references give them (150, 300 and
// 428.22 ms lines); AVT 90 at 375 ms without line sync. LineTicks ticks at the base divisor make
// one line; TickWrap is the largest whole number of lines that fits 16 bits.
// clang-format off
const ModeRow ModeTable[ModeCount] = {
    {"R36", 240, 1, 1, 547, 54700, 548, 674, 0x11,
     {{43, 364}, {367, 383}, {383, 386}, {386, 546}}, 0, {}},
    {"R72", 240, 1, 1, 691, 64954, 867, 1067, 0x30,
     {{26, 344}, {358, 517}, {531, 690}, {0, 0}}, 0, {}},
    {"AVT", 240, 0, 1, 960, 65280, 780, 960, 0x22,
     {{0, 319}, {319, 639}, {639, 959}, {0, 0}}, 0, {}},
    // The standard frame opens with a start sync of 21 ticks at the end of the stop bit and line
    // 0's green after it (344: the end of the red). The standard scans of 138.24 ms after a 9 ms
    // sync and 1.5 ms porch and separators are 320 ticks each, one column a tick, as the
    // standard profile sends them.
    {"SCT", 256, 1, 1, 990, 65340, 864, 1063, 0x3C,
     {{22, 341}, {346, 665}, {670, 989}, {0, 0}}, 323,
     {{24, 344}, {347, 667}, {670, 990}, {0, 0}}},
};
// clang-format on

int16_t SstvMode = Robot72;
int16_t LineAdjust[ModeCount] = {0, 0, 0, 0};

int16_t LastLine = 288;
int16_t SpeedDivisor = 0;
int16_t ModeDivisor = 1067;
int16_t AlternateDivisor = 0;
int16_t LineRemainder = 0;
int16_t SyncActive = 0;
int16_t SyncBudget = 0;

int16_t ModeOfShortName(const char* name) {
    for (int16_t m = 0; m < ModeCount; ++m)
        if (strcasecmp(name, ModeTable[m].ShortName) == 0) return m;
    return -1;
}

const ComponentWindow* ModeWindows(int16_t mode) {
    const ModeRow& row = ModeTable[mode];
    bool own = StationProfile == Profile::Standard && row.StandardWindows[0].end != 0;
    return own ? row.StandardWindows : row.Windows;
}

int16_t BaseDivisorOf(int16_t mode) {
    return ClockProfile.BaseDivisor[mode];
}

void SetDefaultLineAdjust() {
    const ClockProfileRecord& clock = MachineClockProfile();
    for (int m = 0; m < ModeCount; ++m)
        LineAdjust[m] = StationProfile == Profile::Standard ? clock.StandardLineAdjust[m] : 0;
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
