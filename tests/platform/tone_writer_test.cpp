// The tone writer: a clean, phase-continuous tone at the counter's frequency, each tone exactly
// as long as the machine gave it, files that hold only the transmissions, devices that get
// silence in between.
#include "platform/host/tone_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "core/clock_profile.h"
#include "platform/devices.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/tone_generator.h"
#include "support/audio.h"
#include "support/headless.h"
#include "support/tone_measure.h"

namespace {
constexpr double Amplitude = 0.7;

void Start(const std::string& out, int rate = 48000, Waveform wave = Waveform::Sine,
           uint32_t clock = 2457600) {
    MachineOptions o;
    o.audio_out = out;
    o.out_rate_hz = rate;
    o.waveform = wave;
    o.input_clock_hz = clock;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    ListenAtMillisecondRate();
}

// One transmission of the given tones (hz, ticks at the 1 ms rate).
void Transmit(const std::vector<std::pair<int16_t, uint16_t>>& tones) {
    KeyTransmitter();
    for (auto [hz, ticks] : tones) PlayTone(hz, ticks);
    ReleaseTransmitter();
}

class RecordingDevice : public AudioSink {
  public:
    explicit RecordingDevice(std::vector<float>* out) : out_(out) {}
    bool Write(const float* s, long n) override {
        out_->insert(out_->end(), s, s + n);
        return true;
    }
    int RateHz() const override { return 48000; }
    bool IsDevice() const override { return true; }

  private:
    std::vector<float>* out_;
};
}  // namespace

class SineHarmonics : public ::testing::TestWithParam<int> {};

TEST_P(SineHarmonics, AtLeast50dBDown) {
    int rate = GetParam();
    std::string file = TempDir() + "/sine.wav";
    Start(file, rate);
    const int16_t tones[] = {1100, 1200, 1300, 1500, 1900, 2300};
    std::vector<std::pair<int16_t, uint16_t>> list;
    for (int16_t hz : tones) list.push_back({hz, 500});
    Transmit(list);
    MachineStop();
    Recording r = ReadRecording(file);
    double tick = ClockProfile.MillisecondDivisor / static_cast<double>(ClockProfile.InputClockHz);
    double worst = -200;
    for (size_t i = 0; i < std::size(tones); ++i) {
        double hz = CounterHz(tones[i], ClockProfile.InputClockHz);
        double from = (i * 500 + 50) * tick;
        double fundamental = TonePowerDb(r, hz, from, 0.4);
        EXPECT_NEAR(fundamental, 20 * std::log10(Amplitude), 0.1) << hz;
        for (int k = 2; k * hz < rate / 2.0; ++k)
            worst = std::max(worst, TonePowerDb(r, k * hz, from, 0.4) - fundamental);
    }
    EXPECT_LT(worst, -50);
    RecordProperty("worst_harmonic_db", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Rates, SineHarmonics, ::testing::Values(11025, 48000),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "Hz";
                         });

TEST(SquareWave, OddHarmonicsOnRequest) {
    std::string file = TempDir() + "/square.wav";
    Start(file, 48000, Waveform::Square);
    Transmit({{1200, 500}});
    MachineStop();
    Recording r = ReadRecording(file);
    double hz = CounterHz(1200, 2457600);
    double f1 = TonePowerDb(r, hz, 0.05, 0.4);
    EXPECT_NEAR(f1, 20 * std::log10(4 / M_PI * Amplitude), 0.2);
    EXPECT_NEAR(TonePowerDb(r, 3 * hz, 0.05, 0.4) - f1, 20 * std::log10(1 / 3.0), 0.5);
    EXPECT_LT(TonePowerDb(r, 2 * hz, 0.05, 0.4) - f1, -50);
}

// A tone change every tick, as in a picture line: no sample steps further than the steepest slope
// of the highest tone allows (a click would), the first sample is 0, the last one is at a zero
// crossing.
TEST(PhaseContinuity, NoStepAtAnyChange) {
    std::string file = TempDir() + "/changes.wav";
    Start(file);
    StartSampleClock(674);  // Robot 36 ticks
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> hz(1100, 2300);
    std::vector<std::pair<int16_t, uint16_t>> list;
    for (int i = 0; i < 20000; ++i) list.push_back({static_cast<int16_t>(hz(rng)), 1});
    Transmit(list);
    MachineStop();
    Recording r = ReadRecording(file);
    double limit = Amplitude * 2 * M_PI * CounterHz(2300, 2457600) / r.rate_hz + 2.0 / 32768;
    double worst = 0;
    for (size_t n = 1; n < r.samples.size(); ++n)
        worst = std::max(worst, static_cast<double>(std::fabs(r.samples[n] - r.samples[n - 1])));
    EXPECT_LT(worst, limit);
    EXPECT_EQ(r.samples.front(), 0.0f);
    EXPECT_LT(std::fabs(r.samples.back()), limit);
    RecordProperty("largest_step", std::to_string(worst / limit));
}

// Tone changes to within one sample at rates that share no factor with the tick.
TEST(ToneLengths, ExactAtAnyRate) {
    for (int rate : {8000, 11025, 44100}) {
        std::string file = TempDir() + "/lengths.wav";
        Start(file, rate);
        std::vector<std::pair<int16_t, uint16_t>> list = {
            {1200, 37}, {2300, 11}, {1500, 29}, {1900, 13}, {1100, 41}};
        Transmit(list);
        MachineStop();
        Recording r = ReadRecording(file);
        double tick = 2458 / 2457600.0;
        double at = 0;
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            at += list[i].second * tick;
            Transition tr = FindTransition(r, CounterHz(list[i].first, 2457600),
                                           CounterHz(list[i + 1].first, 2457600), at, 0.006);
            EXPECT_LT(tr.residual, 0.01);
            EXPECT_NEAR(tr.seconds, at, 1.0 / rate) << rate << " change " << i;
        }
    }
}

// The tone is the input clock over the divisor on either machine.
TEST(ToneFrequency, FollowsTheInputClock) {
    for (uint32_t clock : {2457600u, 1996800u}) {
        std::string file = TempDir() + "/clock.wav";
        Start(file, 48000, Waveform::Sine, clock);
        Transmit({{1900, 300}});
        MachineStop();
        Recording r = ReadRecording(file);
        double hz = CounterHz(1900, clock);
        EXPECT_NEAR(std::fabs(hz - 1900), clock == 2457600 ? 0.7 : 1.7, 0.05);
        EXPECT_NEAR(MeasureHz(r, 0.02, 0.25), hz, 0.01) << clock;
    }
}

// Files hold the transmissions back to back; a device hears silence in between.
TEST(Gaps, FilesSkipThemDevicesPlaySilence) {
    std::string file = TempDir() + "/two.wav";
    Start(file);
    Transmit({{1900, 100}});
    uint16_t start = TickCount;
    WaitTicksSince(start, 500);
    Transmit({{1500, 100}});
    MachineStop();
    Recording r = ReadRecording(file);
    // 200 ticks of tone plus two endings of at most half a cycle each.
    double tones = 200 * 2458 / 2457600.0 * 48000;
    EXPECT_GE(r.samples.size(), static_cast<size_t>(tones));
    EXPECT_LE(r.samples.size(), static_cast<size_t>(tones + 2 * 48000 / 1500.0 / 2 + 2));

    std::vector<float> played;
    Start("");
    ToneOutputUseSink(std::make_unique<RecordingDevice>(&played));
    Transmit({{1900, 100}});
    start = TickCount;
    WaitTicksSince(start, 500);
    Transmit({{1500, 100}});
    double end = MachineTimeSeconds();
    MachineStop();
    EXPECT_NEAR(static_cast<double>(played.size()), end * 48000, 20);
    size_t gap_from = static_cast<size_t>((100 * 2458 / 2457600.0 + 0.01) * 48000);
    size_t gap_to = static_cast<size_t>((600 * 2458 / 2457600.0 - 0.01) * 48000);
    for (size_t n = gap_from; n < gap_to; ++n) ASSERT_EQ(played[n], 0.0f) << n;
}

TEST(OutputFile, FormatAndRateFromTheOptions) {
    std::string file = TempDir() + "/out.flac";
    Start(file, 22050);
    Transmit({{1200, 50}});
    MachineStop();
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 1);
}

// A run that sends nothing (here: a push-to-talk line that will not open) leaves an earlier file
// of that name as it was, and a name no device or file type matches is refused up front.
TEST(OutputFile, KeptWhenNothingWasSent) {
    std::string dir = TempDir();
    std::string file = dir + "/out.wav";
    std::ofstream(file) << "earlier";
    MachineOptions o;
    o.audio_out = file;
    o.ptt = "rts:" + dir + "/no-such-port";
    std::string error;
    EXPECT_FALSE(MachineStart(o, error));
    EXPECT_NE(error.find("no-such-port"), std::string::npos) << error;
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "earlier");
    EXPECT_NE(std::fopen((file + ".partial").c_str(), "r") != nullptr, true);

    o.ptt.clear();
    o.audio_out = "no-such-device";
    EXPECT_FALSE(MachineStart(o, error));
    EXPECT_FALSE(error.empty());
}
