/*
 * Synthesises tones or takes ready samples and writes them through libsndfile as 16-bit mono
 * recordings, and hands out temporary directories to hold them. Both writers get their handle from
 * one opener, which throws on failure, and close it themselves. Directories are recorded in a
 * process-wide list that an exit handler walks once the tests are done.
 */
#include "support/audio.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace {
// A 16-bit mono WAV, or FLAC by the extension.
SNDFILE* OpenForWriting(const std::string& path, int rate_hz) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    // The size check keeps the subtraction from wrapping on short paths; the match is
    // case-sensitive.
    bool flac = path.size() > 5 && path.substr(path.size() - 5) == ".flac";
    info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path);
    return f;
}
}  // namespace

void WriteTones(const std::string& path, int rate_hz, const std::vector<ToneSpan>& spans,
                double amplitude, double snr_db, unsigned seed) {
    SNDFILE* f = OpenForWriting(path, rate_hz);
    std::mt19937 rng(seed);
    // Signal power A^2/2; noise power in 3 kHz = sigma^2 * 3000 / (fs/2).
    double sigma = 0;
    // Zero or a negative ratio means no noise. At 11025 Hz, amplitude 0.5 and 10 dB give noise3k =
    // 0.0125 and sigma of about 0.15.
    if (snr_db > 0) {
        double noise3k = amplitude * amplitude / 2 / std::pow(10.0, snr_db / 10);
        sigma = std::sqrt(noise3k * (rate_hz / 2.0) / 3000.0);
    }
    // The distribution needs a positive deviation, so 1.0 stands in when no noise is drawn.
    std::normal_distribution<double> noise(0.0, sigma > 0 ? sigma : 1.0);
    double phase = 0;
    std::vector<float> buf;
    double carry = 0;
    for (const ToneSpan& s : spans) {
        // The fraction of a sample carries into the next span, so rounding does not add up: 0.03 s
        // spans at 11025 Hz (330.75 samples) come out as 330, 331, 331.
        double exact = s.seconds * rate_hz + carry;
        long n = static_cast<long>(exact);
        carry = exact - n;
        buf.resize(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
            double v = s.hz > 0 ? amplitude * std::sin(phase) : 0.0;
            // Silence leaves the phase where it was, so the next tone resumes from there.
            phase += 2 * M_PI * s.hz / rate_hz;
            if (phase > 2 * M_PI) phase -= 2 * M_PI;
            if (sigma > 0) v += noise(rng);
            buf[static_cast<size_t>(i)] = static_cast<float>(std::clamp(v, -1.0, 1.0));
        }
        sf_writef_float(f, buf.data(), n);
    }
    sf_close(f);
}

void WriteSamples(const std::string& path, int rate_hz, const std::vector<float>& samples) {
    SNDFILE* f = OpenForWriting(path, rate_hz);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

namespace {
// The directories this test process made: removed when it ends, so that test runs do not fill the
// disk, unless a test failed (they are kept for a look, and named) or TEVANO_KEEP_TEST_DIRS is set.
std::vector<std::string>& MadeDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

void RemoveMadeDirs() {
    bool failed = ::testing::UnitTest::GetInstance()->Failed();
    for (const std::string& dir : MadeDirs()) {
        if (failed || std::getenv("TEVANO_KEEP_TEST_DIRS")) {
            if (failed) std::fprintf(stderr, "kept for a look: %s\n", dir.c_str());
            continue;
        }
        // FTW_DEPTH visits contents before their directory, which must be empty to be removed;
        // FTW_PHYS keeps symbolic links from being followed.
        nftw(
            dir.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }
}
}  // namespace

std::string TempDir() {
    char tmpl[] = "/tmp/tevano-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) throw std::runtime_error("mkdtemp");
    // Calling MadeDirs() first constructs the static list before the handler is registered, so at
    // exit the handler runs before the list is destroyed.
    if (MadeDirs().empty()) std::atexit(RemoveMadeDirs);
    MadeDirs().push_back(d);
    return d;
}
