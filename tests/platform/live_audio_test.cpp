// Sound devices and real-time pacing. The real-time cases need a PulseAudio server (scripts/test
// starts one through scripts/with-null-sink) and skip without it; each makes a null sink of its
// own, so they may run side by side.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/clock_profile.h"
#include "platform/bios.h"
#include "platform/host/capture_ring.h"
#include "platform/host/sdl_audio.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/tone_generator.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/null_sink.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
std::vector<float> Ramp(size_t n, float from) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
    return v;
}

std::vector<float> TakeAll(CaptureRing& ring) {
    std::vector<float> out(64);
    size_t n = ring.Take(out.data(), out.size());
    out.resize(n);
    return out;
}

TEST(CaptureRing, KeepsOrderAcrossTheWrap) {
    CaptureRing ring(5);
    auto a = Ramp(3, 1);
    ring.Deliver(a.data(), a.size());
    float two[2];
    ASSERT_EQ(ring.Take(two, 2), 2u);
    auto b = Ramp(4, 4);  // wraps around the end of the buffer
    EXPECT_EQ(ring.Deliver(b.data(), b.size()), 0);
    EXPECT_EQ(TakeAll(ring), (std::vector<float>{3, 4, 5, 6, 7}));
    EXPECT_EQ(ring.Ready(), 7);
    EXPECT_EQ(ring.ReadIndex(), 7);
}

// What the queue cannot hold is lost, and comes out as silence of the same length at its place,
// so every later sample keeps its index.
TEST(CaptureRing, LostSamplesBecomeSilenceInPlace) {
    CaptureRing ring(4);
    auto a = Ramp(6, 1);  // 5 and 6 do not fit
    EXPECT_EQ(ring.Deliver(a.data(), a.size()), 2);
    auto b = Ramp(1, 9);  // still full: lost too, and joined to the same gap
    EXPECT_EQ(ring.Deliver(b.data(), b.size()), 1);
    float first[3];
    ASSERT_EQ(ring.Take(first, 3), 3u);
    auto c = Ramp(2, 20);  // room again: after the gap
    EXPECT_EQ(ring.Deliver(c.data(), c.size()), 0);
    EXPECT_EQ(TakeAll(ring), (std::vector<float>{4, 0, 0, 0, 20, 21}));
    EXPECT_EQ(ring.Lost(), 3u);
    EXPECT_EQ(ring.Ready(), 9);
    EXPECT_EQ(ring.ReadIndex(), 9);
}

TEST(CaptureRing, TakeStopsWhereAGapBeginsAndGoesOnThroughIt) {
    CaptureRing ring(8);
    auto a = Ramp(2, 1);
    ring.Deliver(a.data(), a.size());
    ring.AddGap(3);
    auto b = Ramp(1, 7);
    ring.Deliver(b.data(), b.size());
    float out[4];
    ASSERT_EQ(ring.Take(out, 4), 4u);  // 1, 2 and two of the gap
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(TakeAll(ring), (std::vector<float>{0, 7}));
    EXPECT_EQ(ring.Lost(), 0u);  // a gap added on purpose is not a loss
    EXPECT_EQ(TakeAll(ring), std::vector<float>{});
}

// One decision for both directions: the forms the README names, and names that only the device
// list can settle (a device may be called like a file).
TEST(AudioDeviceNames, DevicesAndFilesAreToldApart) {
    std::string dir = TempDir();
    std::string existing = dir + "/default_take";
    std::ofstream(existing) << "x";
    using K = AudioNameKind;
    struct Case {
        std::string name;
        AudioNameKind kind;
    } cases[] = {
        {"", K::None},
        {"-", K::StandardInput},
        {"default", K::Device},
        {"Monitor of TEVANO", K::Device},
        {"USB Audio Device", K::Device},
        {"recording.wav", K::File},
        {"take.FLAC", K::File},
        {"out.xyz", K::File},
        {"pipe/in", K::File},
        {existing, K::File},
        {"No Such Device 2.0", K::File},
    };
    for (const Case& c : cases)
        for (bool output : {false, true})
            EXPECT_EQ(ClassifyAudioName(c.name, output), c.kind) << c.name << " output " << output;
    EXPECT_TRUE(NamesCaptureDevice("Monitor of TEVANO"));
    EXPECT_FALSE(NamesCaptureDevice("take.flac"));
    if (!PulseServerReachable()) return;
    // Devices whose names look like file names are devices when the sound system has them.
    NullSink sink("names", ".v2");
    ASSERT_TRUE(sink.Ok());
    EXPECT_EQ(ClassifyAudioName(sink.PlaybackDevice(), true), K::Device);
    EXPECT_EQ(ClassifyAudioName(sink.CaptureDevice(), false), K::Device);
    EXPECT_EQ(ClassifyAudioName(sink.PlaybackDevice(), false), K::File);  // not a capture device
}

std::string RunCli(const std::string& env, const std::string& args, int* status) {
    std::string out =
        ShellOutput(env + " " + TEVANO_BINARY + " " + args + " 2>&1; echo \"status=$?\"");
    size_t at = out.rfind("status=");
    *status = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
    return out.substr(0, at);
}

// Without any sound system the station and --list-devices say how to use files instead.
TEST(AudioDevices, WithoutASoundSystemTheMessageNamesTheFileOptions) {
    std::string env = "SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:/nonexistent/native";
    for (const char* args : {"--headless --audio-in default", "--headless --audio-in \"Some Card\"",
                             "--list-devices"}) {
        int status = 0;
        std::string out = RunCli(env, args, &status);
        EXPECT_NE(status, 0) << args;
        EXPECT_NE(out.find("--audio-in FILE.wav"), std::string::npos) << args << ": " << out;
        EXPECT_NE(out.find("--audio-in -"), std::string::npos) << args << ": " << out;
    }
}

// A file in real-time pacing follows the wall clock (N times faster with --speed N), and the
// machine sleeps while it waits: the thread's CPU time stays a small share of the time taken.
TEST(RealtimePacing, AFileFollowsTheWallClockAndTheMachineSleeps) {
    std::string wav = TempDir() + "/tone.wav";
    WriteTones(wav, 48000, {{1500, 0.6}});
    for (double speed : {1.0, 3.0}) {
        MachineOptions o;
        o.audio_in = wav;
        o.pacing = Pacing::Realtime;
        o.speed = speed;
        o.headless = true;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        rusage r0{}, r1{};
        getrusage(RUSAGE_THREAD, &r0);
        auto wall0 = AudioClock::now();
        ChooseClockProfile();
        StartSampleClock(ClockProfile.MillisecondDivisor);
        while (!MachineInputEnded()) MachineYield();
        double wall = std::chrono::duration<double>(AudioClock::now() - wall0).count();
        getrusage(RUSAGE_THREAD, &r1);
        MachineStop();
        double cpu =
            (r1.ru_utime.tv_sec - r0.ru_utime.tv_sec + r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) +
            (r1.ru_utime.tv_usec - r0.ru_utime.tv_usec + r1.ru_stime.tv_usec -
             r0.ru_stime.tv_usec) /
                1e6;
        EXPECT_GE(wall, 0.6 / speed - 0.01) << speed;
        EXPECT_LT(wall, 0.6 / speed + 0.5) << speed;
        EXPECT_LT(cpu, 0.5 * wall) << "the wait spins; speed " << speed;
    }
}

// ---------------------------------------------------------------------------------------------
// Real time, on a null sink.

class LiveAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PulseServerReachable())
            GTEST_SKIP() << "no PulseAudio server (scripts/test starts one with a null sink)";
        sink_ = std::make_unique<NullSink>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(sink_->Ok()) << "cannot load a null sink";
    }
    void TearDown() override { MachineStop(); }

    // The machine on the sink's monitor (and the sink for output when asked), headless.
    void StartMachine(bool with_output) {
        MachineOptions o;
        o.audio_in = sink_->CaptureDevice();
        if (with_output) o.audio_out = sink_->PlaybackDevice();
        o.pacing = Pacing::Realtime;
        o.headless = true;
        o.end_when_idle = false;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        ListenAtMillisecondRate();
    }

    // Waits for `ms` ticks of the 1 ms clock; returns the median tone read in that time (0: none).
    static int MedianToneOver(uint16_t ms) {
        std::vector<int> readings;
        uint16_t start = TickCount;
        while (static_cast<uint16_t>(TickCount - start) < ms) {
            if (EdgeCapture.EdgeFlag) {
                int16_t f = ReadToneFrequency(0);
                if (f > 0) readings.push_back(f);
            } else {
                MachineYield();
            }
        }
        if (readings.size() < ms / 2u) return 0;
        std::nth_element(readings.begin(), readings.begin() + readings.size() / 2, readings.end());
        return readings[readings.size() / 2];
    }

    std::unique_ptr<NullSink> sink_;
};

// Tones played into the sink reach the station through the capture device, and the virtual
// clock follows the device: it keeps pace with the wall clock, never ahead of the samples.
TEST_F(LiveAudio, CaptureDeviceDrivesTheClockAndCarriesTones) {
    std::string error;
    std::unique_ptr<AudioSink> player = OpenPlaybackDevice(sink_->PlaybackDevice(), 48000, error);
    ASSERT_TRUE(player) << error;
    StartMachine(false);
    MedianToneOver(300);  // a new stream may start late: wait until the capture runs
    auto wall0 = AudioClock::now();
    double virtual0 = MachineTimeSeconds();
    std::atomic<bool> stop{false};
    std::thread play([&] {
        const double tones[] = {1200, 1900, 2300};
        std::vector<float> chunk(480);
        double phase = 0;
        for (int k = 0; k < 3 * 100 && !stop; ++k) {  // 1 s each, in 10 ms chunks
            for (float& s : chunk) {
                s = static_cast<float>(0.5 * std::sin(phase));
                phase += 2 * M_PI * tones[k / 100] / 48000;
            }
            player->Write(chunk.data(), static_cast<long>(chunk.size()));
        }
        std::vector<float> quiet(4800, 0.0f);
        while (!stop) player->Write(quiet.data(), static_cast<long>(quiet.size()));
    });
    std::vector<int> medians;
    for (int i = 0; i < 450; ++i) {  // 4.5 s in 10 ms slices
        medians.push_back(MedianToneOver(10));
        // The backlog at the start may be up to a few 20 ms callbacks longer than later on, so
        // the virtual clock can seem that much ahead of the wall clock taken at the start.
        EXPECT_LE(MachineTimeSeconds() - virtual0,
                  std::chrono::duration<double>(AudioClock::now() - wall0).count() + 0.06);
    }
    stop = true;
    play.join();
    double wall = std::chrono::duration<double>(AudioClock::now() - wall0).count();
    EXPECT_NEAR(MachineTimeSeconds() - virtual0, wall, 0.25);
    EXPECT_EQ(MachineInputSamplesLost(), 0u);
    // Each tone is heard steadily (at least 0.8 s of its 1 s), in order.
    size_t at = 0;
    for (int hz : {1200, 1900, 2300}) {
        int run = 0, best = 0;
        for (; at < medians.size(); ++at) {
            run = std::abs(medians[at] - hz) <= 4 ? run + 1 : 0;
            best = std::max(best, run);
            if (best >= 80 && run == 0) break;
        }
        EXPECT_GE(best, 80) << hz << " Hz";
    }
}

// Full duplex: tones from counter 2 go out through the playback device while the capture keeps
// the clock; nothing reaches the edge capture while the transmitter has it masked, and once it
// is released the station hears the end of its own tone within a line of Robot 36 or so.
TEST_F(LiveAudio, TransmitsThroughThePlaybackDeviceWhileTheInputFlows) {
    std::string dir = TempDir(), raw = dir + "/monitor.raw";
    std::string rec = "parec --latency-msec=20 -d " + sink_->MonitorSource() +
                      " --raw --rate=48000 --channels=1 --format=s16le > " + raw +
                      " 2>/dev/null & echo $!";
    int recorder = std::atoi(ShellOutput(rec).c_str());
    ASSERT_GT(recorder, 0);
    StartMachine(true);
    MedianToneOver(300);  // let both streams settle
    auto wall0 = AudioClock::now();
    double virtual0 = MachineTimeSeconds();
    KeyTransmitter();
    uint8_t flag = EdgeCapture.EdgeFlag;
    PlayTone(1500, 400);
    PlayTone(2100, 400);
    EXPECT_EQ(EdgeCapture.EdgeFlag, flag);
    double stopped_at = MachineTimeSeconds();
    ReleaseTransmitter();
    // The station's own tone comes back through the sink; time how long it goes on after the stop.
    double heard_until = stopped_at;
    for (int i = 0; i < 60; ++i) {
        if (std::abs(MedianToneOver(5) - 2100) <= 30) heard_until = MachineTimeSeconds();
    }
    double wall = std::chrono::duration<double>(AudioClock::now() - wall0).count();
    EXPECT_NEAR(MachineTimeSeconds() - virtual0, wall, 0.25);
    std::printf("    tone heard %.0f ms after it stopped (output queue, server, capture)\n",
                (heard_until - stopped_at) * 1000);
    EXPECT_GT(heard_until, stopped_at) << "the transmitted tone never came back";
    EXPECT_LT(heard_until - stopped_at, 0.25) << "audio queued too far ahead of the clock";
    EXPECT_EQ(MachineInputSamplesLost(), 0u);
    EXPECT_EQ(PlaybackUnderrunSamples(), 0u);
    MachineStop();
    ShellOutput("kill " + std::to_string(recorder));

    // The recording holds both tones, whole and without a gap.
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    // Loud 5 ms blocks: the tone's span; it must be one span of 0.8 s.
    const int block = 240;
    int first = -1, last = -1, loud = 0;
    for (size_t b = 0; (b + 1) * block <= s.size(); ++b) {
        double e = 0;
        for (int i = 0; i < block; ++i) e += std::pow(s[b * block + i] / 32768.0, 2);
        if (std::sqrt(e / block) > 0.2) {
            if (first < 0) first = static_cast<int>(b);
            last = static_cast<int>(b);
            ++loud;
        }
    }
    ASSERT_GE(first, 0) << "nothing was played";
    EXPECT_EQ(loud, last - first + 1) << "the tone has gaps";
    EXPECT_NEAR((last - first + 1) * 0.005, 0.8, 0.02);
    // Zero crossings in the middle of each half give its frequency.
    auto hz_around = [&](int from_block) {
        int up = 0;
        size_t a = static_cast<size_t>(from_block) * block, e = a + 48000 / 5;
        for (size_t i = a + 1; i < e; ++i) up += s[i - 1] < 0 && s[i] >= 0;
        return up * 5.0;
    };
    EXPECT_NEAR(hz_around(first + 10), 1500, 10);
    EXPECT_NEAR(hz_around(first + 90), 2100, 10);
}

// A capture device that disappears becomes silence: time goes on at the pace of the wall clock
// and the machine reports it. What the operator sees and does about it is the station's: nothing
// is written on the screen and no key is pushed.
TEST_F(LiveAudio, DeviceThatDisappearsTurnsIntoSilenceAndIsReported) {
    StartMachine(false);
    MedianToneOver(300);
    EXPECT_FALSE(MachineInputGone(nullptr));
    sink_->Unload();
    auto wall0 = AudioClock::now();
    double virtual0 = MachineTimeSeconds();
    while (std::chrono::duration<double>(AudioClock::now() - wall0).count() < 5.0)
        MedianToneOver(10);
    std::string reason;
    EXPECT_TRUE(MachineInputGone(&reason));
    EXPECT_FALSE(reason.empty());
    double wall = std::chrono::duration<double>(AudioClock::now() - wall0).count();
    EXPECT_NEAR(MachineTimeSeconds() - virtual0, wall, 0.3);
    EXPECT_EQ(ScreenRow(23), "");
    EXPECT_EQ(BiosKeySense(), 0);
    EXPECT_FALSE(MachineInputEnded());
}

// The sound server's devices gone in the middle of a reception (the sink unloaded under the
// station): the station goes on with silence and says so, and what was received stays on the
// plane, where f･8 saves it; whether its playback went to that server or to a file.
TEST_F(LiveAudio, LostDevicesKeepThePartlyReceivedPicture) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    for (bool playback_to_sink : {true, false}) {
        SCOPED_TRACE(playback_to_sink ? "playback to the sink" : "playback to a file");
        if (!sink_) sink_ = std::make_unique<NullSink>("lost");
        ASSERT_TRUE(sink_->Ok());
        std::string dir = TempDir(), pictures = dir + "/pictures";
        ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
        std::string in = sink_->CaptureDevice();
        std::string out = playback_to_sink ? sink_->PlaybackDevice() : dir + "/sent.wav";
        int status = -1;
        // f･8 and RET well after the loss, then the quit.
        std::thread station([&] {
            status = RunTevanoIn(dir,
                                 {"--headless", "--audio-in", in, "--audio-out", out, "--keys",
                                  "0.05s:SPACE 13s:F8 14s:RET 16s:ESC 17s:RET"},
                                 {"RECV_STV=" + pictures}, dir + "/output.txt");
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int player =
            std::atoi(ShellOutput("paplay --device=" + sink_->SinkName() + " " + signals +
                                  "/coffee_robot36_pysstv_11025.flac >/dev/null 2>&1 & echo $!")
                          .c_str());
        // About 50 lines of Robot 36, then the devices go.
        std::this_thread::sleep_for(std::chrono::seconds(9));
        sink_.reset();
        station.join();
        if (player > 0) ShellOutput("kill " + std::to_string(player) + " 2>/dev/null");
        std::string output = ReadFile(dir + "/output.txt");
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("going on with silence"), std::string::npos) << output;
        std::string saved;
        if (DIR* d = opendir(pictures.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strstr(e->d_name, ".bmp")) saved = pictures + "/" + e->d_name;
            closedir(d);
        }
        RgbPicture picture;
        ASSERT_TRUE(ReadBmpRgb(saved, picture)) << output;
        auto brightness = [&](int y0, int y1) {
            double sum = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = 0; x < picture.width; ++x)
                    sum += picture.At(x, y)[0] + picture.At(x, y)[1] + picture.At(x, y)[2];
            return sum / ((y1 - y0 + 1) * picture.width);
        };
        EXPECT_GT(brightness(5, 30), 30.0) << "the rows received before the loss are gone";
        EXPECT_LT(brightness(180, 239), 1.0) << "rows never received were drawn";
    }
}

TEST_F(LiveAudio, ListDevicesShowsTheSinkAndItsMonitor) {
    int status = 0;
    std::string out = RunCli("", "--list-devices", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(sink_->CaptureDevice()), std::string::npos) << out;
    EXPECT_NE(out.find(sink_->PlaybackDevice()), std::string::npos) << out;
}
}  // namespace
