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
// The only mode a picture may start in (receive --mode), or -1 for any mode.
extern int16_t ForcedMode;

// What the waits heard that started no picture, for the batch commands' reports; the times are
// the machine's, in seconds.
struct StartReport {
    int unknown_vis = -1;  // a VIS code of a mode this station does not receive (VisNumber)
    double unknown_vis_s = 0;
    int16_t other_mode = -1;  // a header of a mode other than the one asked for
    double other_mode_s = 0;
    int16_t unconfirmed_mode = -1;  // a header whose picture showed no line syncs
    double unconfirmed_s = 0;
    bool unread_header = false;  // leaders, start and stop bit heard, the code not readable
    double unread_header_s = 0;
    long tones = 0;  // readings in the SSTV band
};
extern StartReport HeardWithoutPicture;
// The VIS number (0 ... 127) of a code byte as sent (an extended header's code as mode tables
// write it, 0x2523), and the name of a mode other stations send with a VIS number ("" when not
// known).
int VisNumber(uint16_t code);
const char* OtherModeName(int vis);
// FFFFh when more tones read during `window` ticks lay below `threshold` than not, else 0.
uint16_t VoteToneBelow(int16_t threshold, uint16_t window);
