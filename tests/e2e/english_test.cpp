// The station in English: the help screen, a question and the status line of a headless run
// with --lang en, the locale deciding without the option, and f･8 naming the saved file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/main_loop.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "display/language.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/run.h"
#include "support/text_dump.h"

namespace {
// The text screen at the end of a headless run in a directory of its own.
std::string StationScreen(std::vector<std::string> args, const std::vector<std::string>& env = {},
                          const std::string& settings = "") {
    std::string dir = TempDir();
    if (!settings.empty()) WriteFile(dir + "/stv_conf.dat", settings);
    args.insert(args.begin(), {"--headless", "--text-dump", dir + "/screen.txt"});
    EXPECT_EQ(RunTevanoIn(dir, args, env, dir + "/output.txt"), 0) << ReadFile(dir + "/output.txt");
    return ReadFile(dir + "/screen.txt");
}

const char* const EnglishHelp[] = {
    "SSTV send/receive program TEVANO.EXE Ver1.0a",
    "  f･1  Next mode  f･2  Mode list",
    "  f･4/f･5  Scan slower/faster",
    "  SPACE  Receive standby",
    "  f･6  Sync ON/OFF",
    "  f･8  Save the picture",
    "  f･9  Compose",
    "  f･10 Send picture",
    "  HOME_CLR View received",
    "  ←→ Line adj",
    "  ^Q or ESC  Quit",
    "",
    "  Screen PC-9821 256 colours (R:8 G:8 B:4).",
};
}  // namespace

TEST(EnglishStation, HelpScreenInTheRowsOfTheJapaneseOne) {
    std::string screen = StationScreen({"--lang", "en"});
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(DumpRow(screen, i + 2), EnglishHelp[i]) << "row " << i + 2;
    // The colour chart's labels and the prompt stay where they are.
    EXPECT_EQ(DumpRow(screen, 16).substr(0, 24), "      0 1  2 3  4 5  6 7");
    EXPECT_EQ(DumpRow(screen, 25), "HIT ANY KEY");
}

TEST(EnglishStation, PromptQuestionAndLabelledStatusLine) {
    std::string settings = "SSTV_CONFIG_FILE\r\nW1AW\r\n;\r\n";
    for (int i = 0; i < 20; ++i) settings += "0\r\n";
    // Any key leaves the help screen; the station then waits for a start signal.
    std::string screen = StationScreen({"--lang", "en", "--keys", "0.1s:SPACE"}, {}, settings);
    EXPECT_EQ(DumpRow(screen, 22), "  Waiting  SP:start now");
    // Robot 72 at 2,457,600 Hz with its standard adjustment, +17: a line period of 300.0 ms.
    std::string status = DumpRow(screen, 25);
    EXPECT_EQ(status,
              "     R72   A  +17 L300.0 Slower Faster     Sync          Save   Edit   Send");
    // ESC asks whether to quit.
    screen = StationScreen({"--lang", "en", "--keys", "0.1s:SPACE 0.5s:ESC"}, {}, settings);
    EXPECT_EQ(DumpRow(screen, 23), "Quit? Yes:RET  No:any other key");
}

TEST(EnglishStation, LocaleDecidesWithoutTheOptionExceptUnderTheOriginalProfile) {
    EXPECT_EQ(DumpRow(StationScreen({}, {"LANG=en_US.UTF-8"}), 3), EnglishHelp[1]);
    EXPECT_EQ(DumpRow(StationScreen({}, {"LC_ALL=C", "LANG=en_US.UTF-8"}), 3),
              "  f･1  モード切替  f･2  モード一覧");
    EXPECT_EQ(DumpRow(StationScreen({"--profile", "original"}, {"LANG=en_US.UTF-8"}), 3),
              "  f･1  モード切替");
    // The original station has no mode list.
    EXPECT_EQ(DumpRow(StationScreen({"--profile", "original", "--lang", "en"}), 3),
              "  f･1  Next mode");
}

// What start-up printed before ending reaches the terminal in the station's language, and a
// faulty settings file is not reported as a signal.
TEST(EnglishStation, FaultySettingsAreToldOnTheTerminal) {
    std::string dir = TempDir();
    WriteFile(dir + "/stv_conf.dat", "SSTV_CONFIG_FILE\r\nW1AW\r\n;\r\n300\r\n");
    EXPECT_EQ(RunTevanoIn(dir, {"--headless", "--lang", "en"}, {}, dir + "/output.txt"), 255);
    std::string output = ReadFile(dir + "/output.txt");
    EXPECT_NE(output.find("Bad colour level!!"), std::string::npos) << output;
    EXPECT_EQ(output.find("signal"), std::string::npos) << output;
}

namespace {
// f･8 on a fresh machine whose only keys are `keys`; the run ends at the next wait for a key.
void SaveInEnglish(const std::vector<ScriptedKey>& keys) {
    MachineOptions o;
    o.headless = true;
    o.keys = keys;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    StationLanguage = Language::English;
    ChooseClockProfile();
    ReceiverState = ReceiverStateRecord{};
    SelectMode(Robot36);
    ResetPalette();
    try {
        RunCommand(key::F8);
    } catch (const MachineRunEnded&) {
    }
    StationLanguage = Language::Japanese;
}
}  // namespace

TEST(EnglishStation, SaveLeavesTheFileNameOnlyWhenTheFileWasWritten) {
    std::string dir = TempDir();
    setenv("RECV_STV", dir.c_str(), 1);
    SaveInEnglish({{0.01, key::Ret, false}});
    std::string row = ScreenRow(23);
    MachineStop();
    ASSERT_EQ(row.substr(0, 10), "Saved as [") << row;
    std::string name = row.substr(10, row.find(']') - 10);
    EXPECT_EQ(name.size(), 12u) << row;
    EXPECT_TRUE(Exists(dir + "/" + name)) << name;

    // A directory that is not there: message 0, answered, and then nothing claims a save.
    setenv("RECV_STV", (dir + "/gone").c_str(), 1);
    SaveInEnglish({{0.01, key::Ret, false}, {0.02, 'x', false}});
    EXPECT_EQ(ScreenRow(23), "");
    MachineStop();
    unsetenv("RECV_STV");
}
