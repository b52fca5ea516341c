// Keys pressed in quick succession, headless with key scripts: each is answered, none is lost on
// the way in. Before, the original wait looked at the keyboard about once a second (its VIS
// search reads 101 tones of 11 ms in silence), and reception only at line ends; a key pressed
// meanwhile lay in the buffer until the one before it was read, and the flush that goes with
// that read took it away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"

namespace {
struct Case {
    const char* what;
    const char* profile;
    bool recording;  // the Scottie S1 recording (a picture from 0.9 s on), else silence
    const char* keys;
    const char* status_line;  // what row 25 shows at the end; "" when the station quit
};

std::string LastRow(const std::string& screen) {
    std::string s = screen;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
}
}  // namespace

TEST(StationKeys, QuickKeysAreAllAnswered) {
    const Case cases[] = {
        {"ESC, RET 0.3 s later, waiting (original)", "original", false,
         "0.05s:SPACE 1s:ESC 1.3s:RET", ""},
        {"ESC, RET 0.3 s later, waiting", "standard", false, "0.05s:SPACE 1s:ESC 1.3s:RET", ""},
        {"three f-1 0.3 s apart, waiting (original)", "original", false,
         "0.05s:SPACE 1s:F1 1.3s:F1 1.6s:F1", "R36"},
        {"four f-1 0.2 s apart, waiting (original)", "original", false,
         "0.05s:SPACE 1s:F1 1.2s:F1 1.4s:F1 1.6s:F1", "R72"},
        // Scottie S1 lines take 428 ms: both keys fall within one line.
        {"ESC, RET 0.3 s later, receiving", "standard", true, "0.05s:SPACE 10.2s:ESC 10.5s:RET",
         ""},
        {"ESC, RET 0.3 s later, receiving, other phase", "standard", true,
         "0.05s:SPACE 10.3s:ESC 10.6s:RET", ""},
    };
    std::string dir = TempDir();
    std::string silence = dir + "/silence.wav";
    WriteTones(silence, 11025, {{0, 6.0}});
    std::string signals = SignalsDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.recording && signals.empty()) continue;
        std::string input = c.recording ? signals + "/coffee_scottie1_pysstv_11025.flac" : silence;
        std::string log = dir + "/output.txt";
        int status = RunTevanoIn(dir,
                                 {"--headless", "--profile", c.profile, "--audio-in", input,
                                  "--keys", c.keys, "--text-dump", dir + "/screen.txt"},
                                 {}, log);
        ASSERT_EQ(status, 0) << ReadFile(log);
        std::string screen = ReadFile(dir + "/screen.txt");
        if (*c.status_line == 0)
            EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
        else
            EXPECT_NE(LastRow(screen).find(c.status_line), std::string::npos) << screen;
    }
}
