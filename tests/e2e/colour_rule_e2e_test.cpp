// --profile from the outside: a grey ramp sent and received stays grey in every mode; our own
// round trip with either rule; other stations' Robot pictures decode closer to their source with
// the standard rule than with the original one; the tuning readout reads levels on the scale
// chosen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/sstv_synth.h"

namespace {
// Pictures are compared as the plane shows them: receive writes the 8-bit BMP.
int Tevano(const std::string& args, std::string& out) {
    out.clear();
    bool receive = args.rfind("receive ", 0) == 0;
    return RunTevano(receive ? "receive --format bmp " + args.substr(8) : args, out);
}

// A 24-bit BMP, rows bottom first, from a picture.
void WriteBmp24(const std::string& path, const RgbPicture& p) {
    int row = (p.width * 3 + 3) / 4 * 4;
    std::string s = "BM";
    auto put = [&s](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    };
    put(54 + row * p.height, 4), put(0, 4), put(54, 4), put(40, 4);
    put(p.width, 4), put(p.height, 4), put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = p.height - 1; y >= 0; --y) {
        std::string r(static_cast<size_t>(row), '\0');
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) r[3 * x + c] = static_cast<char>(p.At(x, y)[2 - c]);
        s += r;
    }
    std::ofstream(path, std::ios::binary) << s;
}

struct GreyCase {
    const char* mode;
    int skip_rows;  // lines the receiver shows above the picture (Scottie S1's ramp)
};
void PrintTo(const GreyCase& c, std::ostream* os) {
    *os << c.mode;
}
}  // namespace

class GreyRamp : public ::testing::TestWithParam<GreyCase> {};

// Black to white across the picture. Every received pixel keeps its red within one step of the
// palette's eight (36) and its blue within one of the palette's four (85) of its green. Left out:
// the first two lines, which start before the receiver has a whole line, and the outermost
// columns, which the receiver places a pixel or two off and so fill partly from the tones around
// the picture (separators, syncs, the neighbouring colour scan) whatever the colour rule.
TEST_P(GreyRamp, StaysGreyThroughOurTransmitterAndReceiver) {
    GreyCase c = GetParam();
    std::string dir = TempDir(), out;
    RgbPicture ramp = MakePicture(320, 240, [](int x, int, uint8_t* rgb) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(x * 255 / 319);
    });
    WriteBmp24(dir + "/ramp.bmp", ramp);
    ASSERT_EQ(
        Tevano("send " + dir + "/ramp.bmp --mode " + c.mode + " -o " + dir + "/ramp.wav", out), 0)
        << out;
    ASSERT_EQ(Tevano("receive " + dir + "/ramp.wav -o " + dir, out), 0) << out;
    RgbPicture got;
    ASSERT_TRUE(ReadBmpRgb(dir + "/ramp_001_" + c.mode + ".bmp", got)) << out;
    ASSERT_GE(got.height, 240 + c.skip_rows);
    ASSERT_EQ(got.width, 320);
    int worst_red = 0, worst_blue = 0;
    for (int y = c.skip_rows + 2; y < c.skip_rows + 240; ++y)
        for (int x = 6; x < 312; ++x) {
            const uint8_t* p = got.At(x, y);
            worst_red = std::max(worst_red, std::abs(p[0] - p[1]));
            worst_blue = std::max(worst_blue, std::abs(p[2] - p[1]));
        }
    std::printf("    %-4s red - green at most %d, blue - green at most %d\n", c.mode, worst_red,
                worst_blue);
    EXPECT_LE(worst_red, 36);
    EXPECT_LE(worst_blue, 85);
}

INSTANTIATE_TEST_SUITE_P(Modes, GreyRamp,
                         ::testing::Values(GreyCase{"r36", 0}, GreyCase{"r72", 0},
                                           GreyCase{"avt", 0}, GreyCase{"sct", 16}),
                         [](const ::testing::TestParamInfo<GreyCase>& i) { return i.param.mode; });

namespace {
struct RoundTripCase {
    const char* mode;
    int skip_rows;
    const char* colour;
    double min_db;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.mode << " " << c.colour;
}
}  // namespace

class RoundTripColour : public ::testing::TestWithParam<RoundTripCase> {};

// The coffee picture sent and received by the original station, against the plane as it was
// sent. The standard station sends the picture's own colours, and its round trip is measured
// against the source picture (true_colour_send_test.cpp).
TEST_P(RoundTripColour, ReceivedPictureMatchesThePlane) {
    RoundTripCase c = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string dir = TempDir(), out, rule = std::string(" --profile ") + c.colour;
    ASSERT_EQ(Tevano("send " + signals + "/coffee_320x240.bmp --mode " + c.mode + " -o " + dir +
                         "/sent.wav --screenshot " + dir + "/plane.png" + rule,
                     out),
              0)
        << out;
    ASSERT_EQ(Tevano("receive " + dir + "/sent.wav -o " + dir + rule, out), 0) << out;
    RgbPicture screen, decoded;
    ASSERT_TRUE(ReadPngRgb(dir + "/plane.png", screen));
    ASSERT_TRUE(ReadBmpRgb(dir + "/sent_001_" + c.mode + ".bmp", decoded)) << out;
    ASSERT_GE(decoded.height, 240 + c.skip_rows);
    PsnrResult p =
        BestShiftPsnr(Crop(decoded, 0, c.skip_rows, 320, 240), Crop(screen, 160, 48, 320, 240));
    std::printf("    %-4s %-8s %5.2f dB at (%+d, %+d)\n", c.mode, c.colour, p.db, p.dx, p.dy);
    EXPECT_GE(p.db, c.min_db);
    EXPECT_EQ(p.dy, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTripColour,
                         ::testing::Values(RoundTripCase{"r36", 0, "original", 17},
                                           RoundTripCase{"r72", 0, "original", 17},
                                           RoundTripCase{"avt", 0, "original", 17},
                                           RoundTripCase{"sct", 16, "original", 17}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                             return std::string(i.param.mode) + "_" + i.param.colour;
                         });

namespace {
double DecodedPsnr(const std::string& signals, const std::string& file, const char* colour,
                   const std::string& dir) {
    std::string out, sub = dir + "/" + colour;
    std::system(("mkdir -p " + sub).c_str());
    EXPECT_EQ(
        Tevano("receive '" + signals + "/" + file + "' -o " + sub + " --profile " + colour, out), 0)
        << out;
    std::string stem = file.substr(0, file.rfind('.'));
    RgbPicture decoded, source;
    if (!ReadBmpRgb(sub + "/" + stem + "_001_" +
                        (file.find("robot36") != std::string::npos ? "r36" : "r72") + ".bmp",
                    decoded) ||
        !ReadBmpRgb(signals + "/coffee_320x240.bmp", source)) {
        ADD_FAILURE() << out;
        return 0;
    }
    return BestShiftPsnr(decoded, source).db;
}
}  // namespace

class OtherStationsColour : public ::testing::TestWithParam<const char*> {};

// The original rule decodes 1900 Hz as a colour and the colour differences at the wrong
// saturation; the standard rule gains well over a decibel on every encoder's Robot pictures.
TEST_P(OtherStationsColour, StandardRuleDecodesCloserThanOriginal) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string dir = TempDir();
    double original = DecodedPsnr(signals, GetParam(), "original", dir);
    double standard = DecodedPsnr(signals, GetParam(), "standard", dir);
    std::printf("    %-36s original %5.2f dB, standard %5.2f dB\n", GetParam(), original, standard);
    EXPECT_GT(standard, original + 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Robot, OtherStationsColour,
    ::testing::Values("coffee_robot36_pysstv_11025.flac", "coffee_robot36_russtv_11025.flac",
                      "coffee_robot36_winport_11025.flac", "coffee_robot72_pysstv_11025.flac",
                      "coffee_robot72_russtv_11025.flac", "coffee_robot72_winport_11025.flac"),
    [](const ::testing::TestParamInfo<const char*>& i) {
        std::string n = i.param;
        n = n.substr(7, n.rfind('_') - 7);  // mode and encoder
        return n;
    });

// A grey tone reads as level 128 on the standard scale and as 133 on the original one.
TEST(ColourOption, TuningReadoutUsesTheChosenScale) {
    std::string dir = TempDir(), out;
    WriteTones(dir + "/t.wav", 11025, {{1900, 0.3}, {2300, 0.3}});
    struct Case {
        const char* option;
        const char* reads;
        const char* never;
    };
    for (Case c :
         {Case{"", "level 128", "level 133"}, Case{"--profile standard", "level 128", "level 133"},
          Case{"--profile original", "level 133", "level 128"}}) {
        ASSERT_EQ(Tevano(std::string("tones ") + c.option + " " + dir + "/t.wav", out), 0) << out;
        EXPECT_NE(out.find(c.reads), std::string::npos) << c.option << "\n" << out;
        EXPECT_EQ(out.find(c.never), std::string::npos) << c.option << "\n" << out;
        EXPECT_NE(out.find("level 255"), std::string::npos) << c.option << "\n" << out;
    }
    EXPECT_EQ(Tevano("tones --profile vivid " + dir + "/t.wav", out), 2) << out;
    EXPECT_NE(out.find("standard or original"), std::string::npos) << out;
}
