// A picture is only what its line syncs confirm: a header read from music (a note held near the
// sync tone, then others) starts nothing that is saved, and the station goes back to waiting for
// the next; a tone held through a header's bits is no header at all. And AVT 90 tuned in late,
// with its digital header still to come, starts on the header's own timing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/sstv_synth.h"
#include "support/tone_measure.h"

namespace {
// Notes of a tune: one held a little above the sync tone, as long as a few dozen Robot 36 lines,
// then notes across the picture band and the held one again.
std::vector<ToneSpan> Tune() {
    return {{1230, 5.0}, {1500, 0.3}, {1800, 0.25}, {2100, 0.4}, {1650, 0.3},
            {1230, 2.5}, {1950, 0.3}, {2250, 0.2},  {1400, 0.5}, {1230, 1.5}};
}

RgbPicture Gradient() {
    return MakePicture(320, 240, [](int x, int y, uint8_t* c) {
        c[0] = static_cast<uint8_t>(x * 255 / 319);
        c[1] = static_cast<uint8_t>(y * 255 / 239);
        c[2] = 128;
    });
}

// The false start, then a real picture, then `silence_s` of silence.
void WriteFalseStartThenPicture(const std::string& path, double silence_s) {
    WriteTones(path, 11025,
               Join({{{0, 0.5}},
                     VisHeader(0x11),
                     Tune(),
                     {{0, 1.0}},
                     VisHeader(0x11),
                     Robot36Picture(Gradient()),
                     {{0, silence_s}}}),
               0.5, 30, 5);
}

int CountLines(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);) n += !l.empty();
    return n;
}
}  // namespace

TEST(FalseStart, HeaderWithoutLineSyncsIsNoPicture) {
    std::string dir = TempDir();
    // The false start, then a real picture: that one is still found after it.
    WriteFalseStartThenPicture(dir + "/rec.wav", 1.0);
    std::string out;
    ASSERT_EQ(RunTevano("receive " + dir + "/rec.wav -o " + dir, out), 0) << out;
    EXPECT_NE(out.find("rec_001_r36.png"), std::string::npos) << out;
    EXPECT_EQ(out.find("_002_"), std::string::npos) << out;
    double start_s = std::atof(out.c_str());
    EXPECT_GT(start_s, 13.0) << out;  // the second header's picture

    // The unattended station: one picture saved and logged, the false one dropped.
    RunShell("mkdir " + dir + "/pictures", out);
    int status = RunTevanoIn(dir,
                             {"--headless", "--calendar", "1747665120", "--keys", "0.05s:SPACE",
                              "--audio-in", "rec.wav", "--auto-save", "--log", "log.jsonl"},
                             {"RECV_STV=" + dir + "/pictures"}, dir + "/output.txt");
    EXPECT_EQ(status, 0) << ReadFile(dir + "/output.txt");
    std::string log = ReadFile(dir + "/log.jsonl");
    ASSERT_EQ(CountLines(log), 1) << log;
    EXPECT_NE(log.find("\"lines\":240"), std::string::npos) << log;
    std::string listing;
    RunShell("ls " + dir + "/pictures", listing);
    EXPECT_EQ(CountLines(listing), 2) << listing;  // its BMP and PNG

    // The attended station drops it as well and is waiting again for the real picture, which
    // f･8 then saves; kept going, the false picture would have run over the real header.
    RunShell("mkdir " + dir + "/attended", out);
    WriteFalseStartThenPicture(dir + "/long.wav", 6.0);
    status = RunTevanoIn(dir,
                         {"--headless", "--calendar", "1747665120", "--keys",
                          "0.05s:SPACE 54s:F8 RET", "--audio-in", "long.wav"},
                         {"RECV_STV=" + dir + "/attended"}, dir + "/output.txt");
    EXPECT_EQ(status, 0) << ReadFile(dir + "/output.txt");
    RgbPicture saved;
    ASSERT_TRUE(ReadPictureRgb(dir + "/attended/05191432.png", saved))
        << ReadFile(dir + "/output.txt");
    EXPECT_GT(BestShiftPsnr(saved, Gradient()).db, 25.0);

    // Alone, the false start is named for what it was.
    WriteTones(dir + "/tune.wav", 11025, Join({{{0, 0.5}}, VisHeader(0x11), Tune()}), 0.5, 30, 5);
    EXPECT_EQ(RunTevano("receive " + dir + "/tune.wav -o " + dir, out), 1) << out;
    EXPECT_NE(out.find("a R36 header at 1.4"), std::string::npos) << out;
    EXPECT_NE(out.find("no line syncs followed"), std::string::npos) << out;
}

// Leaders, then one tone from the start bit to the stop bit: read bit by bit it is a header of
// all zeros (Robot 12's code), mistuned or not, but no bit lies at a bit's tone.
TEST(FalseStart, ToneHeldThroughTheBitsIsNoHeader) {
    for (double held : {1200.0, 1250.0, 1150.0}) {
        SCOPED_TRACE(held);
        std::string dir = TempDir(), out;
        WriteTones(dir + "/held.wav", 11025,
                   {{0, 0.5}, {1900, 0.3}, {1200, 0.01}, {1900, 0.3}, {held, 0.33}, {0, 3.0}});
        EXPECT_EQ(RunTevano("receive " + dir + "/held.wav -o " + dir, out), 1) << out;
        EXPECT_EQ(out.find("R12"), std::string::npos) << out;
        EXPECT_EQ(out.find("VIS"), std::string::npos) << out;
    }
}

// AVT 90 with its first 2 s cut off: the last VIS header and the 32 words remain. The wait for the
// words begins within the first, which must not make it misread them all and start the picture
// by its time limit, a fifth of a line late.
TEST(FalseStart, AvtTunedInLateStartsOnItsDigitalHeader) {
    std::string dir = TempDir(), out;
    RgbPicture source = MakePicture(320, 240, [](int x, int y, uint8_t* c) {
        c[0] = static_cast<uint8_t>(x * 255 / 319);
        c[1] = static_cast<uint8_t>(x >= 150 && x < 170 ? 250 : y);
        c[2] = static_cast<uint8_t>(255 - x * 255 / 319);
    });
    ASSERT_TRUE(WritePngRgb(dir + "/source.png", source));
    ASSERT_EQ(
        RunTevano("send " + dir + "/source.png --mode avt --out-rate 11025 -o " + dir + "/sent.wav",
                  out),
        0)
        << out;
    Recording full = ReadRecording(dir + "/sent.wav");
    std::vector<float> late(full.samples.begin() + 2 * full.rate_hz, full.samples.end());
    WriteSamples(dir + "/late.wav", full.rate_hz, late);
    ASSERT_EQ(RunTevano("receive " + dir + "/late.wav -o " + dir, out), 0) << out;
    RgbPicture decoded;
    ASSERT_TRUE(ReadPngRgb(dir + "/late_001_avt.png", decoded)) << out;
    PsnrResult p = BestShiftPsnr(decoded, source, 4, 2);
    EXPECT_GE(p.db, 30.0) << out;
    EXPECT_LE(std::abs(p.dx), 2) << out;
}
