// Soak: real-time reception from a null sink for an hour (or the seconds given), with a Robot 36
// picture looped into the sink. Every minute it prints the resident memory, the virtual clock
// against the capture device's sample count (backlog: delivered but not yet consumed; it must
// stay small and not grow) and against the wall clock, lost samples, CPU and pictures.
//   scripts/with-null-sink build/soak_live_reception [SECONDS] [REPORT_SECONDS]
#include <cstdlib>

#include "files/bmp.h"
#include "live_reception.h"

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3600;
    double every = argc > 2 ? std::atof(argv[2]) : 60;
    if (!PulseServerReachable()) {
        std::fprintf(stderr, "no PulseAudio server; run inside scripts/with-null-sink\n");
        return 2;
    }
    NullSink sink("soak");
    if (!sink.Ok()) {
        std::fprintf(stderr, "cannot load a null sink\n");
        return 2;
    }
    std::string error, wav = "/tmp/tevano-soak-" + std::to_string(::getpid()) + ".wav";
    std::vector<uint8_t> sent;
    if (!live::MakeSignal(wav, sent, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    live::LoopPlayer player(sink.SinkName(), wav, 4.0);

    auto start = AudioClock::now();
    auto next = start;
    double cpu0 = live::CpuSeconds(RUSAGE_SELF), first_rss = 0, max_backlog = 0;
    double min_psnr = 99, first_virtual = -1, first_wall = 0;
    int pictures = 0;
    std::printf("%8s %9s %9s %10s %10s %8s %7s %6s %8s\n", "wall_s", "virtual_s", "rss_mb",
                "backlog_ms", "clock_ppm", "lost", "cpu_%", "pics", "min_psnr");
    auto tick = [&] {
        player.Start();
        auto now = AudioClock::now();
        if (now < next) return;
        next +=
            std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(every));
        double wall = live::Seconds(now - start), virt = MachineTimeSeconds();
        double backlog = static_cast<double>(CaptureSamplesReady()) / CaptureRateHz() - virt;
        if (wall > 60) max_backlog = std::max(max_backlog, backlog);
        double rss = live::ResidentMb();
        if (first_virtual < 0 && wall > 60) {
            first_virtual = virt, first_wall = wall, first_rss = rss;
        }
        double ppm = first_virtual >= 0 && wall > first_wall
                         ? ((virt - first_virtual) / (wall - first_wall) - 1) * 1e6
                         : 0;
        double cpu = (live::CpuSeconds(RUSAGE_SELF) - cpu0) / std::max(wall, 1e-9) * 100;
        std::printf("%8.0f %9.2f %9.2f %10.2f %10.1f %8llu %7.2f %6d %8.2f\n", wall, virt, rss,
                    backlog * 1000, ppm, static_cast<unsigned long long>(MachineInputSamplesLost()),
                    cpu, pictures, pictures ? min_psnr : 0.0);
        std::fflush(stdout);
    };
    auto picture = [&](const std::vector<uint8_t>& area) {
        ++pictures;
        double psnr = live::Psnr(area, sent);
        min_psnr = std::min(min_psnr, psnr);
        if (psnr < 14) {
            // Kept for a look: what went wrong with this one.
            std::string bmp = "/tmp/tevano-soak-" + std::to_string(pictures) + ".bmp";
            WriteBmp(bmp.c_str(), 160, 48, 480, LastLine);
            std::printf("picture %d: PSNR %.2f dB, kept as %s\n", pictures, psnr, bmp.c_str());
        }
    };
    if (!live::Receive(sink.CaptureDevice(), seconds, tick, picture, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    double rss = live::ResidentMb();
    std::printf(
        "done: %d pictures (min PSNR %.2f dB against the sent picture), resident %.2f MB "
        "(%.2f MB after the first minute), max backlog %.1f ms\n",
        pictures, min_psnr, rss, first_rss, max_backlog * 1000);
    std::remove(wav.c_str());
    return 0;
}
