// CPU use and latency of real-time reception at 48 kHz: the station's reception code on a capture
// device (a null sink's monitor) while a Robot 36 picture loops into the sink from another
// process. Prints the share of one core used by this process (all its threads, SDL's and the
// sound server client's included) over the measured window, the latency from a sample's arrival
// in this process to the machine placing it (at every line end), lost samples and the pictures.
// With "duplex", the sink is also open for playback, as the station keeps its output device.
//   scripts/with-null-sink build/live_receive_cpu [SECONDS] [duplex]
#include <cstdlib>

#include "live_reception.h"

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 75;
    bool duplex = argc > 2 && std::string(argv[2]) == "duplex";
    const double warmup_s = 10;
    if (!PulseServerReachable()) {
        std::fprintf(stderr, "no PulseAudio server; run inside scripts/with-null-sink\n");
        return 2;
    }
    NullSink sink("bench");
    if (!sink.Ok()) {
        std::fprintf(stderr, "cannot load a null sink\n");
        return 2;
    }
    std::string error, wav = "/tmp/tevano-bench-" + std::to_string(::getpid()) + ".wav";
    std::vector<uint8_t> sent;
    if (!live::MakeSignal(wav, sent, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The same signal from the file, for the picture quality without the real-time path.
    double file_psnr = 0;
    live::Receive(
        wav, 1e9, nullptr,
        [&](const std::vector<uint8_t>& area) { file_psnr = live::Psnr(area, sent); }, error);

    live::LoopPlayer player(sink.SinkName(), wav, 3.0);
    auto start = AudioClock::now();
    bool measuring = false;
    double cpu0 = 0, thread0 = 0, virtual0 = 0;
    AudioClock::time_point t0;
    std::vector<double> latency;
    std::vector<double> psnr;
    auto tick = [&] {
        player.Start();
        auto now = AudioClock::now();
        if (!measuring && live::Seconds(now - start) >= warmup_s) {
            measuring = true;
            t0 = now;
            cpu0 = live::CpuSeconds(RUSAGE_SELF);
            thread0 = live::CpuSeconds(RUSAGE_THREAD);
            virtual0 = MachineTimeSeconds();
        }
        if (measuring) {
            double l = live::CurrentLatencySeconds();
            if (l >= 0) latency.push_back(l);
        }
    };
    uint64_t lost = 0;
    double cpu = 0, thread = 0, wall = 0, virt = 0;
    auto picture = [&](const std::vector<uint8_t>& area) {
        psnr.push_back(live::Psnr(area, sent));
    };
    auto finish = [&] {
        wall = live::Seconds(AudioClock::now() - t0);
        cpu = live::CpuSeconds(RUSAGE_SELF) - cpu0;
        thread = live::CpuSeconds(RUSAGE_THREAD) - thread0;
        virt = MachineTimeSeconds() - virtual0;
        lost = MachineInputSamplesLost();
    };
    // The last hook call before the end takes the final reading.
    auto tick_and_finish = [&] {
        tick();
        if (measuring) finish();
    };
    if (!live::Receive(sink.CaptureDevice(), seconds, tick_and_finish, picture, error,
                       duplex ? sink.PlaybackDevice() : "")) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::remove(wav.c_str());
    std::printf("%s: measured %.1f s of wall time, %.1f s of virtual time\n",
                duplex ? "capture and playback open" : "capture only", wall, virt);
    std::printf("CPU: %.2f %% of one core (process), %.2f %% (machine thread)\n", cpu / wall * 100,
                thread / wall * 100);
    std::printf(
        "latency arrival -> placed: median %.2f ms, 99th %.2f ms, max %.2f ms (%zu "
        "line ends)\n",
        live::Percentile(latency, 0.5) * 1000, live::Percentile(latency, 0.99) * 1000,
        live::Percentile(latency, 1.0) * 1000, latency.size());
    std::printf("lost samples: %llu\n", static_cast<unsigned long long>(lost));
    std::printf("pictures: %zu, PSNR against the sent picture:", psnr.size());
    for (double p : psnr) std::printf(" %.2f", p);
    std::printf(" dB (from the file in free pacing: %.2f dB)\n", file_psnr);
    return 0;
}
