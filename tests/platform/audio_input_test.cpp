// Audio input through the tuning readout: files that cannot be used are refused with one line and
// status 2, raw PCM comes on standard input, the first channel counts, the input ends in
// silence, and the same input always gives the same output.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "support/audio.h"
#include "support/headless.h"
#include "support/run.h"

namespace {
struct Result {
    int status;
    std::string out, err;
};

Result Tevano(const std::string& args, const std::string& dir) {
    std::string err_file = dir + "/stderr.txt";
    std::string cmd = std::string(TEVANO_BINARY) + " " + args + " 2>" + err_file;
    Result r{-1, {}, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(err_file);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

void WriteWav(const std::string& path, int rate, int channels, double seconds,
              const std::vector<double>& hz_per_channel) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    long frames = static_cast<long>(seconds * rate);
    std::vector<float> buf(static_cast<size_t>(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buf[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * hz_per_channel[c] * i / rate));
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
}

// The "steady" lines of a readout.
std::vector<std::string> SteadyLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while ((pos = out.find("\nsteady ", pos)) != std::string::npos) {
        size_t end = out.find('\n', pos + 1);
        lines.push_back(out.substr(pos + 1, end - pos - 1));
        pos = end;
    }
    return lines;
}
}  // namespace

TEST(AudioInput, UnusableInputsAreRefusedWithOneLineAndStatusTwo) {
    std::string dir = TempDir();
    std::ofstream(dir + "/notes.txt") << "not audio at all\n";
    std::ofstream(dir + "/empty.wav");
    WriteWav(dir + "/slow.wav", 7999, 1, 0.1, {1900});
    WriteWav(dir + "/fast.wav", 192001, 1, 0.1, {1900});
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {
        {dir + "/missing.wav", "No such file"},
        {dir + "/missing", "No such file"},  // no extension: still a file, not a device
        {dir + "/notes.txt", "not an audio file"},
        {dir + "/empty.wav", "not an audio file"},
        {dir, "is a directory"},
        {dir + "/slow.wav", "7999 Hz is outside"},
        {dir + "/fast.wav", "192001 Hz is outside"},
    };
    for (const Case& c : cases) {
        Result r = Tevano("tones '" + c.file + "'", dir);
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_NE(r.err.find(c.file + ":"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    }
    Result r = Tevano("tones --raw-rate 7000 - </dev/null", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--raw-rate"), std::string::npos) << r.err;
}

TEST(AudioInput, RatesAtTheLimitsAndRawPcmOnStandardInput) {
    std::string dir = TempDir();
    for (int rate : {8000, 192000}) {
        WriteWav(dir + "/tone.wav", rate, 1, 0.2, {1900});
        Result r = Tevano("tones '" + dir + "/tone.wav'", dir);
        EXPECT_EQ(r.status, 0) << rate << r.err;
        ASSERT_EQ(SteadyLines(r.out).size(), 1u) << r.out;
        EXPECT_NE(SteadyLines(r.out)[0].find(" 1901  level 128"), std::string::npos) << r.out;
    }
    // 0.2 s of 1200 Hz as raw little-endian 16-bit samples at 11025 Hz.
    std::string raw = dir + "/tone.s16";
    {
        std::ofstream f(raw, std::ios::binary);
        for (int i = 0; i < 2205; ++i) {
            auto v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1200 * i / 11025.0));
            f.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    Result r = Tevano("tones --raw-rate 11025 - <'" + raw + "'", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(SteadyLines(r.out).size(), 1u) << r.out;
    EXPECT_NE(SteadyLines(r.out)[0].find("  sync"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# tevano tones: standard input"), std::string::npos);
}

// A stereo file is heard on the channel asked for: left (the first) by default, right, or the
// mix of all (here a tone beside a silent channel).
TEST(AudioInput, TheChosenChannelOfAStereoFile) {
    struct Case {
        InputChannel channel;
        std::vector<double> hz;
        int heard;
    } cases[] = {
        {InputChannel::Left, {1500, 2300}, 1500},
        {InputChannel::Right, {1500, 2300}, 2300},
        {InputChannel::Mix, {0, 1900}, 1900},
    };
    for (const Case& c : cases) {
        std::string file = TempDir() + "/stereo.wav";
        WriteWav(file, 44100, 2, 0.2, c.hz);
        MachineOptions o;
        o.audio_in = file;
        o.input_channel = c.channel;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        ListenAtMillisecondRate();
        int n = 0;
        while (MachineTimeSeconds() < 0.15) {
            int16_t f = ReadToneFrequency(1);
            if (MachineTimeSeconds() > 0.02) {
                EXPECT_NEAR(f, c.heard, 2);
                ++n;
            }
        }
        EXPECT_GT(n, 150);
        MaskSampleClock();
        DisarmEdgeCapture();
        RestoreCaptureVectors();
        MachineStop();
    }
}

// A receiver wired to the right channel alone: heard on the left, the file is named with the
// channel to take; heard on the right, its tone is read and nothing is said.
TEST(AudioInput, ASilentChannelBesideASoundOneIsNamed) {
    std::string file = TempDir() + "/right.wav";
    WriteWav(file, 11025, 2, 6.0, {0, 1900});
    std::string out;
    RunTevano("tones " + file, out);
    EXPECT_NE(out.find("the left channel is silent while channel 2 carries sound; give "
                       "--channel right"),
              std::string::npos)
        << out;
    std::string right;
    RunTevano("tones " + file + " --channel right", right);
    EXPECT_EQ(right.find("is silent"), std::string::npos) << right;
    EXPECT_NE(right.find("steady   0.000"), std::string::npos) << right;  // the tone from the start
}

TEST(AudioInput, AfterTheInputEndsOnlySilence) {
    std::string file = TempDir() + "/short.wav";
    WriteTones(file, 48000, {{1900, 0.1}});
    MachineOptions o;
    o.audio_in = file;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    ListenAtMillisecondRate();
    double last_edge = 0;
    while (MachineTimeSeconds() < 0.5) {
        if (ReadToneFrequency(1) > 0) last_edge = MachineTimeSeconds();
    }
    EXPECT_TRUE(MachineInputEnded());
    EXPECT_GT(last_edge, 0.099);
    EXPECT_LE(last_edge, 0.1);  // no edge is dated after the last sample
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
    MachineStop();
}

TEST(AudioInput, SameInputSameOutputByteForByte) {
    std::string dir = TempDir();
    std::string file = dir + "/noisy.wav";
    WriteTones(file, 11025, {{1900, 0.3}, {1200, 0.03}, {1900, 0.3}, {0, 0.1}, {1500, 0.2}}, 0.5,
               10.0, 7);
    Result a = Tevano("tones '" + file + "'", dir);
    Result b = Tevano("tones '" + file + "'", dir);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_GT(a.out.size(), 3000u);
    EXPECT_EQ(a.out, b.out);
    Result c = Tevano("tones --clock 1996800 '" + file + "'", dir);
    Result d = Tevano("tones --clock 1996800 '" + file + "'", dir);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, d.out);
    EXPECT_NE(a.out, c.out);  // the other clock reads differently in places
}
