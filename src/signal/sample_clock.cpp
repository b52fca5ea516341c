/*
 * Programs counter 0 to drive the tick count and counter 2 to time signal cycles. Edges reach the
 * shared EdgeCapture record either through the serial interrupt handler or, when the box can
 * capture, through polling by the reading loops; arming picks the path and EdgesPolled records it.
 * Vectors are saved at the first take-over and given back by RestoreCaptureVectors.
 */
#include "signal/sample_clock.h"

#include "core/profile.h"
#include "platform/dos.h"
#include "platform/interface_box.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/timer.h"

uint16_t TickCount = 0;
EdgeCaptureRecord EdgeCapture = {0, 0};
bool EdgesPolled = false;

namespace {
InterruptHandler previous_timer = nullptr;
InterruptHandler previous_serial = nullptr;
bool timer_taken = false, serial_taken = false;

void TickHandler() {
    ++TickCount;
    OutPort(port::PicCommand, 0x20);
}

// Counting down from FFFFh makes the cycle length the complement of the latched count: FAFFh means
// 0500h, or 1280 counts. The latch must come before the reload, which destroys the old count.
void EdgeHandler() {
    OutPort(port::TimerControl, 0x80);  // latch counter 2
    uint8_t low = InPort(port::Counter2);
    uint8_t high = InPort(port::Counter2);
    EdgeCapture.LatchedCount = static_cast<uint16_t>(low | (high << 8));
    OutPort(port::TimerControl, 0xB0);  // restart the count-down from FFFFh
    OutPort(port::Counter2, 0xFF);
    OutPort(port::Counter2, 0xFF);
    ++EdgeCapture.EdgeFlag;
    OutPort(port::PicCommand, 0x20);
}

void SetMaskBit(uint8_t bit, bool set) {
    uint8_t mask = InPort(port::PicMask);
    mask = set ? (mask | bit) : (mask & ~bit);
    OutPort(port::PicMask, mask);
}
}  // namespace

// The timer stays masked until both its handler and divisor are in place. Interrupts are enabled
// on return, whatever their state before.
void StartSampleClock(uint16_t divisor) {
    DisableInterrupts();
    SetMaskBit(0x01, true);
    // Saved once only, or a second start would save TickHandler as the previous handler.
    if (!timer_taken) {
        previous_timer = DosGetVector(VectorTimer);
        timer_taken = true;
    }
    DosSetVector(VectorTimer, TickHandler);
    OutPort(port::TimerControl, 0x36);
    OutPort(port::Counter0, divisor & 0xFF);
    OutPort(port::Counter0, divisor >> 8);
    SetMaskBit(0x01, false);
    EnableInterrupts();
}

// Relies on the control word from StartSampleClock, which set counter 0 to take a low byte, then a
// high byte.
void SetSampleDivisor(uint16_t divisor) {
    OutPort(port::Counter0, divisor & 0xFF);
    OutPort(port::Counter0, divisor >> 8);
}

void MaskSampleClock() {
    DisableInterrupts();
    SetMaskBit(0x01, true);
    EnableInterrupts();
}

void UnmaskSampleClock() {
    DisableInterrupts();
    SetMaskBit(0x01, false);
    EnableInterrupts();
}

void ResetSerialController() {
    // After the 40h reset, 4Fh is taken as the mode word and 03h as a command that enables the
    // transmitter with RTS low.
    for (uint8_t b : {0x00, 0x00, 0x00, 0x40, 0x4F, 0x03}) OutPort(port::SerialCommand, b);
}

namespace {
// Starts the fine box's capture; false when the box has none (its port reads as open bus).
bool StartBoxCapture() {
    OutPort(port::CaptureControl, 0x01);
    if (InPort(port::CaptureControl) == 0) return true;
    OutPort(port::CaptureControl, 0x00);
    return false;
}

void MaskEdgeInterrupt() {
    DisableInterrupts();
    SetMaskBit(0x10, true);
    EnableInterrupts();
}

// Edges captured before the stop still count, as the handler had counted them.
void StopBoxCapture() {
    if (!EdgesPolled) return;
    TakeCapturedEdges();
    OutPort(port::CaptureControl, 0x00);
}
}  // namespace

void ArmEdgeCapture() {
    // The capture replaces the interrupt per edge (and its latch and reload) where the box can.
    if (StationProfile == Profile::Standard && StartBoxCapture()) {
        EdgesPolled = true;
        MaskEdgeInterrupt();  // so that no edge is counted twice
        OutPort(port::TimerControl, 0xB0);
        OutPort(port::Counter2, 0x00);
        OutPort(port::Counter2, 0x00);
        EdgeCapture.EdgeFlag = 0;
        return;
    }
    // Reset because an earlier arming may have chosen polling.
    EdgesPolled = false;
    DisableInterrupts();
    SetMaskBit(0x10, true);
    if (!serial_taken) {
        previous_serial = DosGetVector(VectorSerial);
        serial_taken = true;
    }
    DosSetVector(VectorSerial, EdgeHandler);
    SetMaskBit(0x10, false);
    EnableInterrupts();
    // Without this TxRDY enable no edge interrupt is delivered, even with IRQ4 unmasked.
    OutPort(port::SystemPortC, InPort(port::SystemPortC) | 0x04);
    OutPort(port::TimerControl, 0xB0);
    OutPort(port::Counter2, 0x00);
    OutPort(port::Counter2, 0x00);
    // Cleared last, so edges counted during the set-up are not taken as readings.
    EdgeCapture.EdgeFlag = 0;
}

void MaskEdgeCapture() {
    StopBoxCapture();
    MaskEdgeInterrupt();
}

void DisarmEdgeCapture() {
    MaskEdgeCapture();
    EdgesPolled = false;
    OutPort(port::SystemPortC, InPort(port::SystemPortC) & ~0x07);
}

// Clearing the flags makes a repeated call harmless and lets a later start save the vectors
// afresh.
void RestoreCaptureVectors() {
    if (timer_taken) DosSetVector(VectorTimer, previous_timer);
    if (serial_taken) DosSetVector(VectorSerial, previous_serial);
    timer_taken = serial_taken = false;
}

// The wait survives wrap-around: from start 65530 to count 4 is 10 ticks.
void WaitTicksSince(uint16_t start, uint16_t ticks) {
    while (TicksSince(start) < ticks) MachineYield();
}
