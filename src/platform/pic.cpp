// 8259 master interrupt controller and the interrupt vector table.
#include <array>

#include "platform/devices.h"
#include "platform/timer.h"

namespace pic_state {
Pic pic;
}
using pic_state::pic;

namespace {
// The machine's own handlers, in the vectors at power-on: acknowledge and return.
void DefaultHardwareHandler() {
    PicOut(port::PicCommand, 0x20);
}
void DefaultStopHandler() {}
}  // namespace

void PicReset() {
    pic = pic_state::Pic{};
    pic.vectors[VectorStop] = DefaultStopHandler;
    pic.vectors[VectorTimer] = DefaultHardwareHandler;
    pic.vectors[VectorSerial] = DefaultHardwareHandler;
}

void PicOut(uint16_t p, uint8_t value) {
    if (p == port::PicMask) {
        pic.mask = value;
    } else if (value == 0x20) {
        // Non-specific EOI: the highest-priority (lowest-numbered) IRQ in service, its lowest bit.
        pic.in_service &= static_cast<uint8_t>(pic.in_service - 1);
    }
}

uint8_t PicIn(uint16_t p) {
    return p == port::PicMask ? pic.mask : pic.in_service;
}

void PicDeliver(int irq) {
    InterruptHandler handler = pic.vectors[VectorTimer + irq];
    if (!handler) return;
    pic.in_service |= 1u << irq;
    pic.interrupts_enabled = false;  // the CPU enters the handler with IF clear
    handler();
    pic.interrupts_enabled = true;
}

void PicSetInterruptsEnabled(bool enabled) {
    pic.interrupts_enabled = enabled;
}
InterruptHandler PicVector(uint8_t v) {
    return pic.vectors[v];
}
void PicSetVector(uint8_t v, InterruptHandler h) {
    pic.vectors[v] = h;
}

InterruptHandler DosGetVector(uint8_t v) {
    return PicVector(v);
}
void DosSetVector(uint8_t v, InterruptHandler h) {
    PicSetVector(v, h);
}
