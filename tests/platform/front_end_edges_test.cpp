// The interface box's edges, to the sub-count, for noisy tones at every kind of rate (each its
// own decimation) with both boxes: the filters, the phase and the smoothing are rearranged for
// speed now and then, and any change to their arithmetic shows here before it moves a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/timer.h"
#include "support/audio.h"

namespace {
struct EdgeCase {
    int rate_hz;
    bool fine;
    size_t edges;
    uint64_t hash;
};

// FNV-1a over the edges' bytes.
uint64_t HashEdges(const std::string& file, bool fine, size_t* count) {
    InputUseFineEdges(fine);
    std::string error;
    EXPECT_TRUE(InputOpen(file, 48000, InputChannel::Left, error)) << error;
    uint64_t hash = 1469598103934665603ull;
    *count = 0;
    int64_t edge = 0;
    while (InputNextEdgeBefore(Never, &edge)) {
        for (int b = 0; b < 8; ++b) {
            hash ^= static_cast<uint64_t>(edge) >> (8 * b) & 0xFF;
            hash *= 1099511628211ull;
        }
        // Retuned part way, as the fine box is after a header: the band moves between blocks.
        if (++*count == 2000) InputTuneBand(35);
    }
    InputClose();
    InputUseFineEdges(false);
    return hash;
}

TEST(FrontEndEdges, EveryRateAndBoxGivesTheSameEdgesAsBefore) {
    const EdgeCase cases[] = {
        {8000, false, 1811, 0x356854795ca93fe5ull},  {8000, true, 7238, 0x9fac8c5fbf8f4b0dull},
        {11025, false, 1809, 0x7a2766608e445ad7ull}, {11025, true, 7238, 0xafff35b5377527beull},
        {32000, false, 1811, 0xd12f10612c62c5dfull}, {32000, true, 7229, 0x2c84c083dc24d89full},
        {44100, false, 1807, 0x6674a2fba35dd837ull}, {44100, true, 7230, 0xcd2f3c8aeaed2221ull},
        {48000, false, 1809, 0x2bb17b1db1021834ull}, {48000, true, 7246, 0x879d26a996243712ull},
        {96000, false, 1812, 0x5c7bea4597a173c0ull}, {96000, true, 7250, 0x782cb6a79ce58721ull},
    };
    std::string dir = TempDir();
    for (const EdgeCase& c : cases) {
        std::string file = dir + "/tones_" + std::to_string(c.rate_hz) + ".wav";
        // Level steps, a sync, a gap and steps shorter than a cycle, in noise (12 dB): the
        // phase's paths and the SNR's choice of smoothing.
        WriteTones(file, c.rate_hz,
                   {{1500, 0.25},
                    {2300, 0.01},
                    {1500, 0.01},
                    {1200, 0.03},
                    {1900, 0.2},
                    {0, 0.05},
                    {2100, 0.3},
                    {1600, 0.002},
                    {2200, 0.002},
                    {1300, 0.2}},
                   0.5, 12.0, 3);
        size_t count = 0;
        uint64_t hash = HashEdges(file, c.fine, &count);
        EXPECT_EQ(count, c.edges) << c.rate_hz << " Hz, fine " << c.fine;
        EXPECT_EQ(hash, c.hash) << c.rate_hz << " Hz, fine " << c.fine;
    }
}

// The wide band has an analytic rate of its own: across a switch there and back, at rates that
// change it by two and by three, the fine box's edges of a steady tone stay on its quarter cycles,
// none lost, none added and none moved (a window or delay off by one sample moves them by tens of
// microseconds).
TEST(FrontEndEdges, WidthSwitchesKeepEveryEdgeOnTheTonesQuarterCycles) {
    constexpr double Hz = 1900;
    std::string dir = TempDir();
    for (int rate : {11025, 16000, 48000}) {
        std::vector<float> x(static_cast<size_t>(rate) * 3);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * Hz * static_cast<double>(i) / rate));
        std::string file = dir + "/tone_" + std::to_string(rate) + ".wav";
        WriteSamples(file, rate, x);
        InputUseFineEdges(true);
        std::string error;
        ASSERT_TRUE(InputOpen(file, 48000, InputChannel::Left, error)) << error;
        std::vector<double> us;
        const double sub_per_us = TimerInputClockHz() * static_cast<double>(SubPerCount) / 1e6;
        int64_t edge = 0;
        while (InputNextEdgeBefore(Never, &edge)) {
            us.push_back(static_cast<double>(edge) / sub_per_us);
            if (us.size() == 5000) InputWidenBand(true);
            if (us.size() == 12000) InputWidenBand(false);
        }
        InputClose();
        InputUseFineEdges(false);
        // The lattice of quarter cycles through the edges before the first switch, once the
        // filters have settled.
        const double quarter_us = 1e6 / Hz / 4;
        double offset = 0;
        for (size_t k = 1000; k < 2000; ++k) offset += us[k] - k * quarter_us;
        offset /= 1000;
        double worst = 0;
        for (size_t k = 1000; k + 1000 < us.size(); ++k)
            worst = std::max(worst, std::fabs(us[k] - offset - k * quarter_us));
        EXPECT_LT(worst, 0.5) << rate << " Hz";
        EXPECT_NEAR(static_cast<double>(us.size()), 3 * 4 * Hz, 20) << rate << " Hz";
    }
}
}  // namespace
