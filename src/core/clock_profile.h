// The constants that depend on the timer input clock, chosen once at start-up.
#pragma once
#include <cstdint>

struct ClockProfileRecord {
    uint32_t InputClockHz;
    int16_t BaseDivisor[4];  // Robot 36, Robot 72, AVT 90, Scottie S1
    uint16_t MillisecondDivisor;
    uint32_t TimerClock100Hz;
    uint32_t FrequencyNumerator;
};

extern ClockProfileRecord ClockProfile;

// Reads port 42h: bit 5 set chooses the 1,996,800 Hz column, clear the 2,457,600 Hz one.
void ChooseClockProfile();
