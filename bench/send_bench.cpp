// Encode speed: a full transmission in every mode (lead-in, headers, all lines, tail) through
// the machine into a 48 kHz WAV file, as a multiple of real time.
//   send_bench [REPEATS] [--profile standard|original]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/clock_profile.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/transmit.h"

namespace {
// Fills all 640x400 pixels with a repeating diagonal ramp of pixel values: x = 10, y = 100 gives
// 310, and the mask leaves 54.
void PaintTestPicture() {
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x)
            WritePixel(x, y, static_cast<int16_t>((x + 3 * y) & 0xFF));
}
}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Only the exact word "original" selects that profile; any other value means Standard.
        if (a == "--profile" && i + 1 < argc)
            StationProfile =
                std::string(argv[++i]) == "original" ? Profile::Original : Profile::Standard;
        else
            repeats = std::atoi(argv[i]);
    }
    // mkdtemp writes the final name into this array, so it must be writable and outlive dir, which
    // points into it.
    char dir_template[] = "/tmp/tevano-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) return 1;
    std::string file = std::string(dir) + "/send.wav";
    // Indexed by mode number, so the order must match the mode table and there must be an entry
    // for each mode below ModeCount.
    const char* names[] = {"Robot 36", "Robot 72", "AVT 90", "Scottie S1"};
    std::printf("%-12s %10s %10s %12s\n", "mode", "audio s", "wall ms", "x real time");
    for (int16_t mode = 0; mode < ModeCount; ++mode) {
        double best = 1e9, audio = 0;
        for (int r = 0; r < repeats; ++r) {
            MachineOptions o;
            o.audio_out = file;
            std::string error;
            if (!MachineStart(o, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            ChooseClockProfile();
            ResetSerialController();
            ResetPalette();
            PaintTestPicture();
            SelectMode(mode);
            NewLineLatch = 1;
            // Both clocks are read after the setup, so painting and mode selection don't count.
            double t0 = MachineTimeSeconds();
            auto w0 = std::chrono::steady_clock::now();
            TransmitPicture();
            // Stopping falls inside the wall time, so its cost is part of the result.
            MachineStop();
            double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
            audio = MachineTimeSeconds() - t0;
            // The fastest repeat counts, as other load on the host can only slow a run down.
            if (wall < best) best = wall;
        }
        // For example, 36 s of audio in a best time of 0.5 s prints 500.0 ms and 72 times real
        // time.
        std::printf("%-12s %10.2f %10.1f %12.0f\n", names[mode], audio, best * 1000, audio / best);
    }
    // The file goes first because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(dir);
    return 0;
}
