// FLAC and 16-bit PCM input: the samples are those libsndfile reads from the same file as floats,
// bit for bit, for every sample width and channel choice, and a file cut short gives what it holds.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/audio_source.h"
#include "support/audio.h"

namespace {
// A chirp with full-scale peaks (both extremes of the integer range) on every channel, each
// channel at its own level.
void WriteAudio(const std::string& path, int rate, int channels, int format, long frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<double> buf(static_cast<size_t>(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = std::sin(2 * M_PI * (300.0 + 0.05 * i) * i / rate) / (1 + c);
            if (i % 997 == 0) v = i % 2 ? -1.0 : 1.0;
            buf[static_cast<size_t>(i * channels + c)] = v;
        }
    sf_writef_double(f, buf.data(), frames);
    sf_close(f);
}

void WriteFlac(const std::string& path, int rate, int channels, int subtype, long frames) {
    WriteAudio(path, rate, channels, SF_FORMAT_FLAC | subtype, frames);
}

std::vector<float> ReadAll(AudioSource& s, long chunk) {
    std::vector<float> all, part(static_cast<size_t>(chunk));
    long got;
    while ((got = s.Read(part.data(), chunk)) > 0)
        all.insert(all.end(), part.begin(), part.begin() + got);
    return all;
}

// What libsndfile makes of the file for the channel.
std::vector<float> ReadBySndfile(const std::string& path, InputChannel channel) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    frames.resize(
        static_cast<size_t>(sf_readf_float(f, frames.data(), info.frames) * info.channels));
    sf_close(f);
    std::vector<float> out;
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels)) {
        if (channel == InputChannel::Mix) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += frames[i + static_cast<size_t>(c)];
            out.push_back(sum / static_cast<float>(info.channels));
        } else {
            out.push_back(
                frames[i + (channel == InputChannel::Right && info.channels > 1 ? 1 : 0)]);
        }
    }
    return out;
}

// Our samples against libsndfile's float reading, every bit.
void ExpectSameSamples(const std::string& path, InputChannel channel, long chunk,
                       const std::string& what) {
    std::string error;
    auto source = OpenAudioFile(path, channel, error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->RateHz(), 44100);
    std::vector<float> ours = ReadAll(*source, chunk), theirs = ReadBySndfile(path, channel);
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (std::memcmp(&ours[i], &theirs[i], sizeof(float)) != 0) ++differing;
    EXPECT_EQ(differing, 0u) << what;
}
}  // namespace

TEST(FlacInput, SamplesAreLibsndfilesBitForBit) {
    std::string dir = TempDir();
    struct Case {
        int channels, subtype;
        InputChannel channel;
        long chunk;  // reads that split the decoder's frames unevenly, and larger ones
    } cases[] = {
        {1, SF_FORMAT_PCM_16, InputChannel::Left, 8192},
        {1, SF_FORMAT_PCM_S8, InputChannel::Left, 777},
        {1, SF_FORMAT_PCM_24, InputChannel::Left, 100000},
        {2, SF_FORMAT_PCM_16, InputChannel::Right, 8192},
        {2, SF_FORMAT_PCM_24, InputChannel::Mix, 5000},
        {3, SF_FORMAT_PCM_16, InputChannel::Left, 3},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/in.flac";
        WriteFlac(path, 44100, c.channels, c.subtype, 44100 * 2 + 123);
        ExpectSameSamples(
            path, c.channel, c.chunk,
            std::to_string(c.channels) + " channels, subtype " + std::to_string(c.subtype));
    }
}

// 16-bit PCM is read as integers and scaled by us; other widths go through libsndfile's floats.
TEST(PcmInput, SamplesAreLibsndfilesBitForBit) {
    std::string dir = TempDir();
    struct Case {
        const char* name;
        int format, channels;
        InputChannel channel;
        long chunk;
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, InputChannel::Left, 8192},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, InputChannel::Right, 777},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, InputChannel::Mix, 5000},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, InputChannel::Left, 8192},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, InputChannel::Left, 8192},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, InputChannel::Mix, 8192},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.name;
        WriteAudio(path, 44100, c.channels, c.format, 44100 * 2 + 123);
        ExpectSameSamples(path, c.channel, c.chunk,
                          std::string(c.name) + " format " + std::to_string(c.format) + ", " +
                              std::to_string(c.channels) + " channels");
    }
}

TEST(FlacInput, AFileCutShortGivesTheFramesItHolds) {
    std::string dir = TempDir();
    std::string path = dir + "/cut.flac";
    WriteFlac(path, 48000, 1, SF_FORMAT_PCM_16, 48000 * 3);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(bytes.size() / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    auto source = OpenAudioFile(path, InputChannel::Left, error);
    ASSERT_NE(source, nullptr) << error;
    std::vector<float> ours = ReadAll(*source, 8192),
                       theirs = ReadBySndfile(path, InputChannel::Left);
    // About half of the recording, each sample as it was written.
    EXPECT_GT(ours.size(), 48000u);
    EXPECT_LT(ours.size(), 48000u * 2);
    ASSERT_LE(theirs.size(), ours.size());
    EXPECT_EQ(0, std::memcmp(ours.data(), theirs.data(), theirs.size() * sizeof(float)));
}
