#include "core/commands.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(argc, argv, cl, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 2;
    }
    if (cl.list_devices && cl.command != Command::Help) return RunListDevices(cl);
    switch (cl.command) {
        case Command::Help:
            TerminalOut(UsageText());
            return 0;
        case Command::Version:
            TerminalOut("tevano 1.0a\n");
            return 0;
        case Command::Receive:
            return RunReceive(cl);
        case Command::Send:
            return RunSend(cl);
        case Command::Tones:
            return RunTones(cl);
        case Command::Station:
            break;
    }
    return RunStation(cl);
}
