// The whole station, headless, driven by key scripts over recordings, in a directory of its own:
// a picture arrives by VIS and is saved with f･8, the mode keys step, a line adjustment saved at
// quit comes back at the next start, f･10 sends the picture on the screen, a station without
// settings cannot send, and faulty settings end the program with 255.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/rigctld.h"
#include "support/run.h"
#include "support/tone_measure.h"

namespace {
// 2025-05-19 14:32:00 UTC: pictures saved in the first minute are named 05191432.bmp.
constexpr const char* Calendar = "1747665120";

struct Result {
    int status = -1;
    std::string output;  // standard output and error
    std::string screen;  // the text screen at the end (UTF-8)
};

// Runs `tevano ARGS` headless in `dir` with the text screen dumped at the end.
Result Station(const std::string& dir, std::vector<std::string> args,
               const std::vector<std::string>& env = {}) {
    args.insert(args.begin(),
                {"--headless", "--calendar", Calendar, "--text-dump", dir + "/screen.txt"});
    std::string log = dir + "/output.txt";
    Result r;
    r.status = RunTevanoIn(dir, std::move(args), env, log);
    r.output = ReadFile(log);
    r.screen = ReadFile(dir + "/screen.txt");
    return r;
}

std::string Row(const std::string& screen, int row) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
        start = screen.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return screen.substr(start, screen.find('\n', start) - start);
}

std::string SettingsFile(const std::string& call) {
    std::string s = "SSTV_CONFIG_FILE\r\n" + call + "\r\n;\r\n";
    for (const char* v : {"0",  "36",  "72",  "108", "144", "180", "216", "252", "0",   "36",
                          "72", "108", "144", "180", "216", "252", "0",   "85",  "170", "255"})
        s += std::string(v) + "\r\n";
    return s;
}

class StationE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempDir();
        silence_ = dir_ + "/silence.wav";
        WriteTones(silence_, 11025, {{0, 12.0}});
    }
    std::string dir_, silence_;
};

TEST_F(StationE2e, Robot36ByVisIsReceivedAndSavedWithF8) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string recv = dir_ + "/pictures";
    ASSERT_EQ(mkdir(recv.c_str(), 0755), 0);
    // Help screen away at once, so the wait starts with the first leader under way; the picture
    // ends near 38 s; f･8 and RET at 45 s. The station's defaults: no timing file, the line sync
    // switch off.
    Result r = Station(dir_,
                       {"--audio-in", signals + "/coffee_robot36_pysstv_11025.flac", "--keys",
                        "0.05s:SPACE 45s:F8 RET", "--screenshot", dir_ + "/shot.png"},
                       {"RECV_STV=" + recv});
    ASSERT_EQ(r.status, 0) << r.output;
    std::string saved = recv + "/05191432.bmp";
    ASSERT_TRUE(Exists(saved)) << r.output << r.screen;
    RgbPicture decoded, source;
    ASSERT_TRUE(ReadBmpRgb(saved, decoded));
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    ASSERT_TRUE(ReadPictureRgb(signals + "/coffee_320x240.bmp", source));
    EXPECT_GT(BestShiftPsnr(decoded, source).db, 20.0);
    // After the picture the station is stopped, waiting for SPACE, mode R36 on the status line.
    EXPECT_NE(Row(r.screen, 22).find("停止中"), std::string::npos) << r.screen;
    EXPECT_NE(Row(r.screen, 25).find("R36"), std::string::npos) << r.screen;
}

// PD 120's 640 x 496: the screen shows it scaled to 320 x 248, f･8 saves that view as the BMP and
// the picture at its own size as the PNG.
TEST_F(StationE2e, Pd120IsShownScaledAndSavedAtItsSizeWithF8) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string recv = dir_ + "/pictures";
    ASSERT_EQ(mkdir(recv.c_str(), 0755), 0);
    // The picture ends near 129.5 s; saved at 14:34, two minutes into the calendar.
    Result r = Station(dir_,
                       {"--audio-in", signals + "/modes/coffee_pd120_pysstv_11025_clean.flac",
                        "--keys", "0.05s:SPACE 130s:F8 RET", "--screenshot", dir_ + "/shot.png"},
                       {"RECV_STV=" + recv});
    ASSERT_EQ(r.status, 0) << r.output;
    RgbPicture view, full, source;
    ASSERT_TRUE(ReadBmpRgb(recv + "/05191434.bmp", view)) << r.output << r.screen;
    ASSERT_TRUE(ReadPngRgb(recv + "/05191434.png", full)) << r.output << r.screen;
    ASSERT_TRUE(ReadPictureRgb(signals + "/modes/coffee_pd120_src.png", source));
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 248);
    EXPECT_EQ(full.width, 640);
    EXPECT_EQ(full.height, 496);
    EXPECT_GT(BestShiftPsnr(full, source).db, 30.0);
    EXPECT_NE(Row(r.screen, 25).find("P120"), std::string::npos) << r.screen;
}

TEST_F(StationE2e, F10SendsTheReceivedPictureInItsModeAndItDecodesBack) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    WriteFile(dir_ + "/stv_conf.dat", SettingsFile("JA1ABC"));
    std::string sent = dir_ + "/sent.wav";
    // Receive, save, then f･10 and RET: the picture goes out in Robot 36 with the label on it.
    Result r = Station(dir_, {"--audio-in", signals + "/coffee_robot36_pysstv_11025.flac", "--sync",
                              "--audio-out", sent, "--keys", "0.05s:SPACE 45s:F8 RET 46s:F10 RET",
                              "--screenshot", dir_ + "/standby.png"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Back in transmit standby afterwards.
    EXPECT_NE(Row(r.screen, 22).find("送信待機中"), std::string::npos) << r.screen;

    std::string decoded_dir = dir_ + "/decoded";
    ASSERT_EQ(mkdir(decoded_dir.c_str(), 0755), 0);
    std::string cmd = std::string(TEVANO_BINARY) + " receive --format bmp " + sent + " -o " +
                      decoded_dir + " > " + dir_ + "/receive.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir_ + "/receive.txt");
    RgbPicture back, shown;
    ASSERT_TRUE(ReadBmpRgb(decoded_dir + "/sent_001_r36.bmp", back))
        << ReadFile(dir_ + "/receive.txt");
    ASSERT_TRUE(ReadBmpRgb(dir_ + "/05191432.bmp", shown));
    EXPECT_GT(BestShiftPsnr(back, shown, 2, 1).db, 18.0);
    // The label: a white box at the top-left corner of what was sent.
    const uint8_t* corner = back.At(30, 2);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 600);
}

// Mean brightness of rows y0 ... y1 of the picture area (columns 160 ... 479).
double AreaBrightness(const RgbPicture& p, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = 160; x < 480; ++x, ++n) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return n ? sum / n : 0;
}

TEST_F(StationE2e, SpeedKeyDuringAPicture) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string recording = signals + "/coffee_robot36_pysstv_11025.flac";
    // Started by its VIS code: f･4 halfway changes the line rate and the picture goes on to its
    // last row (the station is stopped at the end, the bottom rows received after the key).
    Result r = Station(dir_, {"--audio-in", recording, "--keys", "0.05s:SPACE 20s:F4 45s:F8 RET"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 22).find("停止中"), std::string::npos) << r.screen;
    RgbPicture saved;
    ASSERT_TRUE(ReadBmpRgb(dir_ + "/05191432.bmp", saved));
    double bottom = 0;
    for (int y = 220; y < 240; ++y)
        for (int x = 0; x < 320; ++x) bottom += saved.At(x, y)[0] + saved.At(x, y)[1];
    EXPECT_GT(bottom / (20 * 320), 20.0);

    // Started by hand (RET before the VIS code): the same key starts a new cycle, and the part
    // received so far stays on the screen while the station waits again. (The standard profile
    // would take the picture up again from its line syncs.)
    r = Station(dir_, {"--audio-in", recording, "--keys", "0.05s:SPACE 0.3s:RET 10s:F4",
                       "--screenshot", dir_ + "/manual.png", "--profile", "original"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 22).find("開始信号待"), std::string::npos) << r.screen;
    RgbPicture shot;
    ASSERT_TRUE(ReadPngRgb(dir_ + "/manual.png", shot));
    ASSERT_EQ(shot.width, 640);
    EXPECT_GT(AreaBrightness(shot, 52, 70), 30.0);   // rows received before the key
    EXPECT_LT(AreaBrightness(shot, 260, 280), 1.0);  // rows never reached
}

TEST_F(StationE2e, ClockMeasurementArguments) {
    // Each measurement takes a minute of the calendar clock and then asks whether to write the
    // timing file: "n" to the first question, RET to the second, SPACE for the help screen.
    struct Case {
        std::vector<std::string> args;
        bool written;
    } cases[] = {
        {{"/t"}, false},       {{"/T", "/t"}, true}, {{"/tx", "/T"}, true},
        {{"/t", "-t"}, false}, {{"-t", "t"}, false}, {{"t", "/Tn"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        unlink((dir_ + "/stv_time.dat").c_str());
        // The original station ignores the words it does not know; the standard one refuses
        // them (the command line tests).
        std::vector<std::string> args = {"--profile", "original", "--audio-in",
                                         silence_,    "--keys",   "70s:n 140s:RET 150s:SPACE"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Station(dir_, args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Exists(dir_ + "/stv_time.dat"), c.written);
    }
}

TEST_F(StationE2e, ModeKeysStep) {
    struct Case {
        const char* keys;
        const char* mode;
    } cases[] = {
        // Keys are looked at between rounds of the start detection: they come well apart.
        // From Robot 72 on through its family, the other Robot modes.
        {"0.05s:SPACE 1s:F1", "R12"},
        {"0.05s:SPACE 1s:F1 3s:F1", "R24"},
        {"0.05s:SPACE 1s:S-F1", "R36"},
        {"0.05s:SPACE 1s:S-F1 3s:S-F1", "ML320"},  // back round to the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Result r = Station(dir_, {"--audio-in", silence_, "--keys", c.keys});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(Row(r.screen, 25).find(c.mode), std::string::npos) << r.screen;
        // Back in receive standby after each key.
        EXPECT_NE(Row(r.screen, 22).find("開始信号待"), std::string::npos) << r.screen;
    }
}

TEST_F(StationE2e, LineAdjustSavedAtShiftQuitComesBackAtTheNextStart) {
    // Robot 72: two steps left, one right from its standard 17; SHIFT+ESC, RET to save, RET to
    // quit. The modes not touched keep their standard values.
    Result r = Station(dir_, {"--audio-in", silence_, "--keys",
                              "0.05s:SPACE 1s:LEFT 3s:LEFT 5s:RIGHT 7s:LEFT "
                              "9s:S-ESC 11s:RET 11.2s:RET"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::string file = ShiftJisToUtf8(ReadFile(dir_ + "/stv_time.dat"));
    EXPECT_EQ(file,
              "SSTV_TIME_FILE;/*この行は変更禁止*/\r\n38;/*ROBOT 36s 分周調整*/\r\n"
              "15;/*ROBOT 72s 分周調整*/\r\n0;/*AVT 90s 分周調整*/\r\n-23;/*SCT S1 分周調整*/\r\n");

    r = Station(dir_, {"--audio-in", silence_, "--keys", "0.05s:SPACE"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The adjustment field of Robot 72 shows the value read back.
    EXPECT_NE(Row(r.screen, 25).find("   15 "), std::string::npos) << r.screen;
}

// The rig's rigctld gone in the middle of f･10's sending: the sending stops at once, the operator
// sees why on row 23 (until a key) and on the terminal, and the station goes on.
TEST_F(StationE2e, LostPushToTalkEndsTheSendingNotTheStation) {
    if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld and rigctl not found (libhamlib-utils)";
    Rigctld rig;
    ASSERT_TRUE(rig.Ok());
    WriteFile(dir_ + "/stv_conf.dat", SettingsFile("JA1ABC"));
    std::string quiet = dir_ + "/quiet.wav";
    WriteTones(quiet, 11025, {{0, 8.0}});
    std::thread cut([&] {
        if (rig.WaitForPtt(1, 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            rig.Kill();
        }
    });
    Result r = Station(dir_, {"--audio-in", quiet, "--audio-out", dir_ + "/sent.wav", "--ptt",
                              "rigctld:" + rig.Address(), "--pacing", "realtime", "--keys",
                              "0.05s:SPACE 1s:F10 3s:RET"});
    cut.join();
    // The run ends by itself at the end of its input, waiting for the key the message asks for.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Row(r.screen, 23).find("送信を中止しました"), std::string::npos) << r.screen;
    EXPECT_NE(Row(r.screen, 23).find("HIT ANY KEY"), std::string::npos) << r.screen;
    EXPECT_NE(r.output.find("the transmission was stopped: push-to-talk lost"), std::string::npos)
        << r.output;
    // A second or two of the picture went out, not the whole of it.
    Recording sent = ReadRecording(dir_ + "/sent.wav");
    ASSERT_GT(sent.rate_hz, 0) << r.output;
    EXPECT_LT(sent.samples.size(), 4u * static_cast<size_t>(sent.rate_hz));
}

TEST_F(StationE2e, WithoutSettingsTheStationCannotSend) {
    std::string out = dir_ + "/sent.wav";
    Result r = Station(dir_, {"--audio-in", silence_, "--audio-out", out, "--keys",
                              "0.05s:SPACE 1s:F10 1.2s:RET 3s:F9"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::string status_line = Row(r.screen, 25);
    EXPECT_NE(status_line.find("記録"), std::string::npos) << r.screen;
    EXPECT_EQ(status_line.find("送信"), std::string::npos) << r.screen;
    EXPECT_EQ(status_line.find("画編集"), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("送信待機中"), std::string::npos) << r.screen;
}

TEST_F(StationE2e, FaultyFilesEndWithTheirMessageAnd255) {
    struct Case {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"stv_conf.dat", "SSTV_CONFIG\r\n", "設定ファイル(STV_CONF.DAT)が異常です！！"},
        {"stv_conf.dat", SettingsFile("JA1ABCD"),
         "貴局のコールサインを半角大文字で正確に設定してください。"},
        {"stv_conf.dat", SettingsFile("JA0000"), "使用できません"},
        {"stv_time.dat", "SSTV_TIME_FILE_\r\n", "環境設定ファイル(STV_TIME.DAT)が異常です！！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        unlink((dir_ + "/stv_conf.dat").c_str());
        unlink((dir_ + "/stv_time.dat").c_str());
        WriteFile(dir_ + "/" + c.file, c.content);
        Result r = Station(dir_, {"--audio-in", silence_, "--keys", "0.05s:SPACE"});
        EXPECT_EQ(r.status, 255) << r.output;
        EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}
}  // namespace
