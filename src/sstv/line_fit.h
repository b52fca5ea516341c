// Where each line of the picture under way starts, fitted to all its line syncs so far: line k
// starts at Start + k x Period ticks from the picture's beginning. A straight line through many
// syncs follows a sender whose clock runs fast or slow without the line-to-line jitter of
// re-aligning on each sync, and a sync lost in noise or a false one hardly moves it.
#pragma once
#include <cstdint>

// A new picture: line 0 starts at tick 0, lines last `line_ticks`.
void LineFitReset(int32_t line_ticks);
// A sync that began at `tick` (ticks, whole or not, since the picture began). Returns false when it
// lies too far from every line start of a fit that is already settled (noise, not a sync).
bool LineFitAdd(double tick);
// The start of line k, in 1/256 of a tick.
int64_t LineStart256(int32_t k);
// The fitted period in ticks, for reports.
double LinePeriodTicks();
// Changes whenever a reset or a sync may have moved the fit, so that line starts can be kept.
// Inline: the line loop asks at every pass.
extern uint32_t LineFitChanges;
inline uint32_t LineFitVersion() {
    return LineFitChanges;
}
