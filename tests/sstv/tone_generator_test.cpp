// The tone generator on the machine: divisors in counter 2, tone durations in ticks, and the
// order of keying and release.
#include "sstv/tone_generator.h"

#include <gtest/gtest.h>

#include "core/clock_profile.h"
#include "platform/devices.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "support/headless.h"

namespace {
class ToneGenerator : public ::testing::Test {
  protected:
    void SetUp() override {
        MachineOptions o;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        ListenAtMillisecondRate();
    }
    void TearDown() override { MachineStop(); }

    // Counter 2 as latched and read back, low byte first.
    static uint16_t Counter2() {
        OutPort(port::TimerControl, 0x80);
        uint8_t low = InPort(port::Counter2);
        uint8_t high = InPort(port::Counter2);
        return static_cast<uint16_t>(low | high << 8);
    }
};
}  // namespace

TEST_F(ToneGenerator, DivisorsOfTheFrequenciesInUse) {
    KeyTransmitter();
    struct Case {
        int16_t hz;
        uint16_t divisor;
    };
    for (Case c : {Case{1100, 2234}, Case{1200, 0x0800}, Case{1300, 1890}, Case{1500, 1638},
                   Case{1600, 1536}, Case{1900, 0x050D}, Case{2200, 1117}, Case{2300, 1068}}) {
        SetToneFrequency(c.hz);
        EXPECT_EQ(Counter2(), c.divisor) << c.hz;
    }
    ReleaseTransmitter();
}

TEST_F(ToneGenerator, DurationInTicksAcrossTheWrap) {
    KeyTransmitter();
    PlayTone(1900, 3);  // lands on a tick
    struct Case {
        uint16_t start;
        uint16_t ticks;
    };
    for (Case c : {Case{100, 0}, Case{100, 1}, Case{100, 290}, Case{65530, 20}, Case{65535, 1}}) {
        TickCount = c.start;
        int64_t t0 = MachineTimeCounts();
        PlayTone(1200, c.ticks);
        EXPECT_EQ(MachineTimeCounts() - t0, int64_t{c.ticks} * ClockProfile.MillisecondDivisor)
            << c.start << " + " << c.ticks;
        EXPECT_EQ(Counter2(), 0x0800);
    }
    ReleaseTransmitter();
}

TEST_F(ToneGenerator, KeyingAndReleaseStates) {
    EXPECT_FALSE(SerialRtsRaised());
    KeyTransmitter();
    EXPECT_TRUE(SerialRtsRaised());
    EXPECT_EQ(InPort(port::PicMask) & 0x10, 0x10);      // edge capture masked
    EXPECT_EQ(InPort(port::SystemPortC) & 0x07, 0x00);  // serial interrupts off
    EXPECT_FALSE(PitToneActive());                      // square wave from the first count on
    SetToneFrequency(1900);
    EXPECT_TRUE(PitToneActive());
    ReleaseTransmitter();
    EXPECT_FALSE(SerialRtsRaised());
    EXPECT_FALSE(PitToneActive());
    EXPECT_EQ(InPort(port::PicMask) & 0x10, 0x00);  // edge capture armed again
    EXPECT_EQ(InPort(port::SystemPortC) & 0x04, 0x04);
}
