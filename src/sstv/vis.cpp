#include "sstv/vis.h"

#include "core/clock_profile.h"
#include "core/status_line.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "platform/machine.h"
#include "signal/band_tuning.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/start_detect.h"

namespace {
constexpr int StartBitSearchReads = 101;
constexpr int StartBitSamples = 8;

bool InStartBand(int16_t f) {
    return (f + 150) / 300 == 4;
}
bool InStartBandUnsigned(int16_t f) {
    return static_cast<uint16_t>(static_cast<uint16_t>(f) + 150) / 300 == 4;
}
// A tone matches the start bit's average when it lies in the 60 Hz band centred on it. (Fixed
// 60 Hz bins would put an exact 1200 Hz tone on the edge between two bins, where readings 1 Hz
// apart count as misses and a clean header is lost.)
bool Matches(int16_t f, uint16_t average) {
    return static_cast<uint16_t>(f - static_cast<int16_t>(average) + 30) < 60;
}
// Readings added to `sum` and `count` while `in_band` holds for them: the run ends after
// `miss_limit` misses in a row (false), at `count_limit` readings in band or once `tick_limit`
// ticks have passed since `start` (true).
template <typename InBand>
bool SumInBand(InBand in_band, int miss_limit, uint16_t count_limit, uint16_t start,
               uint16_t tick_limit, uint32_t& sum, uint16_t& count) {
    int misses = 0;
    while (count < count_limit && TicksSince(start) < tick_limit) {
        int16_t f = ReadToneFrequency(1);
        if (in_band(f)) {
            sum += static_cast<uint16_t>(f);
            ++count;
            misses = 0;
        } else if (++misses == miss_limit) {
            return false;
        }
    }
    return true;
}
}  // namespace

int16_t ModeOfVisCode(uint16_t code) {
    for (int16_t m = 0; m < ModesOfProfile(); ++m)
        if (ModeTable[m].VisCodeByte == code) return m;
    return -1;
}

uint16_t DetectVisCode() {
    StartSampleClock(ClockProfile.MillisecondDivisor);

    // A key waiting ends the search for the start bit: in silence the 101 reads take a second,
    // and keys typed meanwhile would be flushed with the one that ends the wait.
    bool found = false;
    for (int i = 0; i < StartBitSearchReads && !found; ++i) {
        if (KeyAvailable()) return 0;
        found = InStartBand(ReadToneFrequency(1));
    }
    if (!found) return 0;

    // Sums are kept in 32 bits: a long 1200 Hz stretch (stop bit and first sync) read at a
    // slightly high frequency would pass 65535 and give a wild offset.
    uint32_t sum = 0;
    uint16_t count = 0;
    if (!SumInBand(InStartBandUnsigned, 3, StartBitSamples, TickCount, 0xFFFF, sum, count))
        return 0;
    uint16_t average = static_cast<uint16_t>(sum / StartBitSamples);
    auto matches = [&average](int16_t f) { return Matches(f, average); };
    uint16_t t0 = TickCount;
    SumInBand(matches, 3, 0xFFFF, t0, 35, sum, count);
    uint16_t d = TicksSince(t0);
    if (d < 20 || d > 33) return 0;  // the break between the leaders, or a long 1200 Hz tone

    average = static_cast<uint16_t>(sum / count);
    uint16_t t1 = TickCount;
    uint16_t code = 0;
    for (int m = 0; m < 7; ++m) {
        if (VoteToneBelow(static_cast<int16_t>(average), 10))
            code |= static_cast<uint16_t>(0x80 >> m);
        WaitTicksSince(t1, static_cast<uint16_t>(30 * (m + 1)));
    }
    if (VoteToneBelow(static_cast<int16_t>(average), 5)) code |= 0x01;

    int misses = 0;
    for (;;) {
        int16_t f = ReadToneFrequency(1);
        if (Matches(f, average)) break;
        if (++misses == 34) return 0;
    }
    uint16_t t2 = TickCount;
    sum = 0;
    count = 0;
    SumInBand(matches, 5, 0xFFFF, t2, 45, sum, count);
    if (TicksSince(t2) < 20) return 0;
    // A stop bit without a single tone in the bin (the signal stopped after the parity bit) gives
    // no frequency: the header is taken as not detected.
    if (count == 0) return 0;
    return AcceptVisCode(code, static_cast<int16_t>(sum / count));
}

uint16_t AcceptVisCode(uint16_t code, int16_t stop) {
    FrequencyOffset = static_cast<int16_t>(1200 - stop);
    int16_t mode = ModeOfVisCode(code);
    MoveCursor(1, 24);
    Print("%s", ScreenText(TextId::VisFoundNotice));
    if (mode < 0) {
        // The current mode and its settings stay as they are: an unknown code (a mode that the
        // station does not receive) leaves the station ready for the mode it was set to.
        Print("%s", ScreenText(TextId::VisUnknownMode));
        return 0;
    }
    Print(ScreenText(TextId::VisModeNotice), ModeTable[mode].ShortName, stop);
    TakeMode(mode);
    TuneBandToOffset(FrequencyOffset);
    return code;
}

void TakeMode(int16_t mode) {
    SelectMode(mode);
    DivisorToRestore = static_cast<uint16_t>(BaseDivisorOf(mode));
    ShowModeField();
    ShowLinePeriodField();
    ShowLineAdjustField();
    RedrawFrameBottom(mode);
    WidenBand(ModeWantsWideBand(mode));
}

void RedrawFrameBottom(int16_t mode) {
    PrintRaw("\x1b[m");
    MoveCursor(19, 19);
    if (ModeTable[mode].LineCount > 240) {
        PrintRaw(FrameSideLine());
        MoveCursor(19, 20);
        PrintRaw(FrameBottomLine());
    } else {
        PrintRaw(FrameBottomLine());
        PrintRaw("\x1b[20;1H\x1b[2K");
    }
}
