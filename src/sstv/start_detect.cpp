#include "sstv/start_detect.h"

#include <algorithm>

#include "core/clock_profile.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "platform/machine.h"
#include "signal/band_tuning.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/header_search.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/vis.h"

uint16_t DivisorToRestore = 0;
int16_t ForcedMode = -1;
StartReport HeardWithoutPicture;

int VisNumber(uint16_t code) {
    return VisNumberOf(code);
}

const char* OtherModeName(int vis) {
    // The VIS numbers of the modes other stations send most (the published mode tables).
    static const struct {
        int16_t vis;
        const char* name;
    } names[] = {
        {0, "Robot 12"},     {4, "Robot 24"},     {32, "Martin 4"},        {36, "Martin 3"},
        {40, "Martin 2"},    {44, "Martin 1"},    {55, "Wraase SC-2 180"}, {56, "Scottie 2"},
        {76, "Scottie DX"},  {93, "PD 50"},       {94, "PD 290"},          {95, "PD 120"},
        {96, "PD 180"},      {97, "PD 240"},      {98, "PD 160"},          {99, "PD 90"},
        {113, "Pasokon P3"}, {114, "Pasokon P5"}, {115, "Pasokon P7"},
    };
    for (const auto& n : names)
        if (n.vis == vis) return n.name;
    return "";
}

namespace {
constexpr uint16_t FirstHeaderWord = 0x5FA0;
constexpr uint16_t LastHeaderWord = 0x40BF;
constexpr uint16_t HeaderWordTicks = 166;
// Readings in a row within this much of 1900 Hz that make a word's mark.
constexpr int MarkReadings = 4, MarkToneHz = 100;
// Two further VIS headers (2 x 924 ms) and the 32 words, at 1 ms a tick.
constexpr uint16_t HeaderTimeLimit = 7160;
// The same with the standard VIS headers of 910 ms.
constexpr uint16_t StandardHeaderTime = 2 * 910 + 32 * HeaderWordTicks;

}  // namespace
uint16_t VoteToneBelow(int16_t threshold, uint16_t window) {
    uint16_t start = TickCount;
    int16_t below = 0, other = 0;
    while (TicksSince(start) < window) {
        int16_t f = ReadToneFrequency(1);
        if (f < threshold)
            ++below;
        else
            ++other;
    }
    return below > other ? 0xFFFF : 0;
}

void DetectAvtHeader(uint16_t time_limit) {
    // The header words are timed in ticks of about 1 ms. A VIS code that selected AVT 90 has just
    // started the sample clock at the mode's line rate, so set the millisecond rate here.
    StartSampleClock(ClockProfile.MillisecondDivisor);
    uint16_t base = TickCount;
    uint16_t limit = time_limit;
    uint16_t last_accepted = FirstHeaderWord;
    int16_t accepted = 0;
    const bool standard = StationProfile == Profile::Standard;
    for (;;) {
        if (TicksSince(base) > limit) {
            Print("%s", accepted >= 4 ? "\nSYNC OK???" : "\nTIME OVER");
            return;
        }
        // A word's mark is 6 ms of 1900 Hz. A single reading there may be a step between two
        // bits (2200 to 1600 Hz): a wait that began within a word would lock onto those steps
        // and misread every word after. The standard profile waits for the mark itself, timed
        // from its first reading.
        uint16_t word_start = TickCount;
        int mark_readings = 0;
        for (;;) {
            int16_t f = ReadToneFrequency(1);
            if (!standard && (f + 100) / 200 == 10) {
                word_start = TickCount;
                break;
            }
            if (standard) {
                if (f > 1900 - MarkToneHz && f < 1900 + MarkToneHz) {
                    if (mark_readings++ == 0) word_start = TickCount;
                    if (mark_readings == MarkReadings) break;
                } else {
                    mark_readings = 0;
                }
            }
            if (TicksSince(base) > limit) {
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
        uint16_t value = 0;
        for (int j = 0; j < 16; ++j) {
            WaitTicksSince(word_start, static_cast<uint16_t>(10 * (j + 1)));
            if (VoteToneBelow(1900, 2)) value |= static_cast<uint16_t>(0x8000 >> j);
        }
        if ((value >> 8) + (value & 0xFF) != 0xFF) continue;
        if (value == LastHeaderWord) {
            WaitTicksSince(word_start, HeaderWordTicks);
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

namespace {
// Whether AVT 90's digital header (or one of the further VIS headers before it) follows the VIS
// code, as our own transmitter sends it, or the picture lines at once, as other senders do. What
// follows a header starts with 1900 Hz (a leader, or a word's mark) and keeps to 1600, 1900 and
// 2200 Hz; a picture line seldom does either for its first 25 ms. In noise the leader still
// shows as the median.
bool AvtHeaderFollows() {
    constexpr uint16_t LookTicks = 25, MarkTicks = 5;
    int16_t readings[128];
    int n = 0, mark = 0, not_mark = 0, in_header = 0, other = 0;
    uint16_t start = TickCount;
    while (TicksSince(start) < LookTicks) {
        int16_t f = ReadToneFrequency(1);
        auto near = [f](int hz) { return f > hz - 50 && f < hz + 50; };
        if (TicksSince(start) <= MarkTicks) ++(near(1900) ? mark : not_mark);
        ++(near(1600) || near(1900) || near(2200) ? in_header : other);
        if (f != 0 && n < 128) readings[n++] = f;
    }
    if (n > 0) {
        std::nth_element(readings, readings + n / 2, readings + n);
        if (readings[n / 2] > 1860 && readings[n / 2] < 1940) return true;
    }
    return mark > 2 * not_mark && in_header >= 6 * other;
}

// Line ticks of the selected mode in `ms_ticks` ticks of the millisecond clock.
uint16_t LineTicksOf(uint32_t ms_ticks) {
    return static_cast<uint16_t>(ms_ticks * ClockProfile.MillisecondDivisor / DivisorToRestore);
}

// The last 1200 Hz runs too short for a start bit. Five at one mode's line period in a row (three
// when the mode is given) start a picture whose header was missed: tuned in late, or the header
// lost in noise.
constexpr int TrainLength = 5, ForcedTrainLength = 3;
struct SyncRunEnd {
    uint16_t tick;
    int16_t hz;
};
SyncRunEnd Runs[TrainLength];
int RunCount = 0;
// Whether a run came since the runs were last matched: the same runs match no mode again, and
// matching them against every mode at every reading would cost the wait more than all else.
bool RunsToMatch = false;

// The mode whose line period the last runs keep, to within 3 ms a line, or -1.
int16_t ModeOfSyncTrain() {
    int need = ForcedMode >= 0 ? ForcedTrainLength : TrainLength;
    if (RunCount < need || !RunsToMatch) return -1;
    RunsToMatch = false;
    for (int16_t m = 0; m < ModesOfProfile(); ++m) {
        if (!ModeTable[m].LineSyncFlag || (ForcedMode >= 0 && m != ForcedMode)) continue;
        // The standard period in hundredths of a millisecond tick.
        int64_t counts = int64_t{ModeTable[m].LineTicks} * BaseDivisorOf(m) -
                         StandardLineAdjustOf(m, ClockProfile);
        int64_t period = counts * 100 / ClockProfile.MillisecondDivisor;
        bool kept = true;
        for (int i = TrainLength - need + 1; i < TrainLength && kept; ++i) {
            int64_t gap = static_cast<uint16_t>(Runs[i].tick - Runs[i - 1].tick);
            kept = gap * 100 > period - 300 && gap * 100 < period + 300;
        }
        if (kept) return m;
    }
    return -1;
}

// Starts the picture of a sync train in its mode, at the line phase of its last sync, with the
// frequency error the syncs show.
void StartFromSyncTrain(int16_t mode) {
    int need = ForcedMode >= 0 ? ForcedTrainLength : TrainLength;
    int32_t hz = 0;
    for (int i = TrainLength - need; i < TrainLength; ++i) hz += Runs[i].hz;
    // The syncs stand for the stop bit.
    int16_t offset = static_cast<int16_t>(1200 - hz / need);
    uint16_t since = TicksSince(Runs[TrainLength - 1].tick);
    MoveCursor(1, 24);
    Print(ScreenText(TextId::SyncFoundNotice), ModeTable[mode].ShortName);
    TakeMode(mode);
    FrequencyOffset = offset;
    TuneBandToOffset(offset);
    PictureStartPosition = LineTicksOf(since);
    RunCount = 0;
}
}  // namespace

void NoteSyncRun(uint16_t end_tick, int16_t average_hz) {
    for (int i = 1; i < TrainLength; ++i) Runs[i - 1] = Runs[i];  // the newest run last
    Runs[TrainLength - 1] = {end_tick, average_hz};
    if (RunCount < TrainLength) ++RunCount;
    RunsToMatch = true;
}

namespace {
// The key test of the waits: SPACE starts the picture (true); RET, or any other key left pending
// as the next command, ends the wait (`ended`).
bool KeyEndsWait(bool& start, int16_t& result) {
    if (!KeyAvailable()) return false;
    uint16_t k = ReadKey();
    FlushKeyboard();
    if (k == key::Space) {
        ReceiverState.PendingKey = 0;
        start = true;
        return true;
    }
    ReceiverState.PendingKey = k == key::Ret ? 0 : k;
    StartSampleClock(DivisorToRestore);
    ClearRow(22);
    result = 0;
    return true;
}

// The standard wait: every reading goes to the header search and the sync train, and the keys
// are looked at after each. `header` holds a header when one selected a mode.
enum class Start { Key, Header, Syncs, Manual };
Start WaitStandard(HeaderFound& header) {
    HeaderSearchReset();
    RunCount = 0;
    uint16_t progress = TickCount;
    for (;;) {
        int16_t f = ReadToneFrequency(1);
        if (f >= 1100 && f <= 2300) ++HeardWithoutPicture.tones;
        bool wanted = true;
        if (HeaderSearchAdd(f, header)) {
            int16_t mode = ModeOfVisCode(header.code);
            if (mode < 0) {
                HeardWithoutPicture.unknown_vis = VisNumber(header.code);
                HeardWithoutPicture.unknown_vis_s = MachineTimeSeconds();
            }
            wanted = ForcedMode < 0 || mode == ForcedMode;
            if (!wanted && mode >= 0) {
                HeardWithoutPicture.other_mode = mode;
                HeardWithoutPicture.other_mode_s = MachineTimeSeconds();
            }
            // Robot 12's code is 0, which AcceptVisCode's answer cannot tell from no mode.
            if (wanted && mode >= 0) {
                AcceptVisCode(header.code, header.stop_hz);
                return Start::Header;
            }
            if (wanted) AcceptVisCode(header.code, header.stop_hz);  // says the code is unknown
        }
        int16_t train = ModeOfSyncTrain();
        if (train >= 0) {
            StartFromSyncTrain(train);
            return Start::Syncs;
        }
        if (ReceptionProgressHook && TicksSince(progress) >= 50) {
            progress = TickCount;
            ReceptionProgressHook();
        }
        bool start = false;
        int16_t result = 1;
        if (KeyEndsWait(start, result)) return start ? Start::Manual : Start::Key;
    }
}

// The wait as the original station does it: the VIS detector polled with the keyboard.
Start WaitOriginal() {
    for (;;) {
        if (DetectVisCode() != 0) return Start::Header;
        if (ReceptionProgressHook) ReceptionProgressHook();
        bool start = false;
        int16_t result = 1;
        if (KeyEndsWait(start, result)) return start ? Start::Manual : Start::Key;
    }
}
}  // namespace

int16_t WaitForStartSignal() {
    // The first wait for a picture is where a recording given to the station begins.
    MachineStartInput();
    MoveCursor(1, 22);
    Print("%s",
          ScreenText(SstvMode == Avt90 ? TextId::StartWaitAvtPrompt : TextId::StartWaitPrompt));
    MoveCursor(1, 22);
    DivisorToRestore = static_cast<uint16_t>(ModeDivisor);
    StartSampleClock(ClockProfile.MillisecondDivisor);
    const bool standard = StationProfile == Profile::Standard;
    HeaderFound header{};
    Start how = standard ? WaitStandard(header) : WaitOriginal();
    if (how == Start::Key) return 0;
    ClearRow(22);
    // After a header the picture begins where its stop bit ended: the line count starts as far
    // in as the time taken since. AVT 90 lines follow the VIS code at once from most senders;
    // only a digital header (ours) makes the picture start after it.
    bool avt_header = SstvMode == Avt90 && how != Start::Syncs;
    if (how == Start::Header && standard) {
        StartSampleClock(ClockProfile.MillisecondDivisor);
        uint16_t t = TickCount;
        avt_header = avt_header && AvtHeaderFollows();
        uint32_t lag_ms = TicksSince(t) + static_cast<uint16_t>(t - header.stop_end);
        PictureStartPosition =
            static_cast<uint16_t>(ModeTable[SstvMode].StandardFrameStart + LineTicksOf(lag_ms));
    }
    if (avt_header) {
        Print("%s", ScreenText(TextId::SyncSearchPrompt));
        // The header's whole length from the stop bit found, so that a header whose words are
        // lost in noise still starts the picture on time.
        uint16_t limit = HeaderTimeLimit;
        if (how == Start::Header && standard)
            limit = static_cast<uint16_t>(StandardHeaderTime - (TickCount - header.stop_end));
        DetectAvtHeader(limit);
        PictureStartPosition = 0;
        // The header's last word is known 2 ticks of the picture's line before the first line
        // begins, with the fine interface box (measured with our own transmitter).
        if (standard) {
            StartSampleClock(DivisorToRestore);
            WaitTicksSince(TickCount, 2);
        }
    }
    StartSampleClock(DivisorToRestore);
    MoveCursor(1, 22);
    ClearRow(22);
    return 1;
}
