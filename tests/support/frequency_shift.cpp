#include "support/frequency_shift.h"

#include <cmath>

namespace {
// Long enough for the SSTV band at the rates the tests use: ripple well under 0.1 dB above 300 Hz.
constexpr int HalfTaps = 255;
}  // namespace

std::vector<float> ShiftFrequency(const std::vector<float>& samples, int rate_hz, double hz) {
    // Odd taps only: 2 / (pi n), Blackman window.
    std::vector<double> h(2 * HalfTaps + 1, 0.0);
    for (int n = -HalfTaps; n <= HalfTaps; ++n) {
        if (n % 2 == 0) continue;
        double w = 0.42 + 0.5 * std::cos(M_PI * n / (HalfTaps + 1)) +
                   0.08 * std::cos(2 * M_PI * n / (HalfTaps + 1));
        h[n + HalfTaps] = w * 2.0 / (M_PI * n);
    }
    const auto count = static_cast<long>(samples.size());
    std::vector<float> out(samples.size());
    const double turn = 2 * M_PI * hz / rate_hz;
    for (long i = 0; i < count; ++i) {
        double q = 0;
        for (int n = -HalfTaps; n <= HalfTaps; n += 1) {
            long j = i - n;
            if (h[n + HalfTaps] != 0.0 && j >= 0 && j < count) q += h[n + HalfTaps] * samples[j];
        }
        double phase = turn * static_cast<double>(i);
        out[i] = static_cast<float>(samples[i] * std::cos(phase) - q * std::sin(phase));
    }
    return out;
}
