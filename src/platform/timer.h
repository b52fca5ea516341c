// 8253 interval timer and 8259 interrupt controller.
#pragma once
#include "platform/io.h"

namespace port {
constexpr uint16_t PicCommand = 0x00;   // 20h = non-specific end of interrupt
constexpr uint16_t PicMask = 0x02;      // bit 0 IRQ0 (timer), bit 4 IRQ4 (serial)
constexpr uint16_t SystemPortB = 0x42;  // bit 5 set: 1,996,800 Hz timer input clock
constexpr uint16_t Counter0 = 0x71;
constexpr uint16_t Counter2 = 0x75;
constexpr uint16_t TimerControl = 0x77;
}  // namespace port

constexpr uint8_t VectorStop = 0x06;
constexpr uint8_t VectorTimer = 0x08;   // IRQ0
constexpr uint8_t VectorSerial = 0x0C;  // IRQ4

// Timer input clock in Hz, as the machine was built (port 42h bit 5 tells the system code).
uint32_t TimerInputClockHz();
