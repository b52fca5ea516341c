// Our transmission decoded by our reception, in every mode: `tevano send` a picture, keep the
// screen as the plane held it, `tevano receive` the recording, and compare the two pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/audio.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
// Level index of a colour value in the standard palette: 8 levels of red and green, 4 of blue.
int Step(int value, int levels) {
    double step = levels == 8 ? 36.0 : 85.0;
    return std::min(levels - 1, static_cast<int>(std::lround(value / step)));
}

double MeanStepError(const RgbPicture& a, const RgbPicture& b) {
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int levels = c == 2 ? 4 : 8;
                sum += std::abs(Step(a.At(x, y)[c], levels) - Step(b.At(x, y)[c], levels));
            }
    return sum / (3.0 * a.width * a.height);
}

struct Case {
    const char* mode;
    int skip_rows;  // lines the receiver shows above the picture (Scottie S1's ramp)
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.mode;
}
}  // namespace

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, ReceivedPictureMatchesThePlane) {
    Case c = GetParam();
    std::string picture = SharedPicture();
    if (picture.empty()) GTEST_SKIP() << "no shared test picture";
    std::string dir = TempDir(), out;
    std::string wav = dir + "/sent.wav", shot = dir + "/plane.png";
    ASSERT_EQ(
        RunTevano("send " + picture + " --mode " + c.mode + " -o " + wav + " --screenshot " + shot,
                  out),
        0)
        << out;
    ASSERT_EQ(RunTevano("receive --format bmp " + wav + " -o " + dir, out), 0) << out;
    std::string received = dir + "/sent_001_" + c.mode + ".bmp";
    ASSERT_NE(out.find(received), std::string::npos) << out;

    RgbPicture screen, decoded;
    ASSERT_TRUE(ReadPngRgb(shot, screen));
    ASSERT_TRUE(ReadBmpRgb(received, decoded));
    ASSERT_GE(decoded.height, 240 + c.skip_rows);
    RgbPicture plane = Crop(screen, 160, 48, 320, 240);
    RgbPicture got = Crop(decoded, 0, c.skip_rows, 320, 240);
    PsnrResult p = BestShiftPsnr(got, plane, 2, 1);
    double steps = MeanStepError(got, plane);
    RecordProperty("psnr_db", std::to_string(p.db));
    RecordProperty("mean_palette_steps", std::to_string(steps));
    std::printf("    %-4s %5.2f dB at (%+d, %+d), mean error %.3f palette steps\n", c.mode, p.db,
                p.dx, p.dy, steps);
    EXPECT_GE(p.db, 17.0);
    EXPECT_EQ(p.dy, 0);  // no line lost or gained
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(Case{"r36", 0}, Case{"r72", 0}, Case{"avt", 0},
                                           Case{"sct", 16}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.mode; });

namespace {
struct OtherCase {
    const char* mode;
    double min_db;  // full colour against the picture given
    // Placed by positions: the picture where it was sent, its first and last columns its own
    // (a reading a position late put every column one to the right and the porch in the first).
    bool by_positions = false;
};

// The mean difference of column x between two pictures, over rows and colours.
double ColumnError(const RgbPicture& a, const RgbPicture& b, int x) {
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
    return sum / (3.0 * a.height);
}
void PrintTo(const OtherCase& c, std::ostream* os) {
    *os << c.mode;
}
}  // namespace

// The modes other stations send, from the 24-bit coffee picture at their own 320 x 256: the
// full-colour picture received against the picture given. Floors a little under what each
// scores.
class OtherModesRoundTrip : public ::testing::TestWithParam<OtherCase> {};

TEST_P(OtherModesRoundTrip, ReceivedPictureMatchesThePictureGiven) {
    OtherCase c = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string picture = signals + "/coffee_320x256.png";
    std::string dir = TempDir(), out;
    std::string wav = dir + "/sent.wav";
    ASSERT_EQ(RunTevano("send " + picture + " --mode " + c.mode + " -o " + wav, out), 0) << out;
    ASSERT_EQ(RunTevano("receive " + wav + " -o " + dir, out), 0) << out;
    std::string received = dir + "/sent_001_" + c.mode + ".png";
    ASSERT_NE(out.find(received), std::string::npos) << out;
    EXPECT_EQ(out.find("_002_"), std::string::npos) << "one picture only:\n" << out;

    RgbPicture source, decoded;
    ASSERT_TRUE(ReadPngRgb(picture, source));
    ASSERT_TRUE(ReadPngRgb(received, decoded));
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 256);
    PsnrResult p = BestShiftPsnr(decoded, source, 2, 1);
    RecordProperty("psnr_db", std::to_string(p.db));
    std::printf("    %-4s %5.2f dB at (%+d, %+d)\n", c.mode, p.db, p.dx, p.dy);
    EXPECT_GE(p.db, c.min_db);
    EXPECT_EQ(p.dy, 0);  // no line lost or gained
    if (!c.by_positions) return;
    EXPECT_EQ(p.dx, 0);
    // Some 11 to 14 levels where the scans meet the porch, 6 to 13 at their ends (90 and more
    // for a porch or a neighbour's column).
    EXPECT_LT(ColumnError(decoded, source, 0), 20.0);
    EXPECT_LT(ColumnError(decoded, source, 319), 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OtherModesRoundTrip,
    ::testing::Values(OtherCase{"s2", 31.0, true}, OtherCase{"sdx", 42.0, true},
                      OtherCase{"m1", 35.5, true}, OtherCase{"m2", 29.3},
                      OtherCase{"w180", 39.3, true}, OtherCase{"p50", 30.0},
                      OtherCase{"p90", 34.7, true}, OtherCase{"w30", 29.3, true},
                      OtherCase{"w60", 31.4, true}, OtherCase{"w120", 35.8},
                      OtherCase{"mp73", 32.5}, OtherCase{"mp115", 34.0}, OtherCase{"mp140", 36.0},
                      OtherCase{"mp175", 30.0}, OtherCase{"mr73", 31.0}, OtherCase{"mr90", 30.5},
                      OtherCase{"mr115", 32.5}, OtherCase{"mr140", 35.0}, OtherCase{"mr175", 34.5}),
    [](const ::testing::TestParamInfo<OtherCase>& i) { return i.param.mode; });

namespace {
struct LargeCase {
    const char* mode;
    int width, height;
    double min_db;  // full colour against the picture given
};
void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.mode;
}
}  // namespace

// The modes larger than the picture area, from the coffee picture scaled to each mode's size:
// the full-colour picture comes back at that size from the picture's own pixels, and the BMP is
// the plane's view, scaled to the picture area's width.
class LargeModesRoundTrip : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeModesRoundTrip, ReceivedPictureMatchesThePictureGivenAtItsSize) {
    LargeCase c = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    RgbPicture coffee, source, decoded, view;
    ASSERT_TRUE(ReadPngRgb(signals + "/modes/coffee_pd120_src.png", coffee));
    source = c.width == coffee.width && c.height == coffee.height
                 ? coffee
                 : Resized(coffee, c.width, c.height);
    std::string dir = TempDir(), out;
    std::string picture = dir + "/coffee.png", wav = dir + "/sent.wav";
    ASSERT_TRUE(WritePngRgb(picture, source));
    ASSERT_EQ(RunTevano("send " + picture + " --mode " + c.mode + " -o " + wav, out), 0) << out;
    for (const char* format : {"png", "bmp"}) {
        ASSERT_EQ(RunTevano("receive " + wav + " --format " + format + " -o " + dir, out), 0)
            << out;
        std::string received = dir + "/sent_001_" + c.mode + "." + format;
        ASSERT_NE(out.find(received), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << "one picture only:\n" << out;
        ASSERT_TRUE(ReadPictureRgb(received, format[0] == 'p' ? decoded : view));
    }
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    PsnrResult p = BestShiftPsnr(decoded, source, 2, 1);
    RecordProperty("psnr_db", std::to_string(p.db));
    std::printf("    %-4s %5.2f dB at (%+d, %+d)\n", c.mode, p.db, p.dx, p.dy);
    EXPECT_GE(p.db, c.min_db);
    EXPECT_EQ(p.dy, 0);  // no line lost or gained
    // The plane shows the picture pixel at the middle of each of its pixels.
    const int shown_width = 320, shown_height = c.height * 320 / c.width;
    EXPECT_EQ(view.width, shown_width);
    EXPECT_EQ(view.height, shown_height);
    RgbPicture shown{shown_width, shown_height,
                     std::vector<uint8_t>(static_cast<size_t>(shown_width) * shown_height * 3)};
    for (int y = 0; y < shown_height; ++y)
        for (int x = 0; x < shown_width; ++x)
            for (int k = 0; k < 3; ++k)
                shown.rgb[(static_cast<size_t>(y) * shown_width + x) * 3 + k] =
                    source.At((2 * x + 1) * c.width / (2 * shown_width),
                              (2 * y + 1) * c.height / (2 * shown_height))[k];
    PsnrResult v = BestShiftPsnr(view, shown, 1, 1);
    std::printf("    %-4s view %5.2f dB at (%+d, %+d)\n", c.mode, v.db, v.dx, v.dy);
    EXPECT_GE(v.db, 20.0);  // the 3-3-2 palette caps it near 22 dB
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LargeModesRoundTrip,
    ::testing::Values(LargeCase{"p120", 640, 496, 33.4}, LargeCase{"p180", 640, 496, 36.7},
                      LargeCase{"p160", 512, 400, 36.5}, LargeCase{"p240", 640, 496, 37.6},
                      LargeCase{"p290", 800, 616, 39.2}, LargeCase{"p3", 640, 496, 34.0},
                      LargeCase{"p5", 640, 496, 37.5}, LargeCase{"p7", 640, 496, 37.0},
                      LargeCase{"ml180", 640, 496, 35.5}, LargeCase{"ml240", 640, 496, 36.0},
                      LargeCase{"ml280", 640, 496, 37.0}, LargeCase{"ml320", 640, 496, 36.0}),
    [](const ::testing::TestParamInfo<LargeCase>& i) { return i.param.mode; });

// Receives `wav` into `dir` as PNG (`decoded`, full colour) and as BMP (`view`, the plane's).
void ReceiveBothFormats(const std::string& wav, const std::string& dir, const char* mode,
                        RgbPicture& decoded, RgbPicture& view) {
    std::string out;
    for (const char* format : {"png", "bmp"}) {
        ASSERT_EQ(RunTevano("receive " + wav + " --format " + format + " -o " + dir, out), 0)
            << out;
        std::string received = dir + "/sent_001_" + mode + "." + format;
        ASSERT_NE(out.find(received), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << "one picture only:\n" << out;
        ASSERT_TRUE(ReadPictureRgb(received, format[0] == 'p' ? decoded : view));
    }
}

// The smaller modes send a picture of their own size (160 x 120, 320 x 128, Robot 24 B/W's
// 320 x 240): it comes back at that size in the PNG and enlarged by whole factors in the BMP, the
// plane's view. The B/W modes are held to the picture's grey.
struct SmallCase {
    const char* mode;
    int width, height;
    bool grey;
    double min_db;
    int view_width, view_height;
};
void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << c.mode;
}
class SmallModesRoundTrip : public ::testing::TestWithParam<SmallCase> {};

// The w x h picture whose pixels are the means of `p`'s blocks (w and h dividing its size).
RgbPicture Reduced(const RgbPicture& p, int w, int h, bool grey) {
    RgbPicture out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    int bx = p.width / w, by = p.height / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < by; ++j)
                for (int i = 0; i < bx; ++i)
                    for (int k = 0; k < 3; ++k) sum[k] += p.At(x * bx + i, y * by + j)[k];
            double luma = 0.299 * sum[0] + 0.587 * sum[1] + 0.114 * sum[2];
            for (int k = 0; k < 3; ++k)
                out.rgb[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint8_t>((grey ? luma : sum[k]) / (bx * by) + 0.5);
        }
    return out;
}

TEST_P(SmallModesRoundTrip, ReceivedPictureMatchesThePictureGivenAtItsSize) {
    SmallCase c = GetParam();
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    RgbPicture coffee;
    ASSERT_TRUE(ReadPngRgb(
        signals + (c.height % 120 == 0 ? "/coffee_320x240.png" : "/coffee_320x256.png"), coffee));
    std::string dir = TempDir(), out;
    std::string picture = dir + "/given.png", wav = dir + "/sent.wav";
    ASSERT_TRUE(WritePngRgb(picture, Reduced(coffee, c.width, c.height, false)));
    ASSERT_EQ(RunTevano("send " + picture + " --mode " + c.mode + " -o " + wav, out), 0) << out;
    RgbPicture decoded, view;
    ReceiveBothFormats(wav, dir, c.mode, decoded, view);
    if (HasFatalFailure()) return;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    PsnrResult p = BestShiftPsnr(decoded, Reduced(coffee, c.width, c.height, c.grey), 2, 1);
    RecordProperty("psnr_db", std::to_string(p.db));
    std::printf("    %-5s %5.2f dB at (%+d, %+d)\n", c.mode, p.db, p.dx, p.dy);
    EXPECT_GE(p.db, c.min_db);
    EXPECT_EQ(p.dy, 0);  // no line lost or gained
    EXPECT_EQ(view.width, c.view_width);
    EXPECT_EQ(view.height, c.view_height);
    // The view repeats each pixel over its block.
    int fx = c.view_width / c.width, fy = c.view_height / c.height;
    for (int y = 0; y < c.view_height; y += 7)
        for (int x = 0; x < c.view_width; x += 5)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(view.At(x, y)[k], view.At(x / fx * fx, y / fy * fy)[k]) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Modes, SmallModesRoundTrip,
                         ::testing::Values(SmallCase{"r12", 160, 120, false, 29.5, 320, 240},
                                           SmallCase{"r24", 160, 120, false, 29.5, 320, 240},
                                           SmallCase{"r8bw", 160, 120, true, 24.5, 320, 240},
                                           SmallCase{"r12bw", 160, 120, true, 34.0, 320, 240},
                                           SmallCase{"r24bw", 320, 240, true, 28.5, 320, 240},
                                           SmallCase{"m3", 320, 128, false, 34.0, 320, 256},
                                           SmallCase{"m4", 320, 128, false, 30.8, 320, 256}),
                         [](const ::testing::TestParamInfo<SmallCase>& i) { return i.param.mode; });

// A 24-bit BMP of a small mode's size is sent as the PNG of the same pixels is: at its own size,
// not as a quarter of the picture area.
TEST(SmallModes, BmpOfTheModeSizeIsSentAsThePngIs) {
    RgbPicture given{160, 120, std::vector<uint8_t>(160 * 120 * 3)};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            uint8_t* c = &given.rgb[(static_cast<size_t>(y) * 160 + x) * 3];
            c[0] = static_cast<uint8_t>(x * 255 / 159);
            c[1] = static_cast<uint8_t>(y * 255 / 119);
            c[2] = static_cast<uint8_t>((x / 20 + y / 15) % 2 ? 230 : 20);
        }
    std::string dir = TempDir(), out;
    ASSERT_TRUE(WritePngRgb(dir + "/given.png", given));
    BmpLayout layout;
    layout.bits = 24;
    layout.width = 160;
    layout.height = 120;
    std::ofstream(dir + "/given.bmp", std::ios::binary) << BmpBytes(layout, [&](int x, int y) {
        const uint8_t* c = given.At(x, y);
        return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
    });
    for (const char* kind : {"png", "bmp"})
        ASSERT_EQ(RunTevano("send " + dir + "/given." + kind + " --mode r24 -o " + dir + "/" +
                                kind + ".wav",
                            out),
                  0)
            << out;
    EXPECT_TRUE(ReadFile(dir + "/png.wav") == ReadFile(dir + "/bmp.wav"));
}
