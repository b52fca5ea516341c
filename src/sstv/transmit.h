// Sending the picture on the plane in the current mode: lead-in, VIS header (AVT 90: three, and
// its digital header), the lines with tones from the colours as displayed, tail.
#pragma once
#include <cstdint>

// Luminance of the pixels of the line being sent, by x - 160 (0 ... 320): the chrominance parts
// of a Robot line take it from here.
extern int16_t LuminanceBuffer[321];

// Keys the transmitter, sends, releases. 0 when the last line went out, -1 after RET, ESC or
// SPACE (noticed at a line start; the tail and the release still follow), -2 when the
// transmitter failed (TransmitterFailed; ended at once, released).
int16_t TransmitPicture();
// Leader 1900 Hz, break 1200 Hz, leader, then the code, at the 1 ms tick rate.
void SendVisHeader(uint16_t code);
// Start bit, the eight bits of the code from bit 7 down (an extended code's sixteen from bit 15),
// stop bit.
void SendVisCode(uint16_t code);
// 32 words 5FA0h ... 40BFh, each after a 1900 Hz mark.
void SendAvtHeader();
// The tone for position p of line y in the current mode.
int16_t LineToneFor(int16_t p, int16_t y);
int16_t LineToneRobot36(int16_t p, int16_t y);
int16_t LineToneRobot72(int16_t p, int16_t y);
int16_t LineToneAvt90(int16_t p, int16_t y);
int16_t LineToneScottieS1(int16_t p, int16_t y);
