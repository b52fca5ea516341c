// VIS header detection: start bit, seven data bits and parity, stop bit; the stop bit also gives
// the receiver's frequency error. And the bottom of the picture frame, which follows the mode.
#pragma once
#include <cstdint>

// The VisCodeByte of a recognised and selected mode, or 0 (nothing found, or an unsupported
// code, reported on row 24).
uint16_t DetectVisCode();
// What a header's code and stop bit lead to, as for the header just read: the stop bit gives the
// frequency error, a known code selects its mode (row 24 tells which). The code, or 0.
uint16_t AcceptVisCode(uint16_t code, int16_t stop_hz);
// Makes a recognised mode current for the picture that starts: the mode, the divisor the start
// detection sets back, the status line fields and the frame.
void TakeMode(int16_t mode);
// Mode index of a VisCodeByte, or -1 for an unsupported one.
int16_t ModeOfVisCode(uint16_t code);

void RedrawFrameBottom(int16_t mode);
