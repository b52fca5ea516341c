// The front end and the tone measurement together: clean and noisy tones read as their true
// frequency through ReadToneFrequency, on both timer clocks and at the usual sample rates.
#include "signal/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "support/audio.h"
#include "support/headless.h"

namespace {
// Starts the machine on `file` and takes every reading during [from, to) seconds.
std::vector<int> Readings(const std::string& file, uint32_t clock, double from, double to,
                          bool fine = false) {
    MachineOptions o;
    o.audio_in = file;
    o.input_clock_hz = clock;
    o.fine_edges = fine;
    std::string error;
    EXPECT_TRUE(MachineStart(o, error)) << error;
    ListenAtMillisecondRate();
    FrequencyOffset = 0;
    std::vector<int> out;
    try {
        while (MachineTimeSeconds() < to) {
            int16_t f = ReadToneFrequency(1);
            if (f > 0 && MachineTimeSeconds() >= from) out.push_back(f);
        }
    } catch (const MachineRunEnded&) {
    }
    MachineStop();
    return out;
}

int Median(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

// Both interface boxes: one reading a cycle, or four (an edge every quarter cycle, even where a
// quarter cycle is shorter than the front end's own samples).
class CleanTone : public ::testing::TestWithParam<std::tuple<int, uint32_t, bool>> {};

TEST_P(CleanTone, EveryReadingWithinTwoHertz) {
    auto [rate, clock, fine] = GetParam();
    std::string dir = TempDir();
    for (double hz : {1100.0, 1200.0, 1300.0, 1500.0, 1900.0, 2300.0}) {
        std::string file = dir + "/tone.wav";
        WriteTones(file, rate, {{hz, 0.3}});
        std::vector<int> r = Readings(file, clock, 0.05, 0.25, fine);
        double expected = hz * 0.2 * (fine ? 4 : 1);
        ASSERT_NEAR(static_cast<double>(r.size()), expected, expected * 0.02) << hz;
        for (int f : r) ASSERT_NEAR(f, hz, 2) << hz << " Hz at " << rate << " Hz, clock " << clock;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndClocks, CleanTone,
                         ::testing::Combine(::testing::Values(8000, 11025, 44100, 48000),
                                            ::testing::Values(2457600u, 1996800u),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, uint32_t, bool>>& i) {
                             return std::to_string(std::get<0>(i.param)) + "Hz_clock_" +
                                    std::to_string(std::get<1>(i.param)) +
                                    (std::get<2>(i.param) ? "_fine" : "");
                         });

TEST(NoisyTone, MedianOver30msWithinTenHertzAt10dB) {
    std::string dir = TempDir();
    for (double hz : {1200.0, 1900.0}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            std::string file = dir + "/noisy.wav";
            WriteTones(file, 48000, {{0, 0.1}, {hz, 0.030}, {0, 0.1}}, 0.5, 10.0, seed);
            std::vector<int> r = Readings(file, 2457600, 0.1, 0.13);
            ASSERT_FALSE(r.empty());
            EXPECT_NEAR(Median(r), hz, 10) << hz << " seed " << seed;
        }
    }
}
