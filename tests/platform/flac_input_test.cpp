// FLAC and WAV input: the samples are those libsndfile reads from the same file as floats, bit for
// bit, for every sample width, header layout and channel choice, and a file cut short gives what
// it holds.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <bit>
#include <cmath>
#include <cstdint>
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

namespace {
// A WAV file made byte by byte, with the header layouts that writers produce.
struct WavSpec {
    const char* name;
    const char* magic = "RIFF";  // or "RIFX", big-endian
    uint16_t tag = 1;            // 1 PCM, 3 float, 0xFFFE extensible, others left to libsndfile
    uint16_t sub_tag = 1;        // the extensible format's sub-format
    uint16_t bits = 16, valid_bits = 0;
    uint16_t channels = 1;
    bool odd_chunk = false;    // an odd-sized chunk, padded, before the data
    bool chunk_after = false;  // a chunk after the data
    int64_t data_size = -1;    // -1: the true size
    int64_t riff_size = -1;    // -1: the true size
    size_t cut = 0;            // bytes cut off the end
    long frames = 44100 + 7;
};

std::string WavBytes(const WavSpec& w) {
    const bool big = std::string(w.magic) == "RIFX";
    auto put = [big](std::string& s, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * (big ? n - 1 - i : i)));
    };
    const int width = w.bits / 8;
    std::string data;
    uint32_t seed = 12345;
    for (long i = 0; i < w.frames * w.channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const bool is_float = w.tag == 3 || (w.tag == 0xFFFE && w.sub_tag == 3);
        if (is_float) {
            // Within and a little beyond full scale, as float recordings have.
            double v = (static_cast<int32_t>(seed) / 2147483648.0) * 1.25;
            uint64_t raw;
            if (width == 4) {
                raw = std::bit_cast<uint32_t>(static_cast<float>(v));
            } else {
                raw = std::bit_cast<uint64_t>(v);
            }
            put(data, raw, width);
        } else {
            // Every bit pattern, both extremes among them.
            uint64_t raw = i % 101 == 0 ? (i % 2 ? ~uint64_t{0} >> 1 : uint64_t{1} << 63)
                                        : (uint64_t{seed} << 32 | seed * 2654435761u);
            put(data, raw >> (64 - 8 * width), width);
        }
    }
    std::string fmt;
    put(fmt, w.tag, 2);
    put(fmt, w.channels, 2);
    put(fmt, 44100, 4);
    put(fmt, 44100u * w.channels * width, 4);
    put(fmt, static_cast<uint64_t>(w.channels * width), 2);
    put(fmt, w.bits, 2);
    if (w.tag == 0xFFFE) {
        put(fmt, 22, 2);
        put(fmt, w.valid_bits ? w.valid_bits : w.bits, 2);
        put(fmt, w.channels == 1 ? 4 : 3, 4);
        put(fmt, w.sub_tag, 2);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    auto chunk = [&](const char* id, const std::string& bytes, int64_t size) {
        body += id;
        put(body, static_cast<uint64_t>(size < 0 ? static_cast<int64_t>(bytes.size()) : size), 4);
        body += bytes;
        if (bytes.size() % 2) body += '\0';
    };
    if (w.odd_chunk) chunk("LIST", std::string("INFOISFT\x05\0\0\0tone\0", 17), -1);
    chunk("fmt ", fmt, -1);
    if (w.odd_chunk) chunk("junk", "abc", -1);
    chunk("data", data, w.data_size);
    if (w.chunk_after) chunk("LIST", std::string("INFOICMT\x04\0\0\0note", 16), -1);
    std::string file = w.magic;
    put(file,
        static_cast<uint64_t>(w.riff_size < 0 ? static_cast<int64_t>(body.size()) : w.riff_size),
        4);
    file += body;
    file.resize(file.size() - w.cut);
    return file;
}
}  // namespace

// Plain WAV files are read here, the rest by libsndfile: either way the samples are its own.
TEST(WavInput, SamplesAreLibsndfilesBitForBit) {
    std::string dir = TempDir();
    const WavSpec cases[] = {
        {.name = "8-bit", .bits = 8},
        {.name = "16-bit", .bits = 16},
        {.name = "24-bit stereo", .bits = 24, .channels = 2},
        {.name = "32-bit", .bits = 32},
        {.name = "float", .tag = 3, .bits = 32},
        {.name = "double, three channels", .tag = 3, .bits = 64, .channels = 3},
        {.name = "extensible 16-bit stereo", .tag = 0xFFFE, .bits = 16, .channels = 2},
        {.name = "extensible 24-bit", .tag = 0xFFFE, .bits = 24},
        {.name = "extensible float", .tag = 0xFFFE, .sub_tag = 3, .bits = 32},
        {.name = "extensible 24 bits in 32", .tag = 0xFFFE, .bits = 32, .valid_bits = 24},
        {.name = "big-endian 16-bit", .magic = "RIFX", .bits = 16},
        {.name = "big-endian 24-bit stereo", .magic = "RIFX", .bits = 24, .channels = 2},
        {.name = "big-endian float", .magic = "RIFX", .tag = 3, .bits = 32},
        {.name = "big-endian 8-bit", .magic = "RIFX", .bits = 8},
        {.name = "A-law", .tag = 6, .bits = 8},
        {.name = "odd chunks, padded", .odd_chunk = true},
        {.name = "a chunk after the data", .chunk_after = true},
        {.name = "streaming: sizes 0xFFFFFFFF",
         .chunk_after = true,
         .data_size = 0xFFFFFFFF,
         .riff_size = 0xFFFFFFFF},
        {.name = "streaming: data 0 in RIFF 8", .data_size = 0, .riff_size = 8},
        {.name = "data size 0", .data_size = 0},
        {.name = "data larger than the file", .data_size = 1 << 30},
        {.name = "odd data size", .data_size = 2 * 1000 + 1},
        {.name = "cut in the last frame", .bits = 24, .channels = 2, .cut = 4},
        {.name = "cut short, 32-bit stereo", .bits = 32, .channels = 2, .cut = 50001},
    };
    for (const WavSpec& w : cases) {
        std::string path = dir + "/in.wav";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << WavBytes(w);
        for (InputChannel channel : {InputChannel::Left, InputChannel::Right, InputChannel::Mix})
            ExpectSameSamples(path, channel, 4093, w.name);
    }
}

// A header that libsndfile refuses gets its reason, not a reading of our own.
TEST(WavInput, ABrokenHeaderIsRefusedWithLibsndfilesReason) {
    std::string dir = TempDir();
    WavSpec w{.name = "no data chunk"};
    std::string bytes = WavBytes(w);
    bytes.resize(40);
    std::string path = dir + "/broken.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    EXPECT_EQ(OpenAudioFile(path, InputChannel::Left, error), nullptr);
    EXPECT_NE(error.find("not an audio file that can be read"), std::string::npos) << error;
}
