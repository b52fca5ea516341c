// The station's state for reception over a recording without an operator (the receive command,
// the fuzz target): what start-up and the main loop would have set, and a way out of every wait
// once the recording has ended.
#pragma once
#include <cstdint>

// Clock profile chosen, edge capture armed, standard palette and a clear plane, a fresh
// ReceiverState with `sync_switch`, the line adjustments of an exact sample clock, Robot 72
// selected; `end_key` arrives in the keyboard buffer when the input has ended.
void PrepareBatchReception(int16_t sync_switch, uint16_t end_key);
