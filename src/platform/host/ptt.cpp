// Push-to-talk: none (VOX), the RTS or DTR line of a serial port, or a rig through hamlib. The
// transmitter follows the 8251's RTS; every way out of the program releases it: MachineStop
// (PttClose), every signal that would end the process (PttEmergencyRelease from the handlers of
// process_signals.cpp, then the orderly close), exit() without a stop (handler installed here),
// and for a serial port even a killed process (HUPCL drops the lines when the kernel closes the
// port). While keyed, the line is asked once a second whether it still answers; when it does not
// (rigctld gone, the adapter unplugged), that is an output fault: the machine mutes the tone and
// tries the release again, and the system ends the transmission.
#include "platform/host/ptt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/devices.h"
#include "platform/host/hamlib_library.h"
#include "platform/host/tone_writer.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/timer.h"

namespace {
class SerialLine : public PttLine {
  public:
    SerialLine(int fd, std::string device, bool use_dtr)
        : fd_(fd), device_(std::move(device)), bit_(use_dtr ? TIOCM_DTR : TIOCM_RTS) {}
    ~SerialLine() override {
        int both = TIOCM_RTS | TIOCM_DTR;
        ioctl(fd_, TIOCMBIC, &both);
        close(fd_);
    }
    bool Set(bool keyed, std::string& error) override {
        int bit = bit_;
        if (ioctl(fd_, keyed ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
        error = device_ + ": cannot " + (keyed ? "raise " : "drop ") + LineName() + " (" +
                std::strerror(errno) + ")";
        return false;
    }
    bool Query(bool& keyed) override {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) != 0) return false;
        keyed = bits & bit_;
        return true;
    }
    bool Check(std::string& error) override {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) == 0) return true;
        error = device_ + ": the serial port does not answer (" + std::strerror(errno) +
                "; unplugged?)";
        return false;
    }
    void EmergencyRelease() noexcept override {
        int both = TIOCM_RTS | TIOCM_DTR;
        ioctl(fd_, TIOCMBIC, &both);
    }

  private:
    const char* LineName() const { return bit_ == TIOCM_DTR ? "DTR" : "RTS"; }
    int fd_;
    std::string device_;
    int bit_;
};

class HamlibLine : public PttLine {
  public:
    HamlibLine(RIG* rig, std::string name, int emergency_fd)
        : rig_(rig), name_(std::move(name)), emergency_fd_(emergency_fd) {}
    ~HamlibLine() override {
        Hamlib().rig_close(rig_);
        Hamlib().rig_cleanup(rig_);
        if (emergency_fd_ >= 0) close(emergency_fd_);
    }
    bool Set(bool keyed, std::string& error) override {
        int r = RIG_OK;
        // A lost release is the one failure that must not stand: try again.
        for (int attempt = 0; attempt < (keyed ? 1 : 3); ++attempt) {
            r = Hamlib().rig_set_ptt(rig_, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
            if (r == RIG_OK) return true;
        }
        error = name_ + ": cannot " + (keyed ? "key" : "release") + " the transmitter (" +
                HamlibError(r) + ")";
        return false;
    }
    bool Query(bool& keyed) override {
        ptt_t ptt = RIG_PTT_OFF;
        if (Hamlib().rig_get_ptt(rig_, RIG_VFO_CURR, &ptt) != RIG_OK) return false;
        keyed = ptt != RIG_PTT_OFF;
        return true;
    }
    bool Check(std::string& error) override {
        ptt_t ptt = RIG_PTT_OFF;
        int r = Hamlib().rig_get_ptt(rig_, RIG_VFO_CURR, &ptt);
        // A rig that cannot report its PTT state is no fault; one that does not answer is.
        if (r == RIG_OK || r == -RIG_ENAVAIL || r == -RIG_ENIMPL) return true;
        error = name_ + ": the rig does not answer (" + HamlibError(r) + ")";
        return false;
    }
    // hamlib itself is not safe in a signal handler. A rigctld listens to more than one client,
    // so a connection of our own, opened beforehand, can still carry the release. MSG_NOSIGNAL:
    // a rigctld that has gone must not raise SIGPIPE here.
    void EmergencyRelease() noexcept override {
        if (emergency_fd_ < 0) return;
        static const char command[] = "T 0\n";
        ssize_t ignored = send(emergency_fd_, command, sizeof command - 1, MSG_NOSIGNAL);
        (void)ignored;
    }
    static std::string HamlibError(int r) {
        // rigerror() returns accumulated debug text in this hamlib; the code alone is clearer.
        const char* text = Hamlib().rigerror2(r < 0 ? -r : r);
        std::string s = "hamlib error " + std::to_string(r);
        if (text && *text) {
            std::string t = text;
            while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
            s += ": " + t;
        }
        return s;
    }

  private:
    RIG* rig_;
    std::string name_;
    int emergency_fd_;
};

// A plain TCP connection to HOST:PORT, or -1.
int ConnectTcp(const std::string& address) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) return -1;
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

std::unique_ptr<PttLine> OpenRig(int model, const std::string& path, const std::string& name,
                                 int emergency_fd, std::string& error) {
    if (!LoadHamlib(error)) {
        if (emergency_fd >= 0) close(emergency_fd);
        error = name + ": " + error;
        return nullptr;
    }
    Hamlib().rig_set_debug(RIG_DEBUG_NONE);
    RIG* rig = Hamlib().rig_init(static_cast<rig_model_t>(model));
    if (!rig) {
        if (emergency_fd >= 0) close(emergency_fd);
        error = name + ": hamlib knows no rig model " + std::to_string(model) +
                " (rigctl -l lists them)";
        return nullptr;
    }
    if (!path.empty())
        Hamlib().rig_set_conf(rig, Hamlib().rig_token_lookup(rig, "rig_pathname"), path.c_str());
    // A rig whose capabilities name no PTT method (hamlib's dummy rig, for one) is keyed by CAT.
    if (rig->caps->ptt_type == RIG_PTT_NONE)
        Hamlib().rig_set_conf(rig, Hamlib().rig_token_lookup(rig, "ptt_type"), "RIG");
    int r = Hamlib().rig_open(rig);
    if (r != RIG_OK) {
        Hamlib().rig_cleanup(rig);
        if (emergency_fd >= 0) close(emergency_fd);
        error = name + ": cannot open the rig (" + HamlibLine::HamlibError(r) + ")";
        return nullptr;
    }
    auto line = std::make_unique<HamlibLine>(rig, name, emergency_fd);
    std::string why;
    if (!line->Set(false, why)) {
        error = why + "; it cannot key the transmitter";
        return nullptr;
    }
    return line;
}

// The line is asked this often while keyed: soon enough to stop within a line or two, rarely
// enough that a slow CAT link does not hold up the audio.
constexpr double PollSeconds = 1.0;

struct State {
    std::unique_ptr<PttLine> line;
    bool keyed = false;       // what RTS asks for
    bool line_keyed = false;  // what the line was last set to
    bool unsure = false;      // a release failed: the transmitter may still be keyed
    int64_t next_poll_sub = 0;
    PttObserver observer = nullptr;
} ptt;

// The line as the signal handlers see it.
std::atomic<PttLine*> live_line{nullptr};
std::atomic<bool> exit_handler_installed{false};

void ReleaseAtExit() {
    PttClose();
}

void Install(std::unique_ptr<PttLine> line) {
    live_line.store(nullptr);
    ptt.line = std::move(line);
    ptt.keyed = ptt.line_keyed = ptt.unsure = false;
    live_line.store(ptt.line.get());
    if (ptt.line && !exit_handler_installed.exchange(true)) std::atexit(ReleaseAtExit);
}

int64_t SubAfterSeconds(double seconds) {
    return MachineNowSub() +
           static_cast<int64_t>(seconds * TimerInputClockHz() * static_cast<double>(SubPerCount));
}

// Sets the line; false with the reason.
bool SetLine(bool keyed, std::string& error) {
    if (!ptt.line->Set(keyed, error)) {
        // Whatever the line did, it may have keyed the transmitter.
        ptt.unsure = true;
        return false;
    }
    ptt.line_keyed = keyed;
    if (!keyed) ptt.unsure = false;
    if (ptt.observer) {
        bool reported = keyed;
        ptt.line->Query(reported);
        ptt.observer(keyed, reported);
    }
    return true;
}
}  // namespace

std::unique_ptr<PttLine> OpenSerialPtt(const std::string& device, bool use_dtr,
                                       std::string& error) {
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = device + ": cannot open the serial port (" + std::strerror(errno) + ")";
        return nullptr;
    }
    // Linux raised RTS and DTR on open: drop them before anything else.
    int both = TIOCM_RTS | TIOCM_DTR;
    if (ioctl(fd, TIOCMBIC, &both) != 0) {
        int e = errno;
        close(fd);
        error =
            device + (e == ENOTTY || e == EINVAL
                          ? std::string(": has no RTS/DTR lines (not a serial port)")
                          : ": cannot drop RTS and DTR (" + std::string(std::strerror(e)) + ")");
        return nullptr;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // No hardware flow control (it would drive RTS itself); hang up on close, so that the
        // lines drop however the program ends; no wait for carrier.
        t.c_cflag &= ~CRTSCTS;
        t.c_cflag |= HUPCL | CLOCAL;
        tcsetattr(fd, TCSANOW, &t);
        ioctl(fd, TIOCMBIC, &both);
    }
    return std::make_unique<SerialLine>(fd, device, use_dtr);
}

std::unique_ptr<PttLine> OpenHamlibPtt(int model, const std::string& port, std::string& error) {
    return OpenRig(model, port, "hamlib rig " + std::to_string(model), -1, error);
}

std::unique_ptr<PttLine> OpenRigctldPtt(const std::string& address, std::string& error) {
    std::string a = address.find(':') == std::string::npos ? address + ":4532" : address;
    return OpenRig(RIG_MODEL_NETRIGCTL, a, "rigctld " + a, ConnectTcp(a), error);
}

bool PttOpen(const std::string& spec, std::string& error) {
    PttClose();
    if (spec.empty() || spec == "none" || spec == "vox") return true;
    size_t colon = spec.find(':');
    std::string kind = spec.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);
    std::unique_ptr<PttLine> line;
    if ((kind == "rts" || kind == "dtr") && !rest.empty()) {
        line = OpenSerialPtt(rest, kind == "dtr", error);
    } else if (kind == "hamlib" && !rest.empty()) {
        size_t c2 = rest.find(':');
        std::string model = rest.substr(0, c2);
        char* end = nullptr;
        long m = std::strtol(model.c_str(), &end, 10);
        if (model.empty() || *end || m <= 0) {
            error = "--ptt " + spec + ": the rig model is a number (rigctl -l lists them)";
            return false;
        }
        line = OpenHamlibPtt(static_cast<int>(m),
                             c2 == std::string::npos ? "" : rest.substr(c2 + 1), error);
    } else if (kind == "rigctld") {
        line = OpenRigctldPtt(rest.empty() ? "127.0.0.1" : rest, error);
    } else {
        error = "--ptt " + spec +
                ": use none, rts:/dev/ttyUSB0, dtr:/dev/ttyUSB0, hamlib:MODEL:PORT or "
                "rigctld:HOST:PORT";
        return false;
    }
    if (!line) {
        error = "push-to-talk: " + error + "; nothing was sent";
        return false;
    }
    Install(std::move(line));
    return true;
}

void PttSet(bool keyed) {
    if (keyed == ptt.keyed && !(!keyed && ptt.unsure)) return;
    ptt.keyed = keyed;
    if (keyed) MachineTransmitStart();
    if (!ptt.line) return;
    // A release after a fault already went out; a failed one is tried again.
    if (!keyed && !ptt.line_keyed && !ptt.unsure) return;
    // A device may still hold the end of the tone: let it play out before the release.
    if (!keyed) ToneOutputDrain();
    std::string error;
    if (SetLine(keyed, error)) {
        ptt.next_poll_sub = SubAfterSeconds(PollSeconds);
        return;
    }
    // Sending into a transmitter that is not keyed helps nobody; one that cannot be released is
    // the operator's to see. Either way the machine reports it and the system ends the sending.
    MachineOutputFault("push-to-talk: " + error);
}

void PttPoll() {
    if (!ptt.line || !ptt.line_keyed || MachineNowSub() < ptt.next_poll_sub) return;
    ptt.next_poll_sub = SubAfterSeconds(PollSeconds);
    std::string error;
    if (!ptt.line->Check(error)) MachineOutputFault("push-to-talk lost: " + error);
}

bool PttAbandon(std::string& error) {
    if (!ptt.line || (!ptt.line_keyed && !ptt.unsure)) return true;
    return SetLine(false, error);
}

bool PttMayBeKeyed() {
    return ptt.unsure;
}

void PttClose() {
    bool unsure = false;
    if (ptt.line && (ptt.line_keyed || ptt.unsure)) {
        std::string error;
        unsure = !SetLine(false, error);
        // Told already when the fault was reported; a last word on the terminal otherwise.
        if (unsure && !MachineTransmitFault(nullptr))
            TerminalErr("tevano: push-to-talk: " + error +
                        "; THE TRANSMITTER MAY STILL BE KEYED\n");
    }
    live_line.store(nullptr);
    ptt.line.reset();
    ptt.keyed = ptt.line_keyed = false;
    // Kept for what the commands say after the stop.
    ptt.unsure = unsure;
}

void PttEmergencyRelease() {
    PttLine* line = live_line.load();
    if (line) line->EmergencyRelease();
}

void PttUseLine(std::unique_ptr<PttLine> line) {
    Install(std::move(line));
}
void PttSetObserver(PttObserver observer) {
    ptt.observer = observer;
}
bool PttKeyed() {
    return ptt.keyed;
}
