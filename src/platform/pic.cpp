// 8259 master interrupt controller and the interrupt vector table.
#include <array>

#include "platform/devices.h"
#include "platform/timer.h"

namespace {
struct Pic {
    uint8_t mask = 0xFF;     // every IRQ masked at power-on
    uint8_t in_service = 0;  // bit per IRQ, cleared by end-of-interrupt
    bool interrupts_enabled = true;
    std::array<InterruptHandler, 256> vectors{};
} pic;

// The machine's own handlers, in the vectors at power-on: acknowledge and return.
void DefaultHardwareHandler() {
    PicOut(port::PicCommand, 0x20);
}
void DefaultStopHandler() {}
}  // namespace

void PicReset() {
    pic = Pic{};
    pic.vectors[VectorStop] = DefaultStopHandler;
    pic.vectors[VectorTimer] = DefaultHardwareHandler;
    pic.vectors[VectorSerial] = DefaultHardwareHandler;
}

void PicOut(uint16_t p, uint8_t value) {
    if (p == port::PicMask) {
        pic.mask = value;
    } else if (value == 0x20) {
        // Non-specific EOI: the highest-priority (lowest-numbered) IRQ in service.
        for (int irq = 0; irq < 8; ++irq) {
            if (pic.in_service & (1u << irq)) {
                pic.in_service &= ~(1u << irq);
                break;
            }
        }
    }
}

uint8_t PicIn(uint16_t p) {
    return p == port::PicMask ? pic.mask : pic.in_service;
}

bool PicIrqMasked(int irq) {
    return pic.mask & (1u << irq);
}

void PicRequest(int irq) {
    if (!pic.interrupts_enabled || PicIrqMasked(irq)) return;
    // An IRQ of the same or higher priority still in service blocks it.
    if (pic.in_service & ((2u << irq) - 1)) return;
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
