// Saving a file so that a failure loses nothing: the data goes to a temporary name in the same
// directory and takes the target's name only when all of it is on the disk, so an earlier file
// of that name survives a failed save, and a failed save leaves no partial file behind.
#pragma once
#include <cstdint>
#include <functional>

// Why a save failed: the step, and the host's error number of it (as std::strerror words it).
enum class SaveStep : uint8_t {
    None,
    Create,  // the temporary file could not be made
    Write,   // the data did not all reach the disk: full, or an I/O error
    Rename,  // the finished file could not take the target's name
};
struct SaveFailure {
    SaveStep step = SaveStep::None;
    int error = 0;
};

// `write` gets the open handle and returns false when a write fell short. Returns 0, or -1 with
// `failure` filled.
int16_t SaveThroughTemporary(const char* path, SaveFailure& failure,
                             const std::function<bool(int handle)>& write);
// Writes all `count` bytes, or returns false.
bool WriteAll(int handle, const void* bytes, long count);
