#include "sstv/tone_generator.h"

#include "core/clock_profile.h"
#include "core/profile.h"
#include "display/keyboard.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"

// The divisor is taken from the machine's own input clock, so that a 1,996,800 Hz machine sends
// the same hertz as a 2,457,600 Hz one.
void SetToneFrequency(int16_t hz) {
    uint32_t divisor = ClockProfile.InputClockHz / static_cast<uint32_t>(hz);
    OutPort(port::Counter2, static_cast<uint8_t>(divisor & 0xFF));
    OutPort(port::Counter2, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}

bool HeaderAborted = false;

void PlayTone(int16_t hz, uint16_t ticks) {
    // The machine has silenced a failed transmission, or the operator stopped it: its remaining
    // tones take no time.
    if (TransmitterFailed() || HeaderAborted) return;
    uint16_t start = TickCount;
    SetToneFrequency(hz);
    if (StationProfile != Profile::Standard) {
        WaitTicksSince(start, ticks);
        return;
    }
    // The standard station stops at an abort key at once, not after the header.
    while (TicksSince(start) < ticks) {
        if (KeyAvailable()) {
            uint16_t k = ReadKey();
            FlushKeyboard();
            if (IsTransmitAbortKey(k)) {
                HeaderAborted = true;
                return;
            }
        }
        MachineYield();
    }
}

bool IsTransmitAbortKey(uint16_t k) {
    return k == key::Ret || k == key::Esc || k == key::Space;
}

bool TransmitterFailed() {
    return MachineTransmitFault(nullptr);
}

void KeyTransmitter() {
    MaskEdgeCapture();
    OutPort(port::SystemPortC, static_cast<uint8_t>(InPort(port::SystemPortC) & ~0x07));
    OutPort(port::SerialCommand, 0x22);
    OutPort(port::TimerControl, 0xB6);
}

void ReleaseTransmitter() {
    OutPort(port::SystemPortC, static_cast<uint8_t>(InPort(port::SystemPortC) & ~0x07));
    OutPort(port::SerialCommand, 0x03);
    ArmEdgeCapture();
}
