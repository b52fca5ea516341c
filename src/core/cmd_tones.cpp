// `tevano tones`: the tuning readout. Every 10 ms of audio, the median of what ReadToneFrequency
// returned in that slice; at the end, the steady tones found.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/commands.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"

namespace {
constexpr int SliceTicks = 10;  // 10 ms at the millisecond rate
// A steady tone: consecutive slices within this many hertz of the run's first median.
constexpr int SteadyToleranceHz = 15;
constexpr int SteadyMinSlices = 3;

struct Steady {
    double start_s;
    int slices;
    std::vector<int> medians;
};

int Median(std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

std::string Format(const char* fmt, double t, int hz = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, t, hz);
    return buf;
}
}  // namespace

int RunTones(const CommandLine& cl) {
    if (cl.inputs.size() != 1) {
        TerminalErr("tevano tones: give one recording (a file, or - for raw PCM on stdin)\n");
        return 2;
    }
    MachineOptions o = cl.machine;
    o.audio_in = cl.inputs[0];
    o.headless = true;
    o.pacing = Pacing::Free;
    std::string error;
    if (!MachineStart(o, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 2;
    }
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    StartSampleClock(ClockProfile.MillisecondDivisor);

    std::vector<Steady> found;
    Steady run{0, 0, {}};
    int run_ref = 0;
    auto close_run = [&] {
        if (run.slices >= SteadyMinSlices) found.push_back(run);
        run = Steady{0, 0, {}};
    };
    std::string out;
    uint32_t slice = 0;
    try {
        while (!MachineInputEnded()) {
            uint16_t start = TickCount;
            std::vector<int> readings;
            while (static_cast<uint16_t>(TickCount - start) < SliceTicks) {
                if (EdgeCapture.EdgeFlag) {
                    int16_t f = ReadToneFrequency(0);
                    if (f > 0) readings.push_back(f);
                } else {
                    MachineYield();
                }
            }
            double t = slice * 0.010;
            ++slice;
            if (readings.empty()) {
                out += Format("%8.2f  -\n", t);
                close_run();
                continue;
            }
            int med = Median(readings);
            out += Format("%8.2f  %4d\n", t, med);
            if (run.slices > 0 && std::abs(med - run_ref) <= SteadyToleranceHz) {
                ++run.slices;
                run.medians.push_back(med);
            } else {
                close_run();
                run = Steady{t, 1, {med}};
                run_ref = med;
            }
            if (out.size() > 8192) {
                TerminalOut(out);
                out.clear();
            }
        }
    } catch (const MachineRunEnded& e) {
        if (e.status != 0) {
            MachineStop();
            return e.status;
        }
    }
    close_run();
    out += "\nsteady tones (start s, duration s, median Hz):\n";
    for (Steady& s : found) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%8.2f  %6.2f  %4d\n", s.start_s, s.slices * 0.010,
                      Median(s.medians));
        out += buf;
    }
    TerminalOut(out);
    MachineStop();
    return 0;
}
