// Waiting for the start of a picture: the VIS detector polled with the keyboard, manual starts,
// and AVT 90's digital header; and the majority vote that reads one bit.
#pragma once
#include <cstdint>

// The sample-clock divisor that WaitForStartSignal sets back on every exit; DetectVisCode
// replaces it with the base divisor of the mode it selects.
extern uint16_t DivisorToRestore;

// 1: receive a picture now (a VIS code was recognised, or SPACE). 0: a key ended the wait; after
// RET ReceiverState.PendingKey is 0 (start by hand), after any other key it holds that key.
int16_t WaitForStartSignal();
// Synchronises on AVT 90's 32 header words; returns when the picture is to start, at the latest
// `time_limit` ticks from now when no word is read.
void DetectAvtHeader(uint16_t time_limit = 7160);
// A 1200 Hz run too short for a start bit ended at `end_tick` (millisecond rate) with its
// readings averaging `average_hz`: perhaps a line sync.
void NoteSyncRun(uint16_t end_tick, int16_t average_hz);
// The only mode a header-less start may take (receive --mode), or -1 for any mode with syncs.
extern int16_t ForcedMode;
// FFFFh when more tones read during `window` ticks lay below `threshold` than not, else 0.
uint16_t VoteToneBelow(int16_t threshold, uint16_t window);
