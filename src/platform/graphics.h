// PC-9821 256-colour packed-pixel graphics: mode register, palette registers, bank register
// and the 32 KB window onto the 640 x 400 plane.
#pragma once
#include "platform/io.h"

namespace port {
constexpr uint16_t GraphicsMode = 0x6A;  // 07h then 21h: 256 colours; 07h then 20h: 16 colours
constexpr uint16_t PaletteIndex = 0xA8;
constexpr uint16_t PaletteGreen = 0xAA;
constexpr uint16_t PaletteRed = 0xAC;
constexpr uint16_t PaletteBlue = 0xAE;
}  // namespace port

namespace address {
constexpr uint32_t GraphicsWindow = 0xA8000;  // 32 KB
constexpr uint32_t GraphicsBank = 0xE0004;    // 16-bit bank register
constexpr uint32_t PackedPixel = 0xE0100;     // 00h: one byte per pixel
}  // namespace address

constexpr int PlaneWidth = 640;

// A string move (REP MOVSB) of n bytes into the graphics window from `address` on, within the
// window and the bank last selected: what n byte writes do, in one operation.
void GraphicsWindowMove(uint32_t address, const uint8_t* bytes, uint32_t n);
constexpr int PlaneHeight = 400;

// Host-side views for the renderer and tests.
const uint8_t* GraphicsPlaneBytes();  // 640 * 400 palette indexes
void GraphicsPaletteRgb(int index, uint8_t rgb[3]);
bool GraphicsDisplayOn();
bool GraphicsColourMode256();
