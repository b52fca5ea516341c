// The signal-to-noise ratio of a picture, estimated from the spread of the frequency readings
// where the tone is known (the middle of the line syncs, 1200 Hz): noise moves the zero crossings
// and so spreads the readings, the more the weaker the signal. Calibrated against pictures with
// white noise added, as SNR in a 3 kHz bandwidth.
#pragma once
#include <cstdint>

// Readings taken from one stretch of known tone: their spread.
struct ReadingSpread {
    int64_t count = 0;
    double sum = 0, sum_squares = 0;  // of the deviation, clipped to +-ReadingSpreadClipHz

    void Add(int16_t hz, int16_t expected_hz);
    // The variance in Hz^2 (the tone's own offset taken out), or -1 with too few readings.
    double Variance() const;
};
constexpr int ReadingSpreadClipHz = 500;

// The SNR in dB that a spread of readings means, within 0 ... 40 dB; below that noise alone
// spreads them as much.
double SnrFromVariance(double variance_hz2);
// Whether the readings look like a tone at all rather than noise alone.
bool SpreadShowsSignal(const ReadingSpread& s);
