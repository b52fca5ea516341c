// Host services of the unattended station: programs started beside the station (never through a
// shell), lines appended to a file, and the calendar as seconds since 1970.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts `argv[0]` (looked up in PATH when it has no '/') with the other words as its arguments,
// standard input from /dev/null, and returns at once. False with the reason in `error`.
bool MachineStartProgram(const std::vector<std::string>& argv, std::string& error);

// A program started by MachineStartProgram that has ended since the last call.
struct EndedProgram {
    std::string name;
    int status;       // exit status, or 128 + the signal that ended it
    bool ran = true;  // false: it could not be executed (status 127)
};
// Collects the programs that have ended, without waiting for any.
std::vector<EndedProgram> MachineReapPrograms();
// Programs started and not yet collected.
int MachineProgramsRunning();

// Appends `text` to the file (created when missing) in one write. False with the host's error
// number in `error`.
bool MachineAppendText(const char* dos_path, const std::string& text, int& error);

// A DOS-style path as the host names it (for the programs started).
std::string MachineHostPath(const char* dos_path);

// The calendar clock as seconds since 1970 (UTC), on the same clock BiosCalendarRead reads.
int64_t MachineCalendarSeconds();
