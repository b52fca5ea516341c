// Following an AVT 90 sender's clock. The mode has no line syncs, so a sender whose clock runs
// fast or slow slants the picture: its lines arrive at a period a little off the standard one.
// The levels of the whole picture are kept as they arrive, tick by tick, and at its end the
// sender's line period is measured from the picture itself: natural pictures are alike from one
// line to the next, so the stream of levels matches itself best when shifted by whole numbers of
// line periods. A picture measured to be off is then drawn again with its lines placed straight.
#pragma once
#include <cstdint>

// A new picture of `rows` lines of `line_ticks` ticks each; room is kept for one more line, whose
// levels a slow sender's last line reaches into.
void AvtClockReset(int32_t rows, int32_t line_ticks);
// The level placed at position `p` of line `line` (0 for the picture's first).
void AvtClockRecord(int32_t line, int32_t p, int16_t level);
// The sender's line period in ticks measured from the levels so far, or 0 when the picture does
// not show it (too little vertical likeness to measure by); `uncertainty`, when given, receives
// the standard error of the slant it makes over the picture, in ticks.
double AvtMeasuredLineTicks(double* uncertainty = nullptr);
// Measures the line period and, when the picture is measured to slant by more than a column over
// its height and surely so, draws its rows again from row `first_row` on, each at its measured
// place. Returns whether it drew them.
bool AvtStraighten(int16_t first_row);
