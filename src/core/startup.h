// The station's way in and way out: start-up takes over the machine in a fixed order, shut-down
// gives every part of it back.
#pragma once
#include <cstdint>

// True for an argument that asks for the clock error measurement: "/" then "T" or "t"; only
// the first two characters count.
bool IsClockMeasurementArgument(const char* argument);

// Start-up up to the main loop. Returns 0 when the station is ready, or -1 (the settings or the
// timing file is faulty, or the call sign is refused: the message is on the text screen and
// nothing is left taken over).
int16_t StartUp(int argc, const char* const argv[]);

// Shut-down after a confirmed quit.
void ShutDown();

// The whole program: start-up, main loop, shut-down. Returns the exit status: 0 after a quit,
// 255 after a faulty settings or timing file or the refused call sign. `syncSwitch` is the
// line-sync switch at start (0 = off, as the station starts).
int RunStationProgram(int argc, const char* const argv[], int16_t syncSwitch = 0);

// The handler that vector 06h (the STOP key) holds while the station runs.
void IgnoreStopKey();
