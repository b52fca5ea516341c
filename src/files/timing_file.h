// The timing adjustment file stv_time.dat: one LineAdjust value per mode, read at start-up and
// written at quit on request (and first by the clock error measurement).
#pragma once
#include <cstdint>

// The loader's line buffer (at most 98 characters before the CR count).
constexpr unsigned TimingLineSize = 100;

// Loads the four LineAdjust values. 0 also when the file does not exist (all values stay);
// -1 after its message when the first line is not the tag.
int16_t ReadTimingFile();

// Writes the five lines (tag, then each mode's value with its comment) to an open file.
// Returns 0, or -1 when a write came up short.
int16_t WriteTimingLines(int handle, const int16_t values[4]);

// Replaces stv_time.dat with the four values (mode order). The new file is written under a
// temporary name beside it and takes the name only when complete, so a failure leaves the old
// file as it was. Returns 0, -1 when the file could not be created, -2 when writing failed;
// shows nothing.
int16_t ReplaceTimingFile(const int16_t values[4]);

// ReplaceTimingFile, and on failure message 0 (cannot create) or 4 (the disk is full) with
// HIT ANY KEY. Returns 0 or -1.
int16_t WriteTimingFile(const int16_t values[4]);
