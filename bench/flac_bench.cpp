// Decoding speed of native FLAC, our decoder against libFLAC's, on the files given or on
// synthetic ones made here (48 kHz, 60 s: mono 16-bit and stereo 24-bit, levels 5 and 8).
//   flac_bench [ROUNDS] [FILE.flac ...]
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/host/flac_frames.h"

namespace {
// Both decoders leave a sample of each block here, so their output counts as used.
volatile int64_t sink = 0;

// Writes one synthetic recording and returns its path. The parameters are part of the name, so the
// four default files do not overwrite one another, and the fixed random seed repeats the same
// noise on each run.
std::string MakeFile(unsigned channels, unsigned bits, unsigned level) {
    const std::string path = "/tmp/flac_bench_" + std::to_string(channels) + "ch_" +
                             std::to_string(bits) + "bit_l" + std::to_string(level) + ".flac";
    const long frames = 48000 * 60;
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(enc, channels);
    FLAC__stream_encoder_set_bits_per_sample(enc, bits);
    FLAC__stream_encoder_set_sample_rate(enc, 48000);
    FLAC__stream_encoder_set_compression_level(enc, level);
    FLAC__stream_encoder_init_file(enc, path.c_str(), nullptr, nullptr);
    // Tones that sweep as SSTV does, a little noise under them.
    std::vector<int32_t> s(static_cast<size_t>(frames) * channels);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.01);
    // Full scale for the sample width, 32767 at 16 bits. The tone reaches 0.7 of it, which leaves
    // the noise ample room before the range is exceeded.
    const double peak = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    double phase = 0;
    for (long i = 0; i < frames; ++i) {
        // Adding up the phase keeps the wave continuous while its frequency swings between 700 and
        // 2300 Hz. One swing takes about 6283 samples, or 0.13 s.
        phase += 2 * M_PI * (1500 + 800 * std::sin(i * 1e-3)) / 48000;
        for (unsigned c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] = static_cast<int32_t>(
                std::lround((0.7 * std::sin(phase + c) + noise(random)) * peak));
    }
    // The count is per channel, not the total number of values in the buffer.
    FLAC__stream_encoder_process_interleaved(enc, s.data(), static_cast<uint32_t>(frames));
    // Finishing flushes the last partial block and completes the stream header, so it must come
    // before the path is handed out.
    FLAC__stream_encoder_finish(enc);
    FLAC__stream_encoder_delete(enc);
    return path;
}

// Adds the block's length per channel and reads a single sample, which keeps the callback's own
// cost small.
FLAC__StreamDecoderWriteStatus Touch(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const buffer[], void* samples) {
    *static_cast<int64_t*>(samples) += frame->header.blocksize;
    sink = sink + buffer[0][frame->header.blocksize - 1];
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void Ignore(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

int64_t ByLibFlac(const std::string& path) {
    int64_t samples = 0;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    // Checksum work would otherwise be timed along with the decoding.
    FLAC__stream_decoder_set_md5_checking(d, false);
    FLAC__stream_decoder_init_file(d, path.c_str(), Touch, nullptr, Ignore, &samples);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    return samples;
}

// Does the same bookkeeping per block as the libFLAC callback, so the times compare like with
// like. A stream that does not open counts as 0 samples.
int64_t ByOurs(const std::string& path) {
    int64_t samples = 0;
    FlacFrames frames(std::fopen(path.c_str(), "rb"));
    if (!frames.Open()) return 0;
    FlacFrames::Block b;
    while (frames.Next(b)) {
        samples += b.size;
        sink = sink + b.samples[0][b.size - 1];
    }
    return samples;
}

// Returns the fastest round in milliseconds; the sample count is that of the last round.
template <typename F>
double BestMs(int rounds, F&& decode, int64_t& samples) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        samples = decode();
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
    }
    return best;
}
}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The first argument is taken as the round count, so files start at the second. The minimum
    // keeps the range empty when no argument is given.
    std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
    if (files.empty())
        files = {MakeFile(1, 16, 5), MakeFile(1, 16, 8), MakeFile(2, 24, 5), MakeFile(2, 24, 8)};
    std::printf("%-44s %10s %10s %10s %8s\n", "file", "samples", "libFLAC ms", "ours ms", "ratio");
    for (const std::string& f : files) {
        int64_t theirs = 0, ours = 0;
        const double t = BestMs(
            rounds, [&] { return ByLibFlac(f); }, theirs);
        const double o = BestMs(
            rounds, [&] { return ByOurs(f); }, ours);
        // A ratio above 1 means our decoder was faster: 300 ms against 200 ms prints 1.50.
        std::printf("%-44s %10lld %10.2f %10.2f %8.2f%s\n", f.c_str(), static_cast<long long>(ours),
                    t, o, t / o, ours == theirs ? "" : "  (sample counts differ)");
    }
}
