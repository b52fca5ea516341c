// `tevano receive` on synthetic recordings: every picture its own file, exit statuses, tones
// shifted by +-50 Hz, a transmitter whose clock runs 300 ppm slow, pictures that do not fit on
// the disk, and a recording that ends in a sync tone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/sstv_synth.h"
#include "support/workdir.h"

namespace {
struct Outcome {
    int status;
    std::string out;
};
Outcome Receive(const std::string& args) {
    Outcome r{-1, ""};
    r.status = RunTevano("receive --format bmp " + args, r.out);
    return r;
}

RgbPicture Bars() {
    return MakePicture(320, 240, [](int x, int y, uint8_t* c) {
        static const uint8_t colours[8][3] = {{250, 250, 250}, {220, 220, 40}, {40, 220, 220},
                                              {40, 200, 40},   {200, 40, 200}, {220, 40, 40},
                                              {40, 40, 220},   {20, 20, 20}};
        const uint8_t* k = colours[(x / 40 + y / 120) % 8];
        c[0] = k[0];
        c[1] = k[1];
        c[2] = k[2];
    });
}

// A white stripe, 8 pixels wide, on black: its left edge shows how straight a picture is.
RgbPicture Stripe() {
    return MakePicture(320, 240, [](int x, int, uint8_t* c) {
        c[0] = c[1] = c[2] = x >= 156 && x < 164 ? 250 : 10;
    });
}

int StripeEdge(const RgbPicture& p, int y) {
    for (int x = 100; x < p.width; ++x)
        if (p.At(x, y)[1] > 128 && p.At(x - 1, y)[1] <= 128) return x;
    return -1;
}

std::string Recording(const std::string& dir, const std::string& name,
                      const std::vector<ToneSpan>& spans, int rate = 11025) {
    std::string path = dir + "/" + name;
    WriteTones(path, rate, spans);
    return path;
}

std::vector<ToneSpan> Robot36Signal(const RgbPicture& p, double shift_hz = 0, double scale = 1) {
    return Join({{{0, 0.2}},
                 Shifted(Join({VisHeader(0x11), Robot36Picture(p)}), shift_hz, scale),
                 {{0, 0.5}}});
}

// A VIS header and a second of line-like tones: the recording ends there, and the picture is
// saved as far as it got, in a file of full size (77,878 bytes for 240 lines, 82,998 for 256).
std::vector<ToneSpan> PictureStart(uint8_t vis) {
    std::vector<ToneSpan> s = VisHeader(vis);
    for (int i = 0; i < 8; ++i) {
        s.push_back({1200, 0.009});
        s.push_back({1500.0 + 100 * i, 0.12});
    }
    return s;
}
}  // namespace

TEST(ReceiveCommand, EveryPictureGetsItsOwnFileInTimeOrder) {
    std::string dir = TempDir();
    std::string rec =
        Recording(dir, "pass.wav", Join({Robot36Signal(Bars()), Robot36Signal(Stripe())}));
    Outcome first = Receive("'" + rec + "' -o " + dir);
    ASSERT_EQ(first.status, 0) << first.out;
    size_t a = first.out.find(dir + "/pass_001_r36.bmp"),
           b = first.out.find(dir + "/pass_002_r36.bmp");
    ASSERT_NE(a, std::string::npos) << first.out;
    ASSERT_NE(b, std::string::npos) << first.out;
    EXPECT_LT(a, b);
    EXPECT_NE(first.out.find("R36  stop bit 1200 Hz"), std::string::npos) << first.out;
    RgbPicture second;
    ASSERT_TRUE(ReadBmpRgb(dir + "/pass_002_r36.bmp", second));
    EXPECT_GT(BestShiftPsnr(second, Stripe()).db, 15);

    // Again into the same directory: nothing is overwritten.
    Outcome again = Receive("'" + rec + "' -o " + dir);
    EXPECT_NE(again.out.find("pass_003_r36.bmp"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("pass_004_r36.bmp"), std::string::npos) << again.out;

    // Raw PCM on standard input.
    Outcome piped = Receive("- --raw-rate 11025 -o " + dir + " < /dev/null");
    EXPECT_EQ(piped.status, 1) << piped.out;
}

// Several recordings in one run: the clock starts again with each, and what was heard near the
// end of one (kept to read a station ID after its picture) must not be read as part of the next.
TEST(ReceiveCommand, SeveralRecordingsInOneRun) {
    std::string dir = TempDir();
    // The first goes on after its picture, so that its last readings are later than the end of
    // the next one's picture.
    std::string a = Recording(dir, "a.wav", Join({Robot36Signal(Bars()), {{1900, 3.0}}}));
    std::string b = Recording(dir, "b.wav", Robot36Signal(Stripe()));
    Outcome both = Receive(a + " " + b + " " + a + " -o " + dir);
    ASSERT_EQ(both.status, 0) << both.out;
    EXPECT_NE(both.out.find(dir + "/b_001_r36.bmp"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(dir + "/a_002_r36.bmp"), std::string::npos) << both.out;
}

TEST(ReceiveCommand, ExitStatusTellsNothingFoundFromUnusableInput) {
    std::string dir = TempDir();
    std::string quiet = Recording(dir, "quiet.wav", {{1900, 1.0}, {0, 1.0}});
    Outcome none = Receive(quiet + " -o " + dir);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("no picture found"), std::string::npos) << none.out;
    Outcome missing = Receive(dir + "/absent.wav -o " + dir);
    EXPECT_EQ(missing.status, 2) << missing.out;
    Outcome nodir = Receive(quiet + " -o " + dir + "/absent");
    EXPECT_EQ(nodir.status, 2) << nodir.out;
    std::string reason = std::string("(") + std::strerror(ENOENT) + ")";
    EXPECT_NE(nodir.out.find(reason), std::string::npos) << nodir.out;
    EXPECT_EQ(Receive("").status, 2);
}

TEST(ReceiveCommand, ShiftedTonesKeepTheirColours) {
    std::string dir = TempDir();
    RgbPicture bars = Bars();
    RgbPicture decoded[3];
    const double shifts[3] = {0, 50, -50};
    for (int i = 0; i < 3; ++i) {
        std::string name = "shift" + std::to_string(i);
        Outcome r = Receive(Recording(dir, name + ".wav", Robot36Signal(bars, shifts[i])) +
                            " --profile original -o " + dir);
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(ReadBmpRgb(dir + "/" + name + "_001_r36.bmp", decoded[i]));
    }
    // The middle of every bar, in both halves: the source colour as the 3-3-2 palette shows
    // it, whatever the shift.
    for (int y : {60, 180})
        for (int x = 20; x < 320; x += 40) {
            const uint8_t* want = bars.At(x, y);
            for (int i = 0; i < 3; ++i)
                for (int c = 0; c < 3; ++c) {
                    // Within one palette step (blue has only four levels).
                    EXPECT_NEAR(decoded[i].At(x, y)[c], want[c], c == 2 ? 64 : 36)
                        << "shift " << shifts[i] << " at " << x << "," << y << " channel " << c;
                    EXPECT_NEAR(decoded[i].At(x, y)[c], decoded[0].At(x, y)[c], c == 2 ? 85 : 36)
                        << "shift " << shifts[i] << " at " << x << "," << y;
                }
        }
}

// Lines 300 ppm long: the sync switch keeps the picture straight, without it the picture slants
// once its three re-alignments are spent.
// Senders off the standard clock: the standard profile's fit to all the syncs keeps the picture
// straight with the switch off, as re-aligning on every sync does with it on; the original
// station without the switch slants.
TEST(ReceiveCommand, SyncSwitchStraightensASlowTransmitter) {
    std::string dir = TempDir();
    struct Case {
        double scale;  // of the sender's line
        const char* options;
        bool straight;
    } cases[] = {
        {1.0003, "--no-sync", true},
        {1.0003, "--sync", true},
        {1.0003, "--no-sync --profile original", false},
        {1.0003, "--sync --profile original", true},
        {1.001, "--no-sync", true},
        {0.999, "--no-sync", true},
    };
    for (const Case& c : cases) {
        std::string out = dir + "/" + std::to_string(&c - cases);
        ASSERT_EQ(std::system(("mkdir -p " + out).c_str()), 0);
        std::string rec = Recording(out, "line.wav", Robot36Signal(Stripe(), 0, c.scale), 48000);
        Outcome r = Receive(rec + " " + c.options + " -o " + out);
        ASSERT_EQ(r.status, 0) << r.out;
        RgbPicture p;
        ASSERT_TRUE(ReadBmpRgb(out + "/line_001_r36.bmp", p));
        int slant = StripeEdge(p, 230) - StripeEdge(p, 10);
        std::printf("    slant over 220 rows, line x %.4f, %s: %d px\n", c.scale, c.options, slant);
        if (c.straight)
            EXPECT_LE(std::abs(slant), 1) << c.scale << " " << c.options;
        else
            EXPECT_GE(std::abs(slant), 20) << c.scale << " " << c.options;
    }
}

TEST(ReceiveCommand, PicturesThatDoNotFitAreReportedAndTheRestAreSaved) {
    std::string dir = TempDir();
    std::string a = Recording(dir, "a.wav", PictureStart(0x11));  // Robot 36
    std::string b = Recording(dir, "b.wav", PictureStart(0x3C));  // Scottie S1: larger
    std::string c = Recording(dir, "c.wav", PictureStart(0x11));
    Outcome r;
    {
        // Room for a 240-line picture, not for a 256-line one.
        FileSizeLimit disk(80000);
        r = Receive(a + " " + b + " " + c + " -o " + dir);
    }
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(Exists(dir + "/a_001_r36.bmp")) << r.out;
    EXPECT_TRUE(Exists(dir + "/c_001_r36.bmp")) << r.out;
    EXPECT_FALSE(Exists(dir + "/b_001_sct.bmp"));
    EXPECT_FALSE(Exists(dir + "/b_001_sct.bmp.tmp"));
    EXPECT_NE(r.out.find("SCT: cannot write " + dir + "/b_001_sct.bmp (" + std::strerror(EFBIG) +
                         "); picture not saved"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 of 3 pictures could not be saved"), std::string::npos) << r.out;

    // Again into the folder where nothing fits any more: the reason, not "no picture found".
    Outcome again;
    {
        FileSizeLimit disk(20000);
        again = Receive(a + " -o " + dir);
    }
    EXPECT_EQ(again.status, 3) << again.out;
    EXPECT_NE(again.out.find("cannot write " + dir + "/a_002_r36.bmp ("), std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("no picture found"), std::string::npos) << again.out;
}

// A sync tone that lasts to the end of the recording holds its reading; with the sync switch on
// it used to re-align every line before the line could end, and the run never ended.
TEST(ReceiveCommand, RecordingEndingInASyncToneEnds) {
    std::string dir = TempDir();
    std::string rec = Recording(dir, "carrier.wav", Join({VisHeader(0x11), {{1200, 1.0}}}));
    std::string out;
    int status = RunShell("timeout 60 " + std::string(TEVANO_BINARY) + " receive " + rec +
                              " --sync -o " + dir + " 2>&1",
                          out);
    EXPECT_EQ(status, 0) << out;  // 124: still running after a minute
    EXPECT_TRUE(Exists(dir + "/carrier_001_r36.png")) << out;
}
