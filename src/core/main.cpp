/*
 * Parses the arguments, then hands the filled CommandLine to the function of the chosen command,
 * whose return value becomes the exit status. Help and version are printed right here, and a bad
 * command line ends with status 2.
 */
#include "core/commands.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(argc, argv, cl, error)) {
        TerminalErr("tevano: " + error + "\n");
        return 2;
    }
    // The listings count only while the command is still Station, so --help or --version beside
    // them wins.
    if (cl.list_devices && cl.command == Command::Station) return RunListDevices(cl);
    if (cl.list_modes && cl.command == Command::Station) return RunListModes(cl);
    switch (cl.command) {
        case Command::Help:
            TerminalOut(HelpText(cl.help_topic));
            return 0;
        case Command::Version:
            TerminalOut(std::string("tevano ") + TevanoVersion + "\n");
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
