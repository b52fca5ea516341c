// How many times faster than real time the machine and the audio front end run on one core:
// a recording of changing SSTV tones is read the way the station reads it, once while waiting at
// the millisecond rate (a frequency per edge) and once as a picture line loop at Robot 36's
// rate (a level on every pass).
//
//   machine_bench [SECONDS] [RATE_HZ]     defaults: 120 s at 48000 Hz
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"

namespace {
// Tones that change every few hundred microseconds, like picture content, with sync pulses:
// phase-continuous, 16-bit, one channel.
bool WritePictureLikeTones(const std::string& path, int rate, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> buf;
    double phase = 0, t = 0, hz = 1200, next_change = 0.009;
    long pixel = 0;
    unsigned x = 12345;
    const long total = static_cast<long>(seconds * rate);
    for (long i = 0; i < total; ++i) {
        t = static_cast<double>(i) / rate;
        if (t >= next_change) {
            if (pixel == 320) {
                hz = 1200;
                next_change += 0.009;
                pixel = 0;
            } else {
                x = x * 1103515245u + 12345u;
                hz = 1500.0 + (x >> 16) % 800;
                next_change += 0.000275;
                ++pixel;
            }
        }
        phase += 2 * M_PI * hz / rate;
        if (phase > 2 * M_PI) phase -= 2 * M_PI;
        buf.push_back(static_cast<float>(0.5 * std::sin(phase)));
        if (buf.size() == 65536 || i + 1 == total) {
            sf_writef_float(f, buf.data(), static_cast<sf_count_t>(buf.size()));
            buf.clear();
        }
    }
    sf_close(f);
    return true;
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
    char dir_template[] = "/tmp/tevano-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    std::string file = std::string(dir ? dir : "/tmp") + "/bench.wav";
    if (!dir || !WritePictureLikeTones(file, rate, seconds)) {
        std::fprintf(stderr, "machine_bench: cannot write %s\n", file.c_str());
        return 2;
    }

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
    std::remove(dir);

    std::printf("input: %.0f s at %d Hz\n", seconds, rate);
    std::printf("start-signal wait (1 ms ticks, %ld readings): %.3f s, %.0f x real time\n",
                readings, wait_s, seconds / wait_s);
    std::printf("Robot 36 line loop (%ld levels, checksum %ld): %.3f s, %.0f x real time\n", levels,
                sum, line_s, seconds / line_s);
    return 0;
}
