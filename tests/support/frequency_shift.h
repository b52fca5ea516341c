// A recording moved in frequency, the way a receiver tuned off the signal hears it.
#pragma once
#include <vector>

// `samples` at `rate_hz` shifted by `hz` (single sideband: the analytic signal through a windowed
// Hilbert transformer, turned by hz). The same length; the transformer's delay is taken off.
std::vector<float> ShiftFrequency(const std::vector<float>& samples, int rate_hz, double hz);
