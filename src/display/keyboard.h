// Keyboard: KeyCode is the character code when it is not 0, otherwise the scan code * 256.
#pragma once
#include <cstdint>

namespace key {
constexpr uint16_t CtrlQ = 0x0011, Ret = 0x000D, Esc = 0x001B, Space = 0x0020;
constexpr uint16_t UpperY = 0x0059, LowerY = 0x0079;
constexpr uint16_t Up = 0x3A00, Left = 0x3B00, Right = 0x3C00, Down = 0x3D00, HomeClr = 0x3E00;
constexpr uint16_t F1 = 0x6200, F2 = 0x6300, F3 = 0x6400, F4 = 0x6500, F5 = 0x6600, F6 = 0x6700,
                   F7 = 0x6800, F8 = 0x6900, F9 = 0x6A00, F10 = 0x6B00;
constexpr uint16_t ShiftF1 = 0x8200, ShiftF2 = 0x8300, ShiftF4 = 0x8500, ShiftF5 = 0x8600,
                   ShiftF9 = 0x8A00, ShiftF10 = 0x8B00;
}  // namespace key

uint16_t ReadKey();
int16_t KeyAvailable();
uint16_t ShiftStatus();
uint16_t KeyGroupState(uint8_t group);
void FlushKeyboard();
