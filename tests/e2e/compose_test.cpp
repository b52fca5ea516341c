// The composition keys of the whole station, headless, driven by key scripts: HOME_CLR views and
// deletes received pictures; f･9 picks a picture to send, places the outline with the arrows,
// copies the range and stamps the label; f･1 writes text in chosen colours; f･10 sends, and the
// decoded recording shows the text and the label. Screenshots of each stage are kept in the
// test's directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/mode_list.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
std::string Row(const std::string& screen, int row) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
        start = screen.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return screen.substr(start, screen.find('\n', start) - start);
}

// A 24-bit BMP from a pixel function giving 0xRRGGBB.
void WriteBmp24(const std::string& path, int w, int h, uint32_t (*pixel)(int, int)) {
    int row = (w * 3 + 3) / 4 * 4;
    std::string s = "BM";
    auto put32 = [&s](uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    };
    put32(static_cast<uint32_t>(54 + row * h)), put32(0), put32(54), put32(40);
    put32(static_cast<uint32_t>(w)), put32(static_cast<uint32_t>(h));
    s += std::string("\x01\x00\x18\x00", 4);
    for (int i = 0; i < 6; ++i) put32(0);
    for (int y = h - 1; y >= 0; --y) {
        std::string r(static_cast<size_t>(row), '\0');
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            r[3 * x] = static_cast<char>(v), r[3 * x + 1] = static_cast<char>(v >> 8);
            r[3 * x + 2] = static_cast<char>(v >> 16);
        }
        s += r;
    }
    std::ofstream(path, std::ios::binary) << s;
}

uint32_t Gradient(int x, int y) {
    return static_cast<uint32_t>(0x800000 | (y << 8) | x * 255 / 320);
}
uint32_t Checker(int x, int y) {
    return (x / 40 + y / 40) % 2 ? 0xDCC828u : 0xDC2828u;
}
uint32_t Photo(int x, int y) {
    return static_cast<uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 2) & 0xFF) << 8 | ((x + y) & 0xFF));
}

struct Result {
    int status = -1;
    std::string output, screen;
    RgbPicture shot;
};

class ComposeE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempDir();
        recv_ = dir_ + "/recv";
        send_ = dir_ + "/send";
        mkdir(recv_.c_str(), 0755);
        mkdir(send_.c_str(), 0755);
        WriteTones(dir_ + "/silence.wav", 11025, {{0, 200.0}});
        std::string conf = "SSTV_CONFIG_FILE\r\nJA1ABC\r\n;\r\n";
        for (const char* v : {"0",  "36",  "72",  "108", "144", "180", "216", "252", "0",   "36",
                              "72", "108", "144", "180", "216", "252", "0",   "85",  "170", "255"})
            conf += std::string(v) + "\r\n";
        std::ofstream(dir_ + "/stv_conf.dat", std::ios::binary) << conf;
    }

    // The station with `keys`; the screen at the end as text and as `shot`.png.
    Result Station(const std::string& keys, const std::string& shot,
                   std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless",  "--calendar",  "1747665120", "--audio-in",
                                         "silence.wav", "--text-dump", "screen.txt", "--screenshot",
                                         shot + ".png", "--keys",      keys};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r;
        r.status = RunTevanoIn(dir_, std::move(args), {"RECV_STV=" + recv_, "SEND_STV=" + send_},
                               dir_ + "/output.txt");
        r.output = ReadFile(dir_ + "/output.txt");
        r.screen = ReadFile(dir_ + "/screen.txt");
        EXPECT_TRUE(ReadPngRgb(dir_ + "/" + shot + ".png", r.shot)) << shot;
        return r;
    }
    std::string dir_, recv_, send_;
};

bool Near(const uint8_t* rgb, uint32_t want, int tolerance = 40) {
    return std::abs(rgb[0] - int(want >> 16)) <= tolerance &&
           std::abs(rgb[1] - int((want >> 8) & 0xFF)) <= tolerance &&
           std::abs(rgb[2] - int(want & 0xFF)) <= tolerance;
}
}  // namespace

TEST_F(ComposeE2e, ViewerListsShowsDeletesAndLeaves) {
    WriteBmp24(recv_ + "/05201010.bmp", 320, 240, Checker);
    WriteBmp24(recv_ + "/05191432.bmp", 320, 240, Gradient);
    // The help screen goes with SPACE; the station looks at keys between rounds of its start
    // detection, so HOME_CLR gets time; the keys in the viewer come closer.
    Result r = Station("0.05s:SPACE 2s:HOME", "list");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 4).find("再生画像データの選択    ｷｬﾝｾﾙ:ESC"), std::string::npos);
    EXPECT_EQ(Row(r.screen, 5), "    05191432.bmp 05201010.bmp");
    EXPECT_TRUE(Near(r.shot.At(3 * 8 + 4, 4 * 16 + 8), 0x00FF00, 90));  // the green frame

    r = Station("0.05s:SPACE 2s:HOME 4s:RIGHT RET", "shown");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Near(r.shot.At(160 + 20, 48 + 20), 0xDC2828)) << "the checker picture";
    EXPECT_NE(Row(r.screen, 25).find("再選択:RET  終了:ESC"), std::string::npos);

    r = Station("0.05s:SPACE 2s:HOME 4s:RIGHT RET S-F10 Y SPACE", "deleted");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Exists(recv_ + "/05201010.bmp"));
    EXPECT_TRUE(Exists(recv_ + "/05191432.bmp"));
    EXPECT_EQ(Row(r.screen, 5), "    05191432.bmp");  // the list again, without it

    r = Station("0.05s:SPACE 2s:HOME 4s:ESC", "left");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 22).find("開始信号待"), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("画像データの選択"), std::string::npos);
    EXPECT_NE(Row(r.screen, 3).find("┌"), std::string::npos);  // the station's frame again
}

TEST_F(ComposeE2e, ComposedPictureWithTextAndLabelIsSentAndDecodesBack) {
    WriteBmp24(send_ + "/a_photo.bmp", 320, 240, Photo);
    WriteBmp24(send_ + "/big_640x400.bmp", 640, 400, Checker);
    // f･9, HOME_CLR, the second file; the outline 20 right (SHIFT), 10 down, 1 left; RET.
    const std::string compose =
        "0.05s:SPACE 2s:F9 4s:HOME 5s:RIGHT 6s:RET 7s:S-RIGHT S-RIGHT S-DOWN LEFT";
    Result r = Station(compose, "outline");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 25).find("送信範囲を指定してください"), std::string::npos);
    // The dashes at the outline's top edge, row 58 from column 179: fixed to the plane.
    int dashes = 0;
    for (int x = 192; x < 400; ++x) dashes += Near(r.shot.At(x, 58), 0xFFFFFF, 10);
    EXPECT_GT(dashes, 120);

    r = Station(compose + " RET", "copied");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 25).find("HOME_CLR:ファイル選択"), std::string::npos);
    EXPECT_TRUE(Near(r.shot.At(161, 49), 0xFFFFFF, 10));  // the label box
    // The range from (179, 58) of the checker centred at (0, 0): its pixel (179 + 100, 58 + 100)
    // is at (160 + 100, 48 + 100).
    EXPECT_TRUE(Near(r.shot.At(260, 148), Checker(279, 158)));
    EXPECT_TRUE(Near(r.shot.At(470, 280), Checker(489, 290)));

    // f･1: SHIFT+f･1 (white) on f･2 (black) "HELLO", RET, then cyan on red "TEVANO"; ESC; f･10 and
    // RET send the picture in Robot 72.
    const std::string text =
        " RET 9s:F1 10s:S-F1 F2 H E L L O RET RIGHT RIGHT F1 F1 S-F2 S-F2 T E V A N O ESC F10";
    r = Station(compose + text + " 20s:RET", "sent", {"--audio-out", "sent.wav"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 22).find("送信待機中"), std::string::npos) << r.screen;
    // On the screen: the white-on-black word in the first cell row, cyan on red in the second.
    EXPECT_TRUE(Near(r.shot.At(164, 90), 0x000000, 10));
    EXPECT_TRUE(Near(r.shot.At(200, 122), 0xFF0000, 10));

    mkdir((dir_ + "/decoded").c_str(), 0755);
    std::string cmd = std::string(TEVANO_BINARY) + " receive --format bmp " + dir_ +
                      "/sent.wav -o " + dir_ + "/decoded > " + dir_ + "/receive.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir_ + "/receive.txt");
    RgbPicture back;
    ASSERT_TRUE(ReadBmpRgb(dir_ + "/decoded/sent_001_r72.bmp", back))
        << ReadFile(dir_ + "/receive.txt");
    RgbPicture shown;
    shown.width = 320;
    shown.height = 240;
    for (int y = 48; y < 288; ++y)
        for (int x = 160; x < 480; ++x)
            shown.rgb.insert(shown.rgb.end(), r.shot.At(x, y), r.shot.At(x, y) + 3);
    EXPECT_GT(BestShiftPsnr(back, shown, 2, 1).db, 15.0);  // sharp edges and text
    // The label and the two words came through.
    EXPECT_TRUE(Near(back.At(30, 2), 0xFFFFFF, 60));
    int white = 0, red = 0;
    for (int y = 16; y < 44; ++y)
        for (int x = 6; x < 90; ++x) white += Near(back.At(x, y), 0xFFFFFF, 80);
    for (int y = 48; y < 78; ++y)
        for (int x = 40; x < 150; ++x) red += Near(back.At(x, y), 0xFF0000, 90);
    EXPECT_GT(white, 300);
    EXPECT_GT(red, 1000);
}

TEST_F(ComposeE2e, SendCommandStampsTheCallSign) {
    WriteBmp24(dir_ + "/p.bmp", 320, 240, [](int, int) { return 0x202020u; });
    struct Case {
        std::string extra;
        bool label;
    } cases[] = {{"", true}, {" --call 7K1XYZ", true}};
    for (const Case& c : cases) {
        std::string cmd = "cd " + dir_ + " && " + TEVANO_BINARY +
                          " send p.bmp --mode r72 -o s.wav" + c.extra + " > send.txt 2>&1 && " +
                          TEVANO_BINARY + " receive --format bmp s.wav -o . > receive.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir_ + "/send.txt");
        RgbPicture back;
        ASSERT_TRUE(ReadBmpRgb(dir_ + "/s_001_r72.bmp", back));
        EXPECT_EQ(Near(back.At(30, 2), 0xFFFFFF, 60), c.label) << c.extra;
        const uint8_t* away = back.At(200, 150);  // the dark picture itself
        EXPECT_LT(away[0] + away[1] + away[2], 200) << c.extra;
    }
    unlink((dir_ + "/stv_conf.dat").c_str());
    std::string out = dir_ + "/send.txt";
    std::string cmd =
        "cd " + dir_ + " && " + TEVANO_BINARY + " send p.bmp --mode r72 -o s.wav > send.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(ReadFile(out).find("without the station label"), std::string::npos);
    cmd = "cd " + dir_ + " && " + TEVANO_BINARY +
          " send p.bmp --mode r72 -o t.wav --call 'TOO LONG' > send.txt 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_NE(ReadFile(out).find("--call"), std::string::npos);
    EXPECT_FALSE(Exists(dir_ + "/t.wav"));
}

// A PD 120 picture of the mode's own 640 x 496 chosen from the list: kept at full size while the
// screen shows it at half, sent from its own pixels, the label drawn at the picture's scale.
TEST_F(ComposeE2e, LargePngIsSentAtFullSizeWithTheLabelAtItsScale) {
    // Rows alternate bright and dark: only the full-size picture has them (the screen's view
    // shows every other row), and neither colour is near the label's white.
    RgbPicture big;
    big.width = 640;
    big.height = 496;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            bool even = y % 2 == 0;
            big.rgb.insert(big.rgb.end(), {uint8_t(even ? 200 : 40), uint8_t(even ? 120 : 20),
                                           uint8_t(even ? 40 : 10)});
        }
    ASSERT_TRUE(WritePngRgb(send_ + "/big.png", big));
    // From Robot 72 to PD 120 in the list: a page (RIGHT) and single steps, few enough keys for
    // the keyboard's buffer.
    std::string down = " RIGHT";
    int place = 1 + ModeListRows;
    while (ModeAfter(Robot36, place) != Pd120) down += " DOWN", ++place;
    const std::string keys = "0.05s:SPACE 1s:F2" + down + " RET 4s:F9 6s:HOME 7s:RET";
    Result r = Station(keys, "large_composed");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Near(r.shot.At(161, 49), 0xFFFFFF, 10));             // the label box on the view
    EXPECT_FALSE(Near(r.shot.At(161 + 60, 49 + 20), 0xFFFFFF, 60));  // and the picture beside it

    r = Station(keys + " 9s:F10 10s:RET", "large_sent", {"--audio-out", "sent.wav"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::string out;
    ASSERT_EQ(RunShell("cd " + dir_ + " && " + TEVANO_BINARY + " receive sent.wav -o . 2>&1", out),
              0)
        << out;
    RgbPicture back;
    ASSERT_TRUE(ReadPngRgb(dir_ + "/sent_001_p120.png", back)) << out;
    ASSERT_EQ(back.width, 640);
    ASSERT_EQ(back.height, 496);
    // The rows' luminance alternates as sent, below the label.
    auto luma = [&](int x, int y) {
        const uint8_t* p = back.At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double even = 0, odd = 0;
    for (int y = 100; y < 400; y += 2)
        for (int x = 200; x < 600; x += 10) even += luma(x, y), odd += luma(x, y + 1);
    even /= 150 * 40, odd /= 150 * 40;
    EXPECT_GT(even - odd, 60) << even << " " << odd;
    // The label's box, 53 x 13 on the screen, covers 106 x 26 of the picture: white inside its
    // far corner, the picture just past it.
    int white_inside = 0, white_past = 0;
    for (int y = 14; y < 24; ++y)
        for (int x = 60; x < 100; ++x) white_inside += Near(back.At(x, y), 0xFFFFFF, 70);
    for (int y = 30; y < 40; ++y)
        for (int x = 60; x < 100; ++x) white_past += Near(back.At(x, y), 0xFFFFFF, 70);
    for (int y = 2; y < 24; ++y)
        for (int x = 112; x < 130; ++x) white_past += Near(back.At(x, y), 0xFFFFFF, 70);
    EXPECT_GT(white_inside, 100);
    EXPECT_EQ(white_past, 0);
}
