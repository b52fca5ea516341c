// The machine's clock and event loop. Time passes only when the system code yields: the machine
// then runs to its next event (a sample-clock tick, a signal edge, a scripted key) and
// dispatches it, so every tick is seen and the same input always gives the same output.
#include "platform/machine.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/devices.h"
#include "platform/host/audio_names.h"
#include "platform/host/sdl_audio.h"
#include "platform/serial.h"
#include "platform/timer.h"

namespace machine_clock {
int64_t now_sub = 0;
}

namespace {
struct Machine {
    MachineOptions options;
    bool started = false;
    size_t next_key = 0;           // index of the next scripted key to arrive
    int64_t next_key_sub = Never;  // and when it arrives (asked at every yield)
    uint16_t key_at_input_end = 0;
    // A capture device paces the clock itself: reading its samples blocks until they arrive.
    bool device_paced = false;
    // Realtime pacing of a file: wall-clock origin.
    std::chrono::steady_clock::time_point wall_origin;
    std::chrono::steady_clock::time_point next_pump;
    // Wall-clock pacing of a file (Pacing::Realtime, not paced by a capture device).
    bool wall_paced = false;
    // Yields between two looks at the process signals and the window, and those left until the
    // next: a free run yields millions of times a second, any other run looks at every yield.
    uint32_t poll_every = 1, polls_left = 1;
    // A held file input: nothing of it is read until it starts; then its sample times count
    // from input_origin_sub.
    bool input_held = false;
    int64_t input_origin_sub = 0;
} m;

// The first fault of the transmission path since the transmitter was last keyed.
struct OutputFault {
    bool reported = false;
    std::string reason;
} fault;

int64_t SecondsToSub(double s) {
    return static_cast<int64_t>(s * TimerInputClockHz() * static_cast<double>(SubPerCount));
}

void NoteNextKey() {
    m.next_key_sub = m.next_key >= m.options.keys.size()
                         ? Never
                         : SecondsToSub(m.options.keys[m.next_key].at_seconds);
}

// The window is given what changed at least this often, whatever the system does (its keys
// arrive by themselves).
constexpr auto PumpInterval = std::chrono::milliseconds(10);

void PumpWindow(bool force) {
    if (!WindowPresent()) return;
    auto now = std::chrono::steady_clock::now();
    if (force || now >= m.next_pump) {
        WindowPump();
        m.next_pump = now + PumpInterval;
    }
}

// Runs while a sound device read or write waits; says when the window wants its next pump.
std::chrono::steady_clock::time_point PumpWhileAudioWaits() {
    PumpWindow(false);
    return WindowPresent() ? m.next_pump : std::chrono::steady_clock::time_point::max();
}

// Realtime pacing: never run ahead of the wall clock (scaled by --speed). Blocks, never spins.
// Once caught up it sleeps until PaceLag after the event is due, so that the events of that
// stretch run at one go: a few hundred wake-ups a second instead of one per tick, for a few
// milliseconds of lag that nobody sees or hears.
constexpr auto PaceLag = std::chrono::milliseconds(4);

void PaceRealtime(int64_t t_sub) {
    double seconds = static_cast<double>(t_sub) / SubPerCount / TimerInputClockHz() /
                     (m.options.speed > 0 ? m.options.speed : 1.0);
    auto due = m.wall_origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds));
    if (std::chrono::steady_clock::now() >= due) return;
    due += PaceLag;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= due) break;
        auto step =
            std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(10));
        std::this_thread::sleep_for(step);
        PumpWindow(false);
    }
}

// Asked at every event: a free run or a device's own pace never waits.
inline void PaceTo(int64_t t_sub) {
    if (m.wall_paced) PaceRealtime(t_sub);
}

// Inline: it runs at every event.
[[gnu::always_inline]] inline void AdvanceTo(int64_t t_sub) {
    if (t_sub < machine_clock::now_sub) return;
    PaceTo(t_sub);
    machine_clock::now_sub = t_sub;
    ToneOutputAdvance(t_sub);
}

// The input on the virtual clock: a held input has no edges and has not ended; a started one is
// shifted to its origin.
bool NextEdgeBefore(int64_t limit_sub, int64_t* edge_sub) {
    if (m.input_held) return false;
    int64_t limit = limit_sub == Never ? Never : limit_sub - m.input_origin_sub;
    if (!InputNextEdgeBefore(limit, edge_sub)) return false;
    *edge_sub += m.input_origin_sub;
    return true;
}

bool InputOver(int64_t now_sub) {
    return !m.input_held && InputEnded(now_sub - m.input_origin_sub);
}

void CheckSignals() {
    if (int sig = SignalTaken()) throw MachineRunEnded{128 + sig};
}

// What the host may have brought meanwhile: a signal that ends the run, a window to draw.
[[gnu::noinline]] void PollHost() {
    m.polls_left = m.poll_every;
    CheckSignals();
    PumpWindow(false);
}

void DeliverKeys() {
    while (m.next_key_sub <= machine_clock::now_sub) {
        const ScriptedKey& k = m.options.keys[m.next_key++];
        NoteNextKey();
        KeyboardSetShift(k.shift);
        KeyboardPush(k.code);
    }
    if (m.key_at_input_end && InputOver(machine_clock::now_sub)) {
        KeyboardPush(m.key_at_input_end);
        m.key_at_input_end = 0;
    }
}

// Nothing is scheduled and no input is heard: only the window can still bring a key. Blocks
// until one comes or the window has something to draw. Virtual time stands meanwhile, so
// real-time pacing does not count the wait.
[[gnu::noinline]] void WaitForWindow() {
    if (!WindowPresent()) throw MachineRunEnded{0};
    auto before = std::chrono::steady_clock::now();
    KeyboardWaitForArrival(WindowIdleMs());
    m.wall_origin += std::chrono::steady_clock::now() - before;
    CheckSignals();  // a signal during the wait is answered now, not polls later
    PumpWindow(true);
}

// Asked at every yield: most find no key due and no key waiting for the input's end.
inline void DeliverKeysDue() {
    if (m.next_key_sub <= machine_clock::now_sub ||
        (m.key_at_input_end && input_state::may_have_ended))
        DeliverKeys();
}
}  // namespace

double MachineTimeSeconds() {
    return static_cast<double>(machine_clock::now_sub) / SubPerCount / TimerInputClockHz();
}
const MachineOptions& MachineConfig() {
    return m.options;
}
bool MachineInputEnded() {
    return InputOver(machine_clock::now_sub);
}
void MachineStartInput() {
    if (!m.input_held) return;
    m.input_held = false;
    m.input_origin_sub = machine_clock::now_sub;
}
void MachineKeyAtInputEnd(uint16_t code) {
    m.key_at_input_end = code;
}
uint64_t MachineInputSamplesLost() {
    return InputLost();
}

bool MachineListAudioDevices(std::string& listing, std::string& error) {
    AudioDeviceList list;
    if (!ListAudioDevices(list, error)) return false;
    listing = FormatAudioDeviceList(list);
    return true;
}

AudioNameKind MachineAudioName(const std::string& name, bool output) {
    return ClassifyAudioName(name, output);
}

bool MachineDisplayAvailable() {
    return DisplayAvailable();
}

bool MachineInputGone(std::string* reason) {
    return CaptureGone(reason);
}

bool MachineTransmitFault(std::string* reason) {
    if (fault.reported && reason) *reason = fault.reason;
    return fault.reported;
}

bool MachineTransmitterMayBeKeyed() {
    return PttMayBeKeyed();
}

void MachineTransmitStart() {
    fault = OutputFault{};
    ToneOutputUnmute();
}

void MachineOutputFault(const std::string& reason) {
    if (fault.reported) return;
    fault.reported = true;
    fault.reason = reason;
    // Nothing more goes out: no tone into a transmitter that cannot be released, no carrier
    // without a picture.
    ToneOutputMute(machine_clock::now_sub);
    std::string why;
    if (!PttAbandon(why)) fault.reason += "; releasing failed too (" + why + ")";
}

bool MachineStart(const MachineOptions& options, std::string& error) {
    SignalsNoteInherited();
    m = Machine{};
    machine_clock::now_sub = 0;
    fault = OutputFault{};
    m.options = options;
    if (m.options.calendar_start == 0) m.options.calendar_start = std::time(nullptr);
    PitReset(options.input_clock_hz);
    PitCountEdgesFourTimesFaster(options.fine_edges);
    InputUseFineEdges(options.fine_edges);
    BoxReset(options.fine_edges);
    PicReset();
    SerialReset();
    GraphicsReset();
    TextReset();
    KeyboardReset();
    if (!InputOpen(options.audio_in, options.raw_rate_hz, options.input_channel, error))
        return false;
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
    SignalsInstall();
    m.device_paced = CaptureOpen();
    m.wall_paced = options.pacing == Pacing::Realtime && !m.device_paced;
    m.poll_every = options.pacing == Pacing::Free && !m.device_paced ? 256 : 1;
    m.input_held = options.hold_file_input &&
                   ClassifyAudioName(options.audio_in, false) == AudioNameKind::File;
    SetAudioWaitHook(PumpWhileAudioWaits);
    m.wall_origin = std::chrono::steady_clock::now();
    m.started = true;
    NoteNextKey();
    DeliverKeysDue();
    return true;
}

void MachineStop() {
    if (!m.started) return;
    m.started = false;
    PttClose();
    ToneOutputAdvance(machine_clock::now_sub);
    ToneOutputClose();
    if (!m.options.screenshot_png.empty()) WriteScreenshotPng(m.options.screenshot_png);
    if (!m.options.text_dump.empty()) WriteTextDump(m.options.text_dump);
    WindowClose();
    InputClose();
    BoxReset(m.options.fine_edges);  // nothing captured is left for a later run to read
    SetAudioWaitHook(nullptr);
    SignalsRestore();
}

void MachineIdleCheck() {
    // The cheapest tests first: while a recording is being read, the input has not ended.
    if (!m.options.end_when_idle || m.input_held || !input_state::may_have_ended) return;
    if (m.next_key < m.options.keys.size() || WindowPresent() || !KeyboardEmpty()) return;
    if (!InputOver(machine_clock::now_sub) || PitToneActive() || SerialRtsRaised()) return;
    throw MachineRunEnded{0};
}

namespace {
// The input's next edge, at `edge_sub` or now if that is earlier. It lies before the next
// scripted key (a yield leaves none due, and the edge is looked for before the key), so only the
// key for the input's end can be due after it.
inline void TakeEdge(int64_t edge_sub) {
    if (edge_sub < machine_clock::now_sub) edge_sub = machine_clock::now_sub;
    AdvanceTo(edge_sub);
    BoxEdge();
    // The interrupt controller's mask first: the fine box's edges are not interrupts.
    if (PicTakes(4) && SerialEdgesDeliverable()) PicDeliver(4);
    if (m.key_at_input_end && input_state::may_have_ended) DeliverKeys();
}

// A yield with neither a tick nor a key scheduled.
[[gnu::noinline]] void YieldUnscheduled() {
    int64_t edge;
    if (m.device_paced) {
        // A capture device (which never ends) is followed in short slices, so that keys from the
        // window are seen.
        int64_t slice_end = machine_clock::now_sub + SecondsToSub(0.02);
        if (NextEdgeBefore(slice_end, &edge)) return TakeEdge(edge);
        AdvanceTo(slice_end);
        return;
    }
    if (NextEdgeBefore(Never, &edge)) return TakeEdge(edge);
    WaitForWindow();
}
}  // namespace

void MachineYield() {
    if (--m.polls_left == 0) PollHost();
    PttPoll();
    int64_t edge;
    {
        const int64_t target = std::min(PitNextTickSub(), m.next_key_sub);
        if (target == Never) return YieldUnscheduled();
        if (NextEdgeBefore(target, &edge)) return TakeEdge(edge);
    }
    // No edge before the tick or the key. Reading the input changes neither: they are read again
    // rather than kept across it.
    const int64_t tick = PitNextTickSub();
    const int64_t target = std::min(tick, m.next_key_sub);
    AdvanceTo(target);
    if (target == tick) {
        PitTickDone();
        PicRequest(0);
    }
    DeliverKeysDue();
}
