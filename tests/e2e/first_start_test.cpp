// A first start: the example settings file as shipped, international call signs, and what F9 and
// F10 say without a call sign; send's call sign rule.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/receiver_state.h"
#include "display/plane.h"
#include "files/settings.h"
#include "platform/machine.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"
#include "support/workdir.h"

namespace {
const std::string Example = TEVANO_SOURCE_DIR "/examples/stv_conf.dat";
// The single quotes are part of the string, so the shell takes the path as one word even with a
// space in it, and a call sign can be appended after the closing quote as an argument.
const std::string MakeConf = "'" TEVANO_SOURCE_DIR "/examples/make-stv-conf'";

struct StationRun {
    int status;
    std::string output;  // stdout and stderr
    std::string row23;   // text row 23 at the end
};

// Runs the station in `dir` with the caller's options placed after the common ones, then takes one
// row from the text dump. A run that ended before writing a dump gives an empty `row23`, so
// callers check `status` and `output` first.
StationRun Station(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--text-dump", dir + "/screen.txt"});
    int status = RunTevanoIn(dir, std::move(args), {}, dir + "/log.txt");
    std::istringstream screen(Exists(dir + "/screen.txt") ? ReadFile(dir + "/screen.txt") : "");
    std::string row;
    // The empty body is intended: each pass overwrites `row`, and after 23 reads it holds text row
    // 23, counted from 1.
    for (int r = 0; r < 23 && std::getline(screen, row); ++r) {
    }
    return {status, ReadFile(dir + "/log.txt"), row};
}
}  // namespace

// The shipped file is what its script makes, 23 CR LF lines, and the station reads it: NOCALL,
// the default levels.
TEST(FirstStart, ExampleSettingsFileIsReadAsShipped) {
    std::string file = ReadFile(Example), made;
    ASSERT_EQ(RunShell(MakeConf, made), 0);
    EXPECT_EQ(file, made);
    size_t lines = 0;
    // Stepping `at` past each newline makes the next search start on the following line. The count
    // is of newlines: three lines of heading, call sign and separator, then 20 colour levels, make
    // 23.
    for (size_t at = 0; (at = file.find('\n', at)) != std::string::npos; ++at, ++lines)
        EXPECT_EQ(file[at - 1], '\r') << "line " << lines + 1;
    EXPECT_EQ(lines, 23u);
    // Text after the last newline would not show in the count, so the file's end is checked
    // separately.
    EXPECT_EQ(file.back(), '\n');

    std::string dir = TempDir();
    // `ReadStationSettings` is given no path, and the file is written below under its bare name,
    // so both need the temporary directory as the working directory.
    WorkingDirectory cwd(dir);
    MachineOptions o;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    ResetStationSettings();
    // A wrong level on purpose: the 108 expected below can then only come from reading the file,
    // not from defaults already in place.
    RedLevels[3] = 1;
    WriteFile("stv_conf.dat", file);
    EXPECT_EQ(ReadStationSettings(), 0);
    EXPECT_EQ(ReceiverState.NoCallSign, 1);
    EXPECT_EQ(RedLevels[3], 108);
    EXPECT_EQ(GreenLevels[7], 252);
    EXPECT_EQ(BlueLevels[2], 170);

    made.clear();
    ASSERT_EQ(RunShell(MakeConf + " VK2XYZ", made), 0);
    WriteFile("stv_conf.dat", made);
    ResetStationSettings();
    EXPECT_EQ(ReadStationSettings(), 0);
    EXPECT_EQ(ReceiverState.NoCallSign, 0);
    EXPECT_STREQ(StationCallSign, "VK2XYZ");
    MachineStop();
}

TEST(FirstStart, SendingKeysWithoutACallSignSayWhatIsMissing) {
    struct Case {
        const char* what;
        bool example;  // the example file (NOCALL) in place, or no file at all
        std::vector<std::string> extra;
        const char* row23;
        const char* terminal;
    } cases[] = {
        {"no file, F10",
         false,
         {},
         "コールサイン未設定  stv_conf.datの2行目に設定してください",
         "there is no stv_conf.dat"},
        {"the example, F9", true, {}, "コールサイン未設定", "line 2 of stv_conf.dat says NOCALL"},
        {"original: nothing", false, {"--profile", "original"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = TempDir();
        if (c.example) WriteFile(dir + "/stv_conf.dat", ReadFile(Example));
        std::vector<std::string> args = c.extra;
        // SPACE leaves the help screen first; the key under test follows at 1 s, when the station
        // is running.
        args.insert(args.end(),
                    {"--keys", std::string("0.05s:SPACE 1s:") + (c.example ? "F9" : "F10")});
        StationRun r = Station(dir, args);
        ASSERT_EQ(r.status, 0) << r.output;
        if (*c.row23) {
            EXPECT_NE(r.row23.find(c.row23), std::string::npos) << r.row23;
            // The script has no key left to answer this prompt, so the run ends with the message
            // still on the row.
            EXPECT_NE(r.row23.find("HIT ANY KEY"), std::string::npos) << r.row23;
            EXPECT_NE(r.output.find(c.terminal), std::string::npos) << r.output;
        } else {
            // Holds for an empty row as well as one of spaces only.
            EXPECT_EQ(r.row23.find_first_not_of(' '), std::string::npos) << r.row23;
            EXPECT_EQ(r.output.find("call sign"), std::string::npos) << r.output;
        }
    }
}

TEST(FirstStart, InternationalCallSignSendsUnlessOriginal) {
    std::string dir = TempDir(), file;
    ASSERT_EQ(RunShell(MakeConf + " W1AW", file), 0);
    WriteFile(dir + "/stv_conf.dat", file);
    // F10 reaches the question whether to send.
    StationRun r = Station(dir, {"--keys", "0.05s:SPACE 1s:F10"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The script stops at the question without a RET, so nothing is sent.
    EXPECT_NE(r.row23.find("で送信しますがよろしいですか"), std::string::npos) << r.row23;
    // The original station takes Japanese call signs only, and says so on its screen.
    r = Station(dir, {"--profile", "original", "--keys", "0.05s:SPACE"});
    EXPECT_EQ(r.status, 255) << r.output;
    // The run ends with status 255 at start-up, so the message is looked for in the captured
    // output instead of row 23.
    EXPECT_NE(r.output.find("貴局のコールサインを半角大文字で正確に設定してください"),
              std::string::npos)
        << r.output;
}

// What goes on the air carries the call sign; a recording may be labelled later.
TEST(FirstStart, SendWithoutACallSignWritesFilesOnly) {
    std::string dir = TempDir();
    std::string bmp = "BM";
    {
        // 8 x 8, 24 bits, grey.
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i));
        };
        // A row is 8 x 3 = 24 bytes, already a multiple of 4, so it needs no padding; the file
        // size comes to 54 + 192 = 246.
        put32(54 + 8 * 24), put32(0), put32(54), put32(40), put32(8), put32(8);
        // The explicit length keeps the zero bytes, at which a plain C string would end.
        bmp += std::string("\x01\x00\x18\x00", 4);
        for (int i = 0; i < 6; ++i) put32(0);
        bmp += std::string(8 * 24, '\x60');
    }
    WriteFile(dir + "/p.bmp", bmp);
    // The directory gets no settings file, so a call sign can come only from `--call`. W1AW/P has
    // exactly the 6 characters allowed; DL1ABC/P has 8 and is refused with status 2.
    struct Case {
        const char* args;
        int status;
        const char* says;
        bool written;
    } cases[] = {
        {"--ptt rts:/dev/null", 2, "no call sign: what goes on the air", false},
        {"", 0, "without the station label", true},
        {"--call W1AW/P", 0, "Robot 36", true},
        {"--call W1AW --profile original", 2, "--call 'W1AW': give a Japanese call sign", false},
        {"--call DL1ABC/P", 2, "at most 6 characters", false},
    };
    for (const Case& c : cases) {
        std::string out;
        // Without this, the recording of an accepted case would still be there when a refused one
        // is checked for having written nothing.
        unlink((dir + "/s.wav").c_str());
        int status = RunShell("cd '" + dir + "' && '" + TEVANO_BINARY +
                                  "' send p.bmp --mode r36 -o s.wav " + c.args + " 2>&1",
                              out);
        EXPECT_EQ(status, c.status) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(Exists(dir + "/s.wav"), c.written) << c.args;
    }
}
