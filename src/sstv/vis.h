// VIS header detection: start bit, seven data bits and parity, stop bit; the stop bit also gives
// the receiver's frequency error. And the bottom of the picture frame, which follows the mode.
#pragma once
#include <cstdint>

// The VisCodeByte of a recognised and selected mode, or 0 (nothing found, or an unsupported
// code, reported on row 24).
uint16_t DetectVisCode();
// Makes a recognised mode current for the picture that starts: the mode, the divisor the start
// detection sets back, the status line fields and the frame.
void TakeMode(int16_t mode);
// Mode index of a VisCodeByte, or -1 for an unsupported one.
int16_t ModeOfVisCode(uint16_t code);
// The stop-bit average of the last header that reached the stop bit, in hertz.
extern int16_t LastStopBitFrequency;
// Milliseconds from the end of the last header's stop bit (and of a sync that follows it at
// once: the last reading in its band) to the moment the header was taken.
extern uint16_t StopBitLagMs;

void RedrawFrameBottom(int16_t mode);
