// The machine against what the system code relies on: the sample clock's ticks over long runs,
// masks, the divisor reload, counter 2's latch and reload, edges, vectors and the 8251.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/clock_profile.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/headless.h"

namespace {
MachineOptions WithClock(uint32_t clock_hz, const std::string& audio = "") {
    MachineOptions o;
    o.input_clock_hz = clock_hz;
    o.audio_in = audio;
    return o;
}

// Yields until the next tick; returns the time of that tick in input-clock counts.
int64_t NextTick() {
    uint16_t t = TickCount;
    while (TickCount == t) MachineYield();
    return MachineTimeCounts();
}

void ShutDown() {
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
}

void TestHandler() {
    OutPort(port::PicCommand, 0x20);
}

uint16_t ReadCounter2() {
    uint8_t low = InPort(port::Counter2);
    uint8_t high = InPort(port::Counter2);
    return static_cast<uint16_t>(low | (high << 8));
}

// A tone file that gives edges between the ticks.
std::string ToneFile(double hz = 1900, double seconds = 0.5) {
    std::string file = TempDir() + "/tone.wav";
    WriteTones(file, 48000, {{hz, seconds}});
    return file;
}
}  // namespace

TEST(SampleClock, OneVirtualHourAtRobot36GivesThePredictedTicks) {
    for (uint32_t clock : {2457600u, 1996800u}) {
        HeadlessMachine machine({}, WithClock(clock));
        ChooseClockProfile();
        const int64_t divisor = BaseDivisorOf(Robot36);
        StartSampleClock(static_cast<uint16_t>(divisor));
        const int64_t hour = int64_t{3600} * clock;
        int64_t ticks = 0;
        while (MachineTimeCounts() < hour) {
            uint16_t before = TickCount;
            MachineYield();
            ticks += static_cast<uint16_t>(TickCount - before);
        }
        // Tick k comes at k * divisor counts; the loop stops at the first one at or past the hour.
        EXPECT_EQ(ticks, (hour + divisor - 1) / divisor) << clock;
        EXPECT_EQ(MachineTimeCounts() % divisor, 0) << clock;
        ShutDown();
    }
}

TEST(SampleClock, MaskedTickCountStandsStillAndResumesFromTheSameValue) {
    HeadlessMachine machine;
    StartSampleClock(2458);
    for (int i = 0; i < 5; ++i) NextTick();
    MaskSampleClock();
    uint16_t held = TickCount;
    int64_t from = MachineTimeCounts();
    for (int i = 0; i < 1000; ++i) MachineYield();
    EXPECT_EQ(TickCount, held);
    EXPECT_GE(MachineTimeCounts() - from, 999 * 2458);  // time went on, the ticks were dropped
    UnmaskSampleClock();
    NextTick();
    EXPECT_EQ(TickCount, static_cast<uint16_t>(held + 1));
    ShutDown();
}

TEST(SampleClock, TickCountWrapsAndWaitsAcrossTheWrap) {
    HeadlessMachine machine;
    StartSampleClock(2458);
    TickCount = 0xFFFF;
    NextTick();
    EXPECT_EQ(TickCount, 0);
    TickCount = 0xFFFE;
    int64_t from = MachineTimeCounts();
    WaitTicksSince(0xFFFE, 5);
    EXPECT_EQ(TickCount, 0x0003);
    EXPECT_EQ(MachineTimeCounts() - from, 5 * 2458);
    ShutDown();
}

TEST(SampleClock, NewDivisorTakesEffectFromTheNextPeriodWithoutRestartingTheCounter) {
    // Edges of the tone stop the machine between ticks, so the divisor is written mid-period.
    HeadlessMachine machine({}, WithClock(2457600, ToneFile()));
    ResetSerialController();
    ArmEdgeCapture();
    StartSampleClock(2458);
    int64_t tick = NextTick();
    EdgeCapture.EdgeFlag = 0;
    while (EdgeCapture.EdgeFlag == 0) MachineYield();
    ASSERT_LT(MachineTimeCounts(), tick + 2458);
    ASSERT_GT(MachineTimeCounts(), tick);
    SetSampleDivisor(1000);
    EXPECT_EQ(NextTick(), tick + 2458);  // the period under way keeps its length
    EXPECT_EQ(NextTick(), tick + 2458 + 1000);
    EXPECT_EQ(NextTick(), tick + 2458 + 2000);
    // A full restart, by contrast, starts counting at once.
    while (EdgeCapture.EdgeFlag == 0) MachineYield();
    EdgeCapture.EdgeFlag = 0;
    while (EdgeCapture.EdgeFlag == 0) MachineYield();
    int64_t now = MachineTimeCounts();
    StartSampleClock(3000);
    EXPECT_EQ(NextTick(), now + 3000);
    ShutDown();
}

TEST(SampleClock, SelectModeRunsAtThePlainBaseDivisorUntilTheNextReload) {
    HeadlessMachine machine;
    ChooseClockProfile();
    LineAdjust[Robot36] = -1200;
    SelectMode(Robot36);
    EXPECT_EQ(ModeDivisor, 676);
    int64_t a = NextTick();
    EXPECT_EQ(NextTick() - a, 674);
    LineAdjust[Robot36] = 0;
    ShutDown();
}

TEST(Counter2, LatchHoldsTheCountAndReloadRestartsIt) {
    HeadlessMachine machine;
    ChooseClockProfile();
    StartSampleClock(2458);
    NextTick();
    OutPort(port::TimerControl, 0xB0);
    OutPort(port::Counter2, 0xFF);
    OutPort(port::Counter2, 0xFF);
    for (int i = 0; i < 2; ++i) NextTick();
    // Two ticks: 4916 input-clock counts, which counter 2 counts at FrequencyNumerator per second.
    const int64_t expect =
        (int64_t{4916} * ClockProfile.FrequencyNumerator * 1000 / 2457600 + 310) / 1000;
    OutPort(port::TimerControl, 0x80);
    NextTick();  // the latched value does not move on
    EXPECT_EQ(0xFFFF - ReadCounter2(), expect);
    // Unlatched, it counts on; the next latch sees the later value.
    OutPort(port::TimerControl, 0x80);
    uint16_t later = ReadCounter2();
    EXPECT_LT(later, 0xFFFF - expect);
    // Reloading starts from FFFFh again.
    OutPort(port::TimerControl, 0xB0);
    OutPort(port::Counter2, 0xFF);
    OutPort(port::Counter2, 0xFF);
    OutPort(port::TimerControl, 0x80);
    EXPECT_EQ(ReadCounter2(), 0xFFFF);
    ShutDown();
}

// Short spans take a multiplication instead of the division, long ones the division: both must
// give the count the rate says, to the count, on either clock and either box (the fine box's
// counter runs four times as fast), from a span of one tick to spans far beyond a signal cycle.
TEST(Counter2, EverySpanCountsExactlyAtTheCounterRate) {
    for (uint32_t clock : {2457600u, 1996800u}) {
        for (bool fine : {false, true}) {
            MachineOptions o = WithClock(clock);
            o.fine_edges = fine;
            HeadlessMachine machine({}, o);
            const int64_t rate = (clock == 2457600 ? 2420000 : 1966000) * (fine ? 4 : 1);
            for (uint16_t divisor : {1u, 7u, 613u, 2458u, 40000u}) {
                StartSampleClock(divisor);
                for (int ticks : {1, 2, 3, 5, 8, 13, 21, 34}) {
                    SCOPED_TRACE(testing::Message() << clock << " Hz, fine " << fine << ", "
                                                    << ticks << " x " << divisor);
                    NextTick();
                    OutPort(port::TimerControl, 0xB0);
                    OutPort(port::Counter2, 0xFF);
                    OutPort(port::Counter2, 0xFF);
                    for (int i = 0; i < ticks; ++i) NextTick();
                    OutPort(port::TimerControl, 0x80);
                    // The fraction of a count is rounded up from 0.69.
                    const int64_t counts = int64_t{ticks} * divisor;
                    const int64_t elapsed =
                        (counts * rate * 1000 + int64_t{clock} * 310) / (int64_t{clock} * 1000);
                    EXPECT_EQ(static_cast<uint16_t>(0xFFFF - ReadCounter2()),
                              static_cast<uint16_t>(elapsed));
                }
            }
            ShutDown();
        }
    }
}

TEST(EdgeCapture, TwoEdgesWithoutAReadLeaveOnlyTheSecondInterval) {
    HeadlessMachine machine;
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    StartSampleClock(2458);
    InterruptHandler edge = DosGetVector(VectorSerial);
    NextTick();
    edge();  // first edge: an interval of one tick
    for (int i = 0; i < 3; ++i) NextTick();
    edge();  // second edge: three ticks
    EXPECT_EQ(EdgeCapture.EdgeFlag, 2);
    const int64_t counts =
        (int64_t{3 * 2458} * ClockProfile.FrequencyNumerator * 1000 / 2457600 + 310) / 1000;
    EXPECT_EQ(static_cast<uint16_t>(~EdgeCapture.LatchedCount), counts);
    ShutDown();
}

TEST(EdgeCapture, EdgesArriveOnlyWhenTheSerialPathIsSetUp) {
    struct Case {
        const char* what;
        bool reset_8251, arm, disarm;
        bool expect_edges;
    };
    const Case cases[] = {
        {"armed after the reset sequence", true, true, false, true},
        {"armed without the reset sequence", false, true, false, false},
        {"reset but never armed", true, false, false, false},
        {"disarmed again", true, true, true, false},
    };
    std::string file = ToneFile(1500, 0.2);
    for (const Case& c : cases) {
        HeadlessMachine machine({}, WithClock(2457600, file));
        if (c.reset_8251) ResetSerialController();
        if (c.arm) ArmEdgeCapture();
        if (c.disarm) DisarmEdgeCapture();
        StartSampleClock(2458);
        EdgeCapture.EdgeFlag = 0;
        for (int i = 0; i < 50; ++i) NextTick();
        EXPECT_EQ(EdgeCapture.EdgeFlag != 0, c.expect_edges) << c.what;
        ShutDown();
    }
}

TEST(Serial, ResetSequenceProgramsTheControllerAndDropsRts) {
    HeadlessMachine machine;
    ResetSerialController();
    OutPort(port::SerialCommand, 0x22);  // RTS and DTR on
    EXPECT_TRUE(SerialRtsRaised());
    ResetSerialController();  // the internal reset drops RTS, 03h leaves it off
    EXPECT_FALSE(SerialRtsRaised());
    OutPort(port::SerialCommand, 0x23);
    EXPECT_TRUE(SerialRtsRaised());
    OutPort(port::SerialCommand, 0x03);
    EXPECT_FALSE(SerialRtsRaised());
}

TEST(Vectors, DefaultsAtPowerOnAndEarlierHandlersBackAfterShutDown) {
    for (bool earlier_owner : {false, true}) {
        HeadlessMachine machine;
        InterruptHandler stop = DosGetVector(VectorStop);
        InterruptHandler timer = DosGetVector(VectorTimer);
        InterruptHandler serial = DosGetVector(VectorSerial);
        ASSERT_NE(stop, nullptr);
        ASSERT_NE(timer, nullptr);
        ASSERT_NE(serial, nullptr);
        if (earlier_owner) {
            DosSetVector(VectorTimer, TestHandler);
            DosSetVector(VectorSerial, TestHandler);
            timer = serial = TestHandler;
        }
        ResetSerialController();
        ArmEdgeCapture();
        StartSampleClock(2458);
        StartSampleClock(1000);  // a second take-over must not forget the first owner
        EXPECT_NE(DosGetVector(VectorTimer), timer);
        EXPECT_NE(DosGetVector(VectorSerial), serial);
        EXPECT_EQ(InPort(port::PicMask) & 0x11, 0);
        ShutDown();
        EXPECT_EQ(DosGetVector(VectorTimer), timer);
        EXPECT_EQ(DosGetVector(VectorSerial), serial);
        EXPECT_EQ(DosGetVector(VectorStop), stop);
        EXPECT_EQ(InPort(port::PicMask) & 0x11, 0x11);  // IRQ0 and IRQ4 masked
        EXPECT_EQ(InPort(port::SystemPortC) & 0x07, 0);
        // With the machine's handlers back, time still passes and nothing counts ticks.
        uint16_t held = TickCount;
        UnmaskSampleClock();
        for (int i = 0; i < 10; ++i) MachineYield();
        EXPECT_EQ(TickCount, held);
        MaskSampleClock();
    }
}

TEST(ClockType, PortBit5ChoosesTheProfile) {
    struct Case {
        uint32_t clock;
        uint8_t bit5;
        uint16_t millisecond;
        uint32_t numerator;
        int16_t robot36;
    };
    for (const Case& c :
         {Case{2457600, 0x00, 2458, 2420000, 674}, Case{1996800, 0x20, 1997, 1966000, 548}}) {
        HeadlessMachine machine({}, WithClock(c.clock));
        EXPECT_EQ(InPort(port::SystemPortB) & 0x20, c.bit5);
        ChooseClockProfile();
        EXPECT_EQ(ClockProfile.InputClockHz, c.clock);
        EXPECT_EQ(ClockProfile.MillisecondDivisor, c.millisecond);
        EXPECT_EQ(ClockProfile.FrequencyNumerator, c.numerator);
        EXPECT_EQ(ClockProfile.TimerClock100Hz, c.clock / 100);
        EXPECT_EQ(BaseDivisorOf(Robot36), c.robot36);
    }
}
