// Pictures whose header was missed: a recording tuned in late starts by itself from the line
// syncs at the mode's period, and noise alone never starts one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/sstv_synth.h"
#include "support/tone_measure.h"

namespace {
struct LateCase {
    const char* file;
    const char* mode_tag;
    const char* source;
};
}  // namespace

// The first 2 s cut off, header and all: the rows that arrive match the source picture further
// down (up to 20 lines were missed).
TEST(HeaderlessStart, TunedInLateStartsFromTheSyncs) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    const LateCase cases[] = {
        {"coffee_robot36_pysstv_11025.flac", "r36", "coffee_320x240.bmp"},
        {"coffee_robot72_winport_11025.flac", "r72", "coffee_320x240.bmp"},
        {"coffee_scottie1_russtv_11025.flac", "sct", "coffee_320x256.bmp"},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.file);
        Recording full = ReadRecording(signals + "/" + c.file);
        std::vector<float> late(full.samples.begin() + 2 * full.rate_hz, full.samples.end());
        std::string dir = TempDir();
        WriteSamples(dir + "/late.wav", full.rate_hz, late);
        // By itself, and with the mode given (which starts after fewer syncs).
        for (std::string options : {std::string(), std::string(" --mode ") + c.mode_tag}) {
            SCOPED_TRACE(options);
            std::string out_dir = TempDir(), out;
            ASSERT_EQ(
                RunTevano("receive --format bmp " + dir + "/late.wav" + options + " -o " + out_dir,
                          out),
                0)
                << out;
            std::string picture = out_dir + "/late_001_" + c.mode_tag + ".bmp";
            ASSERT_NE(out.find(picture), std::string::npos) << out;
            EXPECT_EQ(out.find("_002_"), std::string::npos) << out;
            RgbPicture decoded, source;
            ASSERT_TRUE(ReadBmpRgb(picture, decoded));
            ASSERT_TRUE(ReadPictureRgb(signals + "/" + c.source, source));
            PsnrResult p = BestShiftPsnr(decoded, source, 2, 20);
            EXPECT_GE(p.db, 19.0);
            EXPECT_LT(p.dy, 0);  // the top rows show lines further down
        }
    }
}

// PD 120 tuned in late: its lines of some 2,600 ticks found from their syncs, the rows that
// arrive in the full-size picture where they belong further down.
TEST(HeaderlessStart, LargePictureTunedInLateStartsFromTheSyncs) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    Recording full = ReadRecording(signals + "/modes/coffee_pd120_pysstv_11025_clean.flac");
    std::vector<float> late(full.samples.begin() + 2 * full.rate_hz, full.samples.end());
    std::string dir = TempDir();
    WriteSamples(dir + "/late.wav", full.rate_hz, late);
    RgbPicture source;
    ASSERT_TRUE(ReadPictureRgb(signals + "/modes/coffee_pd120_src.png", source));
    for (std::string options : {std::string(), std::string(" --mode p120")}) {
        SCOPED_TRACE(options);
        std::string out_dir = TempDir(), out;
        ASSERT_EQ(RunTevano("receive " + dir + "/late.wav" + options + " -o " + out_dir, out), 0)
            << out;
        std::string picture = out_dir + "/late_001_p120.png";
        ASSERT_NE(out.find(picture), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << out;
        RgbPicture decoded;
        ASSERT_TRUE(ReadPngRgb(picture, decoded));
        EXPECT_EQ(decoded.width, 640);
        PsnrResult p = BestShiftPsnr(Crop(decoded, 0, 0, 640, 400), source, 2, 24);
        std::printf("    late p120%s %5.2f dB at (%+d, %+d)\n", options.c_str(), p.db, p.dx, p.dy);
        EXPECT_GE(p.db, 27.0);
        EXPECT_LT(p.dy, 0);  // the top rows show lines further down
    }
}

// Our own PD 160, PD 290 and Pasokon P3 (a sync of 5.2 ms) tuned in 3 s late: each found from
// its line period alone, and not taken for another mode; so too MR 115 (450.3 ms, Martin 1's
// 446.4 ms near), MP 73 (570 ms, ML 280's 565.3 ms near) and ML 280.
TEST(HeaderlessStart, LongLinesTunedInLateStartFromTheSyncs) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string picture = signals + "/modes/coffee_pd120_src.png";
    for (const char* mode : {"p160", "p290", "p3", "mr115", "mp73", "ml280"}) {
        SCOPED_TRACE(mode);
        std::string dir = TempDir(), out;
        ASSERT_EQ(
            RunTevano("send " + picture + " --mode " + mode + " -o " + dir + "/sent.wav", out), 0)
            << out;
        Recording full = ReadRecording(dir + "/sent.wav");
        std::vector<float> late(full.samples.begin() + 3 * full.rate_hz, full.samples.end());
        WriteSamples(dir + "/late.wav", full.rate_hz, late);
        ASSERT_EQ(RunTevano("receive " + dir + "/late.wav -o " + dir, out), 0) << out;
        EXPECT_NE(out.find(dir + "/late_001_" + mode + ".png"), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << out;
    }
}

// Ten minutes of white noise, and of silence with loud clicks: no picture.
TEST(HeaderlessStart, NoiseAloneStartsNothing) {
    std::string dir = TempDir();
    WriteTones(dir + "/noise.wav", 11025, {{0, 600.0}}, 0.5, 0.001);
    std::vector<float> clicks(static_cast<size_t>(11025 * 600), 0.0f);
    for (size_t i = 7919; i < clicks.size(); i += 3301) clicks[i] = (i / 3301) % 2 ? 0.9f : -0.9f;
    WriteSamples(dir + "/clicks.wav", 11025, clicks);
    for (const char* f : {"noise.wav", "clicks.wav"}) {
        std::string out;
        EXPECT_EQ(RunTevano(std::string("receive ") + dir + "/" + f + " -o " + dir, out), 1) << f;
        EXPECT_NE(out.find("no picture found"), std::string::npos) << out;
    }
}

// A recording without a picture says what was heard.
TEST(HeaderlessStart, NothingStartedSaysWhatWasHeard) {
    std::string dir = TempDir();
    WriteTones(dir + "/quiet.wav", 8000, {{0, 5.0}});
    WriteTones(dir + "/r36.wav", 11025, Join({VisHeader(0x11), {{1900, 2.0}}}));
    struct Case {
        std::string args;
        const char* says;
    };
    std::vector<Case> cases = {
        {dir + "/quiet.wav", "quiet.wav: no SSTV signal"},
        {dir + "/r36.wav --mode r72", "r36.wav: a R36 header at 0.9"},
    };
    // VIS 1: a code no mode has.
    WriteTones(dir + "/vis1.wav", 11025, Join({VisHeader(0x81), {{1900, 2.0}}}));
    cases.push_back({dir + "/vis1.wav", "vis1.wav: VIS 1 at 0.9"});
    cases.push_back({dir + "/vis1.wav", " s: not a mode of this station"});
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunTevano("receive " + c.args + " -o " + dir, out), 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}
