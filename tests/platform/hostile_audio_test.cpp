// Float recordings with samples that no sound card delivers: NaN, infinities and values far past
// full scale are heard as a short disturbance, and the tone is read again right after them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "support/audio.h"
#include "support/headless.h"

namespace {
constexpr int RateHz = 11025;

void WriteFloatWav(const std::string& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = RateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Written as they are: no clipping or normalisation on the way into the file.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

// Readings of 1900 +- 2 Hz in 1 ms ticks within [from, to) seconds.
int CleanReadings(double from, double to) {
    int n = 0;
    while (MachineTimeSeconds() < to) {
        int16_t f = ReadToneFrequency(1);
        if (MachineTimeSeconds() >= from && std::abs(f - 1900) <= 2) ++n;
    }
    return n;
}
}  // namespace

TEST(HostileAudio, ToneIsReadAgainAfterNonFiniteAndOverrangeSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> bursts = {
        {nan, nan, nan, nan},
        {inf, -inf, inf, -inf},
        {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX},
    };
    for (const std::vector<float>& burst : bursts) {
        // 0.4 s of 1900 Hz with the burst at 0.1 s.
        std::vector<float> s(static_cast<size_t>(0.4 * RateHz));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1900 * i / RateHz));
        std::copy(burst.begin(), burst.end(), s.begin() + static_cast<long>(0.1 * RateHz));
        std::string file = TempDir() + "/burst.wav";
        WriteFloatWav(file, s);

        MachineOptions o;
        o.audio_in = file;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        ListenAtMillisecondRate();
        EXPECT_GT(CleanReadings(0.02, 0.09), 60) << "before the burst " << burst[0];
        // A disturbance of a few milliseconds at most, then the tone again to the end.
        EXPECT_GT(CleanReadings(0.13, 0.39), 240) << "after the burst " << burst[0];
        MaskSampleClock();
        DisarmEdgeCapture();
        RestoreCaptureVectors();
        MachineStop();
    }
}
