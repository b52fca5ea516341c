// Cost of the colour arithmetic on its own, per call, under each colour rule: the level of a
// measured tone (what every pass of the line loop asks for), placing the samples of whole Robot
// lines (colour rebuilt at every chrominance position) and computing the tones of whole lines.
//   colour_bench [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/clock_profile.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/transmit.h"

namespace {
// Results end up here because a volatile store must be carried out, so the compiler cannot discard
// the timed loops as dead code.
volatile int32_t sink = 0;

// Runs the body as often as asked and keeps the fastest round, since interruptions by other work
// only add time. The caller must pass the exact number of calls one round makes: 50,000,000 ns
// over 20,000,000 calls gives 2.5 ns.
template <typename F>
double BestNs(int rounds, long calls, F&& body) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns < best) best = ns;
    }
    return best / static_cast<double>(calls);
}

// Seven is odd, so 256 neighbouring pixels of a row take each byte value once. Pixel (10, 5) gets
// 70 + 15 = 85.
void PaintTestPicture() {
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x)
            WritePixel(x, y, static_cast<int16_t>((x * 7 + 3 * y) & 0xFF));
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    MachineOptions o;
    o.headless = true;
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ChooseClockProfile();
    ResetPalette();
    PaintTestPicture();

    std::printf("%-10s %14s %16s %16s %16s %16s\n", "rule", "level ns", "R36 place ns",
                "R72 place ns", "R36 tone ns", "R72 tone ns");
    for (Profile rule : {Profile::Original, Profile::Standard}) {
        // The rule is a global, so it is set before the three measurements of its row.
        StationProfile = rule;
        const long level_calls = 20000000;
        double level = BestNs(rounds, level_calls, [&] {
            int32_t sum = 0;
            EdgeCapture.EdgeFlag = 0;
            for (long i = 0; i < level_calls; ++i) {
                // The mask keeps the step within 0 to 1023, so the tones climb from 1100 to 2378
                // in steps of 1.25, cut to whole numbers, and then start again.
                LastFrequency = static_cast<int16_t>(1100 + (i & 1023) * 1.25);
                sum += ReadToneLevel();
            }
            // Stored once per round, so the volatile write adds nothing to the cost of a call.
            sink = sum;
        });
        double place[2], tone[2];
        const int16_t modes[2] = {Robot36, Robot72};
        for (int k = 0; k < 2; ++k) {
            SelectMode(modes[k]);
            int16_t ticks = ModeTable[modes[k]].LineTicks;
            const int lines = 2000;
            place[k] = BestNs(rounds, static_cast<long>(lines) * ticks, [&] {
                for (int line = 0; line < lines; ++line)
                    for (int16_t p = 0; p < ticks; ++p)
                        PlaceSample(static_cast<uint16_t>(p), static_cast<int16_t>(48 + line % 240),
                                    static_cast<int16_t>((p * 37 + line) & 0xFF));
            });
            tone[k] = BestNs(rounds, static_cast<long>(lines) * ticks, [&] {
                int32_t sum = 0;
                for (int line = 0; line < lines; ++line)
                    for (int16_t p = 0; p < ticks; ++p)
                        sum += LineToneFor(p, static_cast<int16_t>(48 + line % 240));
                sink = sum;
            });
        }
        std::printf("%-10s %14.2f %16.2f %16.2f %16.2f %16.2f\n",
                    rule == Profile::Original ? "original" : "standard", level, place[0], place[1],
                    tone[0], tone[1]);
    }
    MachineStop();
    return 0;
}
