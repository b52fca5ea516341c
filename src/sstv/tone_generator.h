// The transmit tone from counter 2 in square-wave mode, and the transmitter keyed on RTS.
#pragma once
#include <cstdint>

// Writes the divisor for `hz` to counter 2; the tone changes as the counter reloads, without a
// gap.
void SetToneFrequency(int16_t hz);
// Sets `hz` and waits until `ticks` ticks have passed since the call (a tone of n ticks lasts
// n - 1 ... n tick periods). The tone sounds on after the return. With the standard profile an
// abort key during the wait sets HeaderAborted, and the wait and every later tone end at once
// until the caller clears it.
void PlayTone(int16_t hz, uint16_t ticks);
extern bool HeaderAborted;
// RET, ESC and SPACE stop a transmission.
bool IsTransmitAbortKey(uint16_t k);
// Edge capture off, serial interrupts off, RTS on, counter 2 to square-wave mode.
void KeyTransmitter();
// Serial interrupts off, RTS off, edge capture re-armed (which ends the square wave).
void ReleaseTransmitter();
// True once the push-to-talk line or the audio output failed since KeyTransmitter: the machine
// has stopped the tone and tried the release, and the transmission should end. PlayTone returns
// at once then.
bool TransmitterFailed();
