// Measuring what the transmitter wrote: tone change times to a fraction of a sample, tone power
// at a frequency, for tests that check the signal against what a receiver expects.
#pragma once
#include <string>
#include <vector>

struct Recording {
    std::vector<float> samples;
    int rate_hz = 0;
};
Recording ReadRecording(const std::string& path);

// The frequency counter 2 makes for `hz`: the input clock over the truncated divisor.
double CounterHz(double hz, double clock_hz);

struct Transition {
    double seconds;   // when the tone changed from f1 to f2
    double residual;  // RMS misfit of the two tones around it, relative to the amplitude
};
// Fits a sine of f1 to the `window_s` before `expected_s` and one of f2 to the window after it
// (each starting `guard_s` away from it), and returns where their phases meet: for a phase
// continuous change that is the moment of the change. The answer is only unambiguous within
// 1 / (2 |f1 - f2|) of `expected_s`.
Transition FindTransition(const Recording& r, double f1, double f2, double expected_s,
                          double window_s = 0.003, double guard_s = 0.0001);

// Power of the component at `hz` in [from_s, from_s + length_s), Blackman-Harris windowed, in dB
// relative to a full-scale sine.
double TonePowerDb(const Recording& r, double hz, double from_s, double length_s);

// Frequency from the positive zero crossings in [from_s, from_s + length_s) (a clean tone).
double MeasureHz(const Recording& r, double from_s, double length_s);
