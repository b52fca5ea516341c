// Push-to-talk: keyed before the first tone and released after the tail, released on every way
// out (abort key, SIGINT, SIGTERM), and a line that cannot be opened stops everything up front.
#include "platform/host/ptt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/clock_profile.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/devices.h"
#include "platform/host/tone_writer.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/transmit.h"
#include "support/audio.h"

namespace {
struct Event {
    bool keyed;
    bool reported;
    bool tone_active;
    uint64_t samples;
};
std::vector<Event> events;

void Observe(bool keyed, bool reported) {
    events.push_back({keyed, reported, PitToneActive(), ToneOutputSamplesWritten()});
}

class FakeLine : public PttLine {
  public:
    bool Set(bool, std::string&) override { return true; }
};

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
};

// Sends a Robot 36 picture; returns TransmitPicture's result and the samples written.
int16_t SendRobot36(const MachineOptions& base, bool fake_line, uint64_t* samples) {
    MachineOptions o = base;
    o.audio_out = TempDir() + "/tx.wav";
    std::string error;
    EXPECT_TRUE(MachineStart(o, error)) << error;
    if (fake_line) PttUseLine(std::make_unique<FakeLine>());
    events.clear();
    PttSetObserver(Observe);
    ChooseClockProfile();
    ResetSerialController();
    ResetPalette();
    ClearPlane();
    SelectMode(Robot36);
    NewLineLatch = 1;
    int16_t result = TransmitPicture();
    *samples = ToneOutputSamplesWritten();
    MachineStop();
    PttSetObserver(nullptr);
    return result;
}
}  // namespace

TEST(Ptt, KeyedBeforeTheFirstToneReleasedAfterTheTail) {
    for (bool abort : {false, true}) {
        MachineOptions o;
        if (abort) o.keys = {{5.0, key::Esc, false}};
        uint64_t samples = 0;
        EXPECT_EQ(SendRobot36(o, true, &samples), abort ? -1 : 0);
        ASSERT_EQ(events.size(), 2u) << abort;
        EXPECT_TRUE(events[0].keyed);
        EXPECT_FALSE(events[0].tone_active);
        EXPECT_EQ(events[0].samples, 0u);
        EXPECT_FALSE(events[1].keyed);
        // Released at the instant the tail ends, before the counter leaves square-wave mode.
        EXPECT_TRUE(events[1].tone_active);
        EXPECT_GT(events[1].samples, 48000u * (abort ? 5 : 37));
        EXPECT_LE(samples - events[1].samples, 48000u / 1900 / 2 + 1);
    }
}

// hamlib's dummy rig reports the state it was set to: keyed during the transmission only.
TEST(Ptt, HamlibDummyRig) {
    MachineOptions o;
    o.ptt = "hamlib:1";
    uint64_t samples = 0;
    EXPECT_EQ(SendRobot36(o, false, &samples), 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].keyed && events[0].reported);
    EXPECT_EQ(events[0].samples, 0u);
    EXPECT_FALSE(events[1].keyed || events[1].reported);
    EXPECT_FALSE(PttKeyed());
}

TEST(Ptt, LinesThatCannotBeOpened) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    struct Case {
        std::string spec;
        std::string says;
    };
    const Case cases[] = {
        {"rts:" + pty.slave, "no RTS/DTR lines"},
        {"dtr:" + pty.slave, "no RTS/DTR lines"},
        {"rts:/nonexistent/ttyUSB9", "cannot open the serial port"},
        {"rts:", "use none, rts:"},
        {"bogus:x", "use none, rts:"},
        {"hamlib:abc:/dev/null", "rig model is a number"},
        {"hamlib:999999", "no rig model 999999"},
        {"rigctld:127.0.0.1:1", "cannot open the rig"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PttOpen(c.spec, error)) << c.spec;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.spec << ": " << error;
        EXPECT_FALSE(PttKeyed());
    }
    MachineOptions o;
    o.ptt = "rts:" + pty.slave;
    std::string error;
    EXPECT_FALSE(MachineStart(o, error));
    EXPECT_NE(error.find("nothing was sent"), std::string::npos) << error;
}

namespace {
void WritePicture(const std::string& path) {
    // 8 x 8 24-bit BMP, grey.
    unsigned char h[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, 54 + 8 * 24);
    put32(10, 54);
    put32(14, 40);
    put32(18, 8);
    put32(22, 8);
    h[26] = 1;
    h[28] = 24;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<char*>(h), 54);
    std::string pixels(8 * 24, static_cast<char>(0x80));
    f.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

std::vector<std::string> LogLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

// The command run as a child on a pseudo-terminal whose modem lines the shim provides: the port
// is quiet from the start, the chosen line keys the transmitter, and a signal in the middle of
// the picture releases it.
TEST(Ptt, SignalReleasesTheLine) {
    struct Case {
        int sig;
        const char* kind;
        const char* keyed;
    };
    for (Case c : {Case{SIGINT, "rts", "rts=1 dtr=0"}, Case{SIGTERM, "dtr", "rts=0 dtr=1"}}) {
        Pty pty;
        ASSERT_FALSE(pty.slave.empty());
        std::string dir = TempDir();
        std::string log = dir + "/lines.log", picture = dir + "/p.bmp";
        WritePicture(picture);
        std::string ptt = std::string(c.kind) + ":" + pty.slave;
        std::string out = dir + "/out.wav";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("LD_PRELOAD", TEVANO_TIOCM_SHIM, 1);
            setenv("TIOCM_SHIM_LOG", log.c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(TEVANO_BINARY, TEVANO_BINARY, "send", picture.c_str(), "--mode", "r36", "-o",
                  out.c_str(), "--ptt", ptt.c_str(), "--pacing", "realtime",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        bool keyed = false;
        for (int i = 0; i < 500 && !keyed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const std::string& l : LogLines(log)) keyed = keyed || l == c.keyed;
        }
        EXPECT_TRUE(keyed) << c.kind;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.kind;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
        // Quiet from the opening on, keyed once, quiet again to the end.
        std::vector<std::string> lines = LogLines(log);
        size_t k = 0;
        while (k < lines.size() && lines[k] == "rts=0 dtr=0") ++k;
        ASSERT_GE(k, 1u) << c.kind;
        ASSERT_LT(k + 1, lines.size()) << c.kind;
        EXPECT_EQ(lines[k], c.keyed);
        for (size_t i = k + 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "rts=0 dtr=0") << i;
    }
}
