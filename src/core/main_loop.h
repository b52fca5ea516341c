// The station's control flow between start-up and quit: the cycle of stopped, receive standby,
// receiving and transmit standby, and the one place where every key command is dispatched.
#pragma once
#include <cstdint>

// The calendar clock in binary.
struct DateTimeRecord {
    uint8_t Year;  // two digits, 0 ... 99
    uint8_t Month;
    uint8_t Weekday;
    uint8_t Day;
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
};

// Returns when the operator has confirmed the quit.
void RunMainLoop();

void GetDateTime(DateTimeRecord* record);

// f･8: asks, then writes the picture area as MMDDHHMM.bmp into the RECV_STV directory. The
// sample clock stands still meanwhile.
void SavePicture();

// How a command ends: a new cycle, the After-command step, or the quit.
enum class CommandEnd { NewCycle, AfterCommand, Quit };

// Carries out the command of `key` with its conditions (refused in transmit standby, needs a
// call sign) and says how it ends.
CommandEnd RunCommand(uint16_t key);

// The lowest SpeedDivisor the speed keys go to, and the highest (far beyond any usable line
// rate; it keeps the derived divisors in 16 bits).
constexpr int16_t SpeedDivisorLowest = 200;
constexpr int16_t SpeedDivisorHighest = 30000;
