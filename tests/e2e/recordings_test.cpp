// Recordings made by other programs, decoded by `tevano receive`: each gives one picture of the
// right mode, close to its source picture (PSNR over RGB at the best small shift).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/test_names.h"

namespace {
struct Recording {
    const char* file;
    const char* mode_tag;  // as in the output file name
    const char* source;    // the picture it carries
    double min_db;         // the full-colour picture
    double min_plane_db;   // the plane's 256 colours
};
void PrintTo(const Recording& r, std::ostream* os) {
    *os << r.file;
}

// Floors (the standard profile, the default): for the full-colour picture a little under what
// it scores; for the plane's 256 colours 20 dB on every clean coffee signal, the 300 ppm one and
// AVT 90 without its digital header included, 16 dB on the 10 dB SNR one. The test card is only
// checked for its mode and a sane picture.
const Recording Recordings[] = {
    {"coffee_robot36_pysstv_11025.flac", "r36", "coffee_320x240.bmp", 30.0, 20.0},
    {"coffee_robot36_pysstv_48000.flac", "r36", "coffee_320x240.bmp", 30.3, 20.0},
    {"coffee_robot36_pysstv_11025_snr10.flac", "r36", "coffee_320x240.bmp", 23.8, 16.0},
    {"coffee_robot36_russtv_11025.flac", "r36", "coffee_320x240.bmp", 29.9, 20.0},
    {"coffee_robot36_winport_11025.flac", "r36", "coffee_320x240.bmp", 27.4, 20.0},
    {"coffee_robot72_pysstv_11025.flac", "r72", "coffee_320x240.bmp", 33.5, 20.0},
    {"coffee_robot72_russtv_11025.flac", "r72", "coffee_320x240.bmp", 33.5, 20.0},
    {"coffee_robot72_winport_11025.flac", "r72", "coffee_320x240.bmp", 28.5, 20.0},
    {"coffee_scottie1_pysstv_11025.flac", "sct", "coffee_320x256.bmp", 28.5, 20.0},
    {"coffee_scottie1_pysstv_11025_ppm+300.flac", "sct", "coffee_320x256.bmp", 28.0, 20.0},
    {"coffee_scottie1_russtv_11025.flac", "sct", "coffee_320x256.bmp", 28.5, 20.0},
    // At no shift, its line starts found about a third of a pixel early.
    {"coffee_scottie1_winport_11025.flac", "sct", "coffee_320x256.bmp", 32.0, 20.0},
    // VIS code and then the lines at once, without the digital header.
    {"coffee_avt90_noheader_11025.flac", "avt", "coffee_320x240.bmp", 32.5, 20.0},
    {"testcard_robot36_pysstv_11025.flac", "r36", "testcard_320x240.png", 10.0, 10.0},
    {"testcard_scottie1_pysstv_11025.flac", "sct", "testcard_320x256.png", 10.0, 10.0},
};
}  // namespace

class OtherEncoders : public ::testing::TestWithParam<Recording> {};

// Both files: the full-colour PNG (the default) and the plane's 8-bit BMP, whose 3-3-2 palette
// caps it near 22 dB on these pictures.
TEST_P(OtherEncoders, DecodesToItsSourcePicture) {
    const Recording& r = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    RgbPicture source;
    ASSERT_TRUE(ReadPictureRgb(signals + "/" + r.source, source));
    std::string stem = std::string(r.file).substr(0, std::string(r.file).rfind('.'));
    for (char& c : stem)
        if (c == '+') c = '_';
    for (const char* format : {"png", "bmp"}) {
        std::string dir = TempDir();
        std::string out;
        int status = RunTevano(
            "receive '" + signals + "/" + r.file + "' --format " + format + " -o " + dir, out);
        ASSERT_EQ(status, 0) << out;
        std::string picture = dir + "/" + stem + "_001_" + r.mode_tag + "." + format;
        ASSERT_NE(out.find(picture), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << "one picture only:\n" << out;

        RgbPicture decoded;
        ASSERT_TRUE(ReadPictureRgb(picture, decoded));
        EXPECT_EQ(decoded.width, source.width);
        EXPECT_EQ(decoded.height, source.height);
        PsnrResult p = BestShiftPsnr(decoded, source);
        RecordProperty(std::string("psnr_db_") + format, std::to_string(p.db));
        std::printf("    %-44s %s %5.2f dB at (%+d, %+d)\n", r.file, format, p.db, p.dx, p.dy);
        EXPECT_GE(p.db, format[0] == 'p' ? r.min_db : r.min_plane_db) << r.file << " " << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, OtherEncoders, ::testing::ValuesIn(Recordings),
                         [](const ::testing::TestParamInfo<Recording>& i) {
                             std::string n = i.param.file;
                             return TestName(n.substr(0, n.rfind('.')));
                         });

namespace {
struct OtherModeRecording {
    const char* name;      // modes/coffee_<name>_pysstv_11025_clean.flac, its source beside it
    const char* mode_tag;  // as in the output file name
    double min_db;         // the full-colour picture against the source, at the source's size
};
void PrintTo(const OtherModeRecording& r, std::ostream* os) {
    *os << r.name;
}

// A picture sampled at 320 columns made as narrow as a source the sender sent at fewer (pySSTV's
// Martin 2 and Scottie 2 are 160 wide): each source column the mean of the columns it spans.
RgbPicture Narrowed(const RgbPicture& p, int width) {
    if (width >= p.width) return p;
    RgbPicture out{width, p.height,
                   std::vector<uint8_t>(static_cast<size_t>(width) * p.height * 3)};
    int n = p.width / width;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < n; ++k) sum += p.At(x * n + k, y)[c];
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>((sum + n / 2) / n);
            }
    return out;
}

// pySSTV's recordings of the modes other stations send; floors a little under what each scores.
const OtherModeRecording OtherModeRecordings[] = {
    {"martin1", "m1", 32.0},    {"martin2", "m2", 29.0},     {"scottie2", "s2", 31.0},
    {"scottiedx", "sdx", 30.5}, {"wraase180", "w180", 35.5}, {"pd90", "p90", 32.0},
    {"pd120", "p120", 33.0},
};
}  // namespace

class OtherModeEncoders : public ::testing::TestWithParam<OtherModeRecording> {};

TEST_P(OtherModeEncoders, DecodesInItsModeToItsSourcePicture) {
    const OtherModeRecording& r = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string stem = std::string("coffee_") + r.name + "_pysstv_11025_clean";
    RgbPicture source;
    ASSERT_TRUE(ReadPictureRgb(signals + "/modes/coffee_" + r.name + "_src.png", source));
    std::string dir = TempDir(), out;
    ASSERT_EQ(RunTevano("receive " + signals + "/modes/" + stem + ".flac -o " + dir, out), 0)
        << out;
    std::string picture = dir + "/" + stem + "_001_" + r.mode_tag + ".png";
    ASSERT_NE(out.find(picture), std::string::npos) << out;
    EXPECT_EQ(out.find("_002_"), std::string::npos) << "one picture only:\n" << out;
    RgbPicture decoded;
    ASSERT_TRUE(ReadPictureRgb(picture, decoded));
    EXPECT_EQ(decoded.height, source.height);
    PsnrResult p = BestShiftPsnr(Narrowed(decoded, source.width), source);
    RecordProperty("psnr_db", std::to_string(p.db));
    std::printf("    %-10s %5.2f dB at (%+d, %+d)\n", r.name, p.db, p.dx, p.dy);
    EXPECT_GE(p.db, r.min_db) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Signals, OtherModeEncoders, ::testing::ValuesIn(OtherModeRecordings),
                         [](const ::testing::TestParamInfo<OtherModeRecording>& i) {
                             return std::string(i.param.name);
                         });

// Another encoder's Pasokon P3 (pySSTV, the coffee picture at 640 x 496, 8000 Hz), cut after its
// first 32 lines to stay small: those rows come back at the mode's full width, in place.
TEST(PasokonRecording, RowsOfACutRecordingMatchTheSource) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string recording =
        std::string(TEVANO_SOURCE_DIR) + "/tests/fixtures/coffee_p3_pysstv_8000_32lines.flac";
    std::string dir = TempDir(), out;
    ASSERT_EQ(RunTevano("receive " + recording + " -o " + dir, out), 0) << out;
    std::string picture = dir + "/coffee_p3_pysstv_8000_32lines_001_p3.png";
    ASSERT_NE(out.find(picture), std::string::npos) << out;
    EXPECT_NE(out.find("(recording ended: 33 of 496 lines)"), std::string::npos) << out;
    RgbPicture source, decoded;
    ASSERT_TRUE(ReadPictureRgb(signals + "/modes/coffee_pd120_src.png", source));
    ASSERT_TRUE(ReadPngRgb(picture, decoded));
    EXPECT_EQ(decoded.width, 640);
    PsnrResult p = BestShiftPsnr(Crop(decoded, 0, 0, 640, 30), Crop(source, 0, 0, 640, 30), 2, 0);
    std::printf("    pasokon p3 %5.2f dB at (%+d, %+d)\n", p.db, p.dx, p.dy);
    EXPECT_GE(p.db, 33.0);
}

// A B/W recording kept with the tests: pySSTV's Robot 8 B/W of the coffee picture at 160 x 120,
// decoded at that size and held to the picture's grey (it scores 27.5 dB).
TEST(KeptRecordings, RobotBlackAndWhiteDecodesToTheGreyOfItsSource) {
    std::string fixtures = std::string(TEVANO_SOURCE_DIR) + "/tests/fixtures";
    RgbPicture source, decoded;
    ASSERT_TRUE(ReadPictureRgb(fixtures + "/coffee_160x120.png", source));
    for (size_t i = 0; i < source.rgb.size(); i += 3) {
        const uint8_t* c = &source.rgb[i];
        auto grey = static_cast<uint8_t>(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] + 0.5);
        source.rgb[i] = source.rgb[i + 1] = source.rgb[i + 2] = grey;
    }
    std::string dir = TempDir(), out;
    ASSERT_EQ(RunTevano("receive " + fixtures + "/coffee_r8bw_pysstv_11025.flac -o " + dir, out), 0)
        << out;
    std::string picture = dir + "/coffee_r8bw_pysstv_11025_001_r8bw.png";
    ASSERT_NE(out.find(picture), std::string::npos) << out;
    ASSERT_TRUE(ReadPictureRgb(picture, decoded));
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);
    // Grey: the three levels of every pixel alike.
    for (size_t i = 0; i < decoded.rgb.size(); i += 3) {
        ASSERT_EQ(decoded.rgb[i], decoded.rgb[i + 1]) << i / 3;
        ASSERT_EQ(decoded.rgb[i], decoded.rgb[i + 2]) << i / 3;
    }
    PsnrResult p = BestShiftPsnr(decoded, source);
    RecordProperty("psnr_db", std::to_string(p.db));
    std::printf("    r8bw pySSTV %5.2f dB at (%+d, %+d)\n", p.db, p.dx, p.dy);
    EXPECT_GE(p.db, 26.0);
    EXPECT_EQ(p.dy, 0);
}
