// The settings file and the timing file: what is accepted, what is refused with which message,
// and how the shared line reader copes with files that end early, lack CRs or run long.
#include "files/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/receiver_state.h"
#include "display/plane.h"
#include "files/timing_file.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/profile_scope.h"
#include "support/workdir.h"

namespace {
// A settings file with the given call sign line and levels (23 lines, CR LF).
std::string Settings(const std::string& call_line, std::vector<std::string> levels = {}) {
    std::string s = "SSTV_CONFIG_FILE;tag\r\n" + call_line + "\r\n;levels follow\r\n";
    const char* defaults[20] = {"0",   "36",  "72", "108", "144", "180", "216",
                                "252", "0",   "36", "72",  "108", "144", "180",
                                "216", "252", "0",  "85",  "170", "255"};
    for (size_t i = 0; i < 20; ++i) s += (i < levels.size() ? levels[i] : defaults[i]) + "\r\n";
    return s;
}

// Each test runs in a fresh directory on a fresh machine (for the console and the palette).
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempDir();
        cwd_.emplace(dir_);
        ASSERT_TRUE(cwd_->Ok());
        Start({});
        ResetStationSettings();
        for (int16_t& a : LineAdjust) a = 0;
    }
    void TearDown() override {
        MachineStop();
        cwd_.reset();
    }
    void Start(const std::vector<ScriptedKey>& keys) {
        MachineStop();
        MachineOptions o;
        o.keys = keys;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
    }
    static std::string Screen() { return TextScreenUtf8(); }

    std::optional<WorkingDirectory> cwd_;
    std::string dir_;
};

using SettingsTest = FilesTest;
using TimingTest = FilesTest;

const char* const Faulty = "設定ファイル(STV_CONF.DAT)が異常です！！";
const char* const CallSignHint = "貴局のコールサインを半角大文字で正確に設定してください。";

// The original station's check: the Japanese form only.
TEST_F(SettingsTest, CallSignLine) {
    ProfileScope original(Profile::Original);
    struct Case {
        const char* line;
        int16_t result;
        const char* call;  // StationCallSign afterwards (when accepted)
        int16_t no_call;
    } cases[] = {
        {"JA1ABC", 0, "JA1ABC", 0},
        {"7K1AB", 0, "7K1AB", 0},
        {"8N3XYZ", 0, "8N3XYZ", 0},
        {"JS0AAA", 0, "JS0AAA", 0},
        {"JA1ABC ;my station", 0, "JA1ABC", 0},
        {"NOCALL", 0, "NOCALL", 1},
        {"NOCALL;none yet", 0, "NOCALL", 1},
        {"NOCALLSIGN", 0, "NOCALL", 1},  // cut to the six characters that make it NOCALL
        {"JT1ABC", -1, nullptr, 0},
        {"7A1AB", -1, nullptr, 0},
        {"JAXABC", -1, nullptr, 0},
        {"JA1ABCD", -1, nullptr, 0},
        {"ja1abc", -1, nullptr, 0},
        {"7k1ab", -1, nullptr, 0},
        {" JA1ABC", -1, nullptr, 0},
        {"JA1A", -1, nullptr, 0},
        {"", -1, nullptr, 0},
        {"9K1AB", -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start({});
        ResetStationSettings();
        WriteFile("stv_conf.dat", Settings(c.line));
        EXPECT_EQ(ReadStationSettings(), c.result);
        EXPECT_EQ(ReceiverState.NoCallSign, c.no_call);
        if (c.result == 0) {
            EXPECT_STREQ(StationCallSign, c.call);
            EXPECT_EQ(Screen().find(Faulty), std::string::npos);
        } else {
            EXPECT_NE(Screen().find(Faulty), std::string::npos);
            EXPECT_NE(Screen().find(CallSignHint), std::string::npos);
        }
    }
}

// Otherwise any amateur call sign of the international form that the label box holds.
TEST_F(SettingsTest, CallSignLineTakesInternationalCallSigns) {
    struct Case {
        const char* line;
        bool accepted;
    } cases[] = {
        {"W1AW", true},      {"DL1ABC", true},
        {"VK2XYZ", true},    {"JA1ABC", true},
        {"7K1AB", true},     {"G3X", true},
        {"2E0ABC", true},    {"9A1AA", true},
        {"E71ABC", true},    {"K1ABCD", true},
        {"W1AW/P", true},    {"W1AW/M", true},
        {"F/G3XY", true},    {"VK2XYZ ;home", true},
        {"DL1ABC/P", false},  // a true call sign, but longer than the label's six characters
        {"DL1ABCD", false},  {"w1aw", false},
        {"W1", false},       {"11ABC", false},
        {"WAW", false},      {"W1A2", false},
        {"W1ABCDE", false},  {"W1AW/X", false},
        {"/W1AW", false},    {"", false},
        {" W1AW", false},    {"ABC1AB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start({});
        ResetStationSettings();
        WriteFile("stv_conf.dat", Settings(c.line));
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadStationSettings(), c.accepted ? 0 : -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Screen().find(CallSignHint) == std::string::npos, c.accepted);
        // The operator's terminal says what is wrong, in words that do not need the screen.
        EXPECT_EQ(err.find("line 2") == std::string::npos, c.accepted) << err;
        if (c.accepted) {
            EXPECT_EQ(std::string(StationCallSign), std::string(c.line).substr(0, 6));
        }
    }
    struct Why {
        const char* line;
        const char* says;
    } whys[] = {{"DL1ABC/P", "longer than the 6 characters"},
                {"w1aw", "capitals"},
                {"W1", "prefix of one or two characters"}};
    for (const Why& w : whys) {
        Start({});
        WriteFile("stv_conf.dat", Settings(w.line));
        testing::internal::CaptureStderr();
        ReadStationSettings();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(w.says), std::string::npos) << w.line << ": " << err;
    }
}

TEST_F(SettingsTest, CallSignScore) {
    struct Case {
        const char* value;
        int16_t score;
    } cases[] = {{"JA1ABC", 3}, {"JT1ABC", 2},  {"JA1", 2}, {"AB", 0},
                 {"", 0},       {"8J1ABCD", 2}, {"7N", 1},  {"JAA", 1}};
    for (const Case& c : cases) EXPECT_EQ(CallSignScore(c.value), c.score) << c.value;
}

TEST_F(SettingsTest, MissingFileKeepsDefaultsAndDisablesSending) {
    EXPECT_EQ(ReadStationSettings(), 0);
    EXPECT_EQ(ReceiverState.NoCallSign, 1);
    EXPECT_STREQ(StationCallSign, "NOCALL");
    EXPECT_EQ(RedLevels[7], 252);
    EXPECT_EQ(BlueLevels[3], 255);
}

TEST_F(SettingsTest, TagLine) {
    struct Case {
        const char* tag;
        int16_t result;
    } cases[] = {
        {"SSTV_CONFIG_FILE", 0},
        {"SSTV_CONFIG_FILE;comment", 0},
        {"SSTV_CONFIG_FILE comment", 0},
        {"SSTV_CONFIG", -1},
        {"sstv_config_file", -1},
        {";SSTV_CONFIG_FILE", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Start({});
        std::string file = Settings("JA1ABC");
        file.replace(0, file.find('\r'), c.tag);
        WriteFile("stv_conf.dat", file);
        EXPECT_EQ(ReadStationSettings(), c.result);
        // The tag message has no line feed and comes without the call sign hint.
        EXPECT_EQ(Screen().find(Faulty) != std::string::npos, c.result != 0);
        EXPECT_EQ(Screen().find(CallSignHint), std::string::npos);
    }
}

TEST_F(SettingsTest, Levels) {
    struct Case {
        size_t line;  // index into the 20 level lines
        const char* text;
        int16_t result;
        int16_t level;
    } cases[] = {
        {0, "300", -1, 300},  {7, "255", 0, 255},   {7, "-1", 0, -1},
        {3, "", 0, 0},        {3, ";dark", 0, 0},   {19, "256", -1, 256},
        {10, "12 ;x", 0, 12}, {8, "65791", 0, 255}, {8, "65792", -1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on level line " + std::to_string(c.line));
        Start({});
        ResetStationSettings();
        std::vector<std::string> levels(20);
        const char* defaults[20] = {"0",   "36",  "72", "108", "144", "180", "216",
                                    "252", "0",   "36", "72",  "108", "144", "180",
                                    "216", "252", "0",  "85",  "170", "255"};
        for (size_t i = 0; i < 20; ++i) levels[i] = defaults[i];
        levels[c.line] = c.text;
        WriteFile("stv_conf.dat", Settings("JA1ABC", levels));
        EXPECT_EQ(ReadStationSettings(), c.result);
        int16_t* table = c.line < 8 ? RedLevels : c.line < 16 ? GreenLevels : BlueLevels;
        EXPECT_EQ(table[c.line < 8 ? c.line : c.line < 16 ? c.line - 8 : c.line - 16], c.level);
        EXPECT_EQ(Screen().find("色設定が異常です！！") != std::string::npos, c.result != 0);
    }
}

TEST_F(SettingsTest, NegativeLevelReachesThePaletteAsLowByte) {
    std::vector<std::string> levels = {"0", "0", "0", "0", "0", "0", "0", "-1"};
    WriteFile("stv_conf.dat", Settings("JA1ABC", levels));
    ASSERT_EQ(ReadStationSettings(), 0);
    ResetPalette();
    uint8_t rgb[3];
    GraphicsPaletteRgb(0xE0, rgb);  // red level 7, green 0, blue 0
    EXPECT_EQ(rgb[0], 0xFF);
}

TEST_F(SettingsTest, RefusedCallSignPrintsThreeLinesAndLoadsNothingMore) {
    WriteFile("stv_conf.dat", Settings("JA0000", {"99"}));
    EXPECT_EQ(ReadStationSettings(), -1);
    EXPECT_EQ(RedLevels[0], 0);  // the level lines were not read
    std::string screen = Screen();
    EXPECT_NE(screen.find("使用できません"), std::string::npos) << screen;
    // The credit text stands inside the second and the third line.
    size_t first = screen.find("TEVANO");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(screen.find("TEVANO", first + 1), std::string::npos);
    EXPECT_EQ(screen.find(CallSignHint), std::string::npos);
}

TEST_F(SettingsTest, NearRefusedCallSignsAreAccepted) {
    ProfileScope original(Profile::Original);
    for (const char* call : {"JA0001", "JA000", "JA1000"}) {
        Start({});
        WriteFile("stv_conf.dat", Settings(call));
        EXPECT_EQ(ReadStationSettings(), 0) << call;
    }
}

TEST_F(SettingsTest, LineEnds) {
    // Bare LF line ends, a last line without its CR, and a file that stops before line 23.
    std::string lf = Settings("JA1ABC", {"1", "2", "3"});
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    WriteFile("stv_conf.dat", lf);
    ASSERT_EQ(ReadStationSettings(), 0);
    EXPECT_STREQ(StationCallSign, "JA1ABC");
    EXPECT_EQ(RedLevels[2], 3);
    EXPECT_EQ(BlueLevels[3], 255);

    ResetStationSettings();
    WriteFile("stv_conf.dat", "SSTV_CONFIG_FILE\r\n7K1AB\r\n\r\n10\r\n20");
    ASSERT_EQ(ReadStationSettings(), 0);
    EXPECT_EQ(RedLevels[0], 10);
    EXPECT_EQ(RedLevels[1], 20);  // no CR: the end of the file ends the line
    EXPECT_EQ(RedLevels[2], 0);   // missing lines read as empty values
    EXPECT_EQ(BlueLevels[3], 0);

    // A tag without any line end at all is still the tag; the call sign line is then missing.
    WriteFile("stv_conf.dat", "SSTV_CONFIG_FILE");
    EXPECT_EQ(ReadStationSettings(), -1);
    EXPECT_NE(Screen().find(CallSignHint), std::string::npos);
}

TEST_F(SettingsTest, OverlongLinesAreCutAndConsumed) {
    std::string file = "SSTV_CONFIG_FILE" + std::string(500, 'X') + "\r\n";
    file += "JA1ABC" + std::string(300, ' ') + std::string(300, 'y') + "\r\n";
    file += std::string(1000, ';') + "\r\n";
    file += std::string(200, '7') + "\r\n";  // cut to 7777777777, which saturates: FFFFh
    file += "12" + std::string(150, 'z') + "\r\n";
    WriteFile("stv_conf.dat", file);
    ASSERT_EQ(ReadStationSettings(), 0);
    EXPECT_STREQ(StationCallSign, "JA1ABC");
    EXPECT_EQ(RedLevels[0], -1);
    EXPECT_EQ(RedLevels[1], 12);
    EXPECT_EQ(RedLevels[2], 0);
}

TEST(ParseSettingsNumber, Conversions) {
    struct Case {
        const char* text;
        int16_t value;
    } cases[] = {
        {"-25", -25},
        {"12", 12},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"x12", 0},
        {"+7", 7},
        {"-", 0},
        {"\t42", 42},
        {"70000", 4464},
        {"-70000", -4464},
        {"65535", -1},
        {"32768", -32768},
        {"12abc", 12},
        {"1234567890", static_cast<int16_t>(1234567890 & 0xFFFF)},
        {"12345678901", static_cast<int16_t>(1234567890 & 0xFFFF)},  // cut to ten characters
        {"9999999999", -1},  // a 32-bit long saturates at 7FFFFFFFh
        {"-9999999999", static_cast<int16_t>(static_cast<uint32_t>(-999999999) & 0xFFFF)},
        {"0000000000123", 0},  // only the first ten characters count
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSettingsNumber(c.text), c.value) << c.text;
}

// Without a file the lines are the standard periods; the original station keeps zeros.
TEST_F(TimingTest, MissingFileGivesTheDefaults) {
    for (Profile profile : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(profile);
        for (int16_t& a : LineAdjust) a = 5;
        EXPECT_EQ(ReadTimingFile(), 0);
        const int16_t standard[4] = {38, 17, 0, -23};  // the 2,457,600 Hz machine
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(LineAdjust[m], profile == Profile::Standard ? standard[m] : 0) << m;
    }
}

TEST_F(TimingTest, FirstLine) {
    struct Case {
        const char* first;
        int16_t result;
    } cases[] = {
        {"SSTV_TIME_FILE", 0},      {"SSTV_TIME_FILE;/*x*/", 0},
        {"SSTV_TIME_FILE keep", 0}, {"sstv_time_file", -1},
        {"SSTV_TIME_FILEX", -1},    {"SSTV_TIME", -1},
        {" SSTV_TIME_FILE", -1},    {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Start({});
        for (int16_t& a : LineAdjust) a = 7;
        WriteFile("stv_time.dat", std::string(c.first) + "\r\n1\r\n2\r\n3\r\n4\r\n");
        EXPECT_EQ(ReadTimingFile(), c.result);
        EXPECT_EQ(LineAdjust[0], c.result == 0 ? 1 : 7);
        EXPECT_EQ(
            Screen().find("環境設定ファイル(STV_TIME.DAT)が異常です！！") != std::string::npos,
            c.result != 0);
    }
}

TEST_F(TimingTest, Values) {
    WriteFile("stv_time.dat",
              "SSTV_TIME_FILE\r\n-25;/*comment*/\r\n12 34\r\nR2D2\r\n70000\r\nignored\r\n");
    ASSERT_EQ(ReadTimingFile(), 0);
    EXPECT_EQ(LineAdjust[0], -25);
    EXPECT_EQ(LineAdjust[1], 12);
    EXPECT_EQ(LineAdjust[2], 0);
    EXPECT_EQ(LineAdjust[3], 4464);
}

TEST_F(TimingTest, ShortFilesAndBareLineFeeds) {
    for (int16_t& a : LineAdjust) a = 9;
    WriteFile("stv_time.dat", "SSTV_TIME_FILE\n-3\n5");
    ASSERT_EQ(ReadTimingFile(), 0);
    EXPECT_EQ(LineAdjust[0], -3);
    EXPECT_EQ(LineAdjust[1], 5);
    EXPECT_EQ(LineAdjust[2], 0);
    EXPECT_EQ(LineAdjust[3], 0);

    // A line far longer than the buffer: cut, consumed, and the next line is read as a line.
    WriteFile("stv_time.dat", "SSTV_TIME_FILE\r\n" + std::string(400, '1') + "\r\n-8\r\n");
    ASSERT_EQ(ReadTimingFile(), 0);
    EXPECT_EQ(LineAdjust[0], static_cast<int16_t>(1111111111 & 0xFFFF));
    EXPECT_EQ(LineAdjust[1], -8);
}

TEST_F(TimingTest, WrittenFileIsExact) {
    const int16_t values[4] = {-3, 0, 12, -100};
    ASSERT_EQ(WriteTimingFile(values), 0);
    std::string expected = Utf8ToShiftJis(
        "SSTV_TIME_FILE;/*この行は変更禁止*/\r\n"
        "-3;/*ROBOT 36s 分周調整*/\r\n"
        "0;/*ROBOT 72s 分周調整*/\r\n"
        "12;/*AVT 90s 分周調整*/\r\n"
        "-100;/*SCT S1 分周調整*/\r\n");
    EXPECT_EQ(ReadFile("stv_time.dat"), expected);
    EXPECT_NE(access("stv_time.tmp", F_OK), 0);  // no temporary file left behind

    for (int16_t& a : LineAdjust) a = 1;
    ASSERT_EQ(ReadTimingFile(), 0);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(LineAdjust[m], values[m]);
}

TEST_F(TimingTest, ExtremeValuesRoundTrip) {
    const int16_t values[4] = {-32768, 32767, -1, 1};
    ASSERT_EQ(WriteTimingFile(values), 0);
    ASSERT_EQ(ReadTimingFile(), 0);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(LineAdjust[m], values[m]);
}

TEST_F(TimingTest, FailedWriteLeavesTheOldFileAndSaysSo) {
    const int16_t old_values[4] = {1, 2, 3, 4};
    ASSERT_EQ(WriteTimingFile(old_values), 0);
    std::string before = ReadFile("stv_time.dat");

    // The temporary file cannot be made: message 0, waits for a key, old file untouched.
    ASSERT_EQ(mkdir("stv_time.tmp", 0755), 0);
    Start({{0.01, 0x000D, false}});
    const int16_t new_values[4] = {5, 6, 7, 8};
    EXPECT_EQ(WriteTimingFile(new_values), -1);
    EXPECT_EQ(ReadFile("stv_time.dat"), before);
    ASSERT_EQ(rmdir("stv_time.tmp"), 0);

    // The target cannot be replaced (it has become a directory): the temporary file goes again.
    ASSERT_EQ(unlink("stv_time.dat"), 0);
    ASSERT_EQ(mkdir("stv_time.dat", 0755), 0);
    WriteFile("stv_time.dat/keep", "x");
    Start({{0.01, 0x000D, false}});
    EXPECT_EQ(WriteTimingFile(new_values), -1);
    EXPECT_NE(access("stv_time.tmp", F_OK), 0);
}

TEST_F(TimingTest, FailureShowsMessageZeroUntilAKey) {
    ASSERT_EQ(mkdir("stv_time.tmp", 0755), 0);
    // No key ever comes: the message waits, and the run ends while it waits.
    Start({});
    const int16_t values[4] = {0, 0, 0, 0};
    bool ended = false;
    try {
        WriteTimingFile(values);
    } catch (const MachineRunEnded&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_NE(Screen().find("ｴﾗｰ0 記録ファイルを作成できません"), std::string::npos) << Screen();
}
}  // namespace
