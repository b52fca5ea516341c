// `tevano tones`: the tuning readout. The station's own tone measurement runs over a recording
// at the millisecond rate; every 10 ms slice prints the median of what ReadToneFrequency returned
// in it and what reception would make of that, and the end lists the steady tones found.
//
//   # tevano tones: rec.wav (timer clock 2457600 Hz)
//   # time s      Hz  edges  station reads
//       0.000   1900     19  level 133
//       0.010      -      0  -
//   ...
//   # steady tones: start s, duration s, median Hz, station reads
//   steady   0.300   0.300   1900  level 133
//
// A line per slice: its start on the audio's clock, the median reading ("-" when no signal cycle
// ended in it), how many cycles ended in it, and the class that ReadToneLevel gives that
// frequency: "low" (below 1100 Hz: no usable tone), "sync" (1100 ... 1299 Hz) or "level N"
// (0 ... 255). A steady tone is a run of at least three slices whose medians stay within 20 Hz of
// the run's mean. Lines of comment start with '#', so the output plots as it is.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/commands.h"
#include "core/profile_option.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"

namespace {
constexpr uint16_t SliceTicks = 10;  // 10 ms at the millisecond rate
constexpr int SteadyToleranceHz = 20;
constexpr size_t SteadyMinSlices = 3;

int Median(std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// What ReadToneLevel makes of a frequency.
std::string Reads(int hz) {
    if (hz < 1100) return "low";
    if (hz < 1300) return "sync";
    if (StationProfile == Profile::Standard)
        return "level " + std::to_string(StandardLevel(static_cast<int16_t>(hz)));
    int v = (hz - 1500) / 3;
    return "level " + std::to_string(std::clamp(v, 0, 255));
}

struct Run {
    double start = 0, end = 0;
    std::vector<int> medians;
    long sum = 0;
};

class SteadyTones {
  public:
    void Slice(double start, double end, bool heard, int median) {
        if (heard && !run_.medians.empty() &&
            std::abs(median * static_cast<long>(run_.medians.size()) - run_.sum) <=
                SteadyToleranceHz * static_cast<long>(run_.medians.size())) {
            run_.medians.push_back(median);
            run_.sum += median;
            run_.end = end;
            return;
        }
        Close();
        if (heard) run_ = Run{start, end, {median}, median};
    }
    std::string Summary() {
        Close();
        std::string out = "# steady tones: start s, duration s, median Hz, station reads\n";
        out += found_;
        return out;
    }

  private:
    void Close() {
        if (run_.medians.size() >= SteadyMinSlices) {
            int m = Median(run_.medians);
            char line[96];
            std::snprintf(line, sizeof line, "steady %7.3f %7.3f %6d  %s\n", run_.start,
                          run_.end - run_.start, m, Reads(m).c_str());
            found_ += line;
        }
        run_ = Run{};
    }
    Run run_;
    std::string found_;
};
}  // namespace

int RunTones(const CommandLine& cl) {
    ApplyProfileOption(cl);
    if (cl.inputs.size() != 1) {
        TerminalErr(
            "tevano tones: give one recording (a file, or - for raw s16le PCM on stdin "
            "with --raw-rate HZ)\n");
        return 2;
    }
    MachineOptions o = cl.machine;
    o.audio_in = cl.inputs[0];
    // A recording, never a capture device: a name that is no file is a missing one.
    if (MachineAudioName(o.audio_in, false) == AudioNameKind::Device) {
        TerminalErr("tevano: " + o.audio_in +
                    ": no such recording (tones reads an audio file, or - for standard input; "
                    "check the name)\n");
        return 2;
    }
    o.headless = true;
    o.pacing = Pacing::Free;
    o.keys.clear();
    std::string error;
    if (!MachineStart(o, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 2;
    }
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    StartSampleClock(ClockProfile.MillisecondDivisor);
    FrequencyOffset = 0;

    std::string out =
        "# tevano tones: " + (o.audio_in == "-" ? std::string("standard input") : o.audio_in) +
        " (timer clock " + std::to_string(ClockProfile.InputClockHz) + " Hz)\n" +
        "# time s      Hz  edges  station reads\n";
    SteadyTones steady;
    std::vector<int> readings;
    int status = 0;
    try {
        while (!MachineInputEnded()) {
            double start = MachineTimeSeconds();
            uint16_t first_tick = TickCount;
            readings.clear();
            while (static_cast<uint16_t>(TickCount - first_tick) < SliceTicks) {
                if (EdgeWaiting()) {
                    int16_t f = ReadToneFrequency(0);
                    if (f > 0) readings.push_back(f);
                } else {
                    MachineYield();
                }
            }
            char line[96];
            // Signal cycles: the fine interface box gives four readings a cycle.
            size_t edges = readings.size() / (MachineConfig().fine_edges ? FineEdgesPerCycle : 1);
            if (readings.empty()) {
                std::snprintf(line, sizeof line, "%9.3f %6s %6zu  -\n", start, "-", edges);
                steady.Slice(start, MachineTimeSeconds(), false, 0);
            } else {
                int med = Median(readings);
                std::snprintf(line, sizeof line, "%9.3f %6d %6zu  %s\n", start, med, edges,
                              Reads(med).c_str());
                steady.Slice(start, MachineTimeSeconds(), true, med);
            }
            out += line;
            if (out.size() > 16384) {
                TerminalOut(out);
                out.clear();
            }
        }
    } catch (const MachineRunEnded& e) {
        status = e.status;
    }
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
    if (status == 0) out += steady.Summary();
    TerminalOut(out);
    MachineStop();
    return status;
}
