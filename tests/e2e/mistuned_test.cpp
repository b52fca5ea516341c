// A receiver tuned off the signal: the picture decodes as well as when it is tuned right.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/frequency_shift.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/tone_measure.h"

namespace {
// PSNR of `wav` received, against the source picture.
double ReceivedPsnr(const std::string& wav, const std::string& dir, const RgbPicture& source) {
    std::string out;
    EXPECT_EQ(RunTevano("receive --format png " + wav + " -o " + dir, out), 0) << out;
    size_t slash = wav.rfind('/'), dot = wav.rfind('.');
    std::string received = dir + "/" + wav.substr(slash + 1, dot - slash - 1) + "_001_r36.png";
    RgbPicture decoded;
    if (!ReadPngRgb(received, decoded)) {
        ADD_FAILURE() << "no picture from " << wav << ": " << out;
        return 0;
    }
    return BestShiftPsnr(decoded, source, 2, 1).db;
}
}  // namespace

// Both ways: the band's upper edge used to cut white's sidebands at +150 Hz.
TEST(Mistuned, Robot36By150HzDecodesAsWellAsCentred) {
    std::string picture = SharedPicture();
    if (picture.empty()) GTEST_SKIP() << "no shared test picture";
    RgbPicture source;
    ASSERT_TRUE(ReadPngRgb(picture.substr(0, picture.size() - 4) + ".png", source));
    std::string dir = TempDir(), out;
    std::string wav = dir + "/centred.wav";
    ASSERT_EQ(RunTevano("send " + picture + " --mode r36 -o " + wav, out), 0) << out;
    Recording sent = ReadRecording(wav);
    ASSERT_FALSE(sent.samples.empty());
    double centred = ReceivedPsnr(wav, dir, source);
    EXPECT_GT(centred, 25.0);
    for (int hz : {150, -150}) {
        std::string shifted = dir + "/shifted" + std::to_string(hz + 1000) + ".wav";
        WriteSamples(shifted, sent.rate_hz, ShiftFrequency(sent.samples, sent.rate_hz, hz));
        double db = ReceivedPsnr(shifted, dir, source);
        std::printf("    centred %.2f dB, %+d Hz %.2f dB\n", centred, hz, db);
        EXPECT_GT(db, centred - 1.0) << hz;
    }
}
