// The machine's clock and event loop. Time passes only when the system code yields: the machine
// then runs to its next event (a sample-clock tick, a signal edge, a scripted key) and
// dispatches it, so every tick is seen and the same input always gives the same output.
#include "platform/machine.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "platform/devices.h"
#include "platform/serial.h"
#include "platform/timer.h"

namespace {
struct Machine {
    MachineOptions options;
    bool started = false;
    int64_t now_sub = 0;
    size_t next_key = 0;  // index of the next scripted key to arrive
    uint16_t key_at_input_end = 0;
    // Realtime pacing of a file: wall-clock origin.
    std::chrono::steady_clock::time_point wall_origin;
    std::chrono::steady_clock::time_point next_pump;
    uint32_t yields_since_pump = 0;
} m;

volatile std::sig_atomic_t pending_signal = 0;

void OnSignal(int sig) {
    pending_signal = sig;
    PttEmergencyRelease();
}

int64_t SecondsToSub(double s) {
    return static_cast<int64_t>(s * TimerInputClockHz() * static_cast<double>(SubPerCount));
}

int64_t NextKeySub() {
    if (m.next_key >= m.options.keys.size()) return Never;
    return SecondsToSub(m.options.keys[m.next_key].at_seconds);
}

void PumpWindow(bool force) {
    if (!WindowPresent()) return;
    if (!force && ++m.yields_since_pump < 256) return;
    m.yields_since_pump = 0;
    auto now = std::chrono::steady_clock::now();
    if (force || now >= m.next_pump) {
        WindowPump();
        m.next_pump = now + std::chrono::milliseconds(15);
    }
}

// Realtime pacing: never run ahead of the wall clock (scaled by --speed). Blocks, never spins.
void PaceTo(int64_t t_sub) {
    if (m.options.pacing != Pacing::Realtime) return;
    double seconds = static_cast<double>(t_sub) / SubPerCount / TimerInputClockHz() /
                     (m.options.speed > 0 ? m.options.speed : 1.0);
    auto due = m.wall_origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds));
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= due) break;
        auto step = std::min<std::chrono::steady_clock::duration>(due - now,
                                                                  std::chrono::milliseconds(10));
        std::this_thread::sleep_for(step);
        PumpWindow(true);
    }
}

void AdvanceTo(int64_t t_sub) {
    if (t_sub < m.now_sub) return;
    PaceTo(t_sub);
    m.now_sub = t_sub;
    ToneOutputAdvance(t_sub);
}

void CheckSignals() {
    if (pending_signal) {
        int sig = pending_signal;
        pending_signal = 0;
        throw MachineRunEnded{128 + sig};
    }
}

void DeliverKeysDue() {
    while (m.next_key < m.options.keys.size() && NextKeySub() <= m.now_sub) {
        const ScriptedKey& k = m.options.keys[m.next_key++];
        KeyboardSetShift(k.shift);
        KeyboardPush(k.code);
    }
    if (m.key_at_input_end && InputEnded(m.now_sub)) {
        KeyboardPush(m.key_at_input_end);
        m.key_at_input_end = 0;
    }
}
}  // namespace

int64_t MachineNowSub() { return m.now_sub; }
int64_t MachineTimeCounts() { return m.now_sub >> SubBits; }
double MachineTimeSeconds() {
    return static_cast<double>(m.now_sub) / SubPerCount / TimerInputClockHz();
}
const MachineOptions& MachineConfig() { return m.options; }
bool MachineInputEnded() { return InputEnded(m.now_sub); }
void MachineKeyAtInputEnd(uint16_t code) { m.key_at_input_end = code; }
uint64_t MachineInputSamplesLost() { return InputLost(); }

bool MachineStart(const MachineOptions& options, std::string& error) {
    m = Machine{};
    m.options = options;
    if (m.options.calendar_start == 0) m.options.calendar_start = std::time(nullptr);
    PitReset(options.input_clock_hz);
    PicReset();
    SerialReset();
    GraphicsReset();
    TextReset();
    KeyboardReset();
    if (!InputOpen(options.audio_in, options.raw_rate_hz, error)) return false;
    if (!ToneOutputOpen(options.audio_out, options.out_rate_hz, error)) {
        InputClose();
        return false;
    }
    if (!PttOpen(options.ptt, error)) {
        ToneOutputClose();
        InputClose();
        return false;
    }
    if (!options.headless && !WindowOpen(options.window_scale, error)) {
        PttClose();
        ToneOutputClose();
        InputClose();
        return false;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    m.wall_origin = std::chrono::steady_clock::now();
    m.started = true;
    DeliverKeysDue();
    return true;
}

void MachineStop() {
    if (!m.started) return;
    m.started = false;
    PttClose();
    ToneOutputAdvance(m.now_sub);
    ToneOutputClose();
    if (!m.options.screenshot_png.empty()) WriteScreenshotPng(m.options.screenshot_png);
    if (!m.options.text_dump.empty()) WriteTextDump(m.options.text_dump);
    WindowClose();
    InputClose();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

void MachineIdleCheck() {
    if (!m.options.end_when_idle || WindowPresent()) return;
    if (m.next_key < m.options.keys.size() || !KeyboardEmpty()) return;
    if (!InputEnded(m.now_sub) || PitToneActive() || SerialRtsRaised()) return;
    throw MachineRunEnded{0};
}

void MachineYield() {
    CheckSignals();
    PumpWindow(false);
    int64_t tick = PitNextTickSub();
    int64_t key = NextKeySub();
    int64_t target = std::min(tick, key);
    int64_t edge;
    if (InputNextEdgeBefore(target, &edge)) {
        if (edge < m.now_sub) edge = m.now_sub;
        AdvanceTo(edge);
        if (SerialEdgesDeliverable()) PicRequest(4);
        DeliverKeysDue();
        return;
    }
    if (target == Never) {
        // Nothing is scheduled and the input has ended: only the window can still bring a key.
        if (!WindowPresent()) throw MachineRunEnded{0};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PumpWindow(true);
        return;
    }
    AdvanceTo(target);
    if (target == tick) {
        PitTickDone();
        PicRequest(0);
    }
    DeliverKeysDue();
}
