// The line loop against its sync rules and line accounting. The signal is scripted per tick: a
// timer handler of the test counts the tick as the station's does and leaves one measured cycle
// in the edge capture, so every position reads exactly the tone the script gives it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/plane.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "support/headless.h"
#include "support/profile_scope.h"

namespace {
// A key far in the future keeps the machine running while the picture is received. The scripts
// speak the original station's level scale and line loop.
struct Machine : HeadlessMachine {
    Machine() : HeadlessMachine({{1e6, 0x6800, false}}) {}
    ProfileScope original{Profile::Original};
};

constexpr int Sync = -1;  // script value for 1200 Hz; 0 … 255 are levels

struct Jump {
    uint32_t tick;      // ticks since the picture began
    uint16_t from, to;  // TickCount before and after
};

struct Script {
    std::function<int(uint32_t)> tone;  // by tick since the picture began (plus a lead)
    uint32_t lead = 0;
    uint32_t tick = 0;
    uint16_t expected = 0;
    std::vector<Jump> jumps;
} script;

uint16_t CycleFor(int tone) {
    int hz = tone == Sync ? 1200 : 1500 + 3 * tone + 1;
    return static_cast<uint16_t>(ClockProfile.FrequencyNumerator / hz);
}

void ScriptedTick() {
    if (TickCount != script.expected)
        script.jumps.push_back({script.tick, script.expected, TickCount});
    ++TickCount;
    ++script.tick;
    script.expected = TickCount;
    // The position that this tick begins reads the script's tone for it.
    EdgeCapture.LatchedCount =
        static_cast<uint16_t>(~CycleFor(script.tone(script.tick + script.lead)));
    ++EdgeCapture.EdgeFlag;
    OutPort(port::PicCommand, 0x20);
}

struct LineEnd {
    uint32_t tick;
    int16_t row;
    double seconds;
};
std::vector<LineEnd> line_ends;
void RecordLineEnd() {
    line_ends.push_back({script.tick, CurrentRow, MachineTimeSeconds()});
}

// Receives one picture of `mode` from the script; returns the re-alignments (jumps of TickCount
// other than the wrap to 0).
std::vector<Jump> Receive(int16_t mode, int16_t sync_switch, std::function<int(uint32_t)> tone,
                          uint32_t lead = 0) {
    ChooseClockProfile();
    ReceiverState = ReceiverStateRecord{};
    ReceiverState.SyncSwitch = sync_switch;
    SelectMode(mode);
    PrepareReception();
    AlignedThisLine = 0;
    LastPlacedPosition = 0;
    SyncRun = 0;
    script = Script{};
    script.tone = std::move(tone);
    script.lead = lead;
    line_ends.clear();
    ReceptionProgressHook = RecordLineEnd;
    DosSetVector(VectorTimer, ScriptedTick);
    EXPECT_EQ(ReceiveLines(ReceiveEntry::Begin), ReceiveResult::PictureDone);
    ReceptionProgressHook = nullptr;
    std::vector<Jump> realignments;
    for (const Jump& j : script.jumps)
        if (!(j.to == 0 && j.from == ModeTable[mode].TickWrap)) realignments.push_back(j);
    return realignments;
}

}  // namespace

TEST(LineLoop, SyncRunIsRecognisedAtItsTwelfthPosition) {
    Machine m;
    struct Case {
        uint32_t run;
        size_t realignments;
    };
    for (Case c : {Case{11, 0}, Case{12, 1}}) {
        // One run in the whole picture, starting at position 200 of line 3.
        uint32_t start = 3 * 547 + 200;
        auto jumps = Receive(
            Robot36, 0, [=](uint32_t t) { return t >= start && t < start + c.run ? Sync : 100; });
        ASSERT_EQ(jumps.size(), c.realignments) << c.run << " positions";
        if (c.realignments) {
            // The run's first position becomes position 0: the count moves back by 200.
            EXPECT_EQ(jumps[0].from - jumps[0].to, 200) << c.run;
            EXPECT_EQ(jumps[0].tick, start + 11);
        }
    }
}

TEST(LineLoop, SwitchOffRealignsThreeTimesSwitchOnOncePerLine) {
    Machine m;
    // The transmitter's line is 2 ticks longer than ours, so every pulse comes 2 ticks later; and
    // each line carries a second pulse 40 ticks after the first.
    auto tone = [](uint32_t t) {
        uint32_t p = t % 549;
        return (p >= 10 && p < 30) || (p >= 70 && p < 90) ? Sync : 100;
    };
    EXPECT_EQ(Receive(Robot36, 0, tone).size(), 3u);
    std::vector<Jump> on = Receive(Robot36, 1, tone);
    EXPECT_GE(on.size(), 235u);
    EXPECT_LE(on.size(), 241u);
    // Never two re-alignments between two passes through positions 150 … 159.
    for (size_t i = 1; i < on.size(); ++i) EXPECT_GT(on[i].tick - on[i - 1].tick, 400u) << i;
    // AVT 90 has no line sync: never re-aligned with the switch off.
    EXPECT_TRUE(Receive(Avt90, 0, [](uint32_t t) { return t % 960 < 30 ? Sync : 100; }).empty());
}

TEST(LineLoop, PicturesEndAfterTheirLastRow) {
    Machine m;
    struct Case {
        int16_t mode;
        int16_t last_row;
    };
    for (Case c :
         {Case{Robot36, 288}, Case{Robot72, 288}, Case{Avt90, 288}, Case{ScottieS1, 304}}) {
        Receive(c.mode, 0, [](uint32_t) { return 100; });
        ASSERT_EQ(line_ends.size(), static_cast<size_t>(c.last_row - 47)) << c.mode;
        EXPECT_EQ(line_ends.front().row, 48);
        EXPECT_EQ(line_ends.back().row, c.last_row);
        EXPECT_EQ(CurrentRow, c.last_row);
        EXPECT_EQ(ReceiverState.StandbyFlag, 0);
        // Each line period lasts exactly one line.
        for (size_t i = 1; i < line_ends.size(); ++i)
            ASSERT_EQ(line_ends[i].tick - line_ends[i - 1].tick,
                      static_cast<uint32_t>(ModeTable[c.mode].LineTicks));
    }
}

// A run that began late in a line and is recognised before position 0 comes round ends that
// line: every transmitted line gets its own row, none is lost.
TEST(LineLoop, LateSyncEndsTheLineExactlyOnce) {
    Machine m;
    // Our position 0 lies 17 ticks after the transmitter's line start, so its pulses begin at
    // our position 530. Each line's grey level tells its number.
    auto tone = [](uint32_t t) {
        uint32_t line = t / 547, p = t % 547;
        if (p < 33) return Sync;
        if (p < 43) return 0;
        if (p < 364) return static_cast<int>(line % 8) * 32 + 16;
        return 128;
    };
    // Reference: the same signal with our line start on the transmitter's, row 48 + n is line n.
    Receive(Robot36, 0, tone, 0);
    std::vector<uint8_t> reference;
    for (int16_t row = 49; row < 60; ++row) {
        uint8_t v;
        ReadPixel(300, row, &v);
        reference.push_back(v);
    }
    ASSERT_NE(reference[0], reference[1]);
    ASSERT_NE(reference[1], reference[2]);

    auto jumps = Receive(Robot36, 0, tone, 17);
    ASSERT_FALSE(jumps.empty());
    ASSERT_EQ(line_ends.size(), 241u);
    for (int16_t row = 49; row < 60; ++row) {
        uint8_t v;
        ReadPixel(300, row, &v);
        EXPECT_EQ(v, reference[static_cast<size_t>(row - 49)]) << "row " << row;
    }
}

// Without line sync the received lines last exactly what LineAdjust says: under the standard
// profile the standard periods on both clocks (the original reloads the divisor only after a
// placed sample, so the sync's ticks miss their share of LineRemainder).
TEST(LineLoop, StandardLinesLastTheirPeriodWithoutSync) {
    ProfileScope standard(Profile::Standard);
    const double period_s[OriginalModeCount] = {0.150, 0.300, 0.375, 0.42822};
    for (uint32_t clock : {2457600u, 1996800u}) {
        MachineOptions o;
        o.input_clock_hz = clock;
        HeadlessMachine m({{1e6, 0x6800, false}}, o);
        SetDefaultLineAdjust();
        for (int16_t mode : {Robot36, Robot72, Avt90, ScottieS1}) {
            // A sync of the mode's own length at the start of every line, where LineRemainder's
            // ticks lie; past the first re-alignments the lines run free.
            uint32_t ticks = static_cast<uint32_t>(ModeTable[mode].LineTicks);
            uint32_t sync = mode == Avt90 ? 30u : static_cast<uint32_t>(ModeTable[mode].SyncTicks);
            Receive(mode, 0, [=](uint32_t t) { return t % ticks < sync ? Sync : 100; });
            const LineEnd& first = line_ends[5];
            double mean = (line_ends.back().seconds - first.seconds) /
                          static_cast<double>(line_ends.size() - 6);
            EXPECT_NEAR(mean / period_s[mode], 1.0, 1e-6) << mode << " at " << clock << " Hz";
        }
    }
}

// A re-alignment right after the count was set back to 0 keeps the position within the line.
TEST(LineLoop, RealignmentRightAfterTheWrapKeepsThePosition) {
    Machine m;
    for (int16_t mode : {Robot72, ScottieS1}) {
        const uint32_t wrap = ModeTable[mode].TickWrap;
        const uint16_t line = static_cast<uint16_t>(ModeTable[mode].LineTicks);
        // One pulse from 11 ticks before the wrap to 10 after: recognised at the wrap itself.
        auto jumps = Receive(
            mode, 0, [=](uint32_t t) { return t + 11 >= wrap && t < wrap + 10 ? Sync : 100; });
        ASSERT_EQ(jumps.size(), 1u) << mode;
        EXPECT_LT(jumps[0].to, wrap) << mode;
        // The run's first position became position 0, so its twelfth is position 11.
        EXPECT_EQ(jumps[0].to % line, 11) << mode;
    }
}
