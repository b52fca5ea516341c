// The clock error measurement (/T at start-up): counts sample-clock ticks at 1600 a second over
// one minute of the calendar clock, shows the timer's error in ppm and, on request, writes a
// first stv_time.dat whose LineAdjust values correct that error.
#pragma once
#include <cstdint>

// The count one exact minute leaves in the 16-bit TickCount: 96,000 - 65,536.
constexpr uint16_t ExactMinuteCount = 30464;

// The whole dialogue.
void MeasureClockError();
// Writes stv_time.dat for a = -error (ticks) on the clock type (0: 1,996,800 Hz, 1: 2,457,600
// Hz). 0, or -1 after message 0 when the file cannot be created.
int16_t WriteTimingTemplate(int16_t a, int16_t clock_type);
// The four values WriteTimingTemplate writes, in mode order.
void TimingTemplateValues(int16_t a, int16_t clock_type, int16_t values[4]);
// The calendar clock's six bytes; byte 5 is the seconds in BCD.
void ReadCalendarClock(uint8_t buffer[6]);
