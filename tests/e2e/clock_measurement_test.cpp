// /T through the whole program: audio whose sample clock ran 100 ppm fast against the host clock
// shows about +100 ppm and writes the template for that error; exact audio shows no error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/terminal.h"
#include "support/audio.h"
#include "support/files.h"

TEST(ClockMeasurementE2e, FastAudioClockIsMeasuredAndItsTemplateWritten) {
    struct Case {
        const char* ppm;
        const char* clock;
        const char* profile;
        const char* shown;
        const char* values;  // the four values, as written
    } cases[] = {
        // 96,009.6 ticks in the minute: 9 ticks fast, shown at 10 ppm a tick.
        {"100", "2457600", "original", "クロックの誤差は約 90 ppm です。", "-33 -67 -84 -96"},
        {"-100", "1996800", "original", "クロックの誤差は約 -90 ppm です。", "27 54 67 77"},
        {"0", "2457600", "original", "クロックの誤差は検出できませんでした。", "0 0 0 0"},
        // From the standard periods: 38 - 9 x 368,640 / 96,000 = 3, 17 - 69 = -52, ...
        {"100", "2457600", "standard", "クロックの誤差は約 90 ppm です。", "3 -52 -86 -122"},
        {"-100", "1996800", "standard", "クロックの誤差は約 -90 ppm です。", "264 113 70 370"},
        {"0", "1996800", "standard", "クロックの誤差は検出できませんでした。", "236 57 0 290"},
    };
    std::string dir = TempDir();
    WriteTones(dir + "/silence.wav", 8000, {{0, 100.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ppm) + " ppm, " + c.profile);
        // First run: no key, so the run ends at the question with the result on the screen.
        std::string base = "cd " + dir + " && " + TEVANO_BINARY +
                           " --headless --audio-in silence.wav --clock " + c.clock +
                           " --audio-clock-ppm " + c.ppm + " --profile " + c.profile +
                           " --text-dump screen.txt";
        ASSERT_EQ(std::system((base + " /T > out.txt 2>&1").c_str()), 0);
        EXPECT_NE(ReadFile(dir + "/screen.txt").find(c.shown), std::string::npos)
            << ReadFile(dir + "/screen.txt");
        // Then RET to the question (and SPACE for the help screen).
        ASSERT_EQ(std::system((base + " --keys '70s:RET 80s:SPACE' /T > out.txt 2>&1").c_str()), 0);
        std::string file = ShiftJisToUtf8(ReadFile(dir + "/stv_time.dat"));
        std::string values;
        std::istringstream lines(file);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "SSTV_TIME_FILE;/*この行は変更禁止*/\r");
        while (std::getline(lines, line)) {
            if (!values.empty()) values += ' ';
            values += line.substr(0, line.find(';'));
        }
        EXPECT_EQ(values, c.values);
    }
}
