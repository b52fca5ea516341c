#include "files/clock_error.h"

#include "core/clock_profile.h"
#include "core/profile.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "files/timing_file.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"

namespace {
// Line length in tenths of a millisecond divided by 5 (1,996,800 Hz) or 4 (2,457,600 Hz).
constexpr int32_t TemplateFactor[2][4] = {{300, 600, 750, 858}, {375, 750, 937, 1072}};

uint8_t Seconds() {
    uint8_t calendar[6];
    ReadCalendarClock(calendar);
    return calendar[5];
}

// Polls the calendar without pause until its seconds byte differs from `s` (or equals it).
uint8_t WaitWhileSeconds(uint8_t s) {
    for (;;) {
        uint8_t now = Seconds();
        if (now != s) return now;
        MachineYield();
    }
}
void WaitUntilSeconds(uint8_t s) {
    while (Seconds() != s) MachineYield();
}
}  // namespace

void ReadCalendarClock(uint8_t buffer[6]) {
    BiosCalendarRead(buffer);
}

void TimingTemplateValues(int16_t a, int16_t clock_type, int16_t values[4]) {
    const int32_t* factor = TemplateFactor[clock_type ? 1 : 0];
    const ClockProfileRecord& clock = ClockProfileOfType(clock_type);
    for (int m = 0; m < 4; ++m) {
        int32_t v = int32_t{a} * factor[m] / 100;
        if (StationProfile == Profile::Standard) {
            // From the standard periods, and with the true 1/96,000 of a tick count rather than
            // 10 ppm (4 % off) and Scottie S1's period as sent: a ticks of the minute applied
            // to the line's counts, rounded.
            int64_t counts = int64_t{ModeTable[m].LineTicks} * clock.BaseDivisor[m] -
                             clock.StandardLineAdjust[m];
            int64_t scaled = int64_t{a} * counts;
            v = clock.StandardLineAdjust[m] +
                static_cast<int32_t>((scaled + (scaled < 0 ? -48000 : 48000)) / 96000);
        }
        // Beyond 16 bits the timer is too far off for any line adjustment; keep the nearest.
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        values[m] = static_cast<int16_t>(v);
    }
}

int16_t WriteTimingTemplate(int16_t a, int16_t clock_type) {
    int16_t values[4];
    TimingTemplateValues(a, clock_type, values);
    return WriteTimingFile(values);
}

void MeasureClockError() {
    Print("%s", ScreenText(TextId::ClockTitle));
    Print("%s", ScreenText(TextId::ClockAbout));
    Print("%s", ScreenText(TextId::ClockExact));
    Print("%s", ScreenText(TextId::ClockMeasuring));

    int16_t clock_type;
    if (InPort(port::SystemPortB) & 0x20) {
        StartSampleClock(1248);
        clock_type = 0;
    } else {
        StartSampleClock(1536);
        clock_type = 1;
    }
    uint8_t s = Seconds();
    s = WaitWhileSeconds(s);
    WaitWhileSeconds(s);  // a new second has just begun
    TickCount = 0;
    WaitUntilSeconds(s);  // 59 seconds later
    WaitWhileSeconds(s);  // one minute since the count began
    int16_t e = static_cast<int16_t>(TickCount - ExactMinuteCount);

    PrintRaw("\x1b[79D\x1b[2K");
    if (e == 0)
        Print("%s", ScreenText(TextId::ClockNoError));
    else
        Print(ScreenText(TextId::ClockError), int32_t{e} * 10);
    MaskSampleClock();
    if (ShowMessage(9, 0) == key::Ret) {
        int32_t a = -int32_t{e};
        WriteTimingTemplate(static_cast<int16_t>(a > 32767 ? 32767 : a), clock_type);
    }
}
