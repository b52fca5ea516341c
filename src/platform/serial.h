// 8251 serial controller, the system port's serial interrupt enables, and what hangs on them:
// the edge input from the interface box and the push-to-talk line on RTS. Counter 2 of the
// timer in square-wave mode is the tone output (see timer.h).
#pragma once
#include "platform/io.h"

namespace port {
constexpr uint16_t SerialCommand = 0x32;  // mode / command
constexpr uint16_t SystemPortC = 0x35;    // bits 0-2: RxRDY, TxEMPTY, TxRDY interrupt enables
}  // namespace port

// True while RTS is raised (the transmitter is keyed).
bool SerialRtsRaised();
