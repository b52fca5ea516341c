// The mode list of the standard station (f･2), headless with key scripts: RET takes the mode
// under the cursor as the mode keys would, ESC leaves the mode as it was, the window scrolls down
// to the last mode, and the original station has no such key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"
#include "support/text_dump.h"

namespace {
std::string Repeat(const std::string& key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + key;
    return s;
}

struct Case {
    const char* what;
    const char* profile;
    std::string keys;        // after the help screen, from 1 s on
    std::string mode_field;  // the mode field at the end, or "" while the window is open
    std::string on_screen;   // text that must be on the screen at the end
};
}  // namespace

TEST(ModeList, ChoosesKeepsAndScrolls) {
    const std::string last = ModeTable[ModeAfter(Robot36, -1)].ShortName;
    const Case cases[] = {
        // From Robot 72 two down: Robot 24, as f･1 twice would give.
        {"RET", "standard", "F2 DOWN DOWN RET", " R24 ", ""},
        {"ESC", "standard", "F2 DOWN DOWN ESC", " R72 ", ""},
        {"RET on the last mode", "standard", "F2" + Repeat("DOWN", ModeCount + 3) + " RET",
         " " + last + " ", ""},
        // Left open on the last mode: the window has scrolled to show it on its bottom row.
        {"scrolled to the last mode", "standard", "F2" + Repeat("DOWN", ModeCount + 3), "",
         ModeTable[ModeAfter(Robot36, -1)].Name},
        {"original", "original", "F2 DOWN RET", " R72 ", ""},
    };
    std::string dir = TempDir();
    WriteTones(dir + "/silence.wav", 11025, {{0, 30.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string keys = "0.05s:SPACE 1s:" + c.keys;
        int status =
            RunTevanoIn(dir,
                        {"--headless", "--profile", c.profile, "--audio-in", "silence.wav",
                         "--keys", keys, "--text-dump", "screen.txt", "--screenshot",
                         std::string("shot_") + (c.what[0] == 's' ? "list" : "end") + ".png"},
                        {}, dir + "/output.txt");
        ASSERT_EQ(status, 0) << ReadFile(dir + "/output.txt");
        std::string screen = ReadFile(dir + "/screen.txt");
        bool window = screen.find("モードの選択") != std::string::npos;
        if (c.mode_field.empty()) {
            EXPECT_TRUE(window) << screen;
            // The bottom row of the window, with the cursor on it.
            EXPECT_NE(DumpRow(screen, 4 + 12).find(c.on_screen), std::string::npos) << screen;
        } else {
            EXPECT_FALSE(window) << screen;
            EXPECT_NE(DumpRow(screen, 25).find(c.mode_field), std::string::npos) << screen;
        }
    }
}
