// Push-to-talk: keyed before the first tone and released after the tail, released on every way
// out (abort key, every signal that ends the process), a line that cannot be opened stops
// everything up front, and a line or an audio output that fails during the sending ends it at
// once with the transmitter released.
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
#include "support/files.h"
#include "support/rigctld.h"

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

// A line that stops answering at a virtual time, and may then refuse the release too, or that
// cannot key at all.
class FailingLine : public PttLine {
  public:
    FailingLine(double gone_at, bool releases, bool keys = true)
        : gone_at_(gone_at), releases_(releases), keys_(keys) {}
    bool Set(bool keyed, std::string& error) override {
        if (keyed ? keys_ : releases_ || !Gone()) return true;
        error = "the line is gone";
        return false;
    }
    bool Check(std::string& error) override {
        if (!Gone()) return true;
        error = "no answer";
        return false;
    }

  private:
    bool Gone() const { return MachineTimeSeconds() >= gone_at_; }
    double gone_at_;
    bool releases_, keys_;
};

// A playback device that stops taking samples after `limit` of them.
class FailingDevice : public AudioSink {
  public:
    explicit FailingDevice(uint64_t limit) : limit_(limit) {}
    bool Write(const float*, long n) override {
        taken_ += static_cast<uint64_t>(n);
        return taken_ <= limit_;
    }
    int RateHz() const override { return 48000; }
    bool IsDevice() const override { return true; }
    std::string LastError() const override { return "the playback device has disappeared"; }

  private:
    uint64_t limit_, taken_ = 0;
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

struct Sent {
    int16_t result;
    double seconds;  // virtual time the transmission took
    uint64_t samples;
    std::string fault;  // what the machine reported, "" for none
    bool may_be_keyed;
};

// Sends a Robot 36 picture. `line` and `sink` replace what the options open.
Sent SendRobot36(const MachineOptions& base, std::unique_ptr<PttLine> line,
                 std::unique_ptr<AudioSink> sink = nullptr) {
    MachineOptions o = base;
    o.audio_out = TempDir() + "/tx.wav";
    std::string error;
    EXPECT_TRUE(MachineStart(o, error)) << error;
    if (line) PttUseLine(std::move(line));
    if (sink) ToneOutputUseSink(std::move(sink));
    events.clear();
    PttSetObserver(Observe);
    ChooseClockProfile();
    ResetSerialController();
    ResetPalette();
    ClearPlane();
    SelectMode(Robot36);
    NewLineLatch = 1;
    Sent sent{};
    double start = MachineTimeSeconds();
    sent.result = TransmitPicture();
    sent.seconds = MachineTimeSeconds() - start;
    sent.samples = ToneOutputSamplesWritten();
    MachineTransmitFault(&sent.fault);
    sent.may_be_keyed = MachineTransmitterMayBeKeyed();
    MachineStop();
    PttSetObserver(nullptr);
    return sent;
}
}  // namespace

TEST(Ptt, KeyedBeforeTheFirstToneReleasedAfterTheTail) {
    for (bool abort : {false, true}) {
        MachineOptions o;
        if (abort) o.keys = {{5.0, key::Esc, false}};
        Sent sent = SendRobot36(o, std::make_unique<FakeLine>());
        EXPECT_EQ(sent.result, abort ? -1 : 0);
        EXPECT_EQ(sent.fault, "");
        ASSERT_EQ(events.size(), 2u) << abort;
        EXPECT_TRUE(events[0].keyed);
        EXPECT_FALSE(events[0].tone_active);
        EXPECT_EQ(events[0].samples, 0u);
        EXPECT_FALSE(events[1].keyed);
        // Released at the instant the tail ends, before the counter leaves square-wave mode.
        EXPECT_TRUE(events[1].tone_active);
        EXPECT_GT(events[1].samples, 48000u * (abort ? 5 : 37));
        EXPECT_LE(sent.samples - events[1].samples, 48000u / 1900 / 2 + 1);
    }
}

// hamlib's dummy rig reports the state it was set to: keyed during the transmission only.
TEST(Ptt, HamlibDummyRig) {
    MachineOptions o;
    o.ptt = "hamlib:1";
    EXPECT_EQ(SendRobot36(o, nullptr).result, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].keyed && events[0].reported);
    EXPECT_EQ(events[0].samples, 0u);
    EXPECT_FALSE(events[1].keyed || events[1].reported);
    EXPECT_FALSE(PttKeyed());
}

// A failure while sending: the tone stops at once, the line is released then (or said to be
// perhaps still keyed), and the transmission ends within a line instead of running its 36 s.
TEST(Ptt, FaultsEndTheTransmissionAtOnce) {
    struct Case {
        const char* what;
        double gone_at;  // virtual seconds; the line is asked once a second
        bool releases, keys;
        bool device_fails;  // a playback device that takes 2.5 s of samples, then no more
        double fault_at;    // when the machine can notice
        const char* says;
        bool may_be_keyed;
    } cases[] = {
        {"line stops answering", 2.5, true, true, false, 3.0, "push-to-talk lost: no answer",
         false},
        {"release refused too", 2.5, false, true, false, 3.0, "releasing failed too", true},
        {"keying refused", 0, true, false, false, 0.0, "push-to-talk: the line is gone", false},
        {"playback device gone", 1e9, true, true, true, 2.5, "the playback device has disappeared",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<AudioSink> device;
        if (c.device_fails) device = std::make_unique<FailingDevice>(48000 * 5 / 2);
        Sent sent = SendRobot36(MachineOptions{},
                                std::make_unique<FailingLine>(c.gone_at, c.releases, c.keys),
                                std::move(device));
        EXPECT_EQ(sent.result, -2);
        EXPECT_NE(sent.fault.find(c.says), std::string::npos) << sent.fault;
        EXPECT_EQ(sent.may_be_keyed, c.may_be_keyed);
        EXPECT_LT(sent.seconds, c.fault_at + 0.2);
        // The recording stops where the fault was noticed (a device plays silence on).
        if (!c.device_fails) {
            EXPECT_LE(sent.samples, static_cast<uint64_t>((c.fault_at + 0.01) * 48000));
        }
        if (c.keys && c.releases) {
            ASSERT_EQ(events.size(), 2u);
            EXPECT_FALSE(events[1].keyed);
            EXPECT_NEAR(events[1].samples / 48000.0, c.fault_at, 0.03);
        }
    }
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

// `tevano send` of a small picture in real time, as a child with the signal actions a fresh
// process has, its standard error in `dir`/stderr.txt and `env` added to its environment.
pid_t StartSend(const std::string& dir, const std::string& ptt,
                const std::vector<std::string>& env = {}) {
    std::string picture = dir + "/p.bmp", out = dir + "/out.wav", err = dir + "/stderr.txt";
    WritePicture(picture);
    std::vector<std::string> args = {TEVANO_BINARY, "send",     picture,   "--mode", "r36",
                                     "-o",          out,        "--call",  "JA1ABC", "--ptt",
                                     ptt,           "--pacing", "realtime"};
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    // Everything the child needs is made before the fork: only async-signal-safe calls after it.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& v : vars) envp.push_back(v.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_WRONLY);
        int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(log, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The child's exit status, 1000 + N when signal N killed it, or -1 when it still runs after
// `seconds` (it is killed then). `took`: how long it ran on.
int AwaitExit(pid_t pid, double seconds, double* took = nullptr) {
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (elapsed() > seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (took) *took = elapsed();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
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
        std::string log = dir + "/lines.log";
        pid_t pid = StartSend(dir, std::string(c.kind) + ":" + pty.slave,
                              {"LD_PRELOAD=" TEVANO_TIOCM_SHIM, "TIOCM_SHIM_LOG=" + log});
        ASSERT_GT(pid, 0);
        bool keyed = false;
        for (int i = 0; i < 500 && !keyed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const std::string& l : LogLines(log)) keyed = keyed || l == c.keyed;
        }
        EXPECT_TRUE(keyed) << c.kind;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.sig);
        EXPECT_EQ(AwaitExit(pid, 10), 128 + c.sig) << c.kind;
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

// Every catchable signal whose default action ends the process, sent while a rig is keyed: the
// rig is released (as rigctl sees it from outside), the command says so and ends with 128 + N.
TEST(Ptt, EverySignalThatEndsTheProcessReleasesTheRig) {
    if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld and rigctl not found (libhamlib-utils)";
    Rigctld rig;
    ASSERT_TRUE(rig.Ok());
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGABRT, SIGPIPE,   SIGALRM, SIGTERM,
                           SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGRTMIN};
    for (int sig : signals) {
        SCOPED_TRACE(sigabbrev_np(sig) ? sigabbrev_np(sig) : "RT");
        ASSERT_EQ(rig.PttState(), 0);
        std::string dir = TempDir();
        // rigctld now and then refuses the connection that follows a killed client ("IO
        // error"): the send then ends at once with nothing sent, and is started again.
        pid_t pid = -1;
        for (int attempt = 0; attempt < 3 && pid < 0; ++attempt) {
            pid = StartSend(dir, "rigctld:" + rig.Address());
            ASSERT_GT(pid, 0);
            if (rig.WaitForPtt(1, 10)) break;
            EXPECT_EQ(AwaitExit(pid, 10), 2) << ReadFile(dir + "/stderr.txt");
            pid = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ASSERT_GT(pid, 0) << ReadFile(dir + "/stderr.txt");
        kill(pid, sig);
        EXPECT_EQ(AwaitExit(pid, 10), 128 + sig);
        EXPECT_EQ(rig.PttState(), 0);
        std::string err = ReadFile(dir + "/stderr.txt");
        EXPECT_NE(err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << err;
        EXPECT_NE(err.find("the transmitter was released"), std::string::npos) << err;
        if (rig.PttState() != 0) rig.Kill();  // do not leave the next case a keyed rig
        if (!rig.Ok()) break;
    }
}

// The line lost in the middle of a picture (rigctld gone, the serial adapter pulled out): the
// sending stops within a second or two and the command ends as failed, saying why.
TEST(Ptt, LosingTheLineMidSendEndsTheSendingAsFailed) {
    struct Case {
        const char* what;
        const char* says;
    } cases[] = {
        {"serial adapter unplugged", "the serial port does not answer"},
        {"rigctld gone", "the rig does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = TempDir();
        std::unique_ptr<Rigctld> rig;
        Pty pty;
        std::string unplugged = dir + "/unplugged", log = dir + "/lines.log";
        pid_t pid;
        if (c.what[0] == 'r') {
            if (!Rigctld::Installed())
                GTEST_SKIP()
                    << "rigctld and rigctl not found (libhamlib-utils); the serial case ran";
            rig = std::make_unique<Rigctld>();
            ASSERT_TRUE(rig->Ok());
            pid = StartSend(dir, "rigctld:" + rig->Address());
            ASSERT_TRUE(rig->WaitForPtt(1, 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rig->Kill();
        } else {
            pid = StartSend(dir, "rts:" + pty.slave,
                            {"LD_PRELOAD=" TEVANO_TIOCM_SHIM, "TIOCM_SHIM_LOG=" + log,
                             "TIOCM_SHIM_UNPLUGGED=" + unplugged});
            bool keyed = false;
            for (int i = 0; i < 500 && !keyed; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                for (const std::string& l : LogLines(log)) keyed = keyed || l == "rts=1 dtr=0";
            }
            ASSERT_TRUE(keyed);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream(unplugged) << "";
        }
        double took = 0;
        EXPECT_EQ(AwaitExit(pid, 10, &took), 3);
        EXPECT_LT(took, 2.5);  // the picture alone would take 36 s
        std::string err = ReadFile(dir + "/stderr.txt");
        EXPECT_NE(err.find("the transmission failed"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Neither can be released any more: the operator is told so.
        EXPECT_NE(err.find("THE TRANSMITTER MAY STILL BE KEYED"), std::string::npos) << err;
    }
}
