// The mode list: every mode of the station profile in a framed window on the text screen, one
// row each with its name, VIS code, picture size and duration, so that the operator picks a mode
// directly instead of stepping through them with the mode keys.
#pragma once
#include <cstddef>
#include <cstdint>

// Window layout: left column, top row, the rows shown at once, the width of a row.
constexpr int16_t ModeListLeft = 18, ModeListTop = 5, ModeListRows = 12, ModeListWidth = 46;

// The frame's duration in seconds as it is sent, header and extra lines included.
double ModeFrameSeconds(int16_t mode);

// The row of `mode` as the window shows it: exactly ModeListWidth columns of ASCII.
void ModeListRow(int16_t mode, char out[ModeListWidth + 1]);

// The first row shown, so that `cursor` is in view, given the one shown before.
int16_t ModeListTopFor(int16_t cursor, int16_t count, int16_t top);

// Shows the window with the cursor on `current` and lets the operator choose with the cursor keys
// (↑ ↓ one mode, ← → a window's height). Returns the mode chosen with RET, or -1 for ESC; the
// text screen is restored either way.
int16_t ChooseModeFromList(int16_t current);
