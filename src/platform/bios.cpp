// The calendar clock: the host's local time when paced in real time; in free pacing derived from
// the virtual clock, so that a run from a file is reproducible.
#include "platform/bios.h"

#include <ctime>

#include "platform/devices.h"
#include "platform/machine.h"

namespace {
uint8_t Bcd(int v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}
}  // namespace

void BiosCalendarRead(uint8_t buffer[6]) {
    const MachineOptions& o = MachineConfig();
    std::time_t t;
    if (o.pacing == Pacing::Realtime) {
        t = std::time(nullptr);
    } else {
        double host_seconds = MachineTimeSeconds() / (1.0 + o.audio_clock_ppm * 1e-6);
        t = static_cast<std::time_t>(o.calendar_start) + static_cast<std::time_t>(host_seconds);
    }
    std::tm tm{};
    localtime_r(&t, &tm);
    buffer[0] = Bcd(tm.tm_year % 100);
    buffer[1] = static_cast<uint8_t>(((tm.tm_mon + 1) << 4) | tm.tm_wday);
    buffer[2] = Bcd(tm.tm_mday);
    buffer[3] = Bcd(tm.tm_hour);
    buffer[4] = Bcd(tm.tm_min);
    buffer[5] = Bcd(tm.tm_sec);
}
