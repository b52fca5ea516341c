/*
 * Measures tones in a recording: when one changes to another, how strong one is, and its
 * frequency. ReadRecording supplies the samples, and the other functions take times in seconds
 * from the start of the recording. FindTransition fits a sine on each side of the change and works
 * out where their phases meet, which resolves time far more finely than one sample. TonePowerDb
 * and MeasureHz work on a single stretch.
 */
#include "support/tone_measure.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>

Recording ReadRecording(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + path);
    Recording r;
    r.rate_hz = info.samplerate;
    // One float per frame, which is the layout of a mono file.
    r.samples.resize(static_cast<size_t>(info.frames));
    sf_readf_float(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

// The divisor is cut to a whole number, so the result is never below hz: 1900 Hz from a 1 MHz
// clock gives 526 and 1901.14 Hz.
double CounterHz(double hz, double clock_hz) {
    return clock_hz / static_cast<double>(static_cast<long>(clock_hz / hz));
}

namespace {
struct PhaseFit {
    double phase;  // of A sin(2 pi f t + phase)
    double amplitude;
    double residual;  // RMS, relative to the amplitude
};

// Least-squares fit of a cos + b sin at a known frequency. Sample numbers count from the start of
// the recording, not of the window, so the phases of two fits share one time origin and can be
// compared.
PhaseFit FitPhase(const Recording& r, double hz, double from_s, double to_s) {
    long n0 = static_cast<long>(std::ceil(from_s * r.rate_hz));
    long n1 = static_cast<long>(std::floor(to_s * r.rate_hz));
    double scc = 0, sss = 0, scs = 0, syc = 0, sys = 0;
    for (long n = n0; n <= n1; ++n) {
        if (n < 0 || n >= static_cast<long>(r.samples.size())) continue;
        double w = 2 * M_PI * hz * n / r.rate_hz;
        double c = std::cos(w), s = std::sin(w), y = r.samples[static_cast<size_t>(n)];
        scc += c * c, sss += s * s, scs += c * s, syc += y * c, sys += y * s;
    }
    // The sums form two linear equations in a and b, solved here by determinants; the window must
    // contain enough samples to keep det away from zero.
    double det = scc * sss - scs * scs;
    double a = (syc * sss - sys * scs) / det;  // coefficient of cos
    double b = (sys * scc - syc * scs) / det;  // coefficient of sin
    double err = 0;
    long count = 0;
    for (long n = n0; n <= n1; ++n) {
        if (n < 0 || n >= static_cast<long>(r.samples.size())) continue;
        double w = 2 * M_PI * hz * n / r.rate_hz;
        double e = r.samples[static_cast<size_t>(n)] - a * std::cos(w) - b * std::sin(w);
        err += e * e;
        ++count;
    }
    double amp = std::hypot(a, b);
    // Since A sin(w + phase) = A sin(phase) cos(w) + A cos(phase) sin(w), the phase is atan2(a,
    // b), with the cosine part first.
    return {std::atan2(a, b), amp, amp > 0 ? std::sqrt(err / std::max(count, 1L)) / amp : 1.0};
}
}  // namespace

Transition FindTransition(const Recording& r, double f1, double f2, double expected_s,
                          double window_s, double guard_s) {
    PhaseFit before = FitPhase(r, f1, expected_s - guard_s - window_s, expected_s - guard_s);
    PhaseFit after = FitPhase(r, f2, expected_s + guard_s, expected_s + guard_s + window_s);
    // 2 pi f1 t + p1 = 2 pi f2 t + p2 + 2 pi k
    double period = 1.0 / (f1 - f2);
    double t = (after.phase - before.phase) / (2 * M_PI) * period;
    // Phases repeat, so the crossing times lie one period apart, and the one nearest expected_s is
    // taken. From 1900 to 1200 Hz the period is 1 / 700 s = 1.43 ms, so expected_s must be right
    // to within about 0.7 ms. The two frequencies must differ.
    double k = std::round((expected_s - t) / period);
    t += k * period;
    return {t, std::max(before.residual, after.residual)};
}

// Correlates with one frequency under a Blackman-Harris window, which keeps strong neighbouring
// tones from leaking in. The stretch must lie inside the recording and hold at least two samples.
double TonePowerDb(const Recording& r, double hz, double from_s, double length_s) {
    long n0 = static_cast<long>(from_s * r.rate_hz);
    long count = static_cast<long>(length_s * r.rate_hz);
    double re = 0, im = 0, wsum = 0;
    for (long i = 0; i < count; ++i) {
        double x = static_cast<double>(i) / (count - 1);
        double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * x) + 0.14128 * std::cos(4 * M_PI * x) -
                   0.01168 * std::cos(6 * M_PI * x);
        double y = r.samples[static_cast<size_t>(n0 + i)] * w;
        double ph = 2 * M_PI * hz * (n0 + i) / r.rate_hz;
        re += y * std::cos(ph);
        im += y * std::sin(ph);
        wsum += w;
    }
    // Dividing by the window's sum and doubling restores the sine's amplitude: 1.0 reads 0 dB and
    // 0.5 about -6 dB. The tiny constant below keeps silence finite, at -600 dB.
    double amplitude = 2 * std::hypot(re, im) / wsum;
    return 20 * std::log10(amplitude + 1e-30);
}

double MeasureHz(const Recording& r, double from_s, double length_s) {
    long n0 = static_cast<long>(from_s * r.rate_hz);
    long n1 = static_cast<long>((from_s + length_s) * r.rate_hz);
    double first = -1, last = -1;
    long crossings = 0;
    for (long n = std::max(n0, 1L); n < n1 && n < static_cast<long>(r.samples.size()); ++n) {
        float a = r.samples[static_cast<size_t>(n - 1)], b = r.samples[static_cast<size_t>(n)];
        if (a < 0 && b >= 0) {
            // Places the rising zero crossing between the samples by a straight line: a = -0.25
            // and b = 0.75 put it 0.25 of a sample after n - 1.
            double t = (n - 1 + a / (a - b)) / r.rate_hz;
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 101 of them over 0.1 s make 1000 Hz. Fewer than two give
    // 0.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}
