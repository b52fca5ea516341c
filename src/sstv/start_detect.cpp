#include "sstv/start_detect.h"

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/vis.h"

uint16_t DivisorToRestore = 0;

namespace {
constexpr uint16_t FirstHeaderWord = 0x5FA0;
constexpr uint16_t LastHeaderWord = 0x40BF;
constexpr uint16_t HeaderWordTicks = 166;
// Two further VIS headers (2 x 924 ms) and the 32 words, at 1 ms a tick.
constexpr uint16_t HeaderTimeLimit = 7160;

void WaitUntil(uint16_t start, uint16_t ticks) {
    while (static_cast<uint16_t>(TickCount - start) < ticks) MachineYield();
}
}  // namespace

uint16_t VoteToneBelow(int16_t threshold, uint16_t window) {
    uint16_t start = TickCount;
    int16_t below = 0, other = 0;
    while (static_cast<uint16_t>(TickCount - start) < window) {
        int16_t f = ReadToneFrequency(1);
        if (f < threshold)
            ++below;
        else
            ++other;
    }
    return below > other ? 0xFFFF : 0;
}

void DetectAvtHeader() {
    // The header words are timed in ticks of about 1 ms. A VIS code that selected AVT 90 has just
    // started the sample clock at the mode's line rate, so set the millisecond rate here.
    StartSampleClock(ClockProfile.MillisecondDivisor);
    uint16_t base = TickCount;
    uint16_t limit = HeaderTimeLimit;
    uint16_t last_accepted = FirstHeaderWord;
    int16_t accepted = 0;
    for (;;) {
        if (static_cast<uint16_t>(TickCount - base) > limit) {
            Print("%s", accepted >= 4 ? "\nSYNC OK???" : "\nTIME OVER");
            return;
        }
        for (;;) {
            int16_t f = ReadToneFrequency(1);
            if ((f + 100) / 200 == 10) break;
            if (static_cast<uint16_t>(TickCount - base) > limit) {
                Print("%s", accepted >= 5 ? "\nSYNC OK???" : "\nTIME OVER");
                return;
            }
            if (KeyAvailable()) {
                Print("\nMANUAL START");
                ReceiverState.PendingKey = 0;
                FlushKeyboard();
                return;
            }
        }
        uint16_t word_start = TickCount;
        uint16_t value = 0;
        for (int j = 0; j < 16; ++j) {
            WaitUntil(word_start, static_cast<uint16_t>(10 * (j + 1)));
            if (VoteToneBelow(1900, 2)) value |= static_cast<uint16_t>(0x8000 >> j);
        }
        if ((value >> 8) + (value & 0xFF) != 0xFF) continue;
        if (value == LastHeaderWord) {
            WaitUntil(word_start, HeaderWordTicks);
            Print("\nAUTO START");
            return;
        }
        if (value < LastHeaderWord || value > last_accepted) continue;
        base = TickCount;
        Print("*");
        ++accepted;
        last_accepted = value;
        limit = static_cast<uint16_t>((0xBF - (value & 0xFF)) * HeaderWordTicks - 1);
    }
}

int16_t WaitForStartSignal() {
    MoveCursor(1, 22);
    Print("%s", SstvMode == Avt90
                    ? Sjis("\x1b[7;36m  開始信号待  SP:同期検出  RET:手動開始  \x1b[m")
                    : Sjis("\x1b[7;36m  開始信号待  SP:手動開始  \x1b[m"));
    MoveCursor(1, 22);
    DivisorToRestore = static_cast<uint16_t>(ModeDivisor);
    StartSampleClock(ClockProfile.MillisecondDivisor);
    for (;;) {
        if (DetectVisCode() != 0) break;
        if (ReceptionProgressHook) ReceptionProgressHook();
        if (KeyAvailable()) {
            uint16_t k = ReadKey();
            FlushKeyboard();
            if (k == key::Space) {
                ReceiverState.PendingKey = 0;
                break;
            }
            ReceiverState.PendingKey = k == key::Ret ? 0 : k;
            StartSampleClock(DivisorToRestore);
            ClearRow(22);
            return 0;
        }
    }
    ClearRow(22);
    if (SstvMode == Avt90) {
        Print("%s", Sjis("\x1b[7;33m  同期検出中  SP:手動開始  \x1b[m"));
        DetectAvtHeader();
    }
    StartSampleClock(DivisorToRestore);
    MoveCursor(1, 22);
    ClearRow(22);
    return 1;
}
