// The unattended station headless over a recording: every picture saved once under its own
// name with the sender's FSK ID, one log line each, a picture whose sender stops saved as far as
// it came, the station back in receive standby after each, and the hook run once per picture
// even when it is slow and fails. And our own FSK ID read back by our receiver.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sstv/fsk_id.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"
#include "support/sstv_synth.h"

namespace {
std::vector<ToneSpan> FskIdSpans(const std::string& call) {
    std::vector<ToneSpan> s;
    for (uint8_t v : FskIdPayload(call))
        for (int bit = 0; bit < 6; ++bit) s.push_back({(v >> bit) & 1 ? 1900.0 : 2100.0, 0.022});
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

RgbPicture Gradient() {
    return MakePicture(320, 240, [](int x, int y, uint8_t* c) {
        c[0] = static_cast<uint8_t>(x * 255 / 319);
        c[1] = static_cast<uint8_t>(y * 255 / 239);
        c[2] = 128;
    });
}
}  // namespace

TEST(Unattended, EveryPictureSavedLoggedAndHandedToTheHook) {
    std::string dir = TempDir();
    std::vector<ToneSpan> picture = Robot36Picture(Gradient());
    // A picture cut off after about 60 of its 240 lines (each line is a run of spans).
    std::vector<ToneSpan> cut(picture.begin(), picture.begin() + picture.size() / 4);
    std::vector<ToneSpan> gap = {{0, 1.0}};
    WriteTones(dir + "/rec.wav", 11025,
               Join({gap,
                     VisHeader(0x11),
                     picture,
                     FskIdSpans("W1AW"),
                     gap,
                     VisHeader(0x11),
                     picture,
                     FskIdSpans("DL1ABC/P"),
                     gap,
                     VisHeader(0x11),
                     picture,
                     gap,
                     VisHeader(0x11),
                     cut,
                     {{0, 12.0}}}),
               0.5, 30, 3);
    // A slow hook that fails: the station goes on, and each picture still gets its call.
    std::ofstream(dir + "/hook.sh") << "sleep 0.3\necho \"$#|$@\" >> " << dir << "/calls\nexit 4\n";
    std::string out;
    RunShell("mkdir " + dir + "/pictures", out);
    int status =
        RunTevanoIn(dir,
                    {"--headless", "--calendar", "1747665120", "--keys", "0.05s:SPACE",
                     "--audio-in", "rec.wav", "--auto-save", "--log", "log.jsonl", "--on-picture",
                     "sh " + dir + "/hook.sh", "--text-dump", dir + "/screen.txt"},
                    {"RECV_STV=" + dir + "/pictures"}, dir + "/output.txt");
    EXPECT_EQ(status, 0) << ReadFile(dir + "/output.txt");
    std::vector<std::string> log = Lines(ReadFile(dir + "/log.jsonl"));
    ASSERT_EQ(log.size(), 4u) << ReadFile(dir + "/log.jsonl");
    EXPECT_NE(log[0].find("\"fsk_id\":\"W1AW\""), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("\"fsk_id\":\"DL1ABC/P\""), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("\"fsk_id\":null"), std::string::npos) << log[2];
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(log[i].find("\"lines\":240,\"lines_expected\":240"), std::string::npos) << log[i];
    EXPECT_NE(log[0].find("\"mode\":\"R36\",\"vis\":8"), std::string::npos) << log[0];
    // The cut-off picture ends when its signal does, with the lines it carried.
    size_t at = log[3].find("\"lines\":");
    ASSERT_NE(at, std::string::npos);
    int lines = std::stoi(log[3].substr(at + 8));
    EXPECT_GT(lines, 40);
    EXPECT_LT(lines, 120);
    // Names with the seconds and the ID ('/' as '-'): MMDDHHMMSS[_ID].bmp and .png.
    EXPECT_NE(log[0].find("/pictures/051914"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("_W1AW.bmp\",\""), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("_DL1ABC-P.png\"]"), std::string::npos) << log[1];
    std::string listing;
    RunShell("ls " + dir + "/pictures", listing);
    std::vector<std::string> files = Lines(listing);
    EXPECT_EQ(files.size(), 8u) << listing;  // a BMP and a PNG each, none replaced
    for (const std::string& f : files) EXPECT_EQ(f.find("05191"), 0u) << f;
    // The hook, once per picture, with the picture's two files as its arguments.
    // The last hook may still be running (it sleeps 0.3 s): waited for by the clock, up to 10 s.
    std::vector<std::string> calls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        calls = Lines(ReadFile(dir + "/calls"));
        if (calls.size() >= 4 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(calls.size(), 4u);
    for (const std::string& c : calls) {
        EXPECT_EQ(c.substr(0, 2), "2|") << c;
        EXPECT_NE(c.find(".bmp " + dir + "/pictures/"), std::string::npos) << c;
    }
    // Back in receive standby after the last picture, not stopped.
    EXPECT_EQ(ReadFile(dir + "/screen.txt").find("停止中"), std::string::npos);
}

TEST(Unattended, OurFskIdIsReadBackAndNamesTheFile) {
    std::string dir = TempDir();
    RgbPicture p = Gradient();
    ASSERT_TRUE(WritePngRgb(dir + "/p.png", p));
    std::string out;
    ASSERT_EQ(RunTevano("send " + dir + "/p.png --mode r36 --call W1AW/P -o " + dir +
                            "/sent.wav --out-rate 11025 --cw-id 700",
                        out),
              0)
        << out;
    ASSERT_EQ(RunTevano("receive -o " + dir + " --log " + dir + "/log " + dir + "/sent.wav", out),
              0)
        << out;
    EXPECT_NE(out.find("sent_001_r36.png"), std::string::npos) << out;
    EXPECT_NE(out.find("ID W1AW/P"), std::string::npos) << out;
    EXPECT_NE(ReadFile(dir + "/log").find("\"fsk_id\":\"W1AW/P\""), std::string::npos);
    // --no-fsk-id sends none.
    out.clear();
    ASSERT_EQ(RunTevano("send " + dir + "/p.png --mode r36 --call W1AW --no-fsk-id -o " + dir +
                            "/plain.wav --out-rate 11025",
                        out),
              0);
    out.clear();
    ASSERT_EQ(RunTevano("receive -o " + dir + " " + dir + "/plain.wav", out), 0) << out;
    EXPECT_NE(out.find("plain_001_r36.png"), std::string::npos) << out;
    EXPECT_EQ(out.find("ID W1AW"), std::string::npos) << out;
}

// Modes whose syncs are not 9 ms long (Martin's 4.9 ms, PD's 20 ms): their pictures are followed
// by their own syncs, saved whole, and each counted to its last row.
TEST(Unattended, ShortAndLongSyncsKeepThePictureGoing) {
    std::string dir = TempDir();
    RgbPicture p = Gradient();
    ASSERT_TRUE(WritePngRgb(dir + "/p.png", p));
    std::string out;
    for (const char* mode : {"m1", "p50"}) {
        ASSERT_EQ(RunTevano("send " + dir + "/p.png --mode " + mode + " --call W1AW -o " + dir +
                                "/" + mode + ".wav --out-rate 11025",
                            out),
                  0)
            << out;
        std::string log = dir + "/" + mode + ".jsonl";
        RunShell("mkdir -p " + dir + "/" + mode, out);
        RunTevanoIn(dir,
                    {"--headless", "--calendar", "1747665120", "--keys", "0.05s:SPACE",
                     "--audio-in", std::string(mode) + ".wav", "--auto-save", "--log", log},
                    {"RECV_STV=" + dir + "/" + mode}, dir + "/output.txt");
        std::vector<std::string> lines = Lines(ReadFile(log));
        ASSERT_EQ(lines.size(), 1u) << mode << ": " << ReadFile(log);
        EXPECT_NE(lines[0].find("\"lines\":256,\"lines_expected\":256"), std::string::npos)
            << lines[0];
    }
}
