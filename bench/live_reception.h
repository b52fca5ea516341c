// Real-time reception from a PulseAudio null sink's monitor while `paplay` loops a Robot 36
// transmission of a test picture into the sink: the station's own reception code on the machine
// with a capture device. Shared by the real-time benchmark and the soak program; run them inside
// scripts/with-null-sink.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/batch_reception.h"
#include "core/clock_profile.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "display/plane.h"
#include "platform/graphics.h"
#include "platform/host/sdl_audio.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/start_detect.h"
#include "sstv/transmit.h"
#include "support/null_sink.h"

namespace live {

constexpr int AreaX = 160, AreaY = 48, AreaW = 320, AreaH = 240;

inline double Seconds(AudioClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Colour bars over the top half, a grey ramp and a colour ramp below.
inline void DrawTestPicture() {
    static const int bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int y = 0; y < AreaH; ++y) {
        for (int x = 0; x < AreaW; ++x) {
            int r, g, b;
            if (y < 120) {
                const int* c = bars[x / 40];
                r = c[0], g = c[1], b = c[2];
            } else if (y < 180) {
                r = g = b = x * 255 / 319;
            } else {
                r = x * 255 / 319, g = 255 - r, b = (y - 180) * 4;
            }
            PutRgbPixel(AreaX + x, AreaY + y, r, g, b);
        }
    }
}

inline std::vector<uint8_t> PictureArea() {
    std::vector<uint8_t> out(static_cast<size_t>(AreaW) * AreaH);
    const uint8_t* plane = GraphicsPlaneBytes();
    for (int y = 0; y < AreaH; ++y)
        std::copy_n(plane + (AreaY + y) * PlaneWidth + AreaX, AreaW, out.begin() + y * AreaW);
    return out;
}

// PSNR in dB over the 3-3-2 colours of two picture areas.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    auto rgb = [](uint8_t v, int c) {
        return c == 0 ? (v >> 5) * 255 / 7 : c == 1 ? ((v >> 2) & 7) * 255 / 7 : (v & 3) * 85;
    };
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            double e = rgb(a[i], c) - rgb(b[i], c);
            sum += e * e;
        }
    double mse = sum / (3.0 * static_cast<double>(a.size()));
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Transmits the test picture in Robot 36 into a WAV file (free pacing); returns the picture
// area as sent.
inline bool MakeSignal(const std::string& wav, std::vector<uint8_t>& sent, std::string& error) {
    MachineOptions o;
    o.audio_out = wav;
    o.headless = true;
    if (!MachineStart(o, error)) return false;
    try {
        ChooseClockProfile();
        ResetSerialController();
        ResetPalette();
        SetGraphicsDisplay(1);
        ClearPlane();
        DrawTestPicture();
        sent = PictureArea();
        SelectMode(Robot36);
        NewLineLatch = 1;
        TransmitPicture();
    } catch (const MachineRunEnded&) {
    }
    MachineStop();
    return true;
}

// `paplay` looping the file into the sink, with `gap_s` of silence between: its own process, so
// that its CPU time is not counted as ours.
class LoopPlayer {
  public:
    LoopPlayer(const std::string& sink, const std::string& wav, double gap_s)
        : sink_(sink), wav_(wav), gap_s_(gap_s) {}
    // Called once the capture runs, so that the first picture is heard from its start.
    void Start() {
        if (pid_ >= 0) return;
        const std::string &sink = sink_, &wav = wav_;
        double gap_s = gap_s_;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            std::string cmd = "while :; do paplay --latency-msec=200 -d " + sink + " " + wav +
                              " || exit 1; sleep " + std::to_string(gap_s) + "; done";
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);
    }
    ~LoopPlayer() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }

  private:
    std::string sink_, wav_;
    double gap_s_;
    pid_t pid_ = -1;
};

inline double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double ResidentMb() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// Called at every line end and every round of the start wait, on the machine's own thread.
using Tick = std::function<void()>;
// Called after each picture with its area.
using Picture = std::function<void(const std::vector<uint8_t>&)>;

// Receives from `device` until `seconds` of wall time have passed.
// A file instead of a device is decoded in free pacing, to its end.
// `output`: a playback device kept open as the station keeps it (silence between transmissions).
inline bool Receive(const std::string& device, double seconds, const Tick& tick,
                    const Picture& picture, std::string& error, const std::string& output = "") {
    bool file = !NamesCaptureDevice(device);
    MachineOptions o;
    o.audio_in = device;
    o.audio_out = output;
    o.pacing = file ? Pacing::Free : Pacing::Realtime;
    o.headless = true;
    o.end_when_idle = file;
    o.fine_edges = StationProfile == Profile::Standard;  // the interface box the station uses
    if (!MachineStart(o, error)) return false;
    static Tick hook_tick;
    static AudioClock::time_point end;
    hook_tick = tick;
    end = AudioClock::now() +
          std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(seconds));
    ReceptionProgressHook = [] {
        if (hook_tick) hook_tick();
        if (AudioClock::now() >= end) throw MachineRunEnded{0};
    };
    try {
        PrepareBatchReception(1, file ? 0x001B : 0);  // ESC at the end of a file
        for (;;) {
            PrepareReception();
            ReceiverState.StandbyFlag = 1;
            ResetPalette();
            ClearPictureArea();
            if (WaitForStartSignal() == 0) {
                if (MachineInputEnded()) break;
                continue;
            }
            AlignedThisLine = 0;
            if (ReceiveLines(ReceiveEntry::Begin) == ReceiveResult::PictureDone && picture)
                picture(PictureArea());
        }
    } catch (const MachineRunEnded&) {
    }
    ReceptionProgressHook = nullptr;
    MachineStop();
    return true;
}

// Latency of the sample at the machine's present time: from its arrival in this process to now
// (the hook runs as the line's last pixels are placed). Negative when unknown.
inline double CurrentLatencySeconds() {
    int rate = CaptureRateHz();
    if (rate <= 0) return -1;
    int64_t index = static_cast<int64_t>(MachineTimeSeconds() * rate);
    AudioClock::time_point arrived;
    if (!CaptureArrivalTime(index, &arrived)) return -1;
    return Seconds(AudioClock::now() - arrived);
}

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}
}  // namespace live
