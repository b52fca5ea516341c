// `tevano send` of full-colour pictures: a 24-bit picture goes out in its own colours (received
// back against the source picture in every mode, clean and at 10 dB SNR), a PNG goes out as the
// BMP of the same pixels, and a palette picture goes out exactly as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/audio.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/tone_measure.h"

namespace {
// `tevano ARGS` in `dir`, where no settings file gives a call sign: the picture goes out without
// the label, as the source picture is.
int TevanoIn(const std::string& dir, const std::string& args, std::string& out) {
    return RunShell("cd " + dir + " && " + TEVANO_BINARY + " " + args + " 2>&1", out);
}

// White noise for `snr_db` in a 3 kHz band, the signal's power taken over the picture (the
// first and last two seconds left out), then the whole scaled to an RMS of 0.2.
void AddNoise(const std::string& wav, double snr_db) {
    Recording r = ReadRecording(wav);
    size_t skip = static_cast<size_t>(2 * r.rate_hz);
    ASSERT_GT(r.samples.size(), 3 * skip);
    double power = 0;
    for (size_t i = skip; i < r.samples.size() - skip; ++i) power += r.samples[i] * r.samples[i];
    power /= static_cast<double>(r.samples.size() - 2 * skip);
    double sigma = std::sqrt(power / std::pow(10, snr_db / 10) * (r.rate_hz / 2.0) / 3000);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<double> noisy(r.samples.size());
    double sum = 0;
    for (size_t i = 0; i < noisy.size(); ++i) {
        noisy[i] = r.samples[i] + noise(random);
        sum += noisy[i] * noisy[i];
    }
    double gain = 0.2 / std::sqrt(sum / static_cast<double>(noisy.size()));
    std::vector<float> out(noisy.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(noisy[i] * gain);
    WriteSamples(wav, r.rate_hz, out);
}

struct Case {
    const char* mode;
    const char* picture;  // in the shared signals folder, .bmp and .png
    int skip_rows;        // the grey ramp lines above the picture (Scottie S1)
    double clean_db, noisy_db;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.mode;
}
}  // namespace

class FullColourRoundTrip : public ::testing::TestWithParam<Case> {};

// The received picture against the source picture itself, not against the 256-colour plane.
TEST_P(FullColourRoundTrip, ReceivedAgainstTheSource) {
    const Case c = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty() || !Exists(signals + "/" + c.picture + ".bmp"))
        GTEST_SKIP() << "no shared test picture";
    RgbPicture source;
    ASSERT_TRUE(ReadPngRgb(signals + "/" + c.picture + ".png", source));
    for (double snr : {0.0, 10.0}) {
        std::string dir = TempDir(), out;
        ASSERT_EQ(
            TevanoIn(dir,
                     "send " + signals + "/" + c.picture + ".bmp --mode " + c.mode + " -o sent.wav",
                     out),
            0)
            << out;
        if (snr > 0) AddNoise(dir + "/sent.wav", snr);
        ASSERT_EQ(TevanoIn(dir, "receive sent.wav -o .", out), 0) << out;
        RgbPicture got;
        ASSERT_TRUE(ReadPngRgb(dir + "/sent_001_" + c.mode + ".png", got)) << out;
        ASSERT_GE(got.height, c.skip_rows + 240);
        PsnrResult p =
            BestShiftPsnr(Crop(got, 0, c.skip_rows, 320, 240), Crop(source, 0, 0, 320, 240), 2, 1);
        std::printf("    %-4s %s %5.2f dB at (%+d, %+d)\n", c.mode, snr > 0 ? "10 dB SNR" : "clean",
                    p.db, p.dx, p.dy);
        RecordProperty(snr > 0 ? "psnr_snr10_db" : "psnr_db", std::to_string(p.db));
        EXPECT_GE(p.db, snr > 0 ? c.noisy_db : c.clean_db) << (snr > 0 ? "10 dB SNR" : "clean");
        EXPECT_EQ(p.dy, 0);
    }
}

// Floors a little under what the round trip gives (clean 30.7, 34.4, 32.6 and 33.5 dB; at 10 dB
// SNR 24.3, 25.4, 26.7 and 26.4 dB); the 256-colour plane allows at most 22.2 dB.
INSTANTIATE_TEST_SUITE_P(Modes, FullColourRoundTrip,
                         ::testing::Values(Case{"r36", "coffee_320x240", 0, 30.1, 23.7},
                                           Case{"r72", "coffee_320x240", 0, 33.9, 24.9},
                                           Case{"avt", "coffee_320x240", 0, 32.0, 26.0},
                                           Case{"sct", "coffee_320x256", 16, 32.5, 25.3}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.mode; });

namespace {
uint32_t Photo(int x, int y) {
    return static_cast<uint32_t>(((x * 5 + y) & 0xFF) << 16 | ((y * 3 + 17) & 0xFF) << 8 |
                                 ((x * y / 7) & 0xFF));
}
// A pixel's colour as the standard palette shows its 3-3-2 truncation.
uint32_t Shown(uint32_t rgb) {
    static const int red_green[8] = {0, 36, 72, 108, 144, 180, 216, 252};
    static const int blue[4] = {0, 85, 170, 255};
    return static_cast<uint32_t>(red_green[(rgb >> 21) & 7] << 16 |
                                 red_green[(rgb >> 13) & 7] << 8 | blue[(rgb >> 6) & 3]);
}
// The 8-bit picture of the standard palette whose pixels show `rgb`'s truncation.
uint32_t ShownIndex(uint32_t rgb) {
    return ((rgb >> 21) & 7) * 32 + ((rgb >> 13) & 7) * 4 + ((rgb >> 6) & 3);
}
uint32_t StandardPalette(int i) {
    return Shown(static_cast<uint32_t>((i >> 5) << 21 | ((i >> 2) & 7) << 13 | (i & 3) << 6));
}

std::string SendTo(const std::string& dir, const std::string& picture, const std::string& wav,
                   const std::string& extra = "") {
    std::string out;
    int status = TevanoIn(dir,
                          "send " + picture + " --mode r36 --call JA1ABC --out-rate 8000 -o " +
                              wav + " --screenshot " + wav + ".png" + extra,
                          out);
    EXPECT_EQ(status, 0) << picture << extra << "\n" << out;
    return ReadFile(dir + "/" + wav);
}
}  // namespace

// A PNG picture is shown and sent exactly as the 24-bit BMP of the same pixels.
TEST(FullColourSend, PngGoesOutAsTheBmpOfTheSamePixels) {
    std::string dir = TempDir();
    WriteFile(dir + "/p.bmp", BmpBytes({.bits = 24, .width = 320, .height = 240}, Photo));
    RgbPicture png;
    png.width = 320, png.height = 240;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int shift : {16, 8, 0})
                png.rgb.push_back(static_cast<uint8_t>(Photo(x, y) >> shift));
    ASSERT_TRUE(WritePngRgb(dir + "/p.png", png));
    std::string from_bmp = SendTo(dir, "p.bmp", "bmp.wav");
    ASSERT_GT(from_bmp.size(), 8000u * 2 * 30);
    EXPECT_TRUE(SendTo(dir, "p.png", "png.wav") == from_bmp);
    EXPECT_TRUE(ReadFile(dir + "/png.wav.png") == ReadFile(dir + "/bmp.wav.png"));

    // Refused with the reason, nothing written.
    WriteFile(dir + "/bad.png", "\x89PNG\r\n\x1a\n not really");
    RgbPicture large;
    large.width = 801, large.height = 10;  // over the largest picture kept, 800 x 616
    large.rgb.assign(801 * 10 * 3, 0x80);
    ASSERT_TRUE(WritePngRgb(dir + "/large.png", large));
    for (const char* name : {"bad.png", "large.png", "missing.png"}) {
        std::string out;
        EXPECT_EQ(TevanoIn(dir, std::string("send ") + name + " --mode r36 -o x.wav", out), 2)
            << out;
        EXPECT_NE(out.find(name), std::string::npos) << out;
        EXPECT_FALSE(Exists(dir + "/x.wav")) << name;
    }
}

// What has no colour of its own goes out in its palette colours, as before: an 8-bit picture
// sends exactly as the 24-bit picture of those colours. The original station sends every
// picture as the plane shows it: a 24-bit picture as the 8-bit picture of its truncation.
TEST(FullColourSend, PalettePicturesAndTheOriginalStationSendThePlane) {
    std::string dir = TempDir();
    auto shown = [](int x, int y) { return Shown(Photo(x, y)); };
    auto index = [](int x, int y) { return ShownIndex(Photo(x, y)); };
    WriteFile(dir + "/full.bmp", BmpBytes({.bits = 24, .width = 320, .height = 240}, Photo));
    WriteFile(dir + "/shown.bmp", BmpBytes({.bits = 24, .width = 320, .height = 240}, shown));
    WriteFile(dir + "/eight.bmp",
              BmpBytes({.bits = 8, .width = 320, .height = 240}, index, StandardPalette));
    std::string eight = SendTo(dir, "eight.bmp", "eight.wav");
    ASSERT_GT(eight.size(), 8000u * 2 * 30);
    EXPECT_TRUE(SendTo(dir, "shown.bmp", "shown.wav") == eight);
    EXPECT_FALSE(SendTo(dir, "full.bmp", "full.wav") == eight);
    const std::string original = " --profile original";
    EXPECT_TRUE(SendTo(dir, "full.bmp", "o_full.wav", original) ==
                SendTo(dir, "eight.bmp", "o_eight.wav", original));
}
