// `tevano --list-devices`: the capture and playback devices that --audio-in and --audio-out take.
#include "core/commands.h"
#include "platform/machine.h"
#include "platform/terminal.h"

int RunListDevices(const CommandLine&) {
    std::string listing, error;
    if (!MachineListAudioDevices(listing, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 1;
    }
    TerminalOut(listing);
    return 0;
}
