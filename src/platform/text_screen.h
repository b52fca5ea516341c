// The 80 x 25 text screen: cell memory and the console driver that interprets what the
// system writes to standard output (escape sequences, Shift-JIS).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/io.h"

namespace address {
constexpr uint32_t TextCodes = 0xA0000;       // 16-bit character code per cell, 80 per row
constexpr uint32_t TextAttributes = 0xA2000;  // attribute byte per cell (every other byte)
}  // namespace address

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

// Text attribute bits.
namespace attr {
constexpr uint8_t Display = 0x01;  // when clear the pattern is not shown
constexpr uint8_t Blink = 0x02;
constexpr uint8_t Reverse = 0x04;
constexpr uint8_t Underline = 0x08;
constexpr uint8_t VerticalLine = 0x10;
constexpr uint8_t Blue = 0x20;
constexpr uint8_t Red = 0x40;
constexpr uint8_t Green = 0x80;
constexpr uint8_t WhiteNormal = 0xE1;
}  // namespace attr

struct TextCell {
    uint16_t code;  // JIS code for double-byte halves, or the 8-bit character
    uint8_t attribute;
};

// Host-side views for the renderer, dumps and tests (rows and columns 0-based).
TextCell TextCellAt(int row, int column);
int TextCursorRow();     // 0-based
int TextCursorColumn();  // 0-based
bool TextCursorShown();
bool FunctionKeyRowShown();
// The text screen as UTF-8, one line per row, trailing blanks removed.
std::string TextScreenUtf8();
