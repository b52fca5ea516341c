// The constants that depend on the timer input clock, chosen once at start-up.
#pragma once
#include <cstdint>

struct ClockProfileRecord {
    uint32_t InputClockHz;
    int16_t BaseDivisor[4];  // Robot 36, Robot 72, AVT 90, Scottie S1
    // The line adjustments that make each line the standard period (150, 300, 375 and
    // 428.22 ms): LineTicks x BaseDivisor minus the period in counts of this clock.
    int16_t StandardLineAdjust[4];
    uint16_t MillisecondDivisor;
    uint32_t TimerClock100Hz;
    uint32_t FrequencyNumerator;
};

extern ClockProfileRecord ClockProfile;

// Reads port 42h: bit 5 set chooses the 1,996,800 Hz column, clear the 2,457,600 Hz one.
void ChooseClockProfile();
// The profile of a clock type as the clock measurement names it (0: 1,996,800 Hz, else
// 2,457,600 Hz).
const ClockProfileRecord& ClockProfileOfType(int16_t clock_type);
// The profile that port 42h gives, without choosing it (the timing file is read before).
const ClockProfileRecord& MachineClockProfile();
