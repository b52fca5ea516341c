// How many times faster than real time the machine and the audio front end run on one core:
// a recording of changing SSTV tones is read the way the station reads it, once while waiting at
// the millisecond rate (a frequency per edge) and once as a picture line loop at Robot 36's
// rate (a level on every pass).
//
//   machine_bench [SECONDS] [RATE_HZ]     defaults: 120 s at 48000 Hz
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "support/audio.h"

namespace {
// Tones that change every few hundred microseconds, like picture content, with sync pulses.
std::vector<ToneSpan> PictureLikeTones(double seconds) {
    std::vector<ToneSpan> spans;
    double t = 0;
    unsigned x = 12345;
    while (t < seconds) {
        spans.push_back({1200, 0.009});
        t += 0.009;
        for (int i = 0; i < 320 && t < seconds; ++i) {
            x = x * 1103515245u + 12345u;
            spans.push_back({1500.0 + (x >> 16) % 800, 0.000275});
            t += 0.000275;
        }
    }
    return spans;
}

bool Start(const std::string& file) {
    MachineOptions o;
    o.audio_in = file;
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "machine_bench: %s\n", error.c_str());
        return false;
    }
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    int rate = argc > 2 ? std::atoi(argv[2]) : 48000;
    if (seconds <= 0 || rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "usage: machine_bench [SECONDS] [RATE_HZ 8000...192000]\n");
        return 2;
    }
    std::string dir = TempDir();
    std::string file = dir + "/bench.wav";
    WriteTones(file, rate, PictureLikeTones(seconds));

    // Waiting for a start signal: the millisecond clock, a frequency per edge.
    if (!Start(file)) return 2;
    StartSampleClock(ClockProfile.MillisecondDivisor);
    long readings = 0;
    auto t0 = std::chrono::steady_clock::now();
    try {
        while (!MachineInputEnded())
            if (ReadToneFrequency(1) > 0) ++readings;
    } catch (const MachineRunEnded&) {
    }
    double wait_s = Seconds(t0);
    MachineStop();

    // Receiving Robot 36: the pixel-rate clock, a level on every pass of the line loop.
    if (!Start(file)) return 2;
    SelectMode(Robot36);
    long levels = 0, sum = 0;
    t0 = std::chrono::steady_clock::now();
    try {
        while (!MachineInputEnded()) {
            uint16_t tick = TickCount;
            sum += ReadToneLevel();
            ++levels;
            if (TickCount == tick) MachineYield();
        }
    } catch (const MachineRunEnded&) {
    }
    double line_s = Seconds(t0);
    MachineStop();
    std::remove(file.c_str());
    std::remove(dir.c_str());

    std::printf("input: %.0f s at %d Hz\n", seconds, rate);
    std::printf("start-signal wait (1 ms ticks, %ld readings): %.3f s, %.0f x real time\n",
                readings, wait_s, seconds / wait_s);
    std::printf("Robot 36 line loop (%ld levels, checksum %ld): %.3f s, %.0f x real time\n", levels,
                sum, line_s, seconds / line_s);
    return 0;
}
