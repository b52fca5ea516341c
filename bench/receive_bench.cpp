// Reception speed and memory: decodes a Robot 36 recording at 48 kHz in free pacing and reports
// it as a multiple of real time on one core; then runs `tevano receive` on a one-hour recording
// (the same recording over and over) and reports its peak resident memory.
//
//   receive_bench [RECORDING.flac] [--tevano PATH] [--skip-hour] [--profile standard|original]
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/start_detect.h"

namespace {
double AudioSeconds(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_close(f);
    return static_cast<double>(info.frames) / info.samplerate;
}

// One run of the station's reception over the whole recording; returns the pictures found.
int DecodeAll(const std::string& path) {
    MachineOptions o;
    o.audio_in = path;
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    ResetPalette();
    ReceiverState = ReceiverStateRecord{};
    ReceiverState.SyncSwitch = 1;
    SelectMode(Robot72);
    MachineKeyAtInputEnd(0x1B);
    int pictures = 0;
    try {
        for (;;) {
            PrepareReception();
            if (WaitForStartSignal() == 0) break;
            ReceiveLines(ReceiveEntry::Begin);
            ++pictures;
        }
    } catch (const MachineRunEnded&) {
    }
    MachineStop();
    return pictures;
}

bool WriteHour(const std::string& source, const std::string& target, double& seconds) {
    SF_INFO in_info{};
    SNDFILE* in = sf_open(source.c_str(), SFM_READ, &in_info);
    if (!in) return false;
    std::vector<float> samples(static_cast<size_t>(in_info.frames) * in_info.channels);
    sf_readf_float(in, samples.data(), in_info.frames);
    sf_close(in);
    SF_INFO out_info{};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(target.c_str(), SFM_WRITE, &out_info);
    if (!out) return false;
    seconds = 0;
    while (seconds < 3600) {
        sf_writef_float(out, samples.data(), in_info.frames);
        seconds += static_cast<double>(in_info.frames) / in_info.samplerate;
    }
    sf_close(out);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string recording = "/work/shared/signals/coffee_robot36_pysstv_48000.flac";
    std::string tevano = "./tevano";
    bool hour = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--tevano" && i + 1 < argc)
            tevano = argv[++i];
        else if (a == "--skip-hour")
            hour = false;
        else if (a == "--profile" && i + 1 < argc)
            StationProfile =
                std::string(argv[++i]) == "original" ? Profile::Original : Profile::Standard;
        else
            recording = a;
    }
    double audio_s = AudioSeconds(recording);
    if (audio_s <= 0) {
        std::fprintf(stderr, "cannot read %s\n", recording.c_str());
        return 2;
    }
    // Best of three, so that a busy machine does not understate the speed.
    double best = 1e9;
    int pictures = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        pictures = DecodeAll(recording);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (wall < best) best = wall;
    }
    std::printf("decode: %s, %.1f s of audio, %d picture(s), %.3f s on one core: %.0fx real time\n",
                recording.c_str(), audio_s, pictures, best, audio_s / best);
    if (!hour) return 0;

    char dir[] = "/tmp/tevano-bench-XXXXXX";
    if (!mkdtemp(dir)) return 2;
    std::string long_file = std::string(dir) + "/hour.flac";
    double hour_s = 0;
    if (!WriteHour(recording, long_file, hour_s)) return 2;
    std::string cmd = "/usr/bin/time -v " + tevano + " receive " + long_file + " -o " + dir +
                      " 2>&1 >/dev/null | grep -E 'Maximum resident|Elapsed'";
    std::printf("one-hour recording (%.0f s of audio, %.0f pictures):\n", hour_s, hour_s / audio_s);
    std::fflush(stdout);
    int rc = std::system(cmd.c_str());
    std::system((std::string("rm -rf ") + dir).c_str());
    return rc == 0 ? 0 : 1;
}
