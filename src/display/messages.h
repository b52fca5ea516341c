// The numbered one-line dialogs on row 23, and the picture frame on the text screen.
#pragma once
#include <cstdint>

constexpr int MessageCount = 11;
// The texts, Shift-JIS, each beginning with its own attribute sequence.
const char* MessageText(int16_t number);

// Shows message `number` on row 23 (with the blinking HIT ANY KEY when hitAnyKey != 0), waits
// for a key (flushing before and after), clears row 23, switches the graphics display on and
// returns the KeyCode.
uint16_t ShowMessage(int16_t number, int16_t hitAnyKey);
// The same for any text (Shift-JIS), without touching the graphics display.
uint16_t ShowNotice(const char* text, int16_t hitAnyKey);

// The frame of box-drawing characters around the picture area, sized for the mode.
void DrawPictureFrame(int16_t mode);
// Its three lines, Shift-JIS, 44 columns each.
const char* FrameTopLine();
const char* FrameSideLine();
const char* FrameBottomLine();
