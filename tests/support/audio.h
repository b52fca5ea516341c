// Test audio: tones written to files that the machine reads like any recording.
#pragma once
#include <string>
#include <vector>

struct ToneSpan {
    double hz;  // 0 = silence
    double seconds;
};

// Phase-continuous sine tones, 16-bit, at `rate_hz`, into a WAV or FLAC file (by extension).
// `snr_db` > 0 adds white noise so that the SNR in a 3 kHz bandwidth is that value.
void WriteTones(const std::string& path, int rate_hz, const std::vector<ToneSpan>& spans,
                double amplitude = 0.5, double snr_db = 0, unsigned seed = 1);

// Samples (-1 ... 1) as a 16-bit mono WAV or FLAC file (by extension).
void WriteSamples(const std::string& path, int rate_hz, const std::vector<float>& samples);

// A fresh temporary directory for one test.
std::string TempDir();
