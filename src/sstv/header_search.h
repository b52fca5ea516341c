// The VIS header found in noise and mistuned: the frequency readings, taken to one value per
// millisecond, are matched against the whole header (leader, break, leader, start bit, eight
// bits, stop bit: 910 ms; the extended header has sixteen bits, 1150 ms) instead of tone by tone,
// and the bits are read from the median of their 30 ms with the parity checked. Line syncs too
// short for a start bit are passed on for the start without a header.
#pragma once
#include <cstdint>

struct HeaderFound {
    uint16_t code;      // the bits as sent (VisCodeByte), parity included
    int16_t stop_hz;    // the stop bit's frequency as measured
    uint16_t stop_end;  // TickCount (millisecond rate) where the stop bit ended
};

// Starts a new search; the millisecond clock must be running.
void HeaderSearchReset();
// One reading of ReadToneFrequency (0: none) at the present TickCount. True when a header ended
// shortly before; `found` then holds it.
bool HeaderSearchAdd(int16_t hz, HeaderFound& found);
