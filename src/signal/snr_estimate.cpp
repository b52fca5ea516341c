#include "signal/snr_estimate.h"

#include <cmath>

void ReadingSpread::Add(int16_t hz, int16_t expected_hz) {
    double d = hz - expected_hz;
    if (d > ReadingSpreadClipHz) d = ReadingSpreadClipHz;
    if (d < -ReadingSpreadClipHz) d = -ReadingSpreadClipHz;
    ++count;
    sum += d;
    sum_squares += d * d;
}

double ReadingSpread::Variance() const {
    if (count < 8) return -1;
    double mean = sum / static_cast<double>(count);
    double v = sum_squares / static_cast<double>(count) - mean * mean;
    return v > 0 ? v : 0;
}

namespace {
// Measured: our own Robot 36, Robot 72 and Scottie S1 pictures at 11025 and 48000 Hz with white
// noise added (seeds 7 and 11), the variance of the sync readings against the SNR given.
struct CalibrationPoint {
    double variance_db;  // 10 log10 of the variance in Hz^2
    double snr_db;
};
// The front end's smoothing follows the noise, so the spread grows slowly above 20 dB.
constexpr CalibrationPoint Calibration[] = {
    {45.0, 0}, {32.0, 1.3}, {25.1, 6.6}, {22.4, 17.7}, {20.6, 27.3}, {16.0, 36.5},
};
constexpr int CalibrationPoints = sizeof Calibration / sizeof Calibration[0];
}  // namespace

double SnrFromVariance(double variance_hz2) {
    if (variance_hz2 < 0) return NAN;
    double v = 10.0 * std::log10(variance_hz2 + 1.0);
    if (v >= Calibration[0].variance_db) return Calibration[0].snr_db;
    for (int i = 1; i < CalibrationPoints; ++i) {
        const CalibrationPoint& a = Calibration[i - 1];
        const CalibrationPoint& b = Calibration[i];
        if (v >= b.variance_db)
            return a.snr_db +
                   (a.variance_db - v) * (b.snr_db - a.snr_db) / (a.variance_db - b.variance_db);
    }
    return Calibration[CalibrationPoints - 1].snr_db;
}

bool SpreadShowsSignal(const ReadingSpread& s) {
    double v = s.Variance();
    return v >= 0 && SnrFromVariance(v) > 0.5;
}
