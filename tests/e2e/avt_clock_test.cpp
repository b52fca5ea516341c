// AVT 90 from senders whose clock runs fast or slow: the picture has no line syncs to follow, so
// its line period is measured from the picture itself and the picture drawn straight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
// The coffee photograph with a narrow white stripe whose left edge shows the slant.
RgbPicture CoffeeWithStripe(const RgbPicture& coffee) {
    RgbPicture p = coffee;
    for (int y = 0; y < p.height; ++y)
        for (int x = 156; x < 164; ++x)
            for (int c = 0; c < 3; ++c) p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] = 250;
    return p;
}

int StripeEdge(const RgbPicture& p, int y) {
    for (int x = 140; x < 180; ++x)
        if (p.At(x, y)[1] > 200 && p.At(x - 1, y)[1] <= 200) return x;
    return -1;
}

// A sender whose clock is off by `ppm`: the same samples played at a rate that many parts per
// million higher, while the file says the nominal one (a WAV's rate is at byte 24, its bytes per
// second at byte 28).
void Restate(const std::string& from, const std::string& to, double ppm) {
    std::string wav = ReadFile(from);
    ASSERT_GT(wav.size(), 44u);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(wav[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 3])) << 24;
    };
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<char>(v >> (8 * i));
    };
    ASSERT_EQ(wav.substr(12, 4), "fmt ");
    uint32_t rate = u32(24), block = u32(28) / rate;
    // A file at rate R played as if it were at R / (1 + e) lasts 1 + e times as long.
    auto stated = static_cast<uint32_t>(rate / (1 + ppm * 1e-6) + 0.5);
    put(24, stated);
    put(28, stated * block);
    WriteFile(to, wav);
}
}  // namespace

TEST(AvtClockReceive, SendersFastOrSlowByAThousandPpmComeOutStraight) {
    RgbPicture coffee;
    if (SharedPicture().empty() || !ReadBmpRgb(SharedPicture(), coffee))
        GTEST_SKIP() << "no shared pictures";
    const RgbPicture source = CoffeeWithStripe(coffee);
    std::string dir = TempDir();
    ASSERT_TRUE(WritePngRgb(dir + "/stripe.png", source));
    std::string out;
    ASSERT_EQ(
        RunTevano("send " + dir + "/stripe.png --mode avt --call W1AW -o " + dir + "/s.wav", out),
        0)
        << out;
    double clean_db = 0;
    for (double ppm : {0.0, 1000.0, -1000.0}) {
        std::string sub = dir + "/" + std::to_string(static_cast<int>(ppm));
        ASSERT_EQ(std::system(("mkdir -p " + sub).c_str()), 0);
        Restate(dir + "/s.wav", sub + "/r.wav", ppm);
        ASSERT_EQ(RunTevano("receive --format png " + sub + "/r.wav -o " + sub, out), 0) << out;
        RgbPicture p;
        ASSERT_TRUE(ReadPngRgb(sub + "/r_001_avt.png", p)) << out;
        // Rows under the call sign label.
        int top = StripeEdge(p, 40), bottom = StripeEdge(p, 235);
        ASSERT_GT(top, 0);
        ASSERT_GT(bottom, 0);
        double db = BestShiftPsnr(p, source).db;
        std::printf("    %+.0f ppm: stripe at %d and %d, %.2f dB\n", ppm, top, bottom, db);
        EXPECT_LE(std::abs(bottom - top), 1) << ppm;
        if (ppm == 0) clean_db = db;
        EXPECT_GT(db, clean_db - 1) << ppm;
    }
}

// Red, green and blue each land in the columns they were sent for, drawn as received and drawn
// straight: a grey picture with a bar of one colour each, whose left edges must lie where they
// were sent (within half a column; drawn straight, the picture as a whole may sit a little to the
// side) and agree with each other.
TEST(AvtClockReceive, EachColourScanLandsInItsOwnColumns) {
    constexpr int Width = 320, Height = 240, Dark = 60, Bright = 220;
    constexpr int BarStart[3] = {100, 180, 240};  // red, green, blue
    RgbPicture source{Width, Height, std::vector<uint8_t>(size_t{Width} * Height * 3, Dark)};
    for (int y = 0; y < Height; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = BarStart[c]; x < BarStart[c] + 12; ++x)
                source.rgb[(static_cast<size_t>(y) * Width + x) * 3 + c] = Bright;
    std::string dir = TempDir(), out;
    ASSERT_TRUE(WritePngRgb(dir + "/bars.png", source));
    ASSERT_EQ(RunTevano("send " + dir + "/bars.png --mode avt -o " + dir + "/s.wav", out), 0)
        << out;
    for (double ppm : {0.0, 1000.0}) {
        std::string sub = dir + "/" + std::to_string(static_cast<int>(ppm));
        ASSERT_EQ(std::system(("mkdir -p " + sub).c_str()), 0);
        Restate(dir + "/s.wav", sub + "/r.wav", ppm);
        ASSERT_EQ(RunTevano("receive " + sub + "/r.wav -o " + sub, out), 0) << out;
        RgbPicture p;
        ASSERT_TRUE(ReadPngRgb(sub + "/r_001_avt.png", p)) << out;
        for (int y : {60, 120, 200}) {
            // Where the level crosses the middle between dark and bright (a column's level
            // stands for its middle), against the bar's edge.
            double offset[3] = {};
            for (int c = 0; c < 3; ++c) {
                const double middle = (Dark + Bright) / 2.0;
                offset[c] = 99;
                for (int x = BarStart[c] - 8; x < BarStart[c] + 8; ++x) {
                    double a = p.At(x - 1, y)[c], b = p.At(x, y)[c];
                    if (a < middle && b >= middle) {
                        offset[c] = x - 0.5 + (middle - a) / (b - a) - BarStart[c];
                        break;
                    }
                }
                EXPECT_LT(std::fabs(offset[c]), ppm == 0 ? 0.5 : 1.5)
                    << "colour " << c << ", row " << y << ", " << ppm << " ppm";
            }
            std::printf("    %+.0f ppm, row %d: %+.2f %+.2f %+.2f\n", ppm, y, offset[0], offset[1],
                        offset[2]);
            EXPECT_LT(std::fabs(offset[0] - offset[1]), 0.3) << "row " << y << ", " << ppm;
            EXPECT_LT(std::fabs(offset[2] - offset[1]), 0.3) << "row " << y << ", " << ppm;
        }
    }
}
