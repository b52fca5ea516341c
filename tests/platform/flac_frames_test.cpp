// Our FLAC decoder against libFLAC's, block for block and sample for sample: streams of every
// width, channel layout, stereo decorrelation, compression level and block size libFLAC's
// encoder makes, hand-made variable block sizes, and damaged files, where the frames left out,
// the silence put in their place and the places decoding resumes must be libFLAC's too.
#include "platform/host/flac_frames.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/audio_source.h"
#include "support/audio.h"

namespace {
struct Block {
    unsigned channels, bits;
    uint32_t size;
    std::vector<int32_t> samples;  // channel after channel
    bool silence = false;          // ours only: made up for lost frames
    uint64_t first_sample = 0;     // ours only
    bool operator==(const Block& o) const {
        return channels == o.channels && bits == o.bits && size == o.size && samples == o.samples;
    }
};

enum class Signal { Chirp, Noise, Silence, Wasted, Burst, Rough };

struct Encoding {
    const char* name;
    unsigned bits = 16, channels = 1, level = 5, block = 4096;
    Signal signal = Signal::Chirp;
    long frames = 20000;
    int mid_side = -1;  // -1: the level's choice, 0 off, 1 exhaustive, 2 loose (adaptive)
    unsigned max_lpc_order = 0, qlp_precision = 0;  // 0: the level's choice
};

// Samples of one channel: a chirp at each channel's own level and its own sign, noise at full
// scale, silence, multiples of 4, silence broken by short full-scale bursts, or a chirp under
// loud noise (at 32 bits, residuals that take Rice parameters above 26).
std::vector<int32_t> MakeSamples(const Encoding& e) {
    std::vector<int32_t> s(static_cast<size_t>(e.frames) * e.channels);
    std::mt19937 random(7);
    const double peak = std::ldexp(1.0, static_cast<int>(e.bits) - 1) - 1;
    for (long i = 0; i < e.frames; ++i)
        for (unsigned c = 0; c < e.channels; ++c) {
            const double t = static_cast<double>(i) / 44100;
            double v = 0;
            switch (e.signal) {
                case Signal::Chirp:
                case Signal::Wasted:
                    v = std::sin(2 * M_PI * (300 + 400 * t) * t + c) * (c % 2 ? -0.9 : 0.8) /
                        (1 + c / 2.0);
                    break;
                case Signal::Noise:
                    v = std::uniform_real_distribution<double>(-1, 1)(random);
                    break;
                case Signal::Silence:
                    break;
                case Signal::Burst:
                    v = i % 3000 < 40 ? std::uniform_real_distribution<double>(-1, 1)(random) : 0;
                    break;
                case Signal::Rough:
                    v = 0.7 * std::sin(2 * M_PI * 50 * t) +
                        std::uniform_real_distribution<double>(-0.06, 0.06)(random);
                    break;
            }
            auto x = static_cast<int32_t>(std::lround(v * peak));
            if (e.signal == Signal::Wasted) x &= ~3;
            s[static_cast<size_t>(i) * e.channels + c] = x;
        }
    return s;
}

// The stream libFLAC's encoder makes, one string per frame after the header's.
struct Encoded {
    std::string header;
    std::vector<std::string> frames;
    std::string Bytes() const {
        std::string all = header;
        for (const std::string& f : frames) all += f;
        return all;
    }
};

FLAC__StreamEncoderWriteStatus Collect(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                       size_t bytes, uint32_t samples, uint32_t, void* me) {
    auto* e = static_cast<Encoded*>(me);
    std::string piece(reinterpret_cast<const char*>(buffer), bytes);
    if (samples == 0 && e->frames.empty())
        e->header += piece;
    else if (samples > 0)
        e->frames.push_back(piece);
    else
        e->frames.back() += piece;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

Encoded Encode(const Encoding& e) {
    Encoded out;
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(enc, e.channels);
    FLAC__stream_encoder_set_bits_per_sample(enc, e.bits);
    FLAC__stream_encoder_set_sample_rate(enc, 44100);
    FLAC__stream_encoder_set_compression_level(enc, e.level);
    FLAC__stream_encoder_set_blocksize(enc, e.block);
    FLAC__stream_encoder_set_total_samples_estimate(enc, static_cast<FLAC__uint64>(e.frames));
    if (e.mid_side >= 0) {
        FLAC__stream_encoder_set_do_mid_side_stereo(enc, e.mid_side > 0);
        FLAC__stream_encoder_set_loose_mid_side_stereo(enc, e.mid_side == 2);
    }
    if (e.max_lpc_order) FLAC__stream_encoder_set_max_lpc_order(enc, e.max_lpc_order);
    // Orders beyond 12 are outside the streamable subset.
    if (e.max_lpc_order > 12) FLAC__stream_encoder_set_streamable_subset(enc, false);
    if (e.qlp_precision) FLAC__stream_encoder_set_qlp_coeff_precision(enc, e.qlp_precision);
    EXPECT_EQ(FLAC__stream_encoder_init_stream(enc, Collect, nullptr, nullptr, nullptr, &out),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        << e.name;
    const std::vector<int32_t> s = MakeSamples(e);
    EXPECT_TRUE(
        FLAC__stream_encoder_process_interleaved(enc, s.data(), static_cast<uint32_t>(e.frames)))
        << e.name;
    FLAC__stream_encoder_finish(enc);
    FLAC__stream_encoder_delete(enc);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

FLAC__StreamDecoderWriteStatus Keep(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                    const FLAC__int32* const buffer[], void* me) {
    Block b{frame->header.channels, frame->header.bits_per_sample, frame->header.blocksize, {}};
    for (unsigned c = 0; c < b.channels; ++c)
        b.samples.insert(b.samples.end(), buffer[c], buffer[c] + b.size);
    static_cast<std::vector<Block>*>(me)->push_back(std::move(b));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void Ignore(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// Every block libFLAC's decoder gives, decoding one frame at a time as far as it goes.
std::vector<Block> ByLibFlac(const std::string& path) {
    std::vector<Block> blocks;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(d, false);
    EXPECT_EQ(FLAC__stream_decoder_init_file(d, path.c_str(), Keep, nullptr, Ignore, &blocks),
              FLAC__STREAM_DECODER_INIT_STATUS_OK);
    while (FLAC__stream_decoder_process_single(d)) {
        auto state = FLAC__stream_decoder_get_state(d);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    FLAC__stream_decoder_delete(d);
    return blocks;
}

std::vector<Block> ByOurs(const std::string& path) {
    std::vector<Block> blocks;
    FlacFrames frames(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(frames.Open()) << path;
    FlacFrames::Block b;
    while (frames.Next(b)) {
        Block k{b.channels, b.bits, b.size, {}, b.silence, b.first_sample};
        for (unsigned c = 0; c < k.channels; ++c)
            k.samples.insert(k.samples.end(), b.samples[c], b.samples[c] + k.size);
        blocks.push_back(std::move(k));
    }
    return blocks;
}

// libFLAC's blocks, but each frame after silence for lost frames whole, as the stream without
// damage (`clean`, by libFLAC) has it from the same sample: libFLAC silences such a frame's start.
std::vector<Block> Mended(std::vector<Block> theirs, const std::vector<Block>& ours,
                          const std::vector<Block>& clean) {
    for (size_t i = 1; i < theirs.size() && i < ours.size(); ++i) {
        if (!ours[i - 1].silence || ours[i].silence) continue;
        uint64_t from = 0;
        for (const Block& c : clean) {
            if (from == ours[i].first_sample && c.size == theirs[i].size)
                theirs[i].samples = c.samples;
            from += c.size;
        }
    }
    return theirs;
}

// Block for block, where they first part; `clean`: the stream's blocks without its damage.
void ExpectSameBlocks(const std::string& path, const std::string& what,
                      const std::vector<Block>& clean = {}) {
    const std::vector<Block> ours = ByOurs(path), theirs = Mended(ByLibFlac(path), ours, clean);
    EXPECT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        if (!(ours[i] == theirs[i])) {
            ADD_FAILURE() << what << ": block " << i << " of " << theirs.size() << " differs (size "
                          << ours[i].size << " / " << theirs[i].size << ")";
            return;
        }
}

uint64_t CountSamples(const std::vector<Block>& blocks) {
    uint64_t n = 0;
    for (const Block& b : blocks) n += b.size;
    return n;
}

// A frame rewritten to carry its first sample's number in place of its own (a variable block
// size stream's header), both checksums made again.
std::string WithSampleNumber(const std::string& frame, uint64_t sample) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(frame[i]); };
    const uint8_t lead = byte(4);
    const size_t old_length = lead < 0x80 ? 1 : static_cast<size_t>(std::countl_one(lead));
    std::string number;
    if (sample < 0x80) {
        number += static_cast<char>(sample);
    } else {
        int more = 1;
        while (more < 6 && sample >= (uint64_t{1} << (6 - more + 6 * more))) ++more;
        number += static_cast<char>((0xFF00 >> (more + 1)) | (sample >> (6 * more)));
        for (int i = more - 1; i >= 0; --i)
            number += static_cast<char>(0x80 | ((sample >> (6 * i)) & 0x3F));
    }
    const unsigned block_code = byte(2) >> 4, rate_code = byte(2) & 0x0F;
    const size_t extra = (block_code == 6   ? 1
                          : block_code == 7 ? 2
                                            : 0) +
                         (rate_code == 12                      ? 1
                          : rate_code >= 13 && rate_code <= 14 ? 2
                                                               : 0);
    std::string out = frame.substr(0, 4);
    out[1] = static_cast<char>(byte(1) | 1);
    out += number + frame.substr(4 + old_length, extra);
    out += static_cast<char>(FlacCrc8(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    out +=
        frame.substr(4 + old_length + extra + 1, frame.size() - (4 + old_length + extra + 1) - 2);
    const uint16_t crc = FlacCrc16(reinterpret_cast<const uint8_t*>(out.data()), out.size());
    out += static_cast<char>(crc >> 8);
    out += static_cast<char>(crc & 0xFF);
    return out;
}
}  // namespace

TEST(FlacFrames, ChecksumsAreTheFormatsOwn) {
    const auto* check = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(FlacCrc8(check, 9), 0xF4);
    EXPECT_EQ(FlacCrc16(check, 9), 0xFEE8);
    // Eight bytes a step and one at a time agree at every length.
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        unsigned c = 0;
        for (size_t i = 0; i < n; ++i) {
            c ^= unsigned{bytes[i]} << 8;
            for (int k = 0; k < 8; ++k) c = (c << 1 ^ (c & 0x8000 ? 0x8005 : 0)) & 0xFFFF;
        }
        EXPECT_EQ(FlacCrc16(bytes.data(), n), c) << n;
    }
}

TEST(FlacFrames, SamplesAreLibFlacsForEveryLayout) {
    const std::string path = TempDir() + "/in.flac";
    const Encoding cases[] = {
        {.name = "16-bit mono, as recordings are made"},
        {.name = "8-bit, level 0", .bits = 8, .level = 0},
        {.name = "12-bit stereo, level 1", .bits = 12, .channels = 2, .level = 1},
        {.name = "16-bit stereo, level 2", .channels = 2, .level = 2},
        {.name = "16-bit stereo, level 3", .channels = 2, .level = 3, .block = 1152},
        {.name = "16-bit stereo, level 4", .channels = 2, .level = 4},
        {.name = "20-bit stereo, level 6", .bits = 20, .channels = 2, .level = 6, .block = 4608},
        {.name = "16-bit stereo, level 7", .channels = 2, .level = 7},
        {.name = "24-bit stereo, level 8", .bits = 24, .channels = 2, .level = 8},
        {.name = "24-bit stereo, every side mode", .bits = 24, .channels = 2, .mid_side = 1},
        {.name = "16-bit stereo, adaptive side modes", .channels = 2, .level = 4, .mid_side = 2},
        {.name = "16-bit stereo, no side modes", .channels = 2, .mid_side = 0},
        {.name = "24-bit, six channels", .bits = 24, .channels = 6, .level = 5},
        {.name = "order 32, 15-bit coefficients, 24-bit",
         .bits = 24,
         .level = 8,
         .max_lpc_order = 32,
         .qlp_precision = 15},
        {.name = "order 32, 16-bit stereo", .channels = 2, .level = 8, .max_lpc_order = 32},
        {.name = "order 16, 12-bit", .bits = 12, .level = 8, .max_lpc_order = 16},
        {.name = "blocks of 192", .channels = 2, .block = 192},
        {.name = "blocks of 16", .level = 8, .block = 16},
        {.name = "blocks of 4608 and a short last one", .block = 4608, .frames = 4608 * 3 + 17},
        {.name = "white noise at 24 bits (verbatim)",
         .bits = 24,
         .channels = 2,
         .signal = Signal::Noise},
        {.name = "white noise at 16 bits", .level = 8, .signal = Signal::Noise},
        {.name = "silence (constant)", .channels = 2, .signal = Signal::Silence},
        {.name = "multiples of 4 (wasted bits)", .channels = 2, .signal = Signal::Wasted},
        {.name = "24-bit multiples of 4", .bits = 24, .level = 8, .signal = Signal::Wasted},
        {.name = "bursts in silence (escaped partitions)", .level = 8, .signal = Signal::Burst},
        {.name = "32-bit stereo", .bits = 32, .channels = 2, .level = 5},
        {.name = "32-bit stereo noise", .bits = 32, .channels = 2, .signal = Signal::Noise},
        {.name = "32-bit multiples of 4", .bits = 32, .channels = 2, .signal = Signal::Wasted},
        {.name = "32-bit under loud noise", .bits = 32, .level = 8, .signal = Signal::Rough},
    };
    for (const Encoding& e : cases) {
        const Encoded enc = Encode(e);
        WriteFile(path, enc.Bytes());
        ExpectSameBlocks(path, e.name);
        EXPECT_EQ(CountSamples(ByOurs(path)), static_cast<uint64_t>(e.frames)) << e.name;
    }
    // A tag in front of the stream, as some taggers write: 133 bytes after its header.
    const std::string tag =
        std::string("ID3\x04\x00\x00\x00\x00\x01\x05", 10) + std::string(133, 'x');
    WriteFile(path, tag + Encode({.name = "tagged"}).Bytes());
    ExpectSameBlocks(path, "a tag in front");
    EXPECT_EQ(CountSamples(ByOurs(path)), 20000u);
}

// Frames of two block sizes, each numbered by its first sample.
TEST(FlacFrames, VariableBlockSizesAreLibFlacs) {
    Encoded a = Encode({.name = "a", .block = 1152, .frames = 1152 * 4}),
            b = Encode({.name = "b", .block = 576, .frames = 576 * 4});
    // STREAMINFO's minimum and maximum block sizes become 576 and 1152.
    std::string header = a.header;
    header[8] = static_cast<char>(576 >> 8);
    header[9] = static_cast<char>(576 & 0xFF);
    std::string bytes = header;
    uint64_t sample = 0;
    for (int i = 0; i < 4; ++i) {
        bytes += WithSampleNumber(a.frames[static_cast<size_t>(i)], sample);
        sample += 1152;
        bytes += WithSampleNumber(b.frames[static_cast<size_t>(i)], sample);
        sample += 576;
    }
    // A gap in the numbering: silence stands in for it, and the frame after it is whole.
    bytes += WithSampleNumber(b.frames[0], sample + 3000);
    const std::string path = TempDir() + "/variable.flac", b_path = TempDir() + "/b.flac";
    WriteFile(b_path, b.Bytes());
    const Block first_of_b = ByLibFlac(b_path).at(0);
    const std::vector<Block> clean = {{1, 16, static_cast<uint32_t>(sample + 3000), {}},
                                      first_of_b};
    WriteFile(path, bytes);
    ExpectSameBlocks(path, "variable block sizes", clean);
    EXPECT_EQ(ByOurs(path).back(), first_of_b);
    EXPECT_EQ(CountSamples(ByOurs(path)), sample + 3000 + 576);
}

// Damage of every kind at many places: what libFLAC makes of it, and no crash.
TEST(FlacFrames, DamagedFilesGiveWhatLibFlacGives) {
    const std::string path = TempDir() + "/damaged.flac";
    const Encoded mono = Encode({.name = "mono", .block = 1024, .frames = 30000}),
                  stereo = Encode({.name = "stereo",
                                   .bits = 24,
                                   .channels = 2,
                                   .block = 1152,
                                   .frames = 20000,
                                   .mid_side = 2});
    std::mt19937 random(1);
    for (const Encoded* enc : {&mono, &stereo}) {
        const std::string clean = enc->Bytes();
        WriteFile(path, clean);
        const std::vector<Block> clean_blocks = ByLibFlac(path);
        const size_t first = enc->header.size();
        auto pick = [&](size_t from, size_t to) {
            return std::uniform_int_distribution<size_t>(from, to - 1)(random);
        };
        for (int round = 0; round < 40; ++round) {
            std::string bytes = clean, what;
            switch (round % 5) {
                case 0: {  // cut short anywhere in the frames
                    bytes.resize(pick(first, clean.size()));
                    what = "cut at " + std::to_string(bytes.size());
                    break;
                }
                case 1: {  // a flipped byte in a frame's body
                    const size_t at = pick(first + 20, clean.size());
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (round % 8)));
                    what = "body byte " + std::to_string(at) + " flipped";
                    break;
                }
                case 2: {  // a flipped byte in a frame header
                    size_t at = first;
                    const size_t frame = pick(0, enc->frames.size());
                    for (size_t i = 0; i < frame; ++i) at += enc->frames[i].size();
                    at += pick(1, 7);
                    bytes[at] = static_cast<char>(bytes[at] ^ (0x11 << (round % 4)));
                    what = "header byte " + std::to_string(at) + " flipped";
                    break;
                }
                case 3: {  // garbage between frames, false sync codes among it
                    size_t at = first;
                    const size_t frame = pick(1, enc->frames.size());
                    for (size_t i = 0; i < frame; ++i) at += enc->frames[i].size();
                    std::string junk;
                    for (size_t i = pick(1, 300); i > 0; --i)
                        junk += static_cast<char>(i % 17 == 0   ? 0xFF
                                                  : i % 17 == 1 ? 0xF8
                                                                : random());
                    bytes.insert(at, junk);
                    what = "garbage at " + std::to_string(at);
                    break;
                }
                default: {  // a run of frames lost, a damaged one after them
                    const size_t frame = pick(1, enc->frames.size() - 4);
                    bytes = enc->header;
                    for (size_t i = 0; i < enc->frames.size(); ++i)
                        if (i < frame || i > frame + round % 3) bytes += enc->frames[i];
                    const size_t at = pick(first + 20, bytes.size());
                    bytes[at] = static_cast<char>(~bytes[at]);
                    what = "frames from " + std::to_string(frame) + " lost";
                    break;
                }
            }
            WriteFile(path, bytes);
            ExpectSameBlocks(path, what, clean_blocks);
        }
    }
}

// Through the input a reception reads: lost frames become the silence libFLAC gives for them, all
// of it, then the frames after them whole (libFLAC silences the first one's start), each sample
// scaled as libsndfile scales it. Keeping the timing needs every block of silence.
TEST(FlacFrames, LostFramesAreHeardAsLibFlacsSilence) {
    const Encoded enc = Encode({.name = "mono", .block = 1024, .frames = 30000});
    std::string bytes = enc.header;
    for (size_t i = 0; i < enc.frames.size(); ++i)
        if (i < 5 || i > 8) bytes += enc.frames[i];
    const std::string path = TempDir() + "/lost.flac";
    WriteFile(path, bytes);
    std::vector<float> expected;
    for (const Block& b : ByLibFlac(path))
        for (int32_t v : b.samples) expected.push_back(static_cast<float>(v) / 32768.0f);
    ASSERT_EQ(expected.size(), 30000u);
    // The frame after the lost ones as the whole stream has it.
    const std::string whole = TempDir() + "/whole.flac";
    WriteFile(whole, enc.Bytes());
    const std::vector<Block> clean = ByLibFlac(whole);
    for (size_t i = 0; i < 1024; ++i)
        expected[9 * 1024 + i] = static_cast<float>(clean[9].samples[i]) / 32768.0f;
    std::string error;
    auto source = OpenAudioFile(path, InputChannel::Left, error);
    ASSERT_NE(source, nullptr) << error;
    std::vector<float> got, part(777);
    long n;
    while ((n = source->Read(part.data(), static_cast<long>(part.size()))) > 0)
        got.insert(got.end(), part.begin(), part.begin() + n);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)));
    // The lost frames' place is silent.
    for (size_t i = 5 * 1024; i < 9 * 1024; ++i) ASSERT_EQ(got[i], 0.0f) << i;
}
