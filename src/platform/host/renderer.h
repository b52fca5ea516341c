// The display: the graphics plane through its palette, with the text screen laid over it, as
// one 640 x 400 RGB frame.
#pragma once
#include <cstdint>

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 400;
constexpr int FrameBytes = FrameWidth * FrameHeight * 3;

struct RenderPhase {
    bool blink_visible = true;   // blinking text in its visible half period
    bool cursor_visible = true;  // the text cursor (when shown) in its visible half period
};

// Blink and cursor phases from a clock in milliseconds (the text blinks about once a second).
RenderPhase RenderPhaseAt(uint64_t milliseconds);

// Writes FrameBytes bytes, row by row from the top, red, green, blue per pixel.
void RenderFrame(uint8_t* rgb, RenderPhase phase = {});
// The same for the bands set in `bands` (bit r: plane rows 16 r ... 16 r + 15, under text row
// r); the rest of `rgb` is left as it is.
void RenderBands(uint8_t* rgb, RenderPhase phase, uint32_t bands);
// The bands whose look depends on the phase: blinking text, the text cursor when shown.
uint32_t PhaseBands();
