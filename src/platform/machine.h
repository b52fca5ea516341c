// The software machine: one virtual clock in counts of the timer input clock, the events on it
// (sample-clock ticks, signal edges, keys, the end of the input) and how it is paced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Pacing { Free, Realtime };
enum class Waveform { Sine, Square };
// Which channel of a stereo (or wider) audio file is heard.
enum class InputChannel { Left, Right, Mix };

struct ScriptedKey {
    double at_seconds;  // virtual time at which the key arrives
    uint16_t code;      // KeyCode
    bool shift;         // SHIFT held from arrival until the next key
};

// Edges a signal cycle gives through the fine interface box (MachineOptions::fine_edges).
constexpr int FineEdgesPerCycle = 4;

struct MachineOptions {
    uint32_t input_clock_hz = 2457600;  // or 1996800 (port 42h bit 5 set)
    Pacing pacing = Pacing::Free;
    double speed = 1.0;  // realtime pacing of a file: N times faster
    // Audio in: a file that libsndfile reads, "-" (raw s16le on stdin), a device name,
    // "default" (the default capture device), or "" for none.
    std::string audio_in;
    int raw_rate_hz = 48000;                          // rate of raw PCM on stdin
    InputChannel input_channel = InputChannel::Left;  // of a file with more than one
    // The interface box: false, one edge per signal cycle behind a fixed smoothing (the first
    // station's); true, an edge every quarter cycle (counter 2 counting four times as fast) and
    // smoothing that follows the noise, which resolves every pixel of the fastest modes; it
    // latches each edge's count itself, for the system code to poll (interface_box.h).
    bool fine_edges = false;
    // Audio out: a file that libsndfile writes, a device name, "default", or "" for none.
    std::string audio_out;
    int out_rate_hz = 48000;
    Waveform waveform = Waveform::Sine;
    std::string ptt;  // "", "rts:/dev/ttyUSB0", "dtr:/dev/ttyUSB0", "hamlib:MODEL:PORT",
                      // "rigctld:HOST:PORT"
    bool headless = true;
    int window_scale = 2;
    // A file input waits for MachineStartInput before its first sample is heard (the station in
    // its window, whose help screen waits for the operator first). Otherwise it starts with the
    // machine.
    bool hold_file_input = false;
    std::string screenshot_png;  // written at the end of the run
    std::string text_dump;       // written at the end of the run
    std::vector<ScriptedKey> keys;
    // End the run when the input has ended, every scripted key has been read, and the
    // program waits for a key again (batch and headless runs).
    bool end_when_idle = true;
    // Start of the calendar in free pacing (seconds since the epoch, shown in local time);
    // 0 = the host clock when the machine starts.
    int64_t calendar_start = 0;
    // How far the audio input's sample clock ran fast against the host clock, in ppm (a recording
    // labelled with its nominal rate by a card whose true rate differed). Free pacing only: the
    // calendar then keeps the host's time, virtual seconds / (1 + ppm / 1e6), while the timer
    // keeps running on the samples, as it does live.
    double audio_clock_ppm = 0;
};

// Thrown out of a wait when the run is over (idle with nothing left to happen, the window was
// closed in a batch run, a signal); `status` is the exit status to report.
struct MachineRunEnded {
    int status;
};

// Opens the devices named in the options. Returns false with a message in `error` when an
// input or output cannot be opened; nothing is left open then.
bool MachineStart(const MachineOptions& options, std::string& error);
// Writes screenshot and text dump, releases push-to-talk, closes every device.
void MachineStop();
const MachineOptions& MachineConfig();

// System code calls this once per busy-wait pass that found nothing new: the machine runs to
// its next event and dispatches it (interrupt handlers run from here).
void MachineYield();

// The virtual clock, in counts of the timer input clock since power-on. Inline: it is read with
// every tone reading.
namespace machine_clock {
extern int64_t now_sub;
constexpr int sub_bits = 16;  // sub-counts per count, as a power of two
}  // namespace machine_clock
inline int64_t MachineTimeCounts() {
    return machine_clock::now_sub >> machine_clock::sub_bits;
}
double MachineTimeSeconds();
// True once every sample of the audio input has been consumed (or there is none).
bool MachineInputEnded();
// The program is ready to listen: a file input held back (MachineOptions::hold_file_input)
// starts now, its first sample at the present virtual time. No effect on any other input, nor
// after the first call.
void MachineStartInput();
// Asks the machine to place a key in the keyboard buffer as soon as the input has ended
// (batch commands use it to leave their waits).
void MachineKeyAtInputEnd(uint16_t code);
// Input samples the device lost and that were replaced by silence.
uint64_t MachineInputSamplesLost();
// The sound devices there are, as --list-devices prints them. False with what to do instead in
// `error` when no sound system can be opened.
bool MachineListAudioDevices(std::string& listing, std::string& error);

// What an --audio-in (`output` false) or --audio-out value names, as MachineStart will open it.
enum class AudioNameKind { None, StandardInput, Device, File };
AudioNameKind MachineAudioName(const std::string& name, bool output);
// Whether there is a display a window could open on (DISPLAY or WAYLAND_DISPLAY is set).
bool MachineDisplayAvailable();

// Devices report, the system decides. These say what failed; what the operator is told and what
// the station does about it is the caller's choice.
//
// The capture device disappeared or stopped delivering: the input goes on as silence in step
// with the wall clock. `reason` (may be null) says what happened.
bool MachineInputGone(std::string* reason);
// The transmission path failed since the transmitter was last keyed: the push-to-talk line could
// not be keyed or stopped answering, or the playback device or file refused the samples. The
// machine has already silenced the tone output and tried to release the transmitter; the report
// stands until the transmitter is keyed again.
bool MachineTransmitFault(std::string* reason);
// True while a release of the push-to-talk line has failed and not succeeded since: the
// transmitter may still be keyed.
bool MachineTransmitterMayBeKeyed();
