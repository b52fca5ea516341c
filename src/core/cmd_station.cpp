// The station itself: the machine with the command line's devices, then start-up, main loop and
// shut-down.
#include <string>
#include <vector>

#include "core/auto_save.h"
#include "core/commands.h"
#include "core/profile_option.h"
#include "core/run_end.h"
#include "core/startup.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "sstv/fsk_id.h"

namespace {
// A recording (or standard input) rather than a sound card.
bool IsRecording(const std::string& source) {
    AudioNameKind kind = MachineAudioName(source, false);
    return kind == AudioNameKind::File || kind == AudioNameKind::StandardInput;
}

// The station's defaults: the window when there is a display, and then the default sound card
// for both directions when no input is named; real-time pacing unless a recording is decoded
// without a window. Headless, the only keys are those of the key script, so without a named
// input it runs without audio (a batch run that ends at its first wait for a key).
MachineOptions StationOptions(const CommandLine& cl) {
    MachineOptions o = cl.machine;
    if (cl.window == -1) o.headless = !MachineDisplayAvailable();
    bool live = o.audio_in.empty() && !o.headless;
    if (live) o.audio_in = "default";
    if (live && o.audio_out.empty()) o.audio_out = "default";
    // In the window the help screen waits for the operator: a recording starts with the first
    // wait for a picture, not under it.
    o.hold_file_input = !o.headless;
    if (!cl.pacing_given)
        o.pacing = o.headless && (o.audio_in.empty() || IsRecording(o.audio_in)) ? Pacing::Free
                                                                                 : Pacing::Realtime;
    return o;
}

// What start-up left on the text screen, for the operator's terminal: in a window or headless
// it would otherwise vanish with the program.
void EchoTextScreen() {
    std::string text = TextScreenUtf8();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    size_t start = text.find_first_not_of("\n ");
    if (start != std::string::npos) TerminalErr(text.substr(start) + "\n");
}
}  // namespace

int RunStation(const CommandLine& cl) {
    ApplyProfileOption(cl);
    ApplyStationIdOptions(cl);
    Unattended = UnattendedSettings{cl.auto_save, cl.min_lines, cl.log_file, cl.on_picture};
    StationLanguage = ChooseLanguage(cl.language, cl.profile);
    MachineOptions o = StationOptions(cl);
    if (cl.window == -1 && o.headless && o.audio_in.empty() && o.keys.empty()) {
        // Started without a display and with nothing to do: say why it ends at once.
        TerminalErr(
            "tevano: no display (DISPLAY is not set), so the station runs headless; without "
            "--audio-in and --keys it stops at the help screen. Start it where there is a "
            "display, or give --audio-in FILE --keys SCRIPT (see tevano --help).\n");
    }
    std::string error;
    if (!MachineStart(o, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 2;
    }
    std::vector<const char*> args;
    for (const std::string& a : cl.inputs) args.push_back(a.c_str());
    int status;
    try {
        status = RunStationProgram(static_cast<int>(args.size()), args.data(),
                                   static_cast<int16_t>(cl.sync == 1 ? 1 : 0));
    } catch (const MachineRunEnded& end) {
        status = end.status;
    }
    if (status == 255) EchoTextScreen();
    MachineStop();
    // 255 is the faulty settings file's end, not a signal's.
    if (status > 128 && status != 255) TerminalErr("tevano: " + SignalEndText(status) + "\n");
    return status;
}
