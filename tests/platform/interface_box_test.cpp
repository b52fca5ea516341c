// The fine interface box's edge capture: its ports, and the readings the station takes through it
// against those it takes through the edge interrupt.
#include "platform/interface_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "core/clock_profile.h"
#include "platform/io.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "support/audio.h"
#include "support/headless.h"
#include "support/profile_scope.h"

namespace {
void Start(const std::string& file, bool fine, uint32_t clock = 2457600) {
    MachineOptions o;
    o.audio_in = file;
    o.fine_edges = fine;
    o.input_clock_hz = clock;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
}

void Stop() {
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
    MachineStop();
}

// A reading, the tick it was taken at and the virtual time.
using Reading = std::tuple<uint16_t, int64_t, int16_t>;

// Every reading of a run over `file` with the fine box, the way the reception loops take them,
// with the stretches where they take none: a wait of many edges without a look, and a transmission
// (capture masked, counter 2 a tone) after which the capture is armed again.
std::vector<Reading> Trace(const std::string& file, uint32_t clock, Profile profile, bool& polled) {
    ProfileScope scope(profile);
    Start(file, true, clock);
    ListenAtMillisecondRate();
    polled = EdgesPolled;
    TickCount = 0;
    FrequencyOffset = 0;
    std::vector<Reading> out;
    try {
        for (int pass = 0; !MachineInputEnded(); ++pass) {
            if (pass == 3000) WaitTicksSince(TickCount, 30);
            if (pass == 6000) {
                // Edges that came before the mask are still there to be read after it.
                for (int i = 0; i < 3; ++i) MachineYield();
                MaskEdgeCapture();
                bool waiting = EdgeWaiting();
                out.emplace_back(waiting, MachineTimeCounts(), ReadToneFrequency(0));
                OutPort(port::TimerControl, 0xB6);  // counter 2: a square wave
                OutPort(port::Counter2, 0x00);
                OutPort(port::Counter2, 0x08);
                WaitTicksSince(TickCount, 20);
                ArmEdgeCapture();
            }
            bool fresh = EdgeWaiting();
            int16_t f = ReadToneFrequency(0);
            if (fresh)
                out.emplace_back(TickCount, MachineTimeCounts(), f);
            else
                MachineYield();
        }
    } catch (const MachineRunEnded&) {
    }
    Stop();
    return out;
}
}  // namespace

// Tones, a stretch of silence longer than counter 2's whole count (its count wraps) and a tone
// again: the same readings at the same ticks and times, on both timer clocks.
TEST(InterfaceBoxCapture, GivesTheEdgeInterruptsReadingsAtTheSameTimes) {
    std::string file = TempDir() + "/tones.wav";
    WriteTones(file, 48000, {{1900, 0.3}, {1200, 0.1}, {0, 0.2}, {1500, 0.2}, {2300, 0.2}});
    for (uint32_t clock : {2457600u, 1996800u}) {
        bool polled = false, interrupt_polled = true;
        std::vector<Reading> by_capture = Trace(file, clock, Profile::Standard, polled);
        std::vector<Reading> by_interrupt = Trace(file, clock, Profile::Original, interrupt_polled);
        EXPECT_TRUE(polled);
        EXPECT_FALSE(interrupt_polled);
        ASSERT_GT(by_interrupt.size(), 5000u);
        EXPECT_EQ(by_capture, by_interrupt) << clock;
    }
}

TEST(InterfaceBoxCapture, PortsCountEdgesUntilTheCountIsRead) {
    std::string file = TempDir() + "/tone.wav";
    WriteTones(file, 48000, {{1900, 0.3}});
    Start(file, true);
    ChooseClockProfile();
    // No sample clock and no keys: every yield is an edge.
    EXPECT_EQ(InPort(port::CaptureControl), 0);
    for (int i = 0; i < 5; ++i) MachineYield();
    EXPECT_EQ(InPort(port::CaptureControl), 0) << "nothing is captured before it is started";
    OutPort(port::CaptureControl, 0x01);
    for (int i = 0; i < 300; ++i) MachineYield();
    EXPECT_EQ(InPort(port::CaptureControl), 300 % 256);
    uint16_t word = InPortWord(port::CaptureData);
    EXPECT_EQ(InPort(port::CaptureControl), 0);
    // A quarter of a 1900 Hz cycle, on counter 2 counting four times as fast from FFFFh.
    double hz = static_cast<double>(ClockProfile.FrequencyNumerator) / static_cast<uint16_t>(~word);
    EXPECT_NEAR(hz, 1900, 3);
    MachineYield();
    MachineYield();
    EXPECT_EQ(InPort(port::CaptureControl), 2);
    EXPECT_EQ(InPort(port::CaptureData), word & 0xFF);  // the byte reads, low first
    EXPECT_EQ(InPort(port::CaptureControl), 2);
    InPort(port::CaptureData);
    EXPECT_EQ(InPort(port::CaptureControl), 0);
    MachineYield();
    OutPort(port::CaptureControl, 0x00);
    MachineYield();
    EXPECT_EQ(InPort(port::CaptureControl), 0) << "stopping clears the count and captures nothing";
    OutPort(port::CaptureControl, 0x01);
    MachineYield();
    MachineStop();
    EXPECT_EQ(InPort(port::CaptureControl), 0) << "nothing is left for the next run";
}

// The box with one edge a cycle has no capture: the station takes its edges by interrupt.
TEST(InterfaceBoxCapture, CoarseBoxHasNoneAndTheInterruptServes) {
    std::string file = TempDir() + "/tone.wav";
    WriteTones(file, 48000, {{1900, 0.3}});
    ProfileScope scope(Profile::Standard);
    Start(file, false);
    EXPECT_EQ(InPort(port::CaptureControl), 0xFF);
    EXPECT_EQ(InPortWord(port::CaptureData), 0xFFFF);
    ListenAtMillisecondRate();
    EXPECT_FALSE(EdgesPolled);
    WaitTicksSince(TickCount, 50);
    EXPECT_NEAR(ReadToneFrequency(1), 1900, 2);
    Stop();
}

namespace {
// The band's centre moved through the tuning register, low byte then high byte.
void TuneBand(int hz) {
    auto word = static_cast<uint16_t>(hz);
    OutPort(port::BandOffset, static_cast<uint8_t>(word & 0xFF));
    OutPort(port::BandOffset, static_cast<uint8_t>(word >> 8));
}

// Mean and spread of the readings over `ticks` sample ticks.
struct Spread {
    double mean = 0, deviation = 0;
};
Spread ReadFor(int ticks) {
    double sum = 0, squares = 0;
    int n = 0;
    uint16_t start = TickCount;
    while (TicksSince(start) < ticks) {
        double f = ReadToneFrequency(1);
        sum += f;
        squares += f * f;
        ++n;
    }
    double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// Two tones at once (amplitude, hertz each) for `seconds` at 11025 Hz, in the test's directory.
struct Part {
    double amplitude, hz;
};
std::string WriteTwoTones(const std::string& name, int seconds, Part a, Part b) {
    std::string file = TempDir() + "/" + name;
    const int rate = 11025;
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>(a.amplitude * std::sin(2 * M_PI * a.hz * t) +
                                  b.amplitude * std::sin(2 * M_PI * b.hz * t));
    }
    WriteSamples(file, rate, x);
    return file;
}
}  // namespace

// A re-centred or widened band reads every tone it passes as before: the readings stay true
// hertz, and the delay is the same, so a tone's readings neither jump nor drift across the change.
TEST(InterfaceBoxTuning, ReadingsStayTrueHertzAcrossARecentre) {
    std::string file = TempDir() + "/tone.wav";
    WriteTones(file, 11025, {{1900, 3.0}});
    ProfileScope scope(Profile::Standard);
    Start(file, true);
    ListenAtMillisecondRate();
    FrequencyOffset = 0;
    WaitTicksSince(TickCount, 200);
    Spread before = ReadFor(300);
    for (int hz : {150, -150, 0}) {
        TuneBand(hz);
        Spread after = ReadFor(300);  // well past the next block of input
        EXPECT_NEAR(after.mean, before.mean, 0.2) << hz;
        EXPECT_NEAR(before.mean, 1900, 1);
        EXPECT_LT(after.deviation, 1.5) << hz;
    }
    // So does the wide band, and the way back from it (the last counts of its readings dither by
    // one hertz either side of the tone).
    for (uint8_t wide : {1, 0}) {
        OutPort(port::BandWidth, wide);
        Spread after = ReadFor(300);
        EXPECT_NEAR(after.mean, before.mean, 1.0) << "wide " << int{wide};
        EXPECT_LT(after.deviation, 1.5) << "wide " << int{wide};
    }
    Stop();
}

// The band does move: a stronger tone at 950 Hz, at the nominal band's lower edge, takes the
// readings from a 2300 Hz tone there, and is shut out once the band is centred 300 Hz higher.
// Offsets beyond the limit are held at it.
TEST(InterfaceBoxTuning, RecentredBandShutsOutWhatLiesBeyondIt) {
    std::string file = WriteTwoTones("two.wav", 4, {0.2, 2300}, {0.4, 950});
    ProfileScope scope(Profile::Standard);
    for (int offset_hz : {0, 300, 5000}) {
        Start(file, true);
        ListenAtMillisecondRate();
        FrequencyOffset = 0;
        TuneBand(offset_hz);
        WaitTicksSince(TickCount, 500);
        Spread s = ReadFor(300);
        if (offset_hz == 0) {
            EXPECT_NEAR(s.mean, 950, 10) << "the stronger tone, inside the nominal band";
        } else {
            EXPECT_NEAR(s.mean, 2300, 2) << offset_hz;
            EXPECT_LT(s.deviation, 3) << offset_hz;
        }
        Stop();
    }
}

// The width register: a weak 1900 Hz tone and a stronger one at 3300 Hz, beyond the normal band's
// upper edge and inside the wide band. The normal band reads the weak tone; the wide band, from
// the next block of input on, lets the stronger one take the readings; back to the normal band,
// the weak tone again. The box without the register reads it as open bus and keeps its band.
TEST(InterfaceBoxTuning, WideBandLetsInWhatTheNormalBandShutsOut) {
    std::string file = WriteTwoTones("wide.wav", 5, {0.1, 1900}, {0.4, 3300});
    ProfileScope scope(Profile::Standard);
    for (bool fine : {true, false}) {
        Start(file, fine);
        ListenAtMillisecondRate();
        FrequencyOffset = 0;
        EXPECT_EQ(InPort(port::BandWidth), fine ? 0x00 : 0xFF);
        for (uint8_t wide : {0, 1, 0}) {
            OutPort(port::BandWidth, wide);
            EXPECT_EQ(InPort(port::BandWidth), fine ? wide : 0xFF);
            WaitTicksSince(TickCount, 900);  // past the next block of input (0.74 s)
            Spread s = ReadFor(300);
            double expected = fine && wide ? 3300 : 1900;
            EXPECT_NEAR(s.mean, expected, 10) << fine << " " << int{wide};
        }
        Stop();
    }
}
