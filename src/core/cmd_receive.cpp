#include "core/commands.h"
#include "platform/terminal.h"

int RunReceive(const CommandLine&) {
    TerminalErr("tevano receive: not built yet\n");
    return 2;
}
