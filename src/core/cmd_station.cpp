#include "core/commands.h"
#include "platform/terminal.h"

int RunStation(const CommandLine&) {
    TerminalErr("tevano: the station is not built yet\n");
    return 2;
}
